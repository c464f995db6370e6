// Formulas: a MathML document becomes an IEEEeqnarray environment, or
// inline math where no display can stand.
#pragma once

#include <string>
#include <string_view>

namespace skelvor {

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

// Both translations from one parse: `display` as translate_mathml appends
// it, `in_line` as translate_mathml_inline does.
FormulaFlavour translate_mathml_both(std::string_view xml, std::string& display, std::string& in_line);

}  // namespace skelvor
