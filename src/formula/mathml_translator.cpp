/*
 * Builds LaTeX from a stream of start, text and end events, with a stack of frames for the open
 * elements. A start pushes a frame carrying the attributes; an end pops it, turns it into an
 * operand through the writer and delivers that to the parent, which links it into its output,
 * collects it for a construct, or takes it as a row or cell. Open fences are tracked per frame so
 * that every "\left" gets a "\right". Alignment at "=" is allowed just where no group, fence or
 * array stands between the token and the rows of the formula.
 */
#include "formula/mathml_translator.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>
#include <span>
#include <utility>

namespace skelvor::formula {
namespace {

// Names missing here become Tag::other, whose children still show; the names mapped to
// Tag::ignored vanish with their whole content.
constexpr std::array<std::pair<std::string_view, Tag>, 37> kTags{{
    {"math", Tag::math},
    {"mrow", Tag::mrow},
    {"mstyle", Tag::mstyle},
    {"mpadded", Tag::mpadded},
    {"merror", Tag::merror},
    {"menclose", Tag::menclose},
    {"semantics", Tag::semantics},
    {"maction", Tag::maction},
    {"msqrt", Tag::msqrt},
    {"mphantom", Tag::mphantom},
    {"mfenced", Tag::mfenced},
    {"mtd", Tag::mtd},
    {"mi", Tag::mi},
    {"mn", Tag::mn},
    {"mo", Tag::mo},
    {"mtext", Tag::mtext},
    {"ms", Tag::ms},
    {"mspace", Tag::mspace},
    {"msub", Tag::msub},
    {"msup", Tag::msup},
    {"msubsup", Tag::msubsup},
    {"mfrac", Tag::mfrac},
    {"mroot", Tag::mroot},
    {"munder", Tag::munder},
    {"mover", Tag::mover},
    {"munderover", Tag::munderover},
    {"mmultiscripts", Tag::mmultiscripts},
    {"mprescripts", Tag::mprescripts},
    {"none", Tag::none},
    {"mtable", Tag::mtable},
    {"mtr", Tag::mtr},
    {"mlabeledtr", Tag::mlabeledtr},
    {"annotation", Tag::ignored},
    {"annotation-xml", Tag::ignored},
    {"mglyph", Tag::ignored},
    {"malignmark", Tag::ignored},
    {"maligngroup", Tag::ignored},
}};

// These tests compare enumerator positions, so Tag must keep its groups together and in order:
// transparent tags up to other, containers up to mtd, then mi to mspace, then msub to
// mmultiscripts.
bool is_transparent(Tag tag) { return tag <= Tag::other; }
bool is_container(Tag tag) { return tag <= Tag::mtd; }
bool is_token(Tag tag) { return tag >= Tag::mi && tag <= Tag::mspace; }
bool is_construct(Tag tag) { return tag >= Tag::msub && tag <= Tag::mmultiscripts; }
bool is_row(Tag tag) { return tag == Tag::mtr || tag == Tag::mlabeledtr; }
// A child of such an element gets the ignored tag in start, and so do its own children, so a whole
// subtree drops out.
bool swallows_children(Tag tag) { return is_token(tag) || tag == Tag::ignored; }

// Tells which elements end the chance of a following table to supply the rows of the formula;
// wrappers and invisible elements do not.
bool begins_content(Tag tag) {
    return !is_transparent(tag) && tag != Tag::ignored && tag != Tag::none && tag != Tag::mprescripts;
}

std::string concat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts) out.append(part);
    return out;
}

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Runs of whitespace become one blank; with `trim`, none is left at either end.
std::string collapse_spaces(std::string_view text, bool trim) {
    // A blank is held back until the next visible character: " a  b " gives "a b" with trim and "
    // a b " without.
    std::string out;
    bool pending = false;
    for (char c : text) {
        if (is_xml_space(c)) {
            pending = true;
            continue;
        }
        if (pending && (!trim || !out.empty())) out.push_back(' ');
        pending = false;
        out.push_back(c);
    }
    if (pending && !trim) out.push_back(' ');
    return out;
}

// The result is a view into the argument, which must outlive it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_xml_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_xml_space(text.back())) text.remove_suffix(1);
    return text;
}

