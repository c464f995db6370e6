// The LaTeX side of formula translation, shared by the readers of both
// formula vocabularies (MathML objects, Office Math). A reader keeps its own
// stack of open elements; when an element ends it asks the writer for the
// LaTeX of a token or of a construct over operands the writer made before.
// An operand is a chain of pieces (piece_list.h), so composing never copies
// text, however deep the formula.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "formula/mathml_symbols.h"
#include "formula/piece_list.h"

namespace skelvor::formula {

enum class Layout : std::uint8_t {
    display,  // rows of an IEEEeqnarray, aligned at the first "="
    in_line,  // one line of text math: no "&", rows side by side
};

// What a finished operand tells the construct it stands in.
struct Traits {
    bool bare = false;  // one atom: a base needs no braces around it
    bool token = false;
    bool bracket = false;  // holds a "]"
    bool limits = false;   // an operator with limits above and below: sum, lim
    std::string_view over_accent;
    std::string_view under_accent;
};

struct Operand {
    PieceList::Chain chain;
    Traits traits;
    bool aligned = false;     // holds "&" or row ends of the formula's rows
    std::uint32_t cells = 1;  // table rows: the cells they hold
};

enum class FractionKind : std::uint8_t {
    bar,     // \frac{a}{b}
    no_bar,  // {{a} \atop {b}}
    linear,  // {a}/{b}
};

// Rows of the formula are the environment's rows; rows of an array are
// rows inside a formula.
enum class RowKind : std::uint8_t { formula, array };

class FormulaWriter {
public:
    explicit FormulaWriter(Layout layout) : layout_(layout) {}

    Layout layout() const { return layout_; }

    // ---- pieces ----
    void append(PieceList::Chain& chain, std::string_view text) { pieces_.append(chain, text); }
    void prepend(PieceList::Chain& chain, std::string_view text) { pieces_.prepend(chain, text); }
    void link(PieceList::Chain& chain, PieceList::Chain next) { pieces_.link(chain, next); }
    void write(PieceList::Chain chain, std::string& out) const { pieces_.write(chain, out); }

    // ---- tokens ----
    // Math-mode text through the character map.
    std::string escaped(std::string_view text) const;
    // Any LaTeX as a token; `text` is the token's own text, from which the
    // accents it can stand for are learnt.
    Operand token(std::string_view latex, std::string_view text, Traits traits = {});
    // A name: one letter as is, a known function name as its command, other
    // names upright. `font_set` with an empty `font` is the default italic.
    Operand identifier(std::string_view text, bool font_set, std::string_view font);
    // A name written as an operator whatever its style: "\sin ", or an
    // upright operator for names LaTeX does not know.
    Operand function_name(std::string_view text);
    Operand number(std::string_view text);
    // An operator with a blank on each side. The first "=" of a display row
    // met where `alignable` becomes the row's " & = & ".
    Operand operator_token(std::string_view text, bool alignable);
    // Text in \mbox{}, quoted for a string literal.
    Operand text_box(std::string_view text, bool quoted);
    static std::string_view space_command(double em);
    // A delimiter standing alone, "(" or "\langle ".
    static std::string plain_delimiter(const Fence& fence);

    // ---- constructs ----
    // Missing scripts (nullptr) are left out.
    Operand scripts(Operand& base, Operand* sub, Operand* sup);
    // Scripts before the base, then after it, each list in sub/sup pairs.
    Operand multiscripts(Operand& base, std::span<Operand> post, std::span<Operand> pre);
    Operand fraction(Operand& numerator, Operand& denominator, FractionKind kind);
    // "\sqrt{x}", "\phantom{x}", "\overline{x}": a command over one braced argument.
    Operand command(std::string_view name, Operand& argument);
    Operand root(Operand& radicand, Operand& index);
    // Limits under and over a base; with `accents`, a lone limit that is an
    // accent character becomes that accent over the base.
    Operand limits(Operand& base, Operand* under, Operand* over, bool accents);
    // The operand between stretchy fences: a delimiter, or a character
    // beside an empty one, or nothing ("\left.").
    void fence_around(Operand& content, std::string_view open, std::string_view close);
    // What stands between the operands of a fence before the next one.
    void separator(PieceList::Chain& content, std::string_view text);
    // A braced group after a construct, for operands beyond its own.
    void append_braced(Operand& to, Operand& extra);

    // ---- rows and arrays ----
    // A new row of the formula may align its own "=".
    void begin_row() { row_aligned_ = false; }
    void add_cell(PieceList::Chain& row, Operand& cell, bool first, RowKind kind);
    // `missing` empty cells at the end of an array row.
    void pad_row(PieceList::Chain& row, std::uint32_t missing);
    void add_row(PieceList::Chain& table, Operand& row, bool first, RowKind kind);
    Operand array(PieceList::Chain rows, std::uint32_t columns);

    // The environment (display) or the dollars (inline) around a body.
    static void environment(Layout layout, std::string body, std::string& latex);

private:
    PieceList::Chain braced(Operand& operand);
    PieceList::Chain base(Operand& operand);
    void script(PieceList::Chain& chain, std::string_view opening, Operand& operand);

    Layout layout_;
    PieceList pieces_;
    bool row_aligned_ = false;  // the current row has its "&"
};

}  // namespace skelvor::formula
