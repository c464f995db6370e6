// Formula objects: a draw:object names a directory of the package whose
// content.xml is a MathML document; it becomes an IEEEeqnarray environment.
#pragma once

#include <string>
#include <string_view>

namespace skelvor {

struct ConversionContext;

// Entry name of an object's content document: "./Object 1" -> "Object 1/content.xml".
std::string formula_entry_path(std::string_view href);

enum class FormulaFlavour { undetected = -1, prefixed = 0, unprefixed = 1 };

// Translates one MathML document. On success appends the whole environment
// ("\begin{IEEEeqnarray}{rCl}\n" ... "\n\end{IEEEeqnarray}\n") to `latex`
// and returns the flavour; returns undetected and appends nothing when the
// document's root is not a MathML math element.
FormulaFlavour translate_mathml(std::string_view xml, std::string& latex);

// The same translation for places where a display environment cannot stand
// (a heading, a caption, a table cell): appends "$...$", rows separated by
// "\quad " and no alignment "&" at all.
FormulaFlavour translate_mathml_inline(std::string_view xml, std::string& latex);

// True when a formula met now must be written inline.
bool formula_is_inline(const ConversionContext& ctx);

// Called at the start of a draw:object: reads the object from the package
// (ctx.archive), writes the environment to ctx.out and the progress and
// problem lines to the console. Sets ctx.mode to MODE_OBJECT first.
void translate_formula_object(ConversionContext& ctx, const char** attrs);

}  // namespace skelvor