double named_space(std::string_view name) {
    constexpr std::array<std::pair<std::string_view, double>, 7> kNamed{{
        {"veryverythinmathspace", 0.0556},
        {"verythinmathspace", 0.1111},
        {"thinmathspace", 0.1667},
        {"mediummathspace", 0.2222},
        {"thickmathspace", 0.2778},
        {"verythickmathspace", 0.3333},
        {"veryverythickmathspace", 0.3889},
    }};
    // Negative spaces are known names and count as 0, while -1 is kept for names that cannot be
    // read.
    if (name.starts_with("negative")) return 0;
    for (const auto& [named, em] : kNamed) {
        if (named == name) return em;
    }
    return -1;
}

// A length in em; negative when it cannot be read.
double parse_em(std::string_view value) {
    value = trimmed(value);
    double number = 0;
    // from_chars skips no leading blanks, hence the trimming before it. The fixed format leaves an
    // "e" to the unit instead of trying it as an exponent.
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number, std::chars_format::fixed);
    // A value without a leading number may still be a named space.
    if (error != std::errc{}) return named_space(value);
    std::string_view unit(end, static_cast<std::size_t>(value.data() + value.size() - end));
    constexpr std::array<std::pair<std::string_view, double>, 8> kUnits{{
        {"", 1},
        {"em", 1},
        {"ex", 0.43},
        {"pt", 0.1},
        {"px", 0.075},
        {"mm", 0.285},
        {"cm", 2.85},
        {"in", 7.2},
    }};
    for (const auto& [name, factor] : kUnits) {
        // "18px" gives 18 * 0.075 = 1.35. "-3pt" is raised to 0, because a negative result means
        // unreadable.
        if (name == unit) return std::max(0.0, number * factor);
    }
    return -1;
}

// The unit is not looked at: "0", "0px" and "0.0em" are zero. "thin" or an empty value is not a
// number and leaves the fraction bar in place.
bool zero_thickness(std::string_view value) {
    value = trimmed(value);
    double number = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number, std::chars_format::fixed);
    return error == std::errc{} && number == 0;
}

Form form_of(std::string_view value) {
    if (value == "prefix") return Form::prefix;
    if (value == "postfix") return Form::postfix;
    if (value == "infix") return Form::infix;
    return Form::unset;
}

// Splits by UTF-8 character, skipping blanks: "; ," gives ";" and ",". An empty value gives an
// empty list, and deliver_to_container then writes no separators.
std::vector<std::string> split_separators(std::string_view value) {
    std::vector<std::string> separators;
    for (char c : value) {
        if (is_xml_space(c)) continue;
        bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
        // A continuation byte joins the character before it; with nothing before it, it starts an
        // entry of its own, since back() needs an element.
        if (continuation && !separators.empty()) {
            separators.back().push_back(c);
        } else {
            separators.emplace_back(1, c);
        }
    }
    return separators;
}

void read_fenced_mark(FencedMarks& marks, std::string_view name, std::string_view value) {
    if (name == "open") marks.open = trimmed(value);
    if (name == "close") marks.close = trimmed(value);
    if (name == "separators") marks.separators = split_separators(value);
}

constexpr Fence kOpenNothing{"", ".", FenceSide::open};
constexpr Fence kCloseNothing{"", ".", FenceSide::close};

// The fence a stretchy operator stands for, or nullptr for any other operator.
const Fence* stretchy_fence(std::string_view text, const Marks& marks) {
    // An empty operator counts as a fence just when it is marked as one and its form tells the
    // side.
    if (text.empty()) {
        if (!marks.fence) return nullptr;
        if (marks.form == Form::prefix) return &kOpenNothing;
        if (marks.form == Form::postfix) return &kCloseNothing;
        return nullptr;
    }
    const Fence* fence = fence_for(text);
    // An explicit stretchy="false" makes the character an ordinary operator; an unset value still
    // stretches.
    if (fence == nullptr || marks.stretchy == Setting::no) return nullptr;
    return fence;
}

