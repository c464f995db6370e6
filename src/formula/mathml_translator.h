// One reader for both MathML vocabularies: element events in, LaTeX out
// through the formula writer. The prefix of the vocabulary ("mml:", "math:"
// or none) is the only difference between them. Every open element has a
// frame on an explicit stack, so nesting has no limit but memory, and every
// construct braces exactly the child elements that are its operands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formula/formula_writer.h"
#include "formula/mathml_symbols.h"
#include "formula/piece_list.h"

namespace skelvor::formula {

enum class Tag : std::uint8_t {
    document,  // below the root element; holds the whole formula
    // containers that add nothing of their own
    math,
    mrow,
    mstyle,
    mpadded,
    merror,
    menclose,
    semantics,
    maction,
    other,
    // containers that wrap their content
    msqrt,
    mphantom,
    mfenced,
    mtd,
    // tokens
    mi,
    mn,
    mo,
    mtext,
    ms,
    mspace,
    // constructs whose child elements are their operands
    msub,
    msup,
    msubsup,
    mfrac,
    mroot,
    munder,
    mover,
    munderover,
    mmultiscripts,
    mprescripts,
    none,
    // tables
    mtable,
    mtr,
    mlabeledtr,
    // elements whose content is never written (annotations above all)
    ignored,
};

enum class Form : std::uint8_t { unset, prefix, infix, postfix };
enum class Setting : std::uint8_t { unset, yes, no };

// The attributes the translation reads, taken while the parser still owns them.
struct Marks {
    Setting stretchy = Setting::unset;
    bool fence = false;
    Form form = Form::unset;
    bool accent_off = false;
    bool line_off = false;  // linethickness of zero
    bool font_set = false;
    std::string_view font;  // static: from the mathvariant table
    double space_em = -1;   // mspace width in em; negative when not given
};

struct FencedMarks {
    std::string open = "(";
    std::string close = ")";
    std::vector<std::string> separators{","};
};

struct Frame {
    Tag tag = Tag::other;
    Marks marks;
    bool alignable = false;  // an "=" directly inside may become the row's "&"
    bool row_table = false;  // a table whose rows are the formula's rows, or such a row
    bool array_row = false;  // a row of a table written as an array: cells take "&"
    bool aligned = false;    // holds "&" or row ends
    std::uint32_t children = 0;
    std::uint32_t columns = 0;
    Traits single;  // the traits of the only child so far
    PieceList::Chain out;
    std::string text;  // tokens
    std::vector<Operand> operands;
    std::size_t prescripts = SIZE_MAX;  // mmultiscripts: where mprescripts stood
    std::vector<const Fence*> lefts;    // \left delimiters still open here
    std::unique_ptr<FencedMarks> fenced;
};

class Translator {
public:
    Translator(std::string prefix, Layout layout);

    void start(std::string_view name, const char** attrs);
    void end();
    void text(std::string_view piece);
    // Closes whatever is still open and appends the LaTeX of the formula,
    // without the environment around it.
    void finish(std::string& latex);

private:
    Tag classify(std::string_view name) const;
    std::string_view local_attribute(std::string_view name) const;
    void read_marks(Frame& frame, const char** attrs) const;
    void read_mark(Frame& frame, std::string_view name, std::string_view value) const;
    bool starts_row_table(const Frame& parent, Tag tag) const;

    Operand finish_frame(Frame& frame, Frame& parent);
    Operand finish_container(Frame& frame);
    Operand finish_token(Frame& frame, Frame& parent);
    Operand finish_construct(Frame& frame);
    Operand finish_table(Frame& frame);
    void deliver(Frame& parent, Tag tag, Operand operand);
    void deliver_to_container(Frame& parent, Operand& operand);
    void deliver_row(Frame& table, Operand& row);
    void deliver_cell(Frame& row, Operand& cell);

    Operand operator_token(const Frame& token, Frame& parent);
    std::string fence(const Fence& fence, Form form, Frame& parent);

    Operand compose_scripts(Frame& frame);
    Operand compose_fraction(Frame& frame);
    Operand compose_root(Frame& frame);
    Operand compose_limits(Frame& frame);
    Operand compose_multiscripts(Frame& frame);
    void append_extra(Operand& result, Frame& frame, std::size_t from);
    void close_lefts(Frame& frame);

    std::string prefix_;
    FormulaWriter writer_;
    std::vector<Frame> stack_;
    bool content_started_ = false;  // a token, construct or table has begun
};

}  // namespace skelvor::formula
