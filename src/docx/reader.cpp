// The element events of the Word reader and the parse that drives them.
#include "docx/reader_state.h"

namespace skelvor::docx {
namespace {

// A null value or one with no leading digits gives 0, and text after the number is ignored: "12pt"
// gives 12. Callers that need a range clamp the result themselves.
long to_long(const char* value) {
    if (value == nullptr) return 0;
    char* end = nullptr;
    long n = std::strtol(value, &end, 10);
    return end == value ? 0 : n;
}

// A VML style's width ("width:120pt;height:80pt") in millimetres.
double vml_width(const char* style) {
    if (style == nullptr) return 0;
    std::string_view s = style;
    std::size_t at = s.find("width:");
    // Finds the property itself, not the tail of a longer name. A match counts at the start of the
    // style or after a semicolon or blank, so in "max-width:10pt;width:20pt" the first match,
    // which follows a hyphen, is passed over and the second is taken.
    while (at != std::string_view::npos && at > 0 && s[at - 1] != ';' && s[at - 1] != ' ')
        at = s.find("width:", at + 1);
    if (at == std::string_view::npos) return 0;
    const std::size_t end = s.find(';', at);
    // The 6 is the length of "width:". For "width:120pt;height:80pt" the semicolon is at 11, so 5
    // characters are taken: "120pt". Without a semicolon the value runs to the end of the style.
    return length_in_mm(s.substr(at + 6, end == std::string_view::npos ? end : end - at - 6), "px");
}

// Characters of the Symbol font's upper half, as Word's w:sym names them
// (F020 to F0FF), that differ from their code: Greek letters and signs.
char32_t symbol_font_char(unsigned code) {
    // Indexed by the letter's distance from 'A': slot 0 is capital alpha, slot 2 ('C') is capital
    // chi. The order is the font's, not the Greek alphabet's, so entries must stay where they are.
    static constexpr char32_t kGreek[26] = {0x391, 0x392, 0x3A7, 0x394, 0x395, 0x3A6, 0x393, 0x397, 0x399,
                                            0x3D1, 0x39A, 0x39B, 0x39C, 0x39D, 0x39F, 0x3A0, 0x398, 0x3A1,
                                            0x3A3, 0x3A4, 0x3A5, 0x3C2, 0x3A9, 0x39E, 0x3A8, 0x396};
    // The low byte alone decides, so F061 and 61 both mean the letter 'a'.
    unsigned c = code & 0xFF;
    if (c >= 'A' && c <= 'Z') return kGreek[c - 'A'];
    // A small letter is its capital's code plus 0x20: 'a' gives 0x391 + 0x20 = 0x3B1. The slot of
    // 'V' holds 0x3C2, which is a small letter already, so 'v' is answered apart with 0x3D6.
    if (c >= 'a' && c <= 'z') return kGreek[c - 'a'] == 0x3C2 ? 0x3D6 : kGreek[c - 'a'] + 0x20;
    switch (c) {
    case 0x22: return 0x2200;
    case 0x24: return 0x2203;
    case 0x27: return 0x220B;
    case 0x2A: return 0x2217;
    case 0x2D: return 0x2212;
    case 0x40: return 0x2245;
    case 0x5C: return 0x2234;
    case 0x5E: return 0x22A5;
    case 0xA3: return 0x2264;
    case 0xA5: return 0x221E;
    case 0xAB: return 0x2194;
    case 0xAC: return 0x2190;
    case 0xAD: return 0x2191;
    case 0xAE: return 0x2192;
    case 0xAF: return 0x2193;
    case 0xB0: return 0xB0;
    case 0xB1: return 0xB1;
    case 0xB3: return 0x2265;
    case 0xB4: return 0xD7;
    case 0xB5: return 0x221D;
    case 0xB6: return 0x2202;
    case 0xB7: return 0x2022;
    case 0xB8: return 0xF7;
    case 0xB9: return 0x2260;
    case 0xBA: return 0x2261;
    case 0xBB: return 0x2248;
    case 0xC5: return 0x2295;
    case 0xC7: return 0x2229;
    case 0xC8: return 0x222A;
    case 0xCE: return 0x2208;
    case 0xD1: return 0x2207;
    case 0xD6: return 0x221A;
    case 0xD7: return 0x22C5;
    case 0xDB: return 0x21D4;
    case 0xDE: return 0x21D2;
    case 0xE5: return 0x2211;
    case 0xF2: return 0x222B;
    default: break;
    }
    // Digits and punctuation not listed above stand for themselves. This has to follow the switch,
    // which gives some codes of the same range, such as 0x22, another meaning.
    if (c >= 0x20 && c < 0x7F) return c;
    return 0xF000 | c;  // unknown: a private-use character, marked as having no form
}

// Appends one code point as one to four bytes. 0x3B1 takes the second branch: 0x3B1 >> 6 is 0x0E,
// giving 0xCE, and the low six bits, 0x31, give 0xB1. What symbol_font_char returns stays below
// 0x10000, so it takes three bytes at the most.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Prefixes of mc:Choice requirements whose content this reader reads.
bool understood(const char* required) {
    // A choice that names no requirement is not taken, while an empty list of requirements is met.
    if (required == nullptr) return false;
    static constexpr std::string_view kKnown[] = {"wps",  "wpg", "wpc", "wpi", "w14", "w15",
                                                  "wp14", "a14", "m",   "v",   "o",   "w10"};
    std::string_view rest = required;
    while (!rest.empty()) {
        std::size_t blank = rest.find(' ');
        std::string_view prefix = rest.substr(0, blank);
        // One unknown prefix refuses the whole list: "wps w14" is understood, "wps abc" is not.
        // Empty prefixes come from doubled blanks and are passed over.
        if (!prefix.empty() && std::find(std::begin(kKnown), std::end(kKnown), prefix) == std::end(kKnown)) {
            return false;
        }
        if (blank == std::string_view::npos) break;
        rest.remove_prefix(blank + 1);
    }
    return true;
}

// w:tblLook: the conditional formats of the table's style it turns on, as
// the bits of its hexadecimal value; its attributes say the same.
int table_look(const char** attrs, const Prefixes& prefixes) {
    const char* val = attribute(attrs, Ns::w, "val", &prefixes);
    int look = val != nullptr ? static_cast<int>(std::strtol(val, nullptr, 16)) : 0;
    static constexpr std::pair<const char*, int> kFlags[] = {
        {"firstRow", kLookFirstRow},     {"lastRow", kLookLastRow},    {"firstColumn", kLookFirstColumn},
        {"lastColumn", kLookLastColumn}, {"noHBand", kLookNoRowBands}, {"noVBand", kLookNoColumnBands}};
    for (const auto& [name, bit] : kFlags) {
        const char* v = attribute(attrs, Ns::w, name, &prefixes);
        if (v == nullptr) continue;
        // An attribute has the last word on its bit, whether it sets or clears it; an absent one
        // leaves what the hexadecimal value said. With noVBand="0" the bit is cleared even if the
        // value had it set.
        look = on_off(v) ? look | bit : look & ~bit;
    }
    return look;
}

// A width (w:tcW, w:tblW, w:wBefore): millimetres for twentieths of a
// point, a share for a percentage (fiftieths of one, or "50%"); zero for
// automatic or none.
ColumnWidth width_of(const char** attrs, const Prefixes& prefixes) {
    const char* w = attribute(attrs, Ns::w, "w", &prefixes);
    const char* type = attribute(attrs, Ns::w, "type", &prefixes);
    if (w == nullptr) return {};
    const std::string_view t = type != nullptr ? type : "dxa";
    const double value = std::strtod(w, nullptr);
    // Written as a negation so that a NaN is refused along with zero and negative numbers. The
    // upper bound keeps absurd widths out of the layout.
    if (!(value > 0) || value > 1e7) return {};
    // strtod stops at the percent sign, so "50%" is 50 as it stands, and a plain 2500 is 2500 / 50
    // = 50 as well. The true marks the value as a share, not millimetres.
    if (t == "pct") return {std::string_view(w).ends_with('%') ? value : value / 50, true};
    // There are 1440 twentieths of a point in an inch: 1440 gives 25.4 mm, 720 gives 12.7 mm.
    // Types other than these two, "auto" among them, fall through to no width.
    if (t == "dxa") return {value * 25.4 / 1440, false};
    return {};
}

// w:cnfStyle: its twelve digits as bits, or its attributes.
int cnf_bits(const char** attrs, const Prefixes& prefixes) {
    int bits = 0;
    if (const char* val = attribute(attrs, Ns::w, "val", &prefixes)) {
        // The first digit ends up as the highest bit: "100000000000" gives 1 << 11, or 2048.
        // Digits past the twelfth are not read, and a character other than '1' counts as 0.
        for (const char* c = val; *c != '\0' && c - val < 12; ++c) bits = bits << 1 | (*c == '1' ? 1 : 0);
        return bits;
    }
    // Used when there is no w:val, which otherwise decides alone. The other conditions that Word
    // can name as attributes are not asked for here.
    static constexpr std::pair<const char*, int> kFlags[] = {{"lastRow", kCnfLastRow},
                                                             {"lastRowFirstColumn", kCnfLastRowFirstColumn},
                                                             {"lastRowLastColumn", kCnfLastRowLastColumn}};
    for (const auto& [name, bit] : kFlags) {
        const char* v = attribute(attrs, Ns::w, name, &prefixes);
        if (v != nullptr && on_off(v)) bits |= bit;
    }
    return bits;
}

}  // namespace

// ---- element events --------------------------------------------------------------

void State::read_property(std::string_view local, const char** attrs) {
    // w:val, read where it is asked for: most properties ask for more.
    const auto val = [&] { return attr(attrs, Ns::w, "val"); };
    // start_w raises props_depth before it calls this, so depth 2 is a direct child of the
    // property element and depth 3 a grandchild. In pPr, numPr is at 2 and its numId at 3. The
    // depth tests keep a name found deeper, as in a recorded older set of properties, from being
    // taken for a current one.
    switch (props) {
    case Props::paragraph:
        // pPr/pStyle and pPr/numPr/numId; older properties (pPrChange) and
        // the paragraph mark's run properties say nothing of the text.
        if (paragraphs.empty()) return;
        if (props_depth == 2 && local == "pStyle" && val() != nullptr) {
            paragraphs.back().style = val();
            // The flag was set for the style held before, so it cannot stand once the style
            // changes.
            paragraphs.back().run_style_known = false;
            // Said after the paragraph began: its formatting goes with the
            // runs that follow.
            if (paragraphs.back().opened) paragraphs.back().late_style = true;
        } else if (props_depth == 2 && local == "rPr") {
            // Stays set until end_undo sees the depth fall back to 1. Meanwhile elements at depth
            // 3 are read as properties of the paragraph mark and not as border lines.
            mark_props = true;
        } else if (props_depth == 2 && local == "framePr") {
            // A dropped capital stands in a paragraph of its own, though it is the first letter of
            // the next one. Joined, "O" and "nce" read as one word again.
            const char* drop = attr(attrs, Ns::w, "dropCap");
            if (drop != nullptr && (std::strcmp(drop, "drop") == 0 || std::strcmp(drop, "margin") == 0)) {
                paragraphs.back().joins_next = true;
            }
        } else if (props_depth == 2 || (props_depth == 3 && !mark_props &&
                                        (local == "top" || local == "bottom" || local == "left" || local == "right" ||
                                         local == "between"))) {
            // Its properties, and the lines of its w:pBdr.
            paragraphs.back().props.read(local, attrs, &prefixes);
        } else if (props_depth == 3 && mark_props) {
            // The mark deleted (accepted, the paragraph runs into the next
            // one) or hidden.
            if (local == "del" || local == "moveFrom" || (local == "vanish" && on_off(val()))) {
                paragraphs.back().joins_next = true;
            }
        } else if (props_depth == 3 && local == "numId")
            paragraphs.back().numbering.num_id = static_cast<int>(to_long(val()));
        else if (props_depth == 3 && local == "ilvl")
            paragraphs.back().numbering.level = static_cast<int>(to_long(val()));
        break;
    case Props::run:
        if (runs.empty() || props_depth != 2) return;
        if (local == "rStyle" && val() != nullptr)
            runs.back().style = val();
        else
            runs.back().props.read(local, attrs, fonts, &prefixes);
        break;
    case Props::cell:
        if (cells.empty()) return;
        // Remembers that the elements one level down are border lines. Without the flag, a child
        // of another cell property at depth 3 could be read as a border.
        if (props_depth == 2 && local == "tcBorders") border_props = true;
        if (props_depth == 3 && border_props) cells.back().borders.read(local, attrs, &prefixes);
        if (props_depth != 2) return;
        if (local == "gridSpan") {
            // A missing or unreadable span is 0 from to_long and becomes 1, as a cell covers at
            // least one column. The upper bound keeps a damaged number from making a huge row.
            cells.back().span = std::clamp(static_cast<int>(to_long(val())), 1, 1000);
        } else if (local == "vMerge") {
            // A w:vMerge without a value continues the cell above, and so does a value other than
            // "restart". A continued cell is muted, and end_undo takes that mute back when the
            // cell ends.
            cells.back().continued = val() == nullptr || std::strcmp(val(), "restart") != 0;
        } else if (local == "tcW") {
            const ColumnWidth width = width_of(attrs, prefixes);
            cells.back().width = width.value;
            cells.back().share = width.relative;
        } else if (local == "cnfStyle") {
            cells.back().cnf = cnf_bits(attrs, prefixes);
        } else if (local == "shd") {
            const char* fill = attribute(attrs, Ns::w, "fill", &prefixes);
            cells.back().shading = fill != nullptr ? color_of(fill, 0xFFFFFF) : 0;
        }
        break;
    case Props::row:
        // The columns skipped before and after a row may be 0, unlike a cell's span, and stop at
        // 1000 as it does.
        if (tables.empty() || props_depth != 2) return;
        if (local == "gridBefore")
            tables.back().before = std::clamp(static_cast<int>(to_long(val())), 0, 1000);
        else if (local == "gridAfter")
            tables.back().after = std::clamp(static_cast<int>(to_long(val())), 0, 1000);
        else if (local == "wBefore")
            tables.back().before_width = width_of(attrs, prefixes);
        else if (local == "wAfter")
            tables.back().after_width = width_of(attrs, prefixes);
        else if (local == "cnfStyle")
            tables.back().cnf = cnf_bits(attrs, prefixes);
        else if (local == "del")
            tables.back().row_deleted = true;  // a tracked change took the row out: its cells are not read
        break;
    case Props::table:
        if (tables.empty()) return;
        if (props_depth == 2 && local == "tblBorders") border_props = true;
        if (props_depth == 3 && border_props) tables.back().borders.read(local, attrs, &prefixes);
        if (props_depth != 2) return;
        if (local == "tblStyle" && val() != nullptr) {
            tables.back().style = val();
        } else if (local == "tblW") {
            const ColumnWidth width = width_of(attrs, prefixes);
            // A table given as 95 percent or more counts as full width: 4750 fiftieths are 95 and
            // pass, 4700 are 94 and do not. A width in millimetres does not count, however large.
            tables.back().full_width = width.relative && width.value >= 95;
        } else if (local == "tblLook") {
            tables.back().look = table_look(attrs, prefixes);
        } else if (local == "shd") {
            const char* fill = attribute(attrs, Ns::w, "fill", &prefixes);
            tables.back().shading = fill != nullptr ? color_of(fill, 0xFFFFFF) : 0;
        }
        break;
    // Both flags must be set before w:sdtContent starts, because start_w decides there whether to
    // mute the content or to collect it as an index. The placeholder flag is a direct child of
    // w:sdtPr; the gallery name lies one level further down.
    case Props::control:
        // A content control showing its placeholder ("Click here to enter
        // text") shows a hint for the author, not the document's text.
        if (props_depth == 2 && local == "showingPlcHdr" && !controls.empty())
            controls.back().placeholder = on_off(val());
        // A building block from the gallery of tables of contents.
        if (props_depth == 3 && local == "docPartGallery" && val() != nullptr && !controls.empty() &&
            std::string_view(val()) == "Table of Contents")
            controls.back().contents = true;
        break;
    case Props::none:
    case Props::other: break;
    }
}

namespace {

// The elements of the main vocabulary the reader acts on, found once per
// element by length and then by name.
enum class Tag : std::uint8_t {
    // An element without an entry here still has its children read: start_w opens what is pending
    // and pushes an entry that undoes nothing.
    other,
    pPr,
    rPr,
    tcPr,
    trPr,
    tblPr,
    sdtPr,
    sdt,
    sdtContent,
    tblGrid,
    gridCol,
    bookmarkStart,
    // Elements left out with everything inside them.
    muted,
    p,
    tbl,
    tr,
    tc,
    r,
    t,
    instrText,
    tab,
    br,
    noBreakHyphen,
    sym,
    footnoteReference,
    endnoteReference,
    fldChar,
    fldSimple,
    picture,
    // Elements that leave no trace in the text. They neither close a lingering span nor end a
    // word, so a spelling mark in the middle of a word does not split it.
    mark,
    hyperlink,
    // Counted as lost: comments and deletions left out (as if accepted),
    // insertions kept, form fields and controls, objects shown by their
    // pictures.
    comment,
    deletion,
    insertion,
    form_control,
    object,
};

// The switch on the length is what keeps the comparisons in bounds, as each compares as many bytes
// as the literal has. A new name must go under the case of its own length: under a longer one it
// would match as a mere beginning, under a shorter one it would read past the end of `l`.
Tag tag_of(std::string_view l) {
    // Called where `l` has the length of `name`.
    auto is = [&]<std::size_t N>(const char(&name)[N]) { return std::memcmp(l.data(), name, N - 1) == 0; };
    switch (l.size()) {
    case 1: return l[0] == 'p' ? Tag::p : l[0] == 'r' ? Tag::r : l[0] == 't' ? Tag::t : Tag::other;
    // w:cr has no type attribute, so as a w:br it comes out as a plain line break.
    case 2: return is("tr") ? Tag::tr : is("tc") ? Tag::tc : is("br") || is("cr") ? Tag::br : Tag::other;
    case 3:
        return is("sdt")   ? Tag::sdt
               : is("pPr") ? Tag::pPr
               : is("rPr") ? Tag::rPr
               : is("tbl") ? Tag::tbl
               : is("tab") ? Tag::tab
               : is("del") ? Tag::deletion
               : is("ins") ? Tag::insertion
               : is("sym") ? Tag::sym
                           : Tag::other;
    case 4:
        return is("tcPr")   ? Tag::tcPr
               : is("trPr") ? Tag::trPr
               : is("ptab") ? Tag::tab
               : is("pict") ? Tag::picture
                            : Tag::other;
    case 5: return is("tblPr") ? Tag::tblPr : is("sdtPr") ? Tag::sdtPr : Tag::other;
    case 6:
        return is("sectPr")   ? Tag::muted
               : is("moveTo") ? Tag::insertion
               : is("ffData") ? Tag::form_control
               : is("object") ? Tag::object
                              : Tag::other;
    case 7:
        return is("tblGrid")                    ? Tag::tblGrid
               : is("gridCol")                  ? Tag::gridCol
               : is("tblPrEx") || is("delText") ? Tag::muted
               : is("fldChar")                  ? Tag::fldChar
               : is("drawing")                  ? Tag::picture
               : is("control")                  ? Tag::form_control
                                                : Tag::other;
    case 8:
        return is("sdtEndPr") ? Tag::muted : is("moveFrom") ? Tag::deletion : is("proofErr") ? Tag::mark : Tag::other;
    case 9:
        return is("instrText")   ? Tag::instrText
               : is("separator") ? Tag::muted
               : is("fldSimple") ? Tag::fldSimple
               : is("hyperlink") ? Tag::hyperlink
                                 : Tag::other;
    case 10: return is("endnoteRef") ? Tag::muted : is("sdtContent") ? Tag::sdtContent : Tag::other;
    case 11: return is("footnoteRef") ? Tag::muted : is("bookmarkEnd") ? Tag::mark : Tag::other;
    case 12: return is("delInstrText") ? Tag::muted : Tag::other;
    case 13:
        return is("noBreakHyphen")   ? Tag::noBreakHyphen
               : is("bookmarkStart") ? Tag::bookmarkStart
               : is("tblGridChange") ? Tag::muted
                                     : Tag::other;
    case 15: return is("headerReference") || is("footerReference") ? Tag::muted : Tag::other;
    case 16: return is("commentReference") ? Tag::comment : is("endnoteReference") ? Tag::endnoteReference : Tag::other;
    case 17: return is("footnoteReference") ? Tag::footnoteReference : Tag::other;
    case 21: return is("continuationSeparator") ? Tag::muted : is("lastRenderedPageBreak") ? Tag::mark : Tag::other;
    default: return Tag::other;
    }
}

}  // namespace

// Works in a fixed order: settle the span and the run before, take the element as a property if
// one is being read, handle the elements that must not open the pending paragraph or cell, and
// then open what is pending and handle content. Each path leaves one entry on the stack of open
// elements, because end() takes one off for each end tag; a new case has to keep to that.
void State::start_w(std::string_view l, const char** attrs) {
    const Tag tag = tag_of(l);
    const bool run_pending = !runs.empty() && !runs.back().opened;  // it decides on the span itself
    // Bookmarks, proofing marks and properties between two runs formatted
    // alike leave their group open.
    const bool keeps_span = tag == Tag::r || tag == Tag::mark || tag == Tag::bookmarkStart || tag == Tag::pPr ||
                            tag == Tag::rPr || tag == Tag::tcPr;
    // The span of the last run is kept open after the run ends, so that two runs formatted alike,
    // "wo" and "rd", come out as one group. Here something else has come between them. A run not
    // yet opened is left alone, since it compares its own formatting first.
    if (!lingering_span.empty() && props_depth == 0 && !run_pending && !keeps_span) close_lingering_span();
    if (props_depth == 0 && tag != Tag::t && !keeps_span) {
        // Anything but text after the text: no word goes on across it.
        text_ends_word = false;
        // The run was waiting for its first text to show whether it goes on in the span before.
        // Its content starts with something other than text, so it is settled now.
        if (!runs.empty() && runs.back().undecided) settle_run(false);
    }
    if (props_depth > 0) {
        // Counts nested elements too, and end_undo counts them down again one by one.
        ++props_depth;
        // A paragraph's section properties end its section.
        if (props_depth == 2 && props == Props::paragraph && l == "sectPr" && paragraphs.size() == 1) {
            // The size test holds this to a paragraph of the body: one in a text box lies on top
            // of the paragraph that holds the box. The section is not ended here but when the
            // paragraph closes, as the paragraph still belongs to it.
            section_ends = true;
        }
        push(Undo::props);
        read_property(l, attrs);
        return;
    }
    // Depth 1 is the property element itself; its own attributes are not read.
    auto enter_props = [&](Props kind) {
        props = kind;
        props_depth = 1;
        push(Undo::props);
    };
    switch (tag) {
    case Tag::pPr: return enter_props(Props::paragraph);
    // Run properties met outside a run are counted through but not read.
    case Tag::rPr: return enter_props(runs.empty() ? Props::other : Props::run);
    case Tag::tcPr: return enter_props(Props::cell);
    case Tag::trPr:
        if (tables.empty()) return mute();
        return enter_props(Props::row);
    case Tag::tblPr:
        // The table's properties hold for the whole table, so they are taken before its first row
        // and skipped after that.
        if (tables.empty() || tables.back().row >= 0) return mute();
        return enter_props(Props::table);
    case Tag::sdtPr: return enter_props(Props::control);
    case Tag::sdt: controls.push_back({}); return push(Undo::control);
    case Tag::sdtContent:
        // The content is muted and not merely unwritten, so nothing inside a placeholder opens a
        // paragraph or counts as lost.
        if (!controls.empty() && controls.back().placeholder) return mute();
        if (!controls.empty() && controls.back().contents && mute_depth == 0) {
            // The entries are the document's frozen copy: read as a field's
            // instruction, unwritten, all but the title.
            flush_text();
            // Raising instruction_fields keeps the entries from being written as text. The three
            // counters go up together here and down together in end_undo under
            // Undo::index_control. They are counters because such controls can be nested; the
            // outermost one clears the title and later writes the index.
            ++instruction_fields;
            ++index_results;
            if (contents_depth++ == 0) contents_title.clear();
            return push(Undo::index_control);
        }
        break;
    case Tag::gridCol: {
        // Twentieths of a point.
        const double mm = static_cast<double>(to_long(attr(attrs, Ns::w, "w"))) * 25.4 / 1440;
        // The bound keeps a damaged file from growing the list without end; `grid` counts just the
        // columns that were stored.
        if (!tables.empty() && tables.back().grid_widths.size() < 1000) {
            tables.back().grid_widths.push_back(within_cap(mm));
            ++tables.back().grid;
        }
        return mute();
    }
    // Undo::grid uses the innermost table when the element ends, so it may be pushed only if there
    // is one.
    case Tag::tblGrid: return push(tables.empty() ? Undo::none : Undo::grid);
    case Tag::muted: return mute();
    case Tag::comment: diagnostics->count(Lost::comment); return mute();
    case Tag::deletion: diagnostics->count(Lost::tracked_change); return mute();
    // Counted, yet its content is read: the break leads on to the code that opens pending content,
    // where a deletion above returns muted.
    case Tag::insertion: diagnostics->count(Lost::tracked_change); break;
    case Tag::form_control: diagnostics->count(Lost::form_control); break;
    case Tag::object: diagnostics->count(Lost::object_picture); break;
    case Tag::p:
        // A cell is opened by its first paragraph and not by w:tc, because its properties come in
        // between and must be known first: width, span and whether it continues the cell above.
        if (!cells.empty() && !cells.back().opened) open_cell();
        flush_text();
        // Put on the stack unopened, so that w:pPr can still set its style and numbering. The text
        // before it had to be flushed first, while the paragraph it belongs to was on top.
        paragraphs.emplace_back();
        return push(Undo::paragraph);
    case Tag::tbl:
        // What came before the table must be written and closed before begin_table, or a waiting
        // picture or an open list would end up inside it.
        open_pending();
        caption_closed = false;
        release_held_frame();
        end_joined();
        close_lists();
        w->begin_table();
        tables.emplace_back();
        return push(Undo::table);
    case Tag::tr:
        if (!tables.empty()) begin_row();
        w->begin_row();
        return push(Undo::row);
    case Tag::tc:
        // w:trPr comes before the cells, so the row's deletion is known by now.
        if (!tables.empty() && tables.back().row_deleted) return mute();
        cells.push_back({});
        return push(Undo::cell);
    default: break;
    }
    // From here on the element is content. A run found to be hidden holds one level of mute_depth
    // until it ends, so the cases below ask for it again, although start() sends no element here
    // that was muted beforehand.
    open_pending();
    switch (tag) {
    case Tag::r: runs.emplace_back(); return push(Undo::run);
    case Tag::t: ++text_depth; return push(Undo::text);
    case Tag::instrText: ++instruction_depth; return push(Undo::instruction);
    default: break;
    }
    // A picture held back for its caption is let go once other content follows. Runs and text have
    // returned above and do not count, as the caption is made of them; marks, bookmarks and links
    // may stand before it.
    if (held_frame && tag != Tag::mark && tag != Tag::bookmarkStart && tag != Tag::hyperlink) release_held_frame();
    switch (tag) {
    case Tag::tab:
        flush_text();
        // A tab is four blanks where blanks are kept (code), one elsewhere.
        if (mute_depth == 0 && instruction_fields == 0) w->blank(4);
        break;
    case Tag::br:
        flush_text();
        if (mute_depth == 0 && instruction_fields == 0) {
            // A page break is kept as one, a column break shrinks to a blank, and a break of
            // another type or of none is a line break.
            const char* type = attr(attrs, Ns::w, "type");
            if (type != nullptr && std::strcmp(type, "page") == 0)
                w->page_break();
            else if (type != nullptr && std::strcmp(type, "column") == 0)
                w->blank();
            else
                w->line_break();
        }
        break;
    case Tag::noBreakHyphen:
        run_text += '-';
        flush_text();
        break;
    case Tag::sym:
        if (const char* code = attr(attrs, Ns::w, "char"); code != nullptr) {
            std::string text;
            // The code is hexadecimal: "F061" becomes 0xF061 and comes out as a small alpha. Text
            // that is no number reads as 0.
            append_utf8(text, symbol_font_char(static_cast<unsigned>(std::strtoul(code, nullptr, 16))));
            run_text += text;
            flush_text();
        }
        break;
    case Tag::footnoteReference:
    case Tag::endnoteReference:
        if (mute_depth == 0 && instruction_fields == 0) note(attrs, tag == Tag::endnoteReference);
        break;
    case Tag::fldChar: field_char(attrs); break;
    case Tag::fldSimple: {
        const char* instr = attr(attrs, Ns::w, "instr");
        // Word writes instructions with a blank in front, as in " SEQ Figure". The keyword tests
        // below look at the start, so leading blanks have to go.
        std::string_view i = instr != nullptr ? instr : "";
        while (!i.empty() && i.front() == ' ') i.remove_prefix(1);
        // Sequence, reference and link are tried in this order, and a later one is not begun once
        // an earlier one has matched, so at most one is true.
        const bool sequence = i.starts_with("SEQ ") && instruction_fields == 0 && mute_depth == 0;
        if (sequence) w->begin_sequence();
        const bool reference = !sequence && begin_reference(i);
        const bool link = !sequence && !reference && begin_link_field(i);
        if (!sequence && !reference && !link && instruction_fields == 0 && shows_last_value(i))
            diagnostics->count(Lost::field);
        // The three answers travel with the open entry, so that end_undo closes just what was
        // begun here.
        return push(Undo::field_simple, sequence, reference, link);
    }
    case Tag::picture: flush_text(); break;
    case Tag::bookmarkStart:
        // The two lookups are independent: a bookmark that is both cited and linked to gets an
        // anchor and a bookmark. The prefix "b:" is part of the anchor's name and must match what
        // references use.
        if (!targets.empty() && mute_depth == 0 && instruction_fields == 0) {
            const char* name = attr(attrs, Ns::w, "name");
            if (name != nullptr && targets.contains(name)) w->anchor(std::string("b:") + name);
        }
        if (!link_names.empty() && mute_depth == 0 && instruction_fields == 0) {
            const char* name = attr(attrs, Ns::w, "name");
            if (name != nullptr && link_names.contains(name)) w->bookmark(name);
        }
        break;
    case Tag::hyperlink:
        flush_text();
        // Leaving here pushes an entry that undoes nothing. Pushing Undo::link would call end_link
        // for a link that was not begun.
        if (mute_depth > 0 || instruction_fields > 0) break;
        begin_link(attrs);
        return push(Undo::link);
    default: break;
    }
    push(Undo::none);
}

// The equation reader reads names as written with the usual prefixes.
void State::feed_math(Name n, const char** attrs) {
    // The buffers are the state's, kept from one element to the next.
    std::size_t count = 0;
    // Two passes, on purpose. The first writes the names and may grow math_attr_names, which can
    // move the strings in it; the second takes pointers into them and so must not start before the
    // last name is in place.
    for (const char** a = attrs; a != nullptr && a[0] != nullptr; a += 2) {
        Name an = name_of(a[0]);
        if (an.ns != Ns::m && an.ns != Ns::w) continue;
        // Strings left from earlier elements are filled again, so their memory is reused; the
        // vector grows just when an element has more attributes than those before.
        if (count == math_attr_names.size()) math_attr_names.emplace_back();
        std::string& name = math_attr_names[count++];
        name.assign(an.ns == Ns::m ? "m:" : "w:");
        name.append(an.local);
    }
    math_attrs.clear();
    std::size_t i = 0;
    // Skips the same attributes as the first pass, which keeps `i` in step with the names stored
    // there.
    for (const char** a = attrs; a != nullptr && a[0] != nullptr; a += 2) {
        Name an = name_of(a[0]);
        if (an.ns != Ns::m && an.ns != Ns::w) continue;
        math_attrs.push_back(math_attr_names[i++].c_str());
        math_attrs.push_back(a[1]);
    }
    // The list has the shape the parser itself uses: name, value, name, value, then a null that
    // ends it.
    math_attrs.push_back(nullptr);
    // Names from other vocabularies get "x:", so that they cannot be mistaken for an equation's or
    // Word's own.
    math_name.assign(n.ns == Ns::m ? "m:" : n.ns == Ns::w ? "w:" : "x:");
    math_name.append(n.local);
    math->start(math_name, math_attrs.data());
}

// Muting comes first, then an equation in progress, then picture fills, then the vocabularies. In
// muted content not even the name is looked up; the depth is counted so that the matching end tag
// can be found. Here too each path leaves one entry for end().
void State::start(const char* raw_name, const char** attrs) {
    if (mute_depth > 0) {
        ++mute_depth;
        push(Undo::mute);
        return;
    }
    const Name n = name_of(raw_name);
    if (math_depth > 0) {
        feed_math(n, attrs);
        ++math_depth;
        push(Undo::math);
        return;
    }
    // The picture's id and its crop come from two children, a:blip and a:srcRect. Both are
    // collected, and the picture is written when the fill ends.
    if (n.local == "blipFill" && n.ns != Ns::w) {
        if (fill_depth++ == 0) {
            fill_picture.clear();
            fill_crop = {};
        }
        push(Undo::blip_fill);
        return;
    }
    switch (n.ns) {
    case Ns::w: start_w(n.local, attrs); return;
    case Ns::m:
        // The outer of the two starts the equation reader. An m:oMath inside an m:oMathPara then
        // goes through the math branch above, so one reader gets the whole equation.
        if (n.local == "oMathPara" || n.local == "oMath") {
            // The words before the equation have to be written first, for their order and because
            // may_stand is asked afterwards, when the writer knows what the paragraph already
            // holds.
            open_pending();
            flush_text();
            release_held_frame();
            // A display needs a place where one can stand; an equation
            // among the words of a paragraph is inline.
            const bool display = n.local == "oMathPara" && w->may_stand(Block::display_formula);
            math = std::make_unique<formula::OmmlReader>(display ? formula::Layout::display : formula::Layout::in_line);
            feed_math(n, attrs);
            math_depth = 1;
            push(Undo::math);
            return;
        }
        break;
    case Ns::wp:
        if (n.local == "inline" || n.local == "anchor") {
            open_pending();
            // The frame is only noted here. Its width comes later, in wp:extent, and ensure_frame
            // begins it once a graphic or a picture needs it.
            frame_pending = true;
            frame_width = 0;
            frame_in_line = n.local == "inline";
            frame_has_picture = false;
            push(Undo::frame);
            return;
        }
        if (n.local == "extent") {
            // There are 36000 of these units in a millimetre: a cx of 3600000 is 100 mm.
            double mm = static_cast<double>(to_long(attr(attrs, Ns::none, "cx"))) / 36000.0;
            frame_width = within_cap(mm);
        }
        break;
    case Ns::dgm:
        if (n.local == "relIds") diagram(attr(attrs, Ns::r, "dm"));
        break;
    case Ns::a:
        if (n.local == "graphic")
            ensure_frame();
        else if (n.local == "graphicData")
            graphic_data(attr(attrs, Ns::none, "uri"));
        else if (n.local == "blip" && fill_depth > 0 && fill_picture.empty()) {
            // An embedded picture is preferred to a linked one. With a link alone, picture()
            // writes a linked picture and no file.
            const char* id = attr(attrs, Ns::r, "embed") ? attr(attrs, Ns::r, "embed") : attr(attrs, Ns::r, "link");
            // The parser's attribute strings last no longer than this call, and the id is needed
            // at the end of the fill, so it is copied.
            fill_picture = id != nullptr ? id : "";
            fill_link = attr(attrs, Ns::r, "embed") == nullptr;
        } else if (n.local == "blip") {
            picture(attr(attrs, Ns::r, "embed") ? attr(attrs, Ns::r, "embed") : attr(attrs, Ns::r, "link"),
                    attr(attrs, Ns::r, "embed") == nullptr);
        } else if (n.local == "srcRect" && fill_depth > 0) {
            // Shares cut off each edge, in thousandths of a percent.
            const auto share = [&](const char* name) {
                const long v = to_long(attr(attrs, Ns::none, name));
                // 25000 is 0.25. A negative share, which would add a margin instead of cutting,
                // counts as 0.
                return std::clamp(static_cast<double>(v) / 100000.0, 0.0, 0.95);
            };
            fill_crop = {share("l"), share("t"), share("r"), share("b")};
            // Two opposite cuts that leave a twentieth of the picture or less are not believed,
            // and the whole crop is dropped: left 0.6 with right 0.4 shows the picture uncut.
            if (fill_crop.left + fill_crop.right >= 0.95 || fill_crop.top + fill_crop.bottom >= 0.95) fill_crop = {};
        }
        break;
    case Ns::v:
        if (n.local == "shape" || n.local == "rect" || n.local == "roundrect" || n.local == "oval") {
            open_pending();
            if (held_frame) release_held_frame();
            frame_has_picture = false;
            vml_imagedata = false;
            // The width is in the shape's own style attribute, so the frame can begin at once,
            // unlike a drawing's.
            w->begin_frame(vml_width(attr(attrs, Ns::none, "style")));
            ++frame_depth;
            stories.emplace_back();
            push(Undo::vml_frame);
            return;
        }
        if (n.local == "imagedata") {
            const char* id = attr(attrs, Ns::r, "id");
            if (id == nullptr) id = attr(attrs, Ns::r, "pict");
            vml_imagedata = true;
            picture(id, false);
        }
        break;
    case Ns::mc:
        if (n.local == "AlternateContent") {
            push(Undo::alternate);
            return;
        }
        if (n.local == "Choice" || n.local == "Fallback") {
            // Read the first choice whose requirements are understood, else
            // the fallback: never both.
            Open* alt = open.empty() || open.back().undo != Undo::alternate ? nullptr : &open.back();
            // The flag lies in the entry of the enclosing mc:AlternateContent, so it outlasts the
            // branch that set it. With two usable choices the second finds it set and is muted, as
            // is a choice that stands outside such an element.
            const bool take = alt != nullptr && !alt->flag &&
                              (n.local == "Fallback" || understood(attr(attrs, Ns::none, "Requires")));
            if (!take) return mute();
            // Set before this element is pushed: `alt` points into the stack of open elements, and
            // a push may move them.
            alt->flag = true;
        }
        break;
    default: break;
    }
    push(Undo::none);
}

// Takes back what the start of the element did. end() has already removed the entry from the
// stack, so it comes by value. Most cases flush the text first, while the paragraph, run or link
// it belongs to is still open.
void State::end_undo(Open o) {
    // The text of a run that may go on in the span before decides it.
    if (o.undo == Undo::text && !runs.empty() && runs.back().undecided) flush_text();
    // A span may linger across the end of its run and of properties, marks and muted content; the
    // end of something else closes it. A paragraph, for one, must not end inside an open group.
    if (!lingering_span.empty() && o.undo != Undo::run && o.undo != Undo::none && o.undo != Undo::props &&
        o.undo != Undo::mute) {
        close_lingering_span();
    }
    switch (o.undo) {
    case Undo::none: break;
    case Undo::mute: --mute_depth; break;
    case Undo::props:
        if (--props_depth == 0) props = Props::none;
        // At depth 1 the nested w:rPr or the list of borders has ended, and what follows is a
        // direct child again.
        if (props_depth <= 1) mark_props = false;
        if (props_depth <= 1) border_props = false;
        break;
    case Undo::text:
        flush_text();
        --text_depth;
        break;
    case Undo::instruction: --instruction_depth; break;
    case Undo::paragraph: {
        flush_text();
        end_references_of_paragraph();
        // A paragraph of an index that wrote nothing is dropped whole, so that the unwritten
        // entries leave no empty paragraphs.
        if (!paragraphs.back().opened && paragraphs.back().index_entry) {
            paragraphs.pop_back();
            break;
        }
        // Other paragraphs without content are opened here and then closed like the rest.
        if (!paragraphs.back().opened) open_paragraph();
        // Taken off the stack before it is closed, so an empty stack below means that a paragraph
        // of the body itself has just ended.
        Paragraph p = std::move(paragraphs.back());
        paragraphs.pop_back();
        close_paragraph(p);
        if (section_ends && paragraphs.empty()) next_section();
        // The index was met inside this paragraph and had to wait for its end. Lists are closed
        // first, as the index stands on its own.
        if (waiting_index && paragraphs.empty()) {
            end_joined();
            close_lists();
            w->index(*waiting_index, contents_title, contents_look());
            waiting_index.reset();
        }
        break;
    }
    case Undo::run: {
        flush_text();
        Run& r = runs.back();
        if (r.hidden) --mute_depth;
        // The span is not closed with its run but handed on, so that a next run formatted alike
        // can go on in it.
        if (r.span) lingering_span = std::move(r.bits);
        runs.pop_back();
        break;
    }
    case Undo::table:
        flush_text();
        close_lists();
        w->end_table();
        if (!tables.empty()) tables.pop_back();
        break;
    case Undo::row: end_row(); break;
    case Undo::grid: {
        // A grid that gives every column a width is the table's; one
        // without (empty, or of zeros) leaves them to the cells'.
        Table& t = tables.back();
        // One zero is enough to refuse the grid: 30, 0, 20 leaves the widths to the cells. An
        // empty grid is tested apart because all_of is true of an empty list.
        const bool given = !t.grid_widths.empty() &&
                           std::all_of(t.grid_widths.begin(), t.grid_widths.end(), [](double v) { return v > 0; });
        if (given) {
            for (double mm : t.grid_widths) w->table_column({mm, t.full_width});
            t.widths_sent = true;
        }
        break;
    }
    case Undo::cell: {
        flush_text();
        // A cell without a paragraph has not been opened yet. It is opened now because the steps
        // below close what opening sets up.
        if (!cells.back().opened) open_cell();
        // Copied, as the entry is destroyed by the pop.
        const Cell c = cells.back();
        cells.pop_back();
        if (c.continued) --mute_depth;
        release_held_frame();
        end_joined();
        close_lists();
        stories.pop_back();
        w->end_cell();
        break;
    }
    case Undo::frame:
        flush_text();
        // Still pending means that nothing in the drawing asked for a frame, so there is none to
        // end.
        if (frame_pending) {
            frame_pending = false;
        } else if (frame_depth > 0) {
            --frame_depth;
            end_frame_story();
            // A picture alone in a body paragraph waits for a caption below it.
            const bool alone = frame_depth == 0 && frame_has_picture && paragraphs.size() == 1 && stories.size() == 1 &&
                               cells.empty() && !replaying && (runs.empty() || !runs.back().span) &&
                               !paragraphs.back().after_caption;
            // Held back means that end_frame is not called yet: the frame stays open in the writer
            // until release_held_frame. Each place that writes something else has to release it
            // first, or that content would fall inside the frame.
            if (alone) {
                held_frame = true;
            } else {
                w->end_frame();
            }
        }
        break;
    case Undo::vml_frame:
        flush_text();
        // A shape without image data is a drawn one, and it counts as lost even if its text was
        // read.
        if (!vml_imagedata) diagnostics->count(Lost::shape);
        if (frame_depth > 0) --frame_depth;
        end_frame_story();
        w->end_frame();
        break;
    case Undo::alternate: break;
    case Undo::control:
        if (!controls.empty()) controls.pop_back();
        break;
    case Undo::blip_fill:
        // A fill that named no picture writes nothing. The depth makes the outermost fill do the
        // writing.
        if (--fill_depth == 0 && !fill_picture.empty()) {
            // Moved out and cleared before the call, so that the state holds no picture by the
            // time picture() runs.
            std::string id = std::move(fill_picture);
            fill_picture.clear();
            picture(id.c_str(), fill_link, fill_crop);
        }
        break;
    case Undo::index_control:
        flush_text();
        --instruction_fields;
        --index_results;
        if (--contents_depth == 0) {
            // Between paragraphs the index can be written at once. Inside one it is left in
            // waiting_index, and the end of the outermost paragraph writes it.
            if (paragraphs.empty()) {
                end_joined();
                close_lists();
                w->index(IndexKind::contents, contents_title, contents_look());
            } else {
                waiting_index = IndexKind::contents;
            }
        }
        break;
    case Undo::field_simple:
        flush_text();
        // At most one of the three is set. The flush above puts the field's last words inside the
        // part that is closed here.
        if (o.flag) w->end_sequence();
        if (o.reference) w->end_reference();
        if (o.link) w->end_link();
        break;
    case Undo::link:
        flush_text();
        w->end_link();
        break;
    case Undo::math:
        // Told of each end tag, nested ones too. When the outermost one ends, the reader gives its
        // LaTeX and is dropped, even if the formula is not written because it lies in muted text
        // or in an instruction.
        math->end();
        if (--math_depth == 0) {
            std::string latex;
            math->finish(latex);
            math.reset();
            if (mute_depth == 0 && instruction_fields == 0) w->formula(latex);
        }
        break;
    }
}

void State::end() {
    if (open.empty()) return;
    // Copied and removed first, so that end_undo sees the stack as it was before the element
    // began. The end tag's name is not needed, because the parser itself refuses tags that do not
    // nest.
    const Open o = open.back();
    open.pop_back();
    end_undo(o);
}

// ---- the reader ------------------------------------------------------------------

Reader::Reader(Writer& writer, Diagnostics& diagnostics, Sources sources) : s_(std::make_unique<State>()) {
    // The writer and the diagnostics are kept as plain pointers and must outlive the reader.
    s_->w = &writer;
    s_->diagnostics = &diagnostics;
    s_->sources = std::move(sources);
    // The order matters: the styles are parsed with the fonts, the default language comes from the
    // parsed styles, and link_styles needs both the numbering and the styles.
    s_->fonts.parse(s_->sources.fonts_xml);
    s_->styles.parse(s_->sources.styles_xml, s_->fonts);
    writer.document_language(s_->styles.default_language());
    s_->numbering.parse(s_->sources.numbering_xml);
    s_->numbering.link_styles(s_->styles);
    s_->footnotes = record_notes(s_->sources.footnotes_xml);
    s_->endnotes = record_notes(s_->sources.endnotes_xml);
    // Recorded: the parts themselves are not needed again.
    std::string().swap(s_->sources.footnotes_xml);
    std::string().swap(s_->sources.endnotes_xml);
}

// Defined here, where State is a complete type, as the unique_ptr that holds it needs to delete
// it.
Reader::~Reader() = default;

namespace {

// The parser's events, handed to the reader's state (see set_handler).
struct Events {
    State& s;
    bool& failed;
    void start(const char* name, const char** attrs) {
        // An element may declare the prefix of its own name, so its declarations are entered
        // before the name is read.
        s.prefixes.enter(attrs);
        s.start(name, attrs);
    }
    void end(const char* /*name*/) {
        // The other way round from the start: the element's prefixes are still in force while it
        // is being ended.
        s.end();
        s.prefixes.leave();
    }
    void text(std::string_view text) { s.character_data(text); }
};

}  // namespace

// Without namespace processing, which would cost the parse about as much
// again: the reader reads prefixes itself (Prefixes).
ParserPtr Reader::make_parser() { return ParserPtr(XML_ParserCreate(nullptr)); }

namespace {

// Bookmarks that links lead to get labels; the links may come first.
void find_link_names(State& s, std::string_view xml) {
    // Links name their bookmark in three ways: as the anchor of a w:hyperlink, after \l in an
    // instruction written as text, and after \l with escaped quotes, where the instruction is
    // itself an attribute, as in w:fldSimple.
    s.link_names.merge(values_after(xml, "w:anchor=\""));
    s.link_names.merge(values_after(xml, "\\l \""));
    s.link_names.merge(values_after(xml, "\\l &quot;", "&quot;"));
}

}  // namespace

ParseResult Reader::read(std::string_view xml, std::size_t chunk) {
    // The whole text is searched before the parse, because a bookmark can stand before the first
    // reference to it, and start_w has to know at the bookmark whether to write an anchor. The
    // same goes for the link names and the sections.
    s_->targets = cited_targets(xml, s_->styles);
    find_link_names(*s_, xml);
    s_->learn_pages(sections_of(xml));
    return parse(make_parser(), [&](XML_Parser parser) { return parse_in_pieces(parser, xml, chunk, s_->failed); });
}

void BodyLook::look(std::string_view piece) {
    // A citation's instruction holds "REF", unless written with character
    // references, which Word does not write; a link inside the document
    // names its bookmark as an anchor (or with a HYPERLINK field's \l).
    if (!may_cite_)
        may_cite_ = seams_.look(piece, [](std::string_view text) {
            return find_text(text, "REF") != std::string_view::npos ||
                   find_text(text, "&#") != std::string_view::npos ||
                   find_text(text, "w:anchor=") != std::string_view::npos ||
                   find_text(text, "HYPERLINK") != std::string_view::npos;
        });
    // These go on for the whole body, also after may_cite_ is set, so that they find values in
    // later pieces as well.
    references_.look(piece);
    sections_.look(piece);
    anchors_.look(piece);
    field_links_.look(piece);
    quoted_field_links_.look(piece);
}

std::unordered_set<std::string> BodyLook::link_names() const {
    std::unordered_set<std::string> names;
    // A bookmark named in more than one way is in the set once. The finders keep their values, so
    // this can be called again.
    for (const ValuesAfter* found : {&anchors_, &field_links_, &quoted_field_links_}) {
        names.insert(found->values().begin(), found->values().end());
    }
    return names;
}

ParseResult Reader::read_body(ParserPtr parser, Body& body, const BodyLook* looked) {
    BodyLook own;
    // Without a look made beforehand the body is gone through twice, first here and then by the
    // parse. A caller that has seen the pieces already can hand in its own look and save the first
    // pass.
    if (looked == nullptr) {
        look_through(body, [&own](std::string_view piece) {
            own.look(piece);
            return true;
        });
        looked = &own;
    }
    // If nothing hints at a citation or a link, there are no targets to work out. The sections are
    // needed in either case.
    if (looked->may_cite()) {
        s_->targets = looked->targets(s_->styles);
        s_->link_names.merge(looked->link_names());
    }
    s_->learn_pages(looked->sections());
    return parse(std::move(parser), [&](XML_Parser p) { return parse_body(p, body, s_->failed); });
}

// `feed` gets the raw parser, pushes the document through it and returns the result. What
// surrounds that, from the handler to the closing of open elements, is shared by read and
// read_body.
template <typename Feed>
ParseResult Reader::parse(ParserPtr parser, const Feed& feed) {
    State& s = *s_;
    ParseResult result;
    // Creating the parser fails when memory runs out. The writer is finished even then, so the
    // caller finds it in the same state as after a parse.
    if (!parser) {
        result.ok = false;
        result.error_text = "out of memory";
        s.w->finish();
        return result;
    }
    s.link_relationships = &s.sources.relationships;
    for (std::string_view part :
         {std::string_view(s.sources.footnotes_xml), std::string_view(s.sources.endnotes_xml)}) {
        find_link_names(s, part);
    }
    // Lives on this function's stack, which is long enough: the parser calls it during `feed` and
    // not afterwards.
    Events events{s, s.failed};
    set_handler(parser.get(), events);
    s.begin_pages();
    result = feed(parser.get());
    s.failed = false;
    // Whatever the document left open is closed, innermost first.
    s.flush_text();
    while (!s.open.empty()) s.end();
    // After a parse that broke off, the loop above has ended the open tables, cells and links as
    // their end tags would have. The last of them may have left a picture waiting, so the held
    // frame is released after it, and before the writer is finished.
    s.release_held_frame();
    s.end_joined();
    s.close_lists();
    s.w->finish();
    return result;
}

}  // namespace skelvor::docx