// An explicit prefix or postfix form outranks the side of the character. A two-sided fence closes
// when the innermost open one has the same delimiter: in |x| the first bar finds nothing open and
// opens, the second finds a bar and closes.
bool opens(const Fence& fence, Form form, const std::vector<const Fence*>& lefts) {
    if (form == Form::prefix) return true;
    if (form == Form::postfix) return false;
    if (fence.side != FenceSide::either) return fence.side == FenceSide::open;
    return lefts.empty() || lefts.back()->delimiter != fence.delimiter;
}

}  // namespace

// The document frame lies at the bottom and is not popped, so stack_.back() is valid in every
// handler.
Translator::Translator(std::string prefix, Layout layout) : prefix_(std::move(prefix)), writer_(layout) {
    Frame document;
    document.tag = Tag::document;
    document.alignable = true;
    stack_.push_back(std::move(document));
}

// With the prefix "m:", "m:mi" is looked up as "mi" while a bare "mi" is foreign. Without a
// prefix, any name with a colon is foreign.
Tag Translator::classify(std::string_view name) const {
    if (!prefix_.empty()) {
        if (!name.starts_with(prefix_)) return Tag::other;
        name.remove_prefix(prefix_.size());
    } else if (name.find(':') != std::string_view::npos) {
        return Tag::other;
    }
    for (const auto& [local, tag] : kTags) {
        if (local == name) return tag;
    }
    return Tag::other;
}

// Attributes are accepted with or without the vocabulary's prefix, unlike element names.
std::string_view Translator::local_attribute(std::string_view name) const {
    if (!prefix_.empty() && name.starts_with(prefix_)) name.remove_prefix(prefix_.size());
    return name;
}

void Translator::read_mark(Frame& frame, std::string_view name, std::string_view value) const {
    Marks& marks = frame.marks;
    if (name == "stretchy") {
        marks.stretchy = value == "true" ? Setting::yes : value == "false" ? Setting::no : Setting::unset;
    } else if (name == "fence") {
        marks.fence = value == "true";
    } else if (name == "form") {
        // The limit that may be an accent is governed by accentunder on munder, and by accent
        // elsewhere, munderover included.
        marks.form = form_of(value);
    } else if (name == (frame.tag == Tag::munder ? "accentunder" : "accent")) {
        marks.accent_off = value == "false";
    } else if (name == "linethickness") {
        marks.line_off = zero_thickness(value);
    } else if (name == "mathvariant") {
        // font_set is recorded apart from the command, because an explicit "italic" also has an
        // empty command and must differ from a missing attribute.
        marks.font_set = true;
        marks.font = variant_command(value);
    } else if (name == "width") {
        marks.space_em = parse_em(value);
    } else if (frame.fenced) {
        read_fenced_mark(*frame.fenced, name, value);
    }
}

void Translator::read_marks(Frame& frame, const char** attrs) const {
    // Must exist before the loop, as read_mark writes open, close and separators through it; for
    // other tags it stays null.
    if (frame.tag == Tag::mfenced) frame.fenced = std::make_unique<FencedMarks>();
    for (; attrs != nullptr && attrs[0] != nullptr; attrs += 2) read_mark(frame, local_attribute(attrs[0]), attrs[1]);
}

// A table that is the first content of the formula, inside nothing but wrappers and with no fence
// open, supplies the formula's own rows; any other table becomes an array.
bool Translator::starts_row_table(const Frame& parent, Tag tag) const {
    return tag == Tag::mtable && !content_started_ && parent.alignable && parent.lefts.empty() &&
           is_transparent(parent.tag);
}

void Translator::start(std::string_view name, const char** attrs) {
    // This reference points into stack_ and may dangle after the push_back at the end, so it must
    // not be used past that.
    const Frame& parent = stack_.back();
    Frame frame;
    // Only the first child of an maction shows.
    bool hidden = swallows_children(parent.tag) || (parent.tag == Tag::maction && parent.children > 0);
    // A hidden element still gets a frame, so that its end event pops the right one.
    frame.tag = hidden ? Tag::ignored : classify(name);
    if (frame.tag != Tag::ignored) read_marks(frame, attrs);
    // Has to be worked out before content_started_ is set below; otherwise the table would count
    // as content in front of itself.
    frame.row_table = starts_row_table(parent, frame.tag) ||
                      (is_row(frame.tag) && parent.tag == Tag::mtable && parent.row_table);
    frame.array_row = is_row(frame.tag) && parent.tag == Tag::mtable && !parent.row_table;
    bool passes = is_transparent(frame.tag) || frame.tag == Tag::mtd || is_row(frame.tag) || frame.row_table;
    // Inherited downwards: one construct, open fence or array on the way turns alignment off for
    // everything inside it.
    frame.alignable = passes && parent.alignable && parent.lefts.empty();
    // Resets the writer's alignment mark, so that the first "=" of the new row can be aligned
    // again.
    if (parent.tag == Tag::mtable && parent.row_table) writer_.begin_row();
    if (begins_content(frame.tag)) content_started_ = true;
    stack_.push_back(std::move(frame));
}

