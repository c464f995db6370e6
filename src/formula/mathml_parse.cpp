/*
 * Turns MathML text into LaTeX by driving expat. A first parse stops at the root element to learn
 * the vocabulary and its name prefix; a second parse passes element and text events to one
 * Translator per requested layout, and finish puts the environment of that layout around the body.
 * The translators share one parse, so they see the same events in the same order. Exceptions
 * raised in the handlers are held back until expat has returned, because they must not unwind
 * through its C frames.
 */
#include "formula/mathml_parse.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <new>
#include <utility>
#include <vector>

namespace skelvor::formula {
namespace {

// Without namespace processing, expat reports names as written, "m:math", and xmlns declarations
// as plain attributes; detect_flavour relies on both.
XmlParserPtr make_parser() {
    XmlParserPtr parser(XML_ParserCreate(nullptr));  // the encoding the document declares
    if (!parser) throw std::bad_alloc();
    return parser;
}

// Parses `xml` in pieces that fit expat's int lengths.
bool parse_all(XML_Parser parser, std::string_view xml, bool last) {
    // 2^30 is below INT_MAX, so the cast to int further down cannot change the value.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    // The body runs even for an empty piece: a closing feed("", true) must still reach expat,
    // which learns there that the document is over.
    do {
        std::size_t size = std::min(xml.size(), kPiece);
        // With last set, 2.5 GiB goes out as 1, 1 and 0.5 GiB, and just the third call is marked
        // final.
        bool final_piece = last && size == xml.size();
        if (XML_Parse(parser, xml.data(), static_cast<int>(size), final_piece) != XML_STATUS_OK) return false;
        xml.remove_prefix(size);
    } while (!xml.empty());
    return true;
}

// Expat passes a flat array of name, value, name, value, ended by a null name, hence the steps of
// two.
const char* attribute(const XML_Char** attrs, std::string_view name) {
    for (; attrs != nullptr && attrs[0] != nullptr; attrs += 2) {
        if (name == attrs[0]) return attrs[1];
    }
    return nullptr;
}

void detect_flavour(FormulaScan& scan, std::string_view name, const XML_Char** attrs) {
    if (name == "math") {
        scan.flavour = FormulaFlavour::unprefixed;
        return;
    }
    if (name == "mml:math") {
        scan.flavour = FormulaFlavour::prefixed;
        scan.prefix = "mml:";
        return;
    }
    // For "m:math" the colon is at 1, the attribute looked up is "xmlns:m", and the stored prefix
    // is "m:", colon included, so that it can be cut straight off element names.
    std::size_t colon = name.find(':');
    if (colon == std::string_view::npos || name.substr(colon + 1) != "math") return;
    std::string declaration("xmlns:");
    declaration.append(name.substr(0, colon));
    const char* uri = attribute(attrs, declaration);
    if (uri == nullptr || uri != kMathMLNamespace) return;
    scan.flavour = FormulaFlavour::unprefixed;
    scan.prefix = std::string(name.substr(0, colon + 1));
}

// State of one scan, reached by the handler through expat's user data. root_only is borrowed; the
// smart pointer in scan owns the parser.
struct Scanner {
    FormulaScan scan;
    bool root_seen = false;
    XML_Parser root_only = nullptr;  // stopped at the root when set
};

void XMLCALL on_scan_start(void* data, const XML_Char* name, const XML_Char** attrs) {
    auto* scanner = static_cast<Scanner*>(data);
    if (scanner == nullptr) return;
    std::string_view element = name;
    try {
        if (!scanner->root_seen) detect_flavour(scanner->scan, element, attrs);
    } catch (...) {  // no allocation, no flavour: the formula is skipped
        // The flavour is set before the prefix is copied, so a throw in between would leave a
        // flavour without its prefix.
        scanner->scan.flavour = FormulaFlavour::undetected;
    }
    scanner->root_seen = true;
    if (scanner->root_only != nullptr) {
        // XML_FALSE makes the stop final. XML_Parse then reports an error, which scan ignores.
        XML_StopParser(scanner->root_only, XML_FALSE);
        return;
    }
    const std::string& prefix = scanner->scan.prefix;
    // The bare and "mml:" names count whatever the root was; the last test adds rows under a
    // prefix the root declared itself.
    if (element == "mtr" || element == "mml:mtr" ||
        (!prefix.empty() && element.starts_with(prefix) && element.substr(prefix.size()) == "mtr")) {
        scanner->scan.rows += 1;
    }
}

}  // namespace

namespace {

FormulaScan scan(std::string_view xml, bool root_only) {
    Scanner scanner;
    XmlParserPtr parser = make_parser();
    if (root_only) scanner.root_only = parser.get();
    XML_SetUserData(parser.get(), &scanner);
    XML_SetStartElementHandler(parser.get(), on_scan_start);
    parse_all(parser.get(), xml, true);  // a broken document keeps what was seen
    return scanner.scan;
}

}  // namespace

FormulaScan scan_formula(std::string_view xml) { return scan(xml, false); }

FormulaScan scan_formula_root(std::string_view xml) { return scan(xml, true); }

FormulaParser::FormulaParser(const FormulaScan& scan, Layout layout)
    : FormulaParser(scan, std::vector<Layout>{layout}) {}

// Translators are created in the order of layouts_, so one index selects both in finish. Expat
// keeps the address of this object as user data, so the object must stay where it was constructed.
FormulaParser::FormulaParser(const FormulaScan& scan, std::vector<Layout> layouts)
    : parser_(make_parser()), layouts_(std::move(layouts)) {
    translators_.reserve(layouts_.size());
    for (const Layout layout : layouts_) translators_.emplace_back(scan.prefix, layout);
    XML_SetUserData(parser_.get(), this);
    XML_SetElementHandler(parser_.get(), on_start, on_end);
    XML_SetCharacterDataHandler(parser_.get(), on_text);
}

// Runs a handler's work so that nothing is thrown into expat: the exception is stored and the
// parse is stopped for good.
template <typename Step>
void FormulaParser::guarded(Step step) noexcept {
    try {
        step();
    } catch (...) {  // carried past expat and rethrown by feed
        error_ = std::current_exception();
        XML_StopParser(parser_.get(), XML_FALSE);
    }
}

void XMLCALL FormulaParser::on_start(void* data, const XML_Char* name, const XML_Char** attrs) {
    auto* self = static_cast<FormulaParser*>(data);
    if (self == nullptr) return;
    self->guarded([&] {
        for (Translator& translator : self->translators_) translator.start(name, attrs);
    });
}

// The name is not needed, since the translator keeps its own stack and expat reports ends in
// nesting order.
void XMLCALL FormulaParser::on_end(void* data, const XML_Char*) {
    auto* self = static_cast<FormulaParser*>(data);
    if (self == nullptr) return;
    self->guarded([&] {
        for (Translator& translator : self->translators_) translator.end();
    });
}

// The text is not null-terminated, and expat may split one run over several calls.
void XMLCALL FormulaParser::on_text(void* data, const XML_Char* text, int length) {
    auto* self = static_cast<FormulaParser*>(data);
    if (self == nullptr || length <= 0) return;
    self->guarded([&] {
        for (Translator& translator : self->translators_) {
            translator.text(std::string_view(text, static_cast<std::size_t>(length)));
        }
    });
}

bool FormulaParser::feed(std::string_view piece, bool last) {
    if (failed_) return false;
    failed_ = !parse_all(parser_.get(), piece, last);
    // A stopped parse has already set failed_, so later calls return false; the exchange clears
    // the error so that it is thrown once.
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    return !failed_;
}

// Translator::finish closes the elements still open, so this also works after a broken document.
// An index out of range throws from at().
void FormulaParser::finish(std::string& latex, std::size_t which) {
    std::string body;
    translators_.at(which).finish(body);
    FormulaWriter::environment(layouts_.at(which), std::move(body), latex);
}

}  // namespace skelvor::formula

