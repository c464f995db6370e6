#include "formula/mathml_translator.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>
#include <utility>

#include "latex/escape.h"

namespace skelvor::formula {
namespace {

using Chain = PieceList::Chain;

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

bool is_transparent(Tag tag) { return tag <= Tag::other; }
bool is_container(Tag tag) { return tag <= Tag::mtd; }
bool is_token(Tag tag) { return tag >= Tag::mi && tag <= Tag::mspace; }
bool is_construct(Tag tag) { return tag >= Tag::msub && tag <= Tag::mmultiscripts; }
bool is_row(Tag tag) { return tag == Tag::mtr || tag == Tag::mlabeledtr; }
bool swallows_children(Tag tag) { return is_token(tag) || tag == Tag::ignored; }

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
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number,
                                        std::chars_format::fixed);
    if (error != std::errc{}) return named_space(value);
    std::string_view unit(end, static_cast<std::size_t>(value.data() + value.size() - end));
    constexpr std::array<std::pair<std::string_view, double>, 8> kUnits{{
        {"", 1}, {"em", 1}, {"ex", 0.43}, {"pt", 0.1}, {"px", 0.075}, {"mm", 0.285}, {"cm", 2.85}, {"in", 7.2},
    }};
    for (const auto& [name, factor] : kUnits) {
        if (name == unit) return std::max(0.0, number * factor);
    }
    return -1;
}

std::string_view space_command(double em) {
    if (em < 0) return "\\ ";
    if (em == 0) return "";
    if (em < 0.2) return "\\,";
    if (em < 0.25) return "\\:";
    if (em < 0.4) return "\\;";
    if (em < 0.8) return "\\ ";
    if (em < 1.5) return "\\quad ";
    return "\\qquad ";
}

bool zero_thickness(std::string_view value) {
    value = trimmed(value);
    double number = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number,
                                        std::chars_format::fixed);
    return error == std::errc{} && number == 0;
}

Form form_of(std::string_view value) {
    if (value == "prefix") return Form::prefix;
    if (value == "postfix") return Form::postfix;
    if (value == "infix") return Form::infix;
    return Form::unset;
}

std::vector<std::string> split_separators(std::string_view value) {
    std::vector<std::string> separators;
    for (char c : value) {
        if (is_xml_space(c)) continue;
        bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
        if (continuation && !separators.empty()) {
            separators.back().push_back(c);
        } else {
            separators.emplace_back(1, c);
        }
    }
    return separators;
}

bool starts_with_accent(std::string_view latex) {
    constexpr std::array<std::string_view, 13> kAccents{
        "\\hat",  "\\check", "\\tilde",    "\\acute",   "\\grave",     "\\dot",     "\\ddot",
        "\\breve", "\\bar",   "\\vec", "\\mathring", "\\widehat", "\\widetilde",
    };
    return std::any_of(kAccents.begin(), kAccents.end(),
                       [latex](std::string_view accent) { return latex.starts_with(accent); });
}

void read_fenced_mark(FencedMarks& marks, std::string_view name, std::string_view value) {
    if (name == "open") marks.open = trimmed(value);
    if (name == "close") marks.close = trimmed(value);
    if (name == "separators") marks.separators = split_separators(value);
}

// A piece that can carry a script of its own without braces.
bool plain_atom(std::string_view latex) {
    return !latex.empty() && latex.find_first_of("'^_") == std::string_view::npos;
}

bool all_letters(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

constexpr Fence kOpenNothing{"", ".", FenceSide::open};
constexpr Fence kCloseNothing{"", ".", FenceSide::close};

// The fence a stretchy operator stands for, or nullptr for any other operator.
const Fence* stretchy_fence(std::string_view text, const Marks& marks) {
    if (text.empty()) {
        if (!marks.fence) return nullptr;
        if (marks.form == Form::prefix) return &kOpenNothing;
        if (marks.form == Form::postfix) return &kCloseNothing;
        return nullptr;
    }
    const Fence* fence = fence_for(text);
    if (fence == nullptr || marks.stretchy == Setting::no) return nullptr;
    return fence;
}

bool opens(const Fence& fence, Form form, const std::vector<const Fence*>& lefts) {
    if (form == Form::prefix) return true;
    if (form == Form::postfix) return false;
    if (fence.side != FenceSide::either) return fence.side == FenceSide::open;
    return lefts.empty() || lefts.back()->delimiter != fence.delimiter;
}

std::string plain_delimiter(const Fence& fence) {
    std::string latex(fence.delimiter);
    if (ends_in_letter(latex)) latex.push_back(' ');
    return latex;
}

}  // namespace

