/*
 * Builds LaTeX math bottom-up out of operands, each a chain of text pieces with traits. The token
 * functions make operands from text and record in the traits what later steps need: whether a
 * script can attach without braces, whether limits go above and below, which accent the token
 * could be. The construct functions wrap operand chains in place and link them into larger ones,
 * rows and arrays join those, and environment encloses the finished text. The layout and the flag
 * for an already aligned row are shared by these calls and decide where "&" and line breaks may
 * appear.
 */
#include "formula/formula_writer.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "latex/escape.h"

namespace skelvor::formula {
namespace {

using Chain = PieceList::Chain;

std::string concat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts) out.append(part);
    return out;
}

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_xml_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_xml_space(text.back())) text.remove_suffix(1);
    return text;
}

// Compares prefixes only, so "\dots" also counts because of "\dot"; in base that merely adds an
// empty group.
bool starts_with_accent(std::string_view latex) {
    constexpr std::array<std::string_view, 13> kAccents{
        "\\hat",   "\\check", "\\tilde", "\\acute",    "\\grave",   "\\dot",       "\\ddot",
        "\\breve", "\\bar",   "\\vec",   "\\mathring", "\\widehat", "\\widetilde",
    };
    return std::any_of(kAccents.begin(), kAccents.end(),
                       [latex](std::string_view accent) { return latex.starts_with(accent); });
}

// A piece that can carry a script of its own without braces.
bool plain_atom(std::string_view latex) {
    // "x" qualifies; "x^{2}" and "x'" do not, since another superscript on them would be a double
    // one. Empty text does not either, as a script would then attach to whatever stands before it.
    return !latex.empty() && latex.find_first_of("'^_") == std::string_view::npos;
}

bool all_letters(std::string_view text) {
    // True for empty text, so operator_token tests for that first.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

}  // namespace

// ---- tokens ----

std::string FormulaWriter::escaped(std::string_view text) const {
    std::string out;
    escape_into(out, text, EscapeMode::math);
    // A prime after a superscript ("x^{2}" before the token, "{}^{\prime}"
    // in it) would be a second superscript on the same atom.
    for (std::size_t at = out.find("}'"); at != std::string::npos; at = out.find("}'", at + 3)) {
        // After the insertion the prime sits at at + 3, where the search resumes. Starting any
        // earlier would find the inserted "}" before the same prime and never finish.
        out.insert(at + 1, "{}");
    }
    if (out.starts_with('\'')) out.insert(0, "{}");
    return out;
}

Operand FormulaWriter::token(std::string_view latex, std::string_view text, Traits traits) {
    Operand operand;
    operand.traits = traits;
    // Set nowhere else here, so root can tell a lone token from a built construct.
    operand.traits.token = true;
    std::string_view plain = trimmed(text);
    // Looked up now because limits sees only the operand, not its source text.
    operand.traits.over_accent = over_accent(plain);
    operand.traits.under_accent = under_accent(plain);
    operand.traits.bracket = latex.find(']') != std::string_view::npos;
    pieces_.append(operand.chain, latex);
    return operand;
}

Operand FormulaWriter::identifier(std::string_view text, bool font_set, std::string_view font) {
    Traits traits;
    if (text.empty()) return token({}, text, traits);
    bool single = code_point_count(text) == 1;
    // A font other than \mathrm rules out the function command, which would ignore that font.
    if (!single && (!font_set || font == "\\mathrm")) {
        std::string_view command = function_command(text);
        if (!command.empty()) {
            traits.bare = true;
            traits.limits = takes_limits(text);
            // The space ends the command name, so a letter that follows does not become part of
            // it.
            return token(concat({command, " "}), text, traits);
        }
    }
    std::string core = escaped(text);
    if (font_set && !font.empty()) {
        traits.bare = true;
        return token(concat({font, "{", core, "}"}), text, traits);
    }
    // With font_set true the font is empty here, so the text stays unwrapped. Several letters are
    // then not bare, and base puts them in braces before a script.
    if (single || font_set) {
        traits.bare = single && plain_atom(core);
        return token(core, text, traits);
    }
    traits.bare = true;
    return token(concat({"\\mathrm{", core, "}"}), text, traits);
}