void Translator::text(std::string_view piece) {
    Frame& top = stack_.back();
    // Appends, since the text of one token may arrive in pieces. Text outside tokens, such as the
    // line breaks between elements, is dropped.
    if (is_token(top.tag)) top.text.append(piece);
}

void Translator::end() {
    if (stack_.size() <= 1) return;  // the document frame stays
    // The frame is moved out before the pop so that the parent becomes the top of the stack.
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    if (frame.tag == Tag::ignored) return;
    Frame& parent = stack_.back();
    // finish_frame runs first and may change the parent: a fence token adds to or removes from its
    // open fences, or puts a "\left." in front of its output, before the token itself is linked.
    deliver(parent, frame.tag, finish_frame(frame, parent));
}

void Translator::finish(std::string& latex) {
    while (stack_.size() > 1) end();
    // The document frame does not pass through finish_container, so its open fences are closed
    // here.
    close_lefts(stack_.front());
    writer_.write(stack_.front().out, latex);
}

Operand Translator::finish_frame(Frame& frame, Frame& parent) {
    if (is_container(frame.tag)) return finish_container(frame);
    if (is_token(frame.tag)) return finish_token(frame, parent);
    if (is_construct(frame.tag)) return finish_construct(frame);
    if (frame.tag == Tag::mtable || is_row(frame.tag)) return finish_table(frame);
    // none and mprescripts yield an empty operand, which still takes a place among the operands of
    // a construct.
    return {};
}

// ---- containers ----

void Translator::close_lefts(Frame& frame) {
    // LaTeX demands a "\right" for each "\left"; an empty one is added for every fence still open.
    for (std::size_t i = 0; i < frame.lefts.size(); ++i) writer_.append(frame.out, " \\right.");
    frame.lefts.clear();
}

Operand Translator::finish_container(Frame& frame) {
    close_lefts(frame);
    Operand operand;
    operand.chain = frame.out;
    switch (frame.tag) {
    case Tag::msqrt: operand = writer_.command("\\sqrt", operand); break;
    case Tag::mphantom: operand = writer_.command("\\phantom", operand); break;
    case Tag::mfenced: writer_.fence_around(operand, frame.fenced->open, frame.fenced->close); break;
    default:
        // A wrapper around a single child passes on that child's traits, so an mrow holding one
        // letter is still treated as an atom. With more children the defaults apply.
        if (frame.children == 1) operand.traits = frame.single;
        break;
    }
    // Set after the switch, because command returns a new operand without the flag.
    operand.aligned = frame.aligned;
    return operand;
}

void Translator::deliver_to_container(Frame& parent, Operand& operand) {
    if (parent.tag == Tag::mfenced && parent.children > 0 && !parent.fenced->separators.empty()) {
        const auto& separators = parent.fenced->separators;
        // The last separator repeats: with ";" and "," and four children, the indices are 0, 1 and
        // 1, giving a;b,c,d.
        std::size_t index = std::min<std::size_t>(parent.children - 1, separators.size() - 1);
        writer_.separator(parent.out, separators[index]);
    }
    writer_.link(parent.out, operand.chain);
    parent.children += 1;
    // Overwritten by each child, but read just when there is exactly one.
    parent.single = operand.traits;
    parent.aligned = parent.aligned || operand.aligned;
}