Translator::Translator(std::string prefix, Layout layout) : prefix_(std::move(prefix)), layout_(layout) {
    Frame document;
    document.tag = Tag::document;
    document.alignable = true;
    stack_.push_back(std::move(document));
}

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
        marks.form = form_of(value);
    } else if (name == (frame.tag == Tag::munder ? "accentunder" : "accent")) {
        marks.accent_off = value == "false";
    } else if (name == "linethickness") {
        marks.line_off = zero_thickness(value);
    } else if (name == "mathvariant") {
        marks.font_set = true;
        marks.font = variant_command(value);
    } else if (name == "width") {
        marks.space_em = parse_em(value);
    } else if (frame.fenced) {
        read_fenced_mark(*frame.fenced, name, value);
    }
}

void Translator::read_marks(Frame& frame, const char** attrs) const {
    if (frame.tag == Tag::mfenced) frame.fenced = std::make_unique<FencedMarks>();
    for (; attrs != nullptr && attrs[0] != nullptr; attrs += 2) read_mark(frame, local_attribute(attrs[0]), attrs[1]);
}

bool Translator::starts_row_table(const Frame& parent, Tag tag) const {
    return tag == Tag::mtable && !content_started_ && parent.alignable && parent.lefts.empty() &&
           is_transparent(parent.tag);
}

void Translator::start(std::string_view name, const char** attrs) {
    const Frame& parent = stack_.back();
    Frame frame;
    // Only the first child of an maction shows.
    bool hidden = swallows_children(parent.tag) || (parent.tag == Tag::maction && parent.children > 0);
    frame.tag = hidden ? Tag::ignored : classify(name);
    if (frame.tag != Tag::ignored) read_marks(frame, attrs);
    frame.row_table = starts_row_table(parent, frame.tag) ||
                      (is_row(frame.tag) && parent.tag == Tag::mtable && parent.row_table);
    frame.array_row = is_row(frame.tag) && parent.tag == Tag::mtable && !parent.row_table;
    bool passes = is_transparent(frame.tag) || frame.tag == Tag::mtd || is_row(frame.tag) || frame.row_table;
    frame.alignable = passes && parent.alignable && parent.lefts.empty();
    if (parent.tag == Tag::mtable && parent.row_table) row_aligned_ = false;
    if (begins_content(frame.tag)) content_started_ = true;
    stack_.push_back(std::move(frame));
}

void Translator::text(std::string_view piece) {
    Frame& top = stack_.back();
    if (is_token(top.tag)) top.text.append(piece);
}

void Translator::end() {
    if (stack_.size() <= 1) return;  // the document frame stays
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    if (frame.tag == Tag::ignored) return;
    Frame& parent = stack_.back();
    deliver(parent, finish_frame(frame, parent));
}

void Translator::finish(std::string& latex) {
    while (stack_.size() > 1) end();
    close_lefts(stack_.front());
    pieces_.write(stack_.front().out, latex);
}

Operand Translator::finish_frame(Frame& frame, Frame& parent) {
    Operand operand;
    if (is_container(frame.tag)) {
        operand = finish_container(frame);
    } else if (is_token(frame.tag)) {
        operand = finish_token(frame, parent);
    } else if (is_construct(frame.tag)) {
        operand = finish_construct(frame);
    } else if (frame.tag == Tag::mtable || is_row(frame.tag)) {
        operand = finish_table(frame);
    }
    operand.tag = frame.tag;
    return operand;
}

// ---- containers ----

void Translator::close_lefts(Frame& frame) {
    for (std::size_t i = 0; i < frame.lefts.size(); ++i) pieces_.append(frame.out, " \\right.");
    frame.lefts.clear();
}