Operand FormulaWriter::function_name(std::string_view text) {
    Traits traits;
    traits.bare = true;
    std::string_view command = function_command(text);
    // \nolimits keeps scripts beside the name, where \mathop alone would stack them in display
    // style.
    if (command.empty()) return token(concat({"\\mathop{\\mathrm{", escaped(text), "}}\\nolimits "}), text, traits);
    traits.limits = takes_limits(text);
    return token(concat({command, " "}), text, traits);
}

Operand FormulaWriter::number(std::string_view text) {
    Traits traits;
    std::string core = escaped(text);
    // "7" takes a script directly, but "12" is not bare and becomes "{12}" as a base, so that the
    // script belongs to the whole number.
    traits.bare = code_point_count(text) == 1 && plain_atom(core);
    return token(core, text, traits);
}

std::string FormulaWriter::plain_delimiter(const Fence& fence) {
    std::string latex(fence.delimiter);
    // Without the space, "\langle" before "x" would read as the unknown command "\langlex".
    if (ends_in_letter(latex)) latex.push_back(' ');
    return latex;
}

Operand FormulaWriter::operator_token(std::string_view text, bool alignable) {
    // The first alignable "=" of a display row supplies both "&" that the three columns of rCl
    // need. Further ones in the row take the ordinary path below, since more "&" would exceed the
    // columns.
    if (text == "=" && layout_ == Layout::display && alignable && !row_aligned_) {
        row_aligned_ = true;
        Operand operand = token(" & = & ", text);
        operand.aligned = true;
        return operand;
    }
    Traits traits;
    traits.limits = takes_limits(text);
    std::string core;
    bool single = code_point_count(text) == 1;
    if (text == "\u22C5") {
        core = "\\cdot";
    } else if (const Fence* found = fence_for(text)) {
        core = plain_delimiter(*found);
    } else if (!single && !text.empty() && all_letters(text)) {
        std::string_view command = function_command(text);
        core = command.empty() ? concat({"\\mathrm{", text, "}"}) : concat({command, " "});
        // A command or a \mathrm group is one atom however many letters the word has, so it may
        // count as bare.
        single = true;
    } else {
        core = escaped(text);
    }
    traits.bare = single && plain_atom(core);
    return token(concat({" ", core, " "}), text, traits);
}

Operand FormulaWriter::text_box(std::string_view text, bool quoted) {
    std::string latex = quoted ? "\\mbox{``" : "\\mbox{";
    escape_into(latex, text, EscapeMode::text);
    latex += quoted ? "''}" : "}";
    Traits traits;
    traits.bare = true;
    return token(latex, text, traits);
}

std::string_view FormulaWriter::space_command(double em) {
    // The bounds are tested in rising order and each is exclusive: 0.2 is no longer "\," but "\:",
    // and 1 falls through to "\quad ". A negative width gives a plain space.
    if (em < 0) return "\\ ";
    if (em == 0) return "";
    if (em < 0.2) return "\\,";
    if (em < 0.25) return "\\:";
    if (em < 0.4) return "\\;";
    if (em < 0.8) return "\\ ";
    if (em < 1.5) return "\\quad ";
    return "\\qquad ";
}

// ---- constructs ----

Chain FormulaWriter::braced(Operand& operand) {
    // Changes the operand itself, not a copy, so a second call on the same operand would add a
    // second pair of braces.
    pieces_.wrap(operand.chain, "{", "}");
    return operand.chain;
}

Chain FormulaWriter::base(Operand& operand) {
    if (operand.traits.bare) return operand.chain;
    // TeX takes a group that holds one accent as that accent, scripts and
    // all, so "{\hat{x}_{1}}_{2}" would be a double subscript.
    if (starts_with_accent(pieces_.visible_start(operand.chain, 10))) pieces_.prepend(operand.chain, "{}");
    return braced(operand);
}

void FormulaWriter::script(Chain& chain, std::string_view opening, Operand& operand) {
    // The opening brings its own brace, as in "_{", so a script of any length is grouped and an
    // empty one gives "_{}".
    pieces_.append(chain, opening);
    pieces_.link(chain, operand.chain);
    pieces_.append(chain, "}");
}