void Translator::deliver(Frame& parent, Tag tag, Operand operand) {
    if (is_container(parent.tag)) {
        deliver_to_container(parent, operand);
    } else if (is_construct(parent.tag)) {
        // Remembers the position of the first mprescripts, SIZE_MAX meaning none. Requiring an
        // operand before it keeps the position at 1 or more, which compose_multiscripts depends
        // on.
        if (tag == Tag::mprescripts && !parent.operands.empty() && parent.prescripts == SIZE_MAX) {
            parent.prescripts = parent.operands.size();
        }
        parent.operands.push_back(operand);
    } else if (parent.tag == Tag::mtable) {
        deliver_row(parent, operand);
    } else if (is_row(parent.tag)) {
        deliver_cell(parent, operand);
    }
}

// ---- tokens ----

std::string Translator::fence(const Fence& fence, Form form, Frame& parent) {
    std::string delimiter(fence.delimiter);
    if (opens(fence, form, parent.lefts)) {
        parent.lefts.push_back(&fence);
        return concat({"\\left", delimiter});
    }
    // Closes the innermost open fence whatever its character, so a half-open interval comes out as
    // "\left[" with "\right)".
    if (!parent.lefts.empty()) {
        parent.lefts.pop_back();
        return concat({"\\right", delimiter});
    }
    if (!parent.aligned) {  // a \left. in front pairs it, unless "&" stands between
        writer_.prepend(parent.out, "\\left. ");
        return concat({"\\right", delimiter});
    }
    // A "\left" and "\right" pair cannot span an "&", so the delimiter stands alone at its plain
    // size; an empty fence has nothing to show.
    return fence.text.empty() ? std::string() : FormulaWriter::plain_delimiter(fence);
}

Operand Translator::operator_token(const Frame& token, Frame& parent) {
    const std::string& text = token.text;
    // Inside a construct each operand is a group of its own, where a "\left" could not meet its
    // "\right"; the operator then goes out as a plain one.
    if (is_container(parent.tag)) {
        if (const Fence* found = stretchy_fence(text, token.marks)) {
            // The string returned by fence is a temporary that lives until the end of this
            // expression, long enough for the views concat reads.
            return writer_.token(concat({" ", fence(*found, token.marks.form, parent), " "}), text);
        }
    }
    return writer_.operator_token(text, parent.alignable && parent.lefts.empty());
}

Operand Translator::finish_token(Frame& frame, Frame& parent) {
    // Blanks at the ends of mtext and ms are part of what is shown, so they shrink to one but are
    // not trimmed.
    bool text_like = frame.tag == Tag::mtext || frame.tag == Tag::ms;
    frame.text = collapse_spaces(frame.text, !text_like);
    switch (frame.tag) {
    case Tag::mi: return writer_.identifier(frame.text, frame.marks.font_set, frame.marks.font);
    case Tag::mn: return writer_.number(frame.text);
    case Tag::mo: return operator_token(frame, parent);
    case Tag::mspace: return writer_.token(FormulaWriter::space_command(frame.marks.space_em), frame.text);
    default: return writer_.text_box(frame.text, frame.tag == Tag::ms);
    }
}

// ---- constructs ----

void Translator::append_extra(Operand& result, Frame& frame, std::size_t from) {
    // Children beyond those the construct takes are kept as braced groups after it rather than
    // lost.
    for (std::size_t i = from; i < frame.operands.size(); ++i) writer_.append_braced(result, frame.operands[i]);
}

Operand Translator::compose_scripts(Frame& frame) {
    bool sub = frame.tag != Tag::msup;
    bool sup = frame.tag != Tag::msub;
    std::size_t count = sub && sup ? 3 : 2;
    auto& operands = frame.operands;
    // Missing children become empty operands, so the indexing below is valid. The pointers are
    // taken after the resize, which may move the elements.
    operands.resize(std::max(operands.size(), count));
    // The superscript is the last operand counted: index 1 for msup, where count is 2, and index 2
    // for msubsup, where it is 3.
    Operand result = writer_.scripts(operands[0], sub ? &operands[1] : nullptr, sup ? &operands[count - 1] : nullptr);
    append_extra(result, frame, count);
    return result;
}