void Translator::wrap_fenced(Frame& frame) {
    const FencedMarks& marks = *frame.fenced;
    std::string open = "\\left.";
    if (const Fence* fence = fence_for(marks.open)) {
        open = concat({"\\left", fence->delimiter});
    } else if (!marks.open.empty()) {
        open = concat({open, " ", escaped(marks.open)});
    }
    std::string close = "\\right.";
    if (const Fence* fence = fence_for(marks.close)) {
        close = concat({"\\right", fence->delimiter});
    } else if (!marks.close.empty()) {
        close = concat({escaped(marks.close), " ", close});
    }
    pieces_.wrap(frame.out, concat({open, " "}), concat({" ", close}));
}

Operand Translator::finish_container(Frame& frame) {
    close_lefts(frame);
    Operand operand;
    switch (frame.tag) {
        case Tag::msqrt:
            pieces_.wrap(frame.out, "\\sqrt{", "}");
            operand.traits.bare = true;
            break;
        case Tag::mphantom:
            pieces_.wrap(frame.out, "\\phantom{", "}");
            operand.traits.bare = true;
            break;
        case Tag::mfenced:
            wrap_fenced(frame);
            break;
        default:
            if (frame.children == 1) operand.traits = frame.single;
            break;
    }
    operand.chain = frame.out;
    operand.aligned = frame.aligned;
    return operand;
}

void Translator::deliver_to_container(Frame& parent, Operand& operand) {
    if (parent.tag == Tag::mfenced && parent.children > 0 && !parent.fenced->separators.empty()) {
        const auto& separators = parent.fenced->separators;
        std::size_t index = std::min<std::size_t>(parent.children - 1, separators.size() - 1);
        pieces_.append(parent.out, concat({escaped(separators[index]), " "}));
    }
    pieces_.link(parent.out, operand.chain);
    parent.children += 1;
    parent.single = operand.traits;
    parent.aligned = parent.aligned || operand.aligned;
}

void Translator::deliver(Frame& parent, Operand operand) {
    if (is_container(parent.tag)) {
        deliver_to_container(parent, operand);
    } else if (is_construct(parent.tag)) {
        parent.operands.push_back(operand);
    } else if (parent.tag == Tag::mtable) {
        deliver_row(parent, operand);
    } else if (is_row(parent.tag)) {
        deliver_cell(parent, operand);
    }
}

// ---- tokens ----

std::string Translator::escaped(std::string_view text) const {
    std::string out;
    escape_into(out, text, EscapeMode::math);
    // A prime after a superscript ("x^{2}" before the token, "{}^{\prime}"
    // in it) would be a second superscript on the same atom.
    for (std::size_t at = out.find("}'"); at != std::string::npos; at = out.find("}'", at + 3)) {
        out.insert(at + 1, "{}");
    }
    if (out.starts_with('\'')) out.insert(0, "{}");
    return out;
}

std::string Translator::identifier(const Frame& token, Traits& traits) const {
    const std::string& text = token.text;
    const Marks& marks = token.marks;
    if (text.empty()) return {};
    bool single = code_point_count(text) == 1;
    if (!single && (!marks.font_set || marks.font == "\\mathrm")) {
        std::string_view command = function_command(text);
        if (!command.empty()) {
            traits.bare = true;
            traits.limits = takes_limits(text);
            return concat({command, " "});
        }
    }
    std::string core = escaped(text);
    if (marks.font_set && !marks.font.empty()) {
        traits.bare = true;
        return concat({marks.font, "{", core, "}"});
    }
    if (single || marks.font_set) {
        traits.bare = single && plain_atom(core);
        return core;
    }
    traits.bare = true;
    return concat({"\\mathrm{", core, "}"});
}

std::string Translator::number(const Frame& token, Traits& traits) const {
    std::string core = escaped(token.text);
    traits.bare = code_point_count(token.text) == 1 && plain_atom(core);
    return core;
}

std::string Translator::fence(const Fence& fence, Form form, Frame& parent) {
    std::string delimiter(fence.delimiter);
    if (opens(fence, form, parent.lefts)) {
        parent.lefts.push_back(&fence);
        return concat({"\\left", delimiter});
    }
    if (!parent.lefts.empty()) {
        parent.lefts.pop_back();
        return concat({"\\right", delimiter});
    }
    if (!parent.aligned) {  // a \left. in front pairs it, unless "&" stands between
        pieces_.prepend(parent.out, "\\left. ");
        return concat({"\\right", delimiter});
    }
    return fence.text.empty() ? std::string() : plain_delimiter(fence);
}

