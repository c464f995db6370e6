/*
 * Maps the text of MathML operators, names and attribute values to LaTeX through constant tables.
 * Keys are compared as whole UTF-8 strings, and a miss gives an empty view or a null pointer, not
 * an error. The tables are constants of static lifetime, so callers may keep the returned views
 * and pointers. Just the function names are searched by bisection and depend on their order; the
 * other tables are scanned from the front.
 */
#include "formula/mathml_symbols.h"

#include <algorithm>
#include <array>
#include <utility>

namespace skelvor::formula {
namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// Several characters may share one delimiter, such as U+2016 and U+2225, which both give "\|". For
// a fence marked either, the character alone does not tell the side, and the caller has to decide
// from what is open.
constexpr std::array kFences{
    Fence{"(", "(", FenceSide::open},
    Fence{")", ")", FenceSide::close},
    Fence{"[", "[", FenceSide::open},
    Fence{"]", "]", FenceSide::close},
    Fence{"{", "\\{", FenceSide::open},
    Fence{"}", "\\}", FenceSide::close},
    Fence{"|", "|", FenceSide::either},
    Fence{"\u2016", "\\|", FenceSide::either},  // double vertical line
    Fence{"\u2225", "\\|", FenceSide::either},  // parallel to
    Fence{"\u27E8", "\\langle", FenceSide::open},
    Fence{"\u2329", "\\langle", FenceSide::open},
    Fence{"\u27E9", "\\rangle", FenceSide::close},
    Fence{"\u232A", "\\rangle", FenceSide::close},
    Fence{"\u2308", "\\lceil", FenceSide::open},
    Fence{"\u2309", "\\rceil", FenceSide::close},
    Fence{"\u230A", "\\lfloor", FenceSide::open},
    Fence{"\u230B", "\\rfloor", FenceSide::close},
};

// Spacing and combining forms of a mark are both listed, for example U+02C6 and U+0302 for "\hat",
// because a document may use either one as the accent.
constexpr std::array kOverAccents{
    Pair{"\u00AF", "\\overline"},
    Pair{"\u203E", "\\overline"},
    Pair{"\u0304", "\\overline"},
    Pair{"\u0305", "\\overline"},
    Pair{"^", "\\hat"},
    Pair{"\u02C6", "\\hat"},
    Pair{"\u0302", "\\hat"},
    Pair{"~", "\\tilde"},
    Pair{"\u02DC", "\\tilde"},
    Pair{"\u0303", "\\tilde"},
    Pair{"\u2192", "\\vec"},
    Pair{"\u20D7", "\\vec"},
    Pair{"\u02D9", "\\dot"},
    Pair{"\u0307", "\\dot"},
    Pair{"\u00A8", "\\ddot"},
    Pair{"\u0308", "\\ddot"},
    Pair{"\u02C7", "\\check"},
    Pair{"\u030C", "\\check"},
    Pair{"\u02D8", "\\breve"},
    Pair{"\u0306", "\\breve"},
    Pair{"\u00B4", "\\acute"},
    Pair{"\u0301", "\\acute"},
    Pair{"`", "\\grave"},
    Pair{"\u0300", "\\grave"},
    Pair{"\u02DA", "\\mathring"},
    Pair{"\u030A", "\\mathring"},
    Pair{"\u23DE", "\\overbrace"},
    Pair{"\uFE37", "\\overbrace"},
    Pair{"\u2190", "\\overleftarrow"},
    Pair{"\u20D6", "\\overleftarrow"},
};

constexpr std::array kUnderAccents{
    Pair{"_", "\\underline"},       Pair{"\u203E", "\\underline"}, Pair{"\u00AF", "\\underline"},
    Pair{"\u0332", "\\underline"},  Pair{"\u0331", "\\underline"}, Pair{"\u23DF", "\\underbrace"},
    Pair{"\uFE38", "\\underbrace"},
};

// Sorted by name for the binary search below.
constexpr std::array kFunctions{
    Pair{"Pr", "\\Pr"},         Pair{"arccos", "\\arccos"}, Pair{"arcsin", "\\arcsin"}, Pair{"arctan", "\\arctan"},
    Pair{"arg", "\\arg"},       Pair{"cos", "\\cos"},       Pair{"cosh", "\\cosh"},     Pair{"cot", "\\cot"},
    Pair{"coth", "\\coth"},     Pair{"csc", "\\csc"},       Pair{"deg", "\\deg"},       Pair{"det", "\\det"},
    Pair{"dim", "\\dim"},       Pair{"exp", "\\exp"},       Pair{"gcd", "\\gcd"},       Pair{"hom", "\\hom"},
    Pair{"inf", "\\inf"},       Pair{"ker", "\\ker"},       Pair{"lg", "\\lg"},         Pair{"lim", "\\lim"},
    Pair{"liminf", "\\liminf"}, Pair{"limsup", "\\limsup"}, Pair{"ln", "\\ln"},         Pair{"log", "\\log"},
    Pair{"max", "\\max"},       Pair{"min", "\\min"},       Pair{"sec", "\\sec"},       Pair{"sin", "\\sin"},
    Pair{"sinh", "\\sinh"},     Pair{"sup", "\\sup"},       Pair{"tan", "\\tan"},       Pair{"tanh", "\\tanh"},
};

// The size must match the number of entries. A larger one would add empty strings at the end, and
// takes_limits would then accept an empty text. The integral sign U+222B is not listed, so it does
// not count as taking limits.
constexpr std::array<std::string_view, 22> kLimitOperators{
    "\u2211", "\u220F", "\u2210", "\u22C0", "\u22C1", "\u22C2", "\u22C3", "\u2A00", "\u2A01", "\u2A02", "\u2A04",
    "\u2A06", "Pr",     "det",    "gcd",    "inf",    "lim",    "liminf", "limsup", "max",    "min",    "sup",
};

// Several variants fall together, as "bold" and "bold-italic" do in "\mathbf". "italic" has no
// entry and gives the empty result, the same as an unknown value.
constexpr std::array kVariants{
    Pair{"normal", "\\mathrm"},
    Pair{"bold", "\\mathbf"},
    Pair{"bold-italic", "\\mathbf"},
    Pair{"bold-sans-serif", "\\mathbf"},
    Pair{"sans-serif-bold-italic", "\\mathbf"},
    Pair{"double-struck", "\\mathbf"},
    Pair{"script", "\\mathcal"},
    Pair{"bold-script", "\\mathcal"},
    Pair{"sans-serif", "\\mathsf"},
    Pair{"sans-serif-italic", "\\mathsf"},
    Pair{"monospace", "\\mathtt"},
};

// Linear search, so the tables passed here need no particular order; the first match wins.
template <typename Table>
std::string_view look_up(const Table& table, std::string_view key) {
    for (const auto& [from, to] : table) {
        if (from == key) return to;
    }
    return {};
}

}  // namespace