namespace skelvor {
namespace {

// Translates `xml` once into each of the forms asked for, appending each
// form's LaTeX to its string.
FormulaFlavour translate(std::string_view xml, std::initializer_list<std::pair<formula::Layout, std::string*>> forms) {
    formula::FormulaScan scan = formula::scan_formula_root(xml);
    // The output strings stay untouched when the vocabulary is unknown.
    if (scan.flavour == FormulaFlavour::undetected) return scan.flavour;
    std::vector<formula::Layout> layouts;
    for (const auto& form : forms) layouts.push_back(form.first);
    formula::FormulaParser parser(scan, layouts);
    // The result is ignored on purpose of the contract of feed: what preceded a syntax error is
    // still written out.
    parser.feed(xml, true);
    std::size_t which = 0;
    for (const auto& form : forms) parser.finish(*form.second, which++);
    return scan.flavour;
}

}  // namespace

FormulaFlavour translate_mathml(std::string_view xml, std::string& latex) {
    return translate(xml, {{formula::Layout::display, &latex}});
}

FormulaFlavour translate_mathml_inline(std::string_view xml, std::string& latex) {
    return translate(xml, {{formula::Layout::in_line, &latex}});
}

// One parse serves both strings, so for a broken document both end at the same point.
FormulaFlavour translate_mathml_both(std::string_view xml, std::string& display, std::string& in_line) {
    return translate(xml, {{formula::Layout::display, &display}, {formula::Layout::in_line, &in_line}});
}

}  // namespace skelvor