std::string Translator::operator_text(const Frame& token, Frame& parent, Operand& operand) {
    const std::string& text = token.text;
    if (is_container(parent.tag)) {
        if (const Fence* found = stretchy_fence(text, token.marks)) {
            return concat({" ", fence(*found, token.marks.form, parent), " "});
        }
    }
    if (text == "=" && layout_ == Layout::display && parent.alignable && parent.lefts.empty() &&
        !row_aligned_) {
        row_aligned_ = true;
        operand.aligned = true;
        return " & = & ";
    }
    Traits& traits = operand.traits;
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
        single = true;
    } else {
        core = escaped(text);
    }
    traits.bare = single && plain_atom(core);
    return concat({" ", core, " "});
}

Operand Translator::finish_token(Frame& frame, Frame& parent) {
    bool text_like = frame.tag == Tag::mtext || frame.tag == Tag::ms;
    frame.text = collapse_spaces(frame.text, !text_like);
    Operand operand;
    Traits& traits = operand.traits;
    traits.token = true;
    std::string latex;
    switch (frame.tag) {
        case Tag::mi: latex = identifier(frame, traits); break;
        case Tag::mn: latex = number(frame, traits); break;
        case Tag::mo: latex = operator_text(frame, parent, operand); break;
        case Tag::mspace: latex = space_command(frame.marks.space_em); break;
        default: {
            latex = frame.tag == Tag::ms ? "\\mbox{``" : "\\mbox{";
            escape_into(latex, frame.text, EscapeMode::text);
            latex += frame.tag == Tag::ms ? "''}" : "}";
            traits.bare = true;
            break;
        }
    }
    std::string_view plain = trimmed(frame.text);
    traits.over_accent = over_accent(plain);
    traits.under_accent = under_accent(plain);
    traits.bracket = latex.find(']') != std::string::npos;
    pieces_.append(operand.chain, latex);
    return operand;
}

// ---- constructs ----

Chain Translator::braced(Operand& operand) {
    pieces_.wrap(operand.chain, "{", "}");
    return operand.chain;
}

Chain Translator::base(Operand& operand) {
    if (operand.traits.bare) return operand.chain;
    // TeX takes a group that holds one accent as that accent, scripts and
    // all, so "{\hat{x}_{1}}_{2}" would be a double subscript.
    if (starts_with_accent(pieces_.visible_start(operand.chain, 10))) pieces_.prepend(operand.chain, "{}");
    return braced(operand);
}

void Translator::script(Chain& chain, std::string_view opening, Operand& operand) {
    pieces_.append(chain, opening);
    pieces_.link(chain, operand.chain);
    pieces_.append(chain, "}");
}

void Translator::append_extra(Chain& chain, Frame& frame, std::size_t from) {
    for (std::size_t i = from; i < frame.operands.size(); ++i) pieces_.link(chain, braced(frame.operands[i]));
}

Operand Translator::compose_scripts(Frame& frame) {
    bool sub = frame.tag != Tag::msup;
    bool sup = frame.tag != Tag::msub;
    std::size_t count = sub && sup ? 3 : 2;
    auto& operands = frame.operands;
    operands.resize(std::max(operands.size(), count));
    Operand result;
    result.chain = base(operands[0]);
    std::size_t next = 1;
    if (sub) script(result.chain, "_{", operands[next++]);
    if (sup) script(result.chain, "^{", operands[next++]);
    append_extra(result.chain, frame, count);
    return result;
}

Operand Translator::compose_fraction(Frame& frame) {
    auto& operands = frame.operands;
    operands.resize(std::max<std::size_t>(operands.size(), 2));
    Operand result;
    if (frame.marks.line_off) {
        pieces_.append(result.chain, "{");
        pieces_.link(result.chain, braced(operands[0]));
        pieces_.append(result.chain, " \\atop ");
        pieces_.link(result.chain, braced(operands[1]));
        pieces_.append(result.chain, "}");
    } else {
        pieces_.append(result.chain, "\\frac");
        pieces_.link(result.chain, braced(operands[0]));
        pieces_.link(result.chain, braced(operands[1]));
    }
    result.traits.bare = true;
    append_extra(result.chain, frame, 2);
    return result;
}