Operand Translator::compose_fraction(Frame& frame) {
    auto& operands = frame.operands;
    operands.resize(std::max<std::size_t>(operands.size(), 2));
    FractionKind kind = frame.marks.line_off ? FractionKind::no_bar : FractionKind::bar;
    Operand result = writer_.fraction(operands[0], operands[1], kind);
    append_extra(result, frame, 2);
    return result;
}

Operand Translator::compose_root(Frame& frame) {
    auto& operands = frame.operands;
    operands.resize(std::max<std::size_t>(operands.size(), 2));
    Operand result = writer_.root(operands[0], operands[1]);
    append_extra(result, frame, 2);
    return result;
}

Operand Translator::compose_limits(Frame& frame) {
    auto& operands = frame.operands;
    std::size_t count = frame.tag == Tag::munderover ? 3 : 2;
    operands.resize(std::max(operands.size(), count));
    Operand* under = frame.tag != Tag::mover ? &operands[1] : nullptr;
    // For munderover the count is 3 and the upper limit is operand 2; for mover it is operand 1,
    // with no lower limit.
    Operand* over = frame.tag != Tag::munder ? &operands[count - 1] : nullptr;
    Operand result = writer_.limits(operands[0], under, over, !frame.marks.accent_off);
    append_extra(result, frame, count);
    return result;
}

Operand Translator::compose_multiscripts(Frame& frame) {
    auto& operands = frame.operands;
    operands.resize(std::max<std::size_t>(operands.size(), 1));
    // Without mprescripts, SIZE_MAX is cut to the operand count, so all scripts follow the base.
    std::size_t pre = std::min(frame.prescripts, operands.size());
    std::span<Operand> all(operands);
    // For base, a, b, mprescripts, c, d the position is 3: a and b go after the base, and c and d
    // before it. The + 1 skips the empty operand of mprescripts itself.
    std::span<Operand> before = pre < all.size() ? all.subspan(pre + 1) : std::span<Operand>();
    return writer_.multiscripts(operands[0], all.subspan(1, pre - 1), before);
}

Operand Translator::finish_construct(Frame& frame) {
    switch (frame.tag) {
    case Tag::mfrac: return compose_fraction(frame);
    case Tag::mroot: return compose_root(frame);
    case Tag::munder:
    case Tag::mover:
    case Tag::munderover: return compose_limits(frame);
    case Tag::mmultiscripts: return compose_multiscripts(frame);
    default: return compose_scripts(frame);
    }
}

// ---- tables ----

void Translator::deliver_cell(Frame& row, Operand& cell) {
    // children counts the label too, so it is 0 just for the first child of a labelled row.
    bool label = row.tag == Tag::mlabeledtr && row.children == 0;
    row.children += 1;
    if (label) return;  // an equation label is not part of the formula
    // With the label taken off, the second child of a labelled row is cell 1 and gets no cell
    // separator in front.
    std::uint32_t cells = row.children - (row.tag == Tag::mlabeledtr ? 1 : 0);
    writer_.add_cell(row.out, cell, cells == 1, row.array_row ? RowKind::array : RowKind::formula);
    row.aligned = row.aligned || cell.aligned;
}

void Translator::deliver_row(Frame& table, Operand& row) {
    // The test for the first row must come before children is raised below.
    writer_.add_row(table.out, row, table.children == 0, table.row_table ? RowKind::formula : RowKind::array);
    // The widest row sets the column count of the array.
    table.columns = std::max(table.columns, row.cells);
    table.children += 1;
    table.aligned = table.aligned || row.aligned;
}

Operand Translator::finish_table(Frame& frame) {
    Operand operand;
    operand.chain = frame.out;
    if (is_row(frame.tag)) {
        std::uint32_t labels = frame.tag == Tag::mlabeledtr && frame.children > 0 ? 1 : 0;
        // A label and two cells make 3 - 1 = 2 cells; an empty row still counts as one.
        operand.cells = std::max<std::uint32_t>(1, frame.children - labels);
    } else if (frame.row_table) {
        // The row ends belong to the formula itself, so the parent must not wrap this content in
        // an added "\left." pair.
        frame.aligned = true;
    } else {
        operand = writer_.array(frame.out, frame.columns);
    }
    // Set last, since array replaces the whole operand.
    operand.aligned = frame.aligned;
    return operand;
}

}  // namespace skelvor::formula