void FormulaWriter::append_braced(Operand& to, Operand& extra) { pieces_.link(to.chain, braced(extra)); }

Operand FormulaWriter::scripts(Operand& base_operand, Operand* sub, Operand* sup) {
    // The result is not bare, so scripting it again adds a group: x with subscript 1, then
    // superscript 2, gives "{x_{1}}^{2}" when x is bare.
    Operand result;
    result.chain = base(base_operand);
    if (sub != nullptr) script(result.chain, "_{", *sub);
    if (sup != nullptr) script(result.chain, "^{", *sup);
    return result;
}

Operand FormulaWriter::multiscripts(Operand& base_operand, std::span<Operand> post, std::span<Operand> pre) {
    // Stands in for the superscript when a list has odd length. Both lists alternate subscript and
    // superscript: pre a, b and post c, d, e around a bare X give "{}_{a}^{b}X_{c}^{d}{}_{e}^{}".
    Operand missing;
    auto pair = [&](Chain& chain, std::span<Operand> scripts, std::size_t at) {
        script(chain, "_{", scripts[at]);
        script(chain, "^{", at + 1 < scripts.size() ? scripts[at + 1] : missing);
    };
    Operand result;
    for (std::size_t i = 0; i < pre.size(); i += 2) {
        pieces_.append(result.chain, "{}");
        pair(result.chain, pre, i);
    }
    pieces_.link(result.chain, base(base_operand));
    for (std::size_t i = 0; i < post.size(); i += 2) {
        // Later pairs need an empty base of their own, or they would be double scripts on the
        // first one.
        if (i > 0) pieces_.append(result.chain, "{}");
        pair(result.chain, post, i);
    }
    return result;
}

Operand FormulaWriter::fraction(Operand& numerator, Operand& denominator, FractionKind kind) {
    Operand result;
    switch (kind) {
    case FractionKind::no_bar:
        // \atop splits the whole group around it, so these outer braces keep it from taking in the
        // neighbouring terms.
        pieces_.append(result.chain, "{");
        pieces_.link(result.chain, braced(numerator));
        pieces_.append(result.chain, " \\atop ");
        pieces_.link(result.chain, braced(denominator));
        pieces_.append(result.chain, "}");
        result.traits.bare = true;
        break;
    case FractionKind::linear:
        // Left without bare: a script added to "{a}/{b}" would otherwise attach to the denominator
        // alone.
        pieces_.link(result.chain, braced(numerator));
        pieces_.append(result.chain, "/");
        pieces_.link(result.chain, braced(denominator));
        break;
    case FractionKind::bar:
        pieces_.append(result.chain, "\\frac");
        pieces_.link(result.chain, braced(numerator));
        pieces_.link(result.chain, braced(denominator));
        result.traits.bare = true;
        break;
    }
    return result;
}

Operand FormulaWriter::command(std::string_view name, Operand& argument) {
    Operand result;
    result.chain = braced(argument);
    pieces_.prepend(result.chain, name);
    result.traits.bare = true;
    return result;
}

Operand FormulaWriter::root(Operand& radicand, Operand& index) {
    // A "]" or a nested root in the optional argument would end it early.
    bool bare_index = index.traits.token && !index.traits.bracket;
    if (!bare_index) {
        // \sqrt strips the braces of a lone group before \root reads the
        // index again, where an "&" of an array must still be in braces.
        braced(index);
        pieces_.prepend(index.chain, "{}");
    }
    Operand result;
    pieces_.append(result.chain, "\\sqrt[");
    pieces_.link(result.chain, index.chain);
    pieces_.append(result.chain, "]");
    pieces_.link(result.chain, braced(radicand));
    result.traits.bare = true;
    return result;
}

