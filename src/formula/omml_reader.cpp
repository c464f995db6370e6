/*
 * Turns Office Math element events into LaTeX. Each start pushes a frame whose kind comes from the
 * element's name and its parent; each end pops that frame, composes it into an Operand and hands
 * it to the frame below. Containers link what they receive straight into their output, while
 * constructs keep it in settings, by slot or as a list of items, until their own end tells them
 * how to combine it. One writer and one namespace prefix are shared by the whole stack, and finish
 * closes what is open before the result is written. For a standalone string, translate_omml lets
 * expat drive the same events.
 */
#include "formula/omml_reader.h"

#include <algorithm>
#include <array>
#include <exception>
#include <new>
#include <utility>

#include "formula/mathml_parse.h"

namespace skelvor::formula {

// The order matters: is_construct tests for values from f onwards, so a new construct goes after f
// and any other kind before it.
enum class OmmlKind : std::uint8_t {
    document,    // below the first element; holds the whole formula
    para,        // m:oMathPara: one row per m:oMath
    math,        // m:oMath
    argument,    // m:e, m:num, m:den, m:sub, m:sup, m:deg, m:fName, m:lim
    other,       // unknown or foreign elements: their content in place
    run,         // m:r
    run_text,    // m:t
    properties,  // m:...Pr: its children set the properties of the element above
    ignored,     // written nowhere, and nothing below it either
    // constructs
    f,
    sSub,
    sSup,
    sSubSup,
    sPre,
    rad,
    nary,
    d,
    m,
    mr,
    eqArr,
    acc,
    bar,
    func,
    limLow,
    limUpp,
    groupChr,
    box,
    borderBox,
    phant,
};

// Where a construct keeps a delivered operand. The value extra collects content that is no named
// argument; finish_frame writes it after the construct.
enum class OmmlSlot : std::uint8_t { e, num, den, sub, sup, deg, fname, lim, extra };

// Made by make_frame for runs and constructs only. The children of a property element fill it
// through apply_property, and it is read when the owner ends, so the initial values here are what
// an element without that property gets.
struct OmmlSettings {
    // runs
    bool normal_text = false;
    bool font_set = false;
    std::string_view font;  // static: from the mathvariant table
    // constructs
    std::string chr;
    // Tells an absent m:chr, which gets the default character of the construct, from one whose
    // value is empty.
    bool chr_set = false;
    std::string open = "(";
    std::string close = ")";
    std::string separator = "|";
    bool top = false;  // m:bar and m:groupChr: over the base
    bool pos_set = false;
    bool deg_hide = false;
    bool sub_hide = false;
    bool sup_hide = false;
    bool show = true;
    // While unset, compose_nary lets the operator character decide between limits and scripts.
    enum class Place : std::uint8_t { unset, under_over, scripts } place = Place::unset;
    FractionKind fraction = FractionKind::bar;
    std::vector<std::pair<OmmlSlot, Operand>> slots;
    std::vector<Operand> items;  // m:d: its m:e; m:m: its rows
    // The largest cell count among the rows delivered so far; compose_matrix pads the shorter rows
    // to it.
    std::uint32_t columns = 0;
};

namespace {

using Kind = OmmlKind;
using Slot = OmmlSlot;
using Chain = PieceList::Chain;

struct Name {
    std::string_view local;
    Kind kind;
    Slot slot;
};

// The slot counts only for Kind::argument; the other entries carry Slot::e as a filler. mathPr and
// argPr must stay listed, because an unlisted name ending in "Pr" is taken for properties of the
// element above.
constexpr std::array<Name, 34> kNames{{
    {"oMathPara", Kind::para, Slot::e},
    {"oMath", Kind::math, Slot::e},
    {"e", Kind::argument, Slot::e},
    {"num", Kind::argument, Slot::num},
    {"den", Kind::argument, Slot::den},
    {"sub", Kind::argument, Slot::sub},
    {"sup", Kind::argument, Slot::sup},
    {"deg", Kind::argument, Slot::deg},
    {"fName", Kind::argument, Slot::fname},
    {"lim", Kind::argument, Slot::lim},
    {"r", Kind::run, Slot::e},
    {"t", Kind::run_text, Slot::e},
    {"f", Kind::f, Slot::e},
    {"sSub", Kind::sSub, Slot::e},
    {"sSup", Kind::sSup, Slot::e},
    {"sSubSup", Kind::sSubSup, Slot::e},
    {"sPre", Kind::sPre, Slot::e},
    {"rad", Kind::rad, Slot::e},
    {"nary", Kind::nary, Slot::e},
    {"d", Kind::d, Slot::e},
    {"m", Kind::m, Slot::e},
    {"mr", Kind::mr, Slot::e},
    {"eqArr", Kind::eqArr, Slot::e},
    {"acc", Kind::acc, Slot::e},
    {"bar", Kind::bar, Slot::e},
    {"func", Kind::func, Slot::e},
    {"limLow", Kind::limLow, Slot::e},
    {"limUpp", Kind::limUpp, Slot::e},
    {"groupChr", Kind::groupChr, Slot::e},
    {"box", Kind::box, Slot::e},
    {"borderBox", Kind::borderBox, Slot::e},
    {"phant", Kind::phant, Slot::e},
    // the annotations and settings of a math paragraph
    {"mathPr", Kind::ignored, Slot::e},
    {"argPr", Kind::ignored, Slot::e},
}};

bool is_construct(Kind kind) { return kind >= Kind::f; }
// Elements whose children are written one after the other.
bool is_container(Kind kind) {
    return kind == Kind::document || kind == Kind::math || kind == Kind::argument || kind == Kind::other ||
           kind == Kind::run;
}
// A run is left out because its text waits for finish_frame. Two neighbouring m:t holding "1" and
// "2" are thus read as the one number 12.
bool takes_stray_text(Kind kind) { return kind != Kind::run && is_container(kind); }

// An absent value counts as on, since attribute returns an empty view for it: a bare m:degHide
// hides the degree.
bool on(std::string_view value) { return value != "off" && value != "0" && value != "false"; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Runs of whitespace become one blank.
std::string collapse_spaces(std::string_view text) {
    // Blanks at either end are kept as one blank too: "  a  b " becomes " a b ".
    std::string out;
    bool pending = false;
    for (char c : text) {
        if (is_space(c)) {
            pending = true;
            continue;
        }
        if (pending) out.push_back(' ');
        pending = false;
        out.push_back(c);
    }
    if (pending) out.push_back(' ');
    return out;
}

// The code point at the start of `text` and its length in bytes; a byte
// that begins no valid sequence stands alone.
std::pair<char32_t, std::size_t> next_code_point(std::string_view text) {
    // The text must not be empty, as its first byte is read unchecked. The bytes E2 88 AB show the
    // steps: the lead gives length 3 and the value 2, the next byte makes it 0x88, and the last
    // one 0x222B.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || length > text.size()) return {lead, 1};
    if (length == 1) return {lead, 1};
    // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four.
    char32_t cp = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {lead, 1};
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    return {cp, length};
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Letters and the symbols that MathML writes as identifiers.
bool is_letter(char32_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    // The two exceptions are the multiplication and division signs, which lie among the accented
    // letters but have to reach tokenize's operator branch.
    if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
    return (c >= 0x370 && c <= 0x3FF) || (c >= 0x2100 && c <= 0x214F) || (c >= 0x1D400 && c <= 0x1D7FF) ||
           c == 0x221E || c == 0x2202 || c == 0x2205 || c == 0x2207;
}

std::string_view script_font(std::string_view script) {
    constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kScripts{{
        {"double-struck", "double-struck"},
        {"script", "script"},
        {"sans-serif", "sans-serif"},
        {"monospace", "monospace"},
    }};
    // A script not in the table gives an empty view, which apply_property takes as no change, so a
    // font set earlier by sty stays.
    for (const auto& [name, variant] : kScripts) {
        if (name == script) return variant_command(variant);
    }
    return {};
}

// Returns null when nothing was delivered to the slot and, unlike slot_of, adds no entry.
Operand* find_slot(OmmlSettings& settings, Slot slot) {
    for (auto& [which, operand] : settings.slots) {
        if (which == slot) return &operand;
    }
    return nullptr;
}

// The operand in `slot`; an empty one when the element had none.
Operand& slot_of(OmmlSettings& settings, Slot slot) {
    if (Operand* found = find_slot(settings, slot)) return *found;
    // Growing the vector invalidates references handed out before, which is why finish_construct
    // reserves room before it composes.
    settings.slots.emplace_back(slot, Operand{});
    return settings.slots.back().second;
}

}  // namespace

// The result is ready to be stripped from names: xmlns:m gives "m:", a default namespace gives an
// empty prefix, and no value at all means that this element declares nothing and the current
// prefix stays.
std::optional<std::string> declared_omml_prefix(const char** attrs) {
    for (; attrs != nullptr && attrs[0] != nullptr; attrs += 2) {
        std::string_view name = attrs[0];
        if (attrs[1] == nullptr || attrs[1] != kOfficeMathNamespace) continue;
        if (name == "xmlns") return std::string();
        if (name.starts_with("xmlns:") && name.size() > 6) return std::string(name.substr(6)) + ":";
    }
    return std::nullopt;
}

// The document frame at the bottom is never popped, so stack_.back() is valid in every handler and
// each ended element has a parent to deliver to.
OmmlReader::OmmlReader(Layout layout, std::string prefix) : prefix_(std::move(prefix)), writer_(layout) {
    OmmlFrame document;
    document.kind = Kind::document;
    document.alignable = true;
    stack_.push_back(std::move(document));
}

// Defaulted here because destroying the settings that a frame owns needs the complete OmmlSettings
// type.
OmmlReader::~OmmlReader() = default;

std::string_view OmmlReader::attribute(const char** attrs, std::string_view local) const {
    for (; attrs != nullptr && attrs[0] != nullptr; attrs += 2) {
        std::string_view name = attrs[0];
        // The prefix is optional on attributes, so both "m:val" and "val" match. An absent
        // attribute and an empty one look the same to the caller.
        if (name.starts_with(prefix_)) name.remove_prefix(prefix_.size());
        if (name == local && attrs[1] != nullptr) return attrs[1];
    }
    return {};
}

void OmmlReader::apply_property(OmmlFrame& owner, std::string_view name, const char** attrs) {
    // Owners that are neither run nor construct have no settings, so their properties are dropped,
    // as are property names outside the vocabulary.
    if (!owner.settings || !name.starts_with(prefix_)) return;
    name.remove_prefix(prefix_.size());
    std::string_view value = attribute(attrs, "val");
    OmmlSettings& settings = *owner.settings;
    if (name == "sty") {
        settings.font_set = true;
        // Any other style, such as italic, sets an empty font: the run has a stated style but no
        // font command, so tokenize still splits its letters. sty and scr write the same field,
        // and the later one wins.
        settings.font = value == "p" ? "\\mathrm" : value == "b" || value == "bi" ? "\\mathbf" : "";
    } else if (name == "scr") {
        std::string_view font = script_font(value);
        if (!font.empty()) {
            settings.font_set = true;
            settings.font = font;
        }
    } else if (name == "nor") {
        settings.normal_text = on(value);
    } else if (name == "chr") {
        settings.chr = value;
        settings.chr_set = true;
    } else if (name == "begChr") {
        settings.open = value;
    } else if (name == "endChr") {
        settings.close = value;
    } else if (name == "sepChr") {
        settings.separator = value;
    } else if (name == "pos") {
        settings.pos_set = true;
        settings.top = value == "top";
    } else if (name == "degHide") {
        settings.deg_hide = on(value);
    } else if (name == "subHide") {
        settings.sub_hide = on(value);
    } else if (name == "supHide") {
        settings.sup_hide = on(value);
    } else if (name == "show") {
        settings.show = on(value);
    } else if (name == "limLoc") {
        settings.place = value == "undOvr"   ? OmmlSettings::Place::under_over
                         : value == "subSup" ? OmmlSettings::Place::scripts
                                             : OmmlSettings::Place::unset;
    } else if (name == "type") {
        settings.fraction = value == "noBar"                   ? FractionKind::no_bar
                            : value == "lin" || value == "skw" ? FractionKind::linear
                                                               : FractionKind::bar;
    }
}

// Decides all that depends on the surroundings while the parent is still on top of the stack. It
// also opens rows in the writer, so it must run exactly once per element and before any token of
// that element.
OmmlFrame OmmlReader::make_frame(std::string_view name, const char** attrs) {
    OmmlFrame& parent = stack_.back();
    OmmlFrame frame;
    frame.kind = Kind::other;
    frame.slot = Slot::extra;
    if (parent.kind == Kind::ignored || parent.kind == Kind::run_text) {
        frame.kind = Kind::ignored;
        return frame;
    }
    // A properties frame is never the bottom one, which is the document, so the frame two from the
    // top exists.
    if (parent.kind == Kind::properties) {
        // A property's value; the frame below the property element owns it.
        apply_property(stack_[stack_.size() - 2], name, attrs);
        frame.kind = Kind::ignored;
        return frame;
    }
    // With an empty prefix every name passes starts_with, so the colon test is what sends foreign
    // names to the other branch.
    if (name.starts_with(prefix_) && (!prefix_.empty() || name.find(':') == std::string_view::npos)) {
        std::string_view local = name.substr(prefix_.size());
        auto found = std::find_if(kNames.begin(), kNames.end(), [local](const Name& n) { return n.local == local; });
        if (found != kNames.end()) {
            frame.kind = found->kind;
            frame.slot = found->slot;
        } else if (local.ends_with("Pr")) {
            frame.kind = Kind::properties;
        }
    } else {
        std::size_t colon = name.find(':');
        std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
        // Foreign property elements and deletions, such as w:rPr and w:del, vanish with everything
        // below them. Other foreign wrappers stay Kind::other, so the formula content inside them
        // is kept.
        if (local.ends_with("Pr") || local == "del") frame.kind = Kind::ignored;
    }
    // A matrix row elsewhere is no row: its cells stand side by side.
    if (frame.kind == Kind::mr && parent.kind != Kind::m) frame.kind = Kind::other;
    if (frame.kind == Kind::run || is_construct(frame.kind)) frame.settings = std::make_unique<OmmlSettings>();

    bool row_of_formula = frame.kind == Kind::argument && frame.slot == Slot::e && parent.row_table;
    // An eqArr that opens a still alignable m:oMath lends its rows to the formula itself. With
    // anything written before it, it has to sit inside that row as an array instead.
    frame.row_table = frame.kind == Kind::eqArr && parent.kind == Kind::math && parent.alignable &&
                      parent.children == 0 && parent.text.find_first_not_of(" \t\r\n") == std::string::npos;
    bool passes = frame.kind == Kind::para || frame.kind == Kind::math || frame.kind == Kind::other ||
                  frame.kind == Kind::run || frame.row_table;
    // The right to align passes through wrappers and runs but ends at constructs and their
    // arguments, so an "=" within a fraction or a script cannot split the outer row.
    frame.alignable = row_of_formula || (passes && parent.alignable);
    // Function-name mode starts at m:fName and passes on through constructs and m:e, not through
    // the other arguments. In a limLow inside m:fName, the base "lim" is read as a name while the
    // m:lim below it is read as ordinary tokens.
    bool named = frame.kind == Kind::argument ? frame.slot == Slot::e : frame.kind != Kind::para;
    frame.function_name = (frame.kind == Kind::argument && frame.slot == Slot::fname) ||
                          (parent.function_name && named);
    // Holds at any depth below an eqArr; tokenize then drops each "&" character instead of writing
    // it as an operator.
    frame.in_rows = parent.in_rows || parent.kind == Kind::eqArr;
    if (frame.kind == Kind::math && (parent.kind == Kind::para || parent.kind == Kind::document)) {
        writer_.begin_row();
    }
    if (row_of_formula) writer_.begin_row();
    return frame;
}

void OmmlReader::start(std::string_view name, const char** attrs) {
    // A declaration already covers the element that carries it, so the prefix changes before the
    // name is looked up.
    if (std::optional<std::string> declared = declared_omml_prefix(attrs)) prefix_ = std::move(*declared);
    // Text seen before this child becomes tokens now, or it would land after the child in the
    // output.
    flush_text(stack_.back());
    OmmlFrame frame = make_frame(name, attrs);
    stack_.push_back(std::move(frame));
}

void OmmlReader::text(std::string_view piece) {
    OmmlFrame& top = stack_.back();
    // The parser may split one text into several calls, so pieces are gathered here. Text directly
    // inside a construct or a run, such as indentation, is dropped.
    if (top.kind == Kind::run_text || takes_stray_text(top.kind)) top.text.append(piece);
}

void OmmlReader::end(std::string_view) {
    // A surplus end is ignored. The element name is not needed, since the stack alone says what
    // closes.
    if (stack_.size() <= 1) return;  // the document frame stays
    OmmlFrame frame = std::move(stack_.back());
    stack_.pop_back();
    OmmlFrame& parent = stack_.back();
    if (frame.kind == Kind::ignored || frame.kind == Kind::properties) return;
    if (frame.kind == Kind::run_text) {
        // Handed on as raw text, not as tokens, so that the parent can join it with its neighbours
        // before splitting it.
        if (parent.kind == Kind::run || takes_stray_text(parent.kind)) parent.text.append(frame.text);
        return;
    }
    flush_text(frame);
    Operand operand = finish_frame(frame);
    deliver(parent, frame, operand);
}

// Elements still open, as after input that breaks off, are ended in the usual way, so what arrived
// before the break is still composed.
void OmmlReader::finish(std::string& latex) {
    while (stack_.size() > 1) end();
    flush_text(stack_.front());
    std::string body;
    writer_.write(stack_.front().out, body);
    FormulaWriter::environment(writer_.layout(), std::move(body), latex);
}

// ---- runs ----

void OmmlReader::add_token(OmmlFrame& frame, Operand operand) { link_into(frame, operand); }

void OmmlReader::flush_text(OmmlFrame& frame) {
    if (frame.text.empty() || !takes_stray_text(frame.kind)) return;
    std::string text = std::move(frame.text);
    // A moved-from string has no specified content, so it is cleared before the frame gathers more
    // text.
    frame.text.clear();
    tokenize(frame, text);
}

// Letters, numbers and operators of a run, each its own token as a MathML
// formula would have them. Blanks are the layout's, not the formula's.
void OmmlReader::tokenize(OmmlFrame& frame, std::string_view text) {
    const OmmlSettings* style = frame.settings.get();
    if (style != nullptr && style->normal_text) {
        // Normal text becomes one box in which blanks count, whereas the token loop below skips
        // them.
        if (!text.empty()) add_token(frame, writer_.text_box(collapse_spaces(text), false));
        return;
    }
    bool font_set = style != nullptr && style->font_set;
    std::string_view font = font_set ? style->font : std::string_view();
    // Decides whether neighbouring letters stay together: "sin" in a function name or in an
    // upright run is one token, but "xy" in a plain run is x and then y.
    bool words = frame.function_name || (font_set && !font.empty());
    std::size_t at = 0;
    while (at < text.size()) {
        char c = text[at];
        auto [cp, length] = next_code_point(text.substr(at));
        if (is_space(c) || (c == '&' && frame.in_rows)) {
            at += 1;
        } else if (is_digit(c)) {
            std::size_t end = at + 1;
            // A point belongs to the number only when a digit follows: "3.14" is one token, while
            // "2." gives the number 2 and then an operator for the point.
            while (end < text.size() &&
                   (is_digit(text[end]) || (text[end] == '.' && end + 1 < text.size() && is_digit(text[end + 1])))) {
                ++end;
            }
            add_token(frame, writer_.number(text.substr(at, end - at)));
            at = end;
        } else if (is_letter(cp)) {
            std::size_t end = at + length;
            while (words && end < text.size()) {
                auto [next, next_length] = next_code_point(text.substr(end));
                if (!is_letter(next)) break;
                end += next_length;
            }
            std::string_view word = text.substr(at, end - at);
            add_token(frame,
                      frame.function_name ? writer_.function_name(word) : writer_.identifier(word, font_set, font));
            at = end;
        } else {
            // Whatever is left goes out one code point at a time. The length is at least 1 even
            // for a malformed byte, so the loop always advances.
            add_token(frame, writer_.operator_token(text.substr(at, length), frame.alignable));
            at += length;
        }
    }
}

// ---- finishing ----

void OmmlReader::link_into(OmmlFrame& parent, Operand& operand) {
    writer_.link(parent.out, operand.chain);
    parent.children += 1;
    // Overwritten by each child, so it means something only while children is 1; finish_frame
    // checks that before using it.
    parent.single = operand.traits;
    parent.aligned = parent.aligned || operand.aligned;
}

Operand OmmlReader::finish_frame(OmmlFrame& frame) {
    if (frame.kind == Kind::run) {
        std::string text = std::move(frame.text);
        frame.text.clear();
        tokenize(frame, text);
    }
    if (is_construct(frame.kind)) {
        Operand operand = finish_construct(frame);
        // Stray content kept in the extra slot follows the finished construct, so it is not lost.
        if (Operand* extra = find_slot(*frame.settings, Slot::extra)) writer_.link(operand.chain, extra->chain);
        return operand;
    }
    Operand operand;
    operand.chain = frame.out;
    operand.aligned = frame.aligned;
    // A wrapper around a single child passes on that child's traits, so a lone operator inside a
    // run inside an m:e is still seen as one. With several children the traits stay at their
    // defaults.
    if (frame.children == 1) operand.traits = frame.single;
    return operand;
}

Operand OmmlReader::compose_nary(OmmlFrame& frame) {
    OmmlSettings& settings = *frame.settings;
    std::string_view chr = settings.chr_set ? std::string_view(settings.chr) : "\u222B";
    Operand symbol = writer_.operator_token(chr, false);
    Operand& sub = slot_of(settings, Slot::sub);
    Operand& sup = slot_of(settings, Slot::sup);
    // A limit that is hidden or has no content is passed as null, so no empty script is written
    // for it.
    Operand* under = settings.sub_hide || sub.chain.empty() ? nullptr : &sub;
    Operand* over = settings.sup_hide || sup.chain.empty() ? nullptr : &sup;
    bool limits = settings.place == OmmlSettings::Place::unset ? takes_limits(chr)
                                                               : settings.place == OmmlSettings::Place::under_over;
    Operand result = symbol;
    if (under != nullptr || over != nullptr) {
        result = limits ? writer_.limits(symbol, under, over, false) : writer_.scripts(symbol, under, over);
    }
    writer_.link(result.chain, slot_of(settings, Slot::e).chain);
    // The operand now holds the symbol and the expression after it, so the traits of the symbol
    // alone no longer describe it.
    result.traits = Traits{};
    return result;
}

Operand OmmlReader::compose_fence(OmmlFrame& frame) {
    OmmlSettings& settings = *frame.settings;
    Operand content;
    for (std::size_t i = 0; i < settings.items.size(); ++i) {
        // Separators go only between items, so three m:e get two. An empty sepChr writes none.
        if (i > 0 && !settings.separator.empty()) writer_.separator(content.chain, settings.separator);
        writer_.link(content.chain, settings.items[i].chain);
    }
    writer_.fence_around(content, settings.open, settings.close);
    return content;
}

Operand OmmlReader::compose_matrix(OmmlFrame& frame) {
    OmmlSettings& settings = *frame.settings;
    Chain rows;
    for (std::size_t i = 0; i < settings.items.size(); ++i) {
        Operand& row = settings.items[i];
        // Padding waits until here because the widest row is known only when all have arrived.
        // With 3 columns a row of 2 cells gets 1 more. The unsigned difference cannot wrap, as
        // deliver keeps columns at the maximum of all cells.
        writer_.pad_row(row.chain, settings.columns - row.cells);
        writer_.add_row(rows, row, i == 0, RowKind::array);
    }
    return writer_.array(rows, settings.columns);
}

Operand OmmlReader::finish_construct(OmmlFrame& frame) {
    OmmlSettings& settings = *frame.settings;
    // Operands a composition asks for and the element did not have are
    // added empty: room for them now keeps the references below valid.
    settings.slots.reserve(settings.slots.size() + 4);
    auto slot = [&](Slot which) -> Operand& { return slot_of(settings, which); };
    switch (frame.kind) {
    case Kind::f: return writer_.fraction(slot(Slot::num), slot(Slot::den), settings.fraction);
    case Kind::sSub: return writer_.scripts(slot(Slot::e), &slot(Slot::sub), nullptr);
    case Kind::sSup: return writer_.scripts(slot(Slot::e), nullptr, &slot(Slot::sup));
    case Kind::sSubSup: return writer_.scripts(slot(Slot::e), &slot(Slot::sub), &slot(Slot::sup));
    case Kind::sPre: {
        // The subscript comes first in the pair, and the empty list before it means there are no
        // scripts after the base.
        std::array<Operand, 2> pre{slot(Slot::sub), slot(Slot::sup)};
        return writer_.multiscripts(slot(Slot::e), {}, pre);
    }
    case Kind::rad: {
        Operand& degree = slot(Slot::deg);
        // A hidden or empty degree gives a plain square root instead of a root with an empty
        // index.
        if (settings.deg_hide || degree.chain.empty()) return writer_.command("\\sqrt", slot(Slot::e));
        return writer_.root(slot(Slot::e), degree);
    }
    case Kind::nary: return compose_nary(frame);
    case Kind::d: return compose_fence(frame);
    case Kind::m: return compose_matrix(frame);
    case Kind::mr: {
        Operand row;
        row.chain = frame.out;
        // One child was counted per cell, so this is the row's width, from which the matrix
        // derives its columns and padding.
        row.cells = frame.children;
        return row;
    }
    case Kind::eqArr: {
        Operand rows;
        rows.chain = frame.out;
        // These rows already belong to the formula, so they go up without an array around them,
        // and the aligned mark tells the enclosing frames that they hold row ends.
        if (frame.row_table) {
            rows.aligned = true;
            return rows;
        }
        return writer_.array(rows.chain, 1);
    }
    case Kind::acc: {
        // Without m:chr the accent is the combining circumflex, a hat.
        Operand accent = writer_.operator_token(settings.chr_set ? std::string_view(settings.chr) : "\u0302", false);
        return writer_.limits(slot(Slot::e), nullptr, &accent, true);
    }
    case Kind::bar: {
        bool top = settings.pos_set && settings.top;
        // The line is passed as a character, a macron above or a combining low line below, and set
        // as an accent through limits. Without m:pos it goes below.
        Operand line = writer_.operator_token(top ? "\u00AF" : "\u0332", false);
        return writer_.limits(slot(Slot::e), top ? nullptr : &line, top ? &line : nullptr, true);
    }
    case Kind::groupChr: {
        bool top = settings.pos_set && settings.top;
        Operand brace = writer_.operator_token(settings.chr_set ? std::string_view(settings.chr) : "\u23DF", false);
        return writer_.limits(slot(Slot::e), top ? nullptr : &brace, top ? &brace : nullptr, true);
    }
    case Kind::func: {
        Operand result = slot(Slot::fname);
        writer_.link(result.chain, slot(Slot::e).chain);
        result.traits = Traits{};
        return result;
    }
    case Kind::limLow: return writer_.limits(slot(Slot::e), &slot(Slot::lim), nullptr, false);
    case Kind::limUpp: return writer_.limits(slot(Slot::e), nullptr, &slot(Slot::lim), false);
    case Kind::borderBox: {
        Operand& content = slot(Slot::e);
        // \fbox sets its argument in text mode, so the content needs its own "$" pair to remain
        // math.
        writer_.prepend(content.chain, "$");
        writer_.append(content.chain, "$");
        return writer_.command("\\fbox", content);
    }
    case Kind::phant:
        // \phantom keeps the room the content would take but prints nothing.
        if (!settings.show) return writer_.command("\\phantom", slot(Slot::e));
        return slot(Slot::e);
    default:  // m:box
        return slot(Slot::e);
    }
}

// Puts a finished child where its parent will look for it: as a row, in the parent's running
// output, in the item list, or in a slot.
void OmmlReader::deliver(OmmlFrame& parent, const OmmlFrame& child, Operand operand) {
    if (parent.kind == Kind::para || (parent.kind == Kind::document && child.kind == Kind::math)) {
        if (child.kind == Kind::math) {
            writer_.add_row(parent.out, operand, parent.children == 0, RowKind::formula);
            parent.children += 1;
            parent.aligned = true;
        } else {
            // Content between the formulas of a paragraph is kept but not counted, so the next
            // m:oMath can still be the first row.
            writer_.link(parent.out, operand.chain);
        }
        return;
    }
    if (!is_construct(parent.kind)) {
        link_into(parent, operand);
        return;
    }
    OmmlSettings& settings = *parent.settings;
    bool argument = child.kind == Kind::argument;
    switch (parent.kind) {
    case Kind::d:
        if (argument && child.slot == Slot::e) {
            // Kept apart instead of linked, since the separator may be set between them and is
            // written only by compose_fence.
            settings.items.push_back(operand);
            return;
        }
        break;
    case Kind::m:
        if (child.kind == Kind::mr) {
            settings.columns = std::max(settings.columns, operand.cells);
            settings.items.push_back(operand);
            return;
        }
        break;
    case Kind::mr:
        if (argument && child.slot == Slot::e) {
            writer_.add_cell(parent.out, operand, parent.children == 0, RowKind::array);
            parent.children += 1;
            return;
        }
        break;
    case Kind::eqArr:
        if (argument && child.slot == Slot::e) {
            // The row kind has to agree with the choice made in make_frame: formula rows are later
            // handed up as they are, array rows are wrapped by writer_.array.
            writer_.add_row(parent.out, operand, parent.children == 0,
                            parent.row_table ? RowKind::formula : RowKind::array);
            parent.children += 1;
            return;
        }
        break;
    default: break;
    }
    // Arguments go to the slot of their name and everything else to extra, including a wrapper or
    // a run placed directly in a construct.
    Operand& target = slot_of(settings, argument ? child.slot : Slot::extra);
    if (target.chain.empty()) {
        target = operand;
    } else {  // a second operand of the same name follows the first
        writer_.link(target.chain, operand.chain);
        target.traits = Traits{};
    }
}

// ---- standalone fragments ----

namespace {

// Feeds an OmmlReader from expat. The object's own address is registered as user data, so it must
// stay in place while parsing.
class FragmentParser {
public:
    explicit FragmentParser(Layout layout) : parser_(XML_ParserCreate(nullptr)), reader_(layout) {
        if (!parser_) throw std::bad_alloc();
        XML_SetUserData(parser_.get(), this);
        XML_SetElementHandler(parser_.get(), on_start, on_end);
        XML_SetCharacterDataHandler(parser_.get(), on_text);
    }

    bool parse(std::string_view xml) {
        // XML_Parse takes its length as an int, so long input goes in pieces of 2^30 bytes, and
        // only the last is flagged final. The loop body runs once even for empty input, so that
        // expat can report that there is no element.
        constexpr std::size_t kPiece = std::size_t{1} << 30;
        bool ok = true;
        do {
            std::size_t size = std::min(xml.size(), kPiece);
            bool last = size == xml.size();
            ok = XML_Parse(parser_.get(), xml.data(), static_cast<int>(size), last) == XML_STATUS_OK;
            xml.remove_prefix(size);
        } while (ok && !xml.empty());
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
        return ok;
    }

    void finish(std::string& latex) { reader_.finish(latex); }

private:
    // Expat is C code, and an exception must not unwind through its frames, so each handler does
    // its work in here.
    template <typename Step>
    void guarded(Step step) noexcept {
        try {
            step();
        } catch (...) {  // carried past expat and rethrown by parse
            error_ = std::current_exception();
            // XML_FALSE makes the stop permanent: XML_Parse returns an error, the loop in parse
            // ends, and the stored exception is thrown from there.
            XML_StopParser(parser_.get(), XML_FALSE);
        }
    }

    static void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attrs) {
        auto* self = static_cast<FragmentParser*>(data);
        self->guarded([&] { self->reader_.start(name, attrs); });
    }
    static void XMLCALL on_end(void* data, const XML_Char* name) {
        auto* self = static_cast<FragmentParser*>(data);
        self->guarded([&] { self->reader_.end(name); });
    }
    static void XMLCALL on_text(void* data, const XML_Char* text, int length) {
        auto* self = static_cast<FragmentParser*>(data);
        if (length <= 0) return;
        self->guarded([&] { self->reader_.text(std::string_view(text, static_cast<std::size_t>(length))); });
    }

    XmlParserPtr parser_;
    OmmlReader reader_;
    std::exception_ptr error_;
};

}  // namespace

// False means the XML was not well formed. The part read before the error is still finished into
// latex, so the caller decides whether to use it. Exceptions raised in the handlers come out of
// parse, before finish is reached.
bool translate_omml(std::string_view xml, Layout layout, std::string& latex) {
    FragmentParser parser(layout);
    bool ok = parser.parse(xml);
    parser.finish(latex);
    return ok;
}

}  // namespace skelvor::formula
