// The expat side of formula translation: the pre-scan that learns the
// vocabulary of a MathML document, and the parser that feeds the translator.
#pragma once

#include <expat.h>

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formula/formula.h"
#include "formula/mathml_translator.h"

namespace skelvor::formula {

inline constexpr std::string_view kMathMLNamespace = "http://www.w3.org/1998/Math/MathML";

struct FormulaScan {
    int rows = 0;  // "mtr" elements of the document's vocabulary
    FormulaFlavour flavour = FormulaFlavour::undetected;
    std::string prefix;  // what every element name of the vocabulary begins with
};

// Reads the root element: "math" gives the unprefixed vocabulary, "mml:math"
// the prefixed one, and "P:math" the unprefixed one with the prefix "P:"
// when the root declares P as the MathML namespace.
FormulaScan scan_formula(std::string_view xml);
// The same, ending at the root element: its vocabulary, no rows counted.
FormulaScan scan_formula_root(std::string_view xml);

struct XmlParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using XmlParserPtr = std::unique_ptr<XML_ParserStruct, XmlParserFree>;

// Feeds a MathML document, whole or piece by piece, to a Translator.
class FormulaParser {
public:
    FormulaParser(const FormulaScan& scan, Layout layout);
    // One parse feeding a translator for each of `layouts`.
    FormulaParser(const FormulaScan& scan, std::vector<Layout> layouts);

    // Parses the next piece; false once the document has proved not well-formed
    // (what came before it stays translated). Rethrows what a callback threw.
    bool feed(std::string_view piece, bool last);
    // Appends the environment (or the inline form) around all translated so
    // far in the `which`th layout.
    void finish(std::string& latex, std::size_t which = 0);

private:
    static void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attrs);
    static void XMLCALL on_end(void* data, const XML_Char* name);
    static void XMLCALL on_text(void* data, const XML_Char* text, int length);
    template <typename Step>
    void guarded(Step step) noexcept;

    XmlParserPtr parser_;
    std::vector<Translator> translators_;
    std::vector<Layout> layouts_;
    bool failed_ = false;
    std::exception_ptr error_;
};

}  // namespace skelvor::formula