// The pointer refers to an entry of the constant table and needs no release.
const Fence* fence_for(std::string_view text) {
    auto found = std::find_if(kFences.begin(), kFences.end(),
                              [text](const Fence& fence) { return fence.text == text; });
    return found == kFences.end() ? nullptr : &*found;
}

// Looks at the last character alone: true for "\langle", false for "\|" and "\{", and false for an
// empty string.
bool ends_in_letter(std::string_view latex) {
    if (latex.empty()) return false;
    char last = latex.back();
    return (last >= 'a' && last <= 'z') || (last >= 'A' && last <= 'Z');
}

std::string_view over_accent(std::string_view text) { return look_up(kOverAccents, text); }
std::string_view under_accent(std::string_view text) { return look_up(kUnderAccents, text); }

std::string_view function_command(std::string_view name) {
    // Finds the first entry not less than the name, in byte order, where "Pr" sorts before all
    // lowercase names. "sinx" lands on "sup", so the equality test after it is what rejects
    // unknown names.
    auto found = std::lower_bound(kFunctions.begin(), kFunctions.end(), name,
                                  [](const Pair& entry, std::string_view key) { return entry.first < key; });
    if (found == kFunctions.end() || found->first != name) return {};
    return found->second;
}

bool takes_limits(std::string_view text) {
    return std::find(kLimitOperators.begin(), kLimitOperators.end(), text) != kLimitOperators.end();
}

std::string_view variant_command(std::string_view mathvariant) { return look_up(kVariants, mathvariant); }

// Counts the bytes that are not continuation bytes (10xxxxxx): U+00E9 is C3 A9, where C3 counts
// and A9 does not, giving 1. The input is not validated.
std::size_t code_point_count(std::string_view utf8) {
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace skelvor::formula