Operand Translator::compose_root(Frame& frame) {
    auto& operands = frame.operands;
    operands.resize(std::max<std::size_t>(operands.size(), 2));
    Operand& index = operands[1];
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
    pieces_.link(result.chain, braced(operands[0]));
    result.traits.bare = true;
    append_extra(result.chain, frame, 2);
    return result;
}

Operand Translator::compose_limits(Frame& frame) {
    auto& operands = frame.operands;
    std::size_t count = frame.tag == Tag::munderover ? 3 : 2;
    operands.resize(std::max(operands.size(), count));
    Operand result;
    std::string_view accent;
    if (!frame.marks.accent_off && frame.tag == Tag::mover) accent = operands[1].traits.over_accent;
    if (!frame.marks.accent_off && frame.tag == Tag::munder) accent = operands[1].traits.under_accent;
    if (!accent.empty()) {
        result.chain = braced(operands[0]);
        pieces_.prepend(result.chain, accent);
        result.traits.bare = true;
    } else {
        Operand& base_operand = operands[0];
        result.chain = base(base_operand);
        if (!base_operand.traits.limits) pieces_.wrap(result.chain, "\\mathop{", "}\\limits");
        if (frame.tag != Tag::mover) script(result.chain, "_{", operands[1]);
        if (frame.tag != Tag::munder) script(result.chain, "^{", operands[count - 1]);
    }
    append_extra(result.chain, frame, count);
    return result;
}

Operand Translator::compose_multiscripts(Frame& frame) {
    auto& operands = frame.operands;
    operands.resize(std::max<std::size_t>(operands.size(), 1));
    auto marker = std::find_if(operands.begin() + 1, operands.end(),
                               [](const Operand& operand) { return operand.tag == Tag::mprescripts; });
    std::size_t pre = static_cast<std::size_t>(marker - operands.begin());
    Operand missing;
    auto pair = [&](Chain& chain, std::size_t at, std::size_t end) {
        script(chain, "_{", operands[at]);
        script(chain, "^{", at + 1 < end ? operands[at + 1] : missing);
    };
    Operand result;
    for (std::size_t i = pre + 1; i < operands.size(); i += 2) {
        pieces_.append(result.chain, "{}");
        pair(result.chain, i, operands.size());
    }
    pieces_.link(result.chain, base(operands[0]));
    for (std::size_t i = 1; i < pre; i += 2) {
        if (i > 1) pieces_.append(result.chain, "{}");
        pair(result.chain, i, pre);
    }
    return result;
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
    bool label = row.tag == Tag::mlabeledtr && row.children == 0;
    row.children += 1;
    if (label) return;  // an equation label is not part of the formula
    std::uint32_t cells = row.children - (row.tag == Tag::mlabeledtr ? 1 : 0);
    if (cells > 1) pieces_.append(row.out, row.array_row ? " & " : " \\quad ");
    pieces_.link(row.out, cell.chain);
    row.aligned = row.aligned || cell.aligned;
}

void Translator::deliver_row(Frame& table, Operand& row) {
    if (table.children > 0) {
        bool line_break = !(table.row_table && layout_ == Layout::in_line);
        std::string_view separator = !table.row_table ? " \\\\ " : line_break ? " \\\\\n" : "\\quad ";
        pieces_.append(table.out, separator);
        std::string first = pieces_.visible_start(row.chain, 1);
        // "\\" would read a "[" or "*" at the start of the next row as its own.
        if (line_break && (first == "[" || first == "*")) pieces_.prepend(row.chain, "{}");
    }
    table.columns = std::max(table.columns, row.cells);
    pieces_.link(table.out, row.chain);
    table.children += 1;
    table.aligned = table.aligned || row.aligned;
}

Operand Translator::finish_table(Frame& frame) {
    Operand operand;
    if (is_row(frame.tag)) {
        std::uint32_t labels = frame.tag == Tag::mlabeledtr && frame.children > 0 ? 1 : 0;
        operand.cells = std::max<std::uint32_t>(1, frame.children - labels);
    } else if (frame.row_table) {
        frame.aligned = true;
    } else {
        std::string columns(std::max<std::uint32_t>(1, frame.columns), 'c');
        pieces_.wrap(frame.out, concat({"\\begin{array}{", columns, "} "}), " \\end{array}");
    }
    operand.chain = frame.out;
    operand.aligned = frame.aligned;
    return operand;
}

}  // namespace skelvor::formula