Operand FormulaWriter::limits(Operand& base_operand, Operand* under, Operand* over, bool accents) {
    std::string_view accent;
    // An accent replaces the script only when it is the sole one; with both under and over present
    // the two are set as limits.
    if (accents && under == nullptr && over != nullptr) accent = over->traits.over_accent;
    if (accents && over == nullptr && under != nullptr) accent = under->traits.under_accent;
    if (!accent.empty()) return command(accent, base_operand);
    Operand result;
    result.chain = base(base_operand);
    // Operands with the limits trait place their scripts above and below by themselves; others
    // must first be made an operator.
    if (!base_operand.traits.limits) pieces_.wrap(result.chain, "\\mathop{", "}\\limits");
    if (under != nullptr) script(result.chain, "_{", *under);
    if (over != nullptr) script(result.chain, "^{", *over);
    return result;
}

void FormulaWriter::fence_around(Operand& content, std::string_view open, std::string_view close) {
    // TeX demands a \right for every \left, so a missing side gets the invisible delimiter ".". A
    // mark that is no known fence is set as ordinary text inside the pair, next to that delimiter.
    std::string left = "\\left.";
    if (const Fence* fence = fence_for(open)) {
        left = concat({"\\left", fence->delimiter});
    } else if (!open.empty()) {
        left = concat({left, " ", escaped(open)});
    }
    std::string right = "\\right.";
    if (const Fence* fence = fence_for(close)) {
        right = concat({"\\right", fence->delimiter});
    } else if (!close.empty()) {
        right = concat({escaped(close), " ", right});
    }
    pieces_.wrap(content.chain, concat({left, " "}), concat({" ", right}));
}

void FormulaWriter::separator(Chain& content, std::string_view text) {
    pieces_.append(content, concat({escaped(text), " "}));
}

// ---- rows and arrays ----

void FormulaWriter::add_cell(Chain& row, Operand& cell, bool first, RowKind kind) {
    // Only an array has columns for "&" to separate; cells of other rows are just spaced apart.
    if (!first) pieces_.append(row, kind == RowKind::array ? " & " : " \\quad ");
    pieces_.link(row, cell.chain);
}

void FormulaWriter::pad_row(Chain& row, std::uint32_t missing) {
    // The count is unsigned, so a caller that subtracts must not go below zero. Two missing cells
    // add two "&".
    for (; missing > 0; --missing) pieces_.append(row, " & ");
}

void FormulaWriter::add_row(Chain& table, Operand& row, bool first, RowKind kind) {
    if (!first) {
        // Inline math has no line breaks between formula rows, while an array keeps its own "\\"
        // in both layouts.
        bool line_break = !(kind == RowKind::formula && layout_ == Layout::in_line);
        std::string_view separator = kind == RowKind::array ? " \\\\ " : line_break ? " \\\\\n" : "\\quad ";
        pieces_.append(table, separator);
        std::string start = pieces_.visible_start(row.chain, 1);
        // "\\" would read a "[" or "*" at the start of the next row as its own.
        if (line_break && (start == "[" || start == "*")) pieces_.prepend(row.chain, "{}");
    }
    pieces_.link(table, row.chain);
}

Operand FormulaWriter::array(Chain rows, std::uint32_t columns) {
    // Three columns give "ccc"; zero still gives "c", so the column argument is never empty.
    std::string column_types(std::max<std::uint32_t>(1, columns), 'c');
    Operand result;
    result.chain = rows;
    pieces_.wrap(result.chain, concat({"\\begin{array}{", column_types, "} "}), " \\end{array}");
    return result;
}

void FormulaWriter::environment(Layout layout, std::string body, std::string& latex) {
    if (layout == Layout::in_line) {
        // An empty body would leave "$$", which opens display math instead of closing inline math.
        latex.append("$").append(body.empty() ? "{}" : body).append("$");
        return;
    }
    // A blank last line would be a paragraph break in math.
    std::size_t last_line = body.rfind('\n');
    last_line = last_line == std::string::npos ? 0 : last_line + 1;
    // A body ending in "\\" and a newline gets "{}" as its last line; an empty body becomes "{}"
    // too.
    if (body.find_first_not_of(' ', last_line) == std::string::npos) body.append("{}");
    latex.append("\\begin{IEEEeqnarray}{rCl}\n").append(body).append("\n\\end{IEEEeqnarray}\n");
}

}  // namespace skelvor::formula
