/*
 * Turns the supporting XML parts of a Word package into lookup tables: relationships, fonts,
 * styles, numbering and the text of diagrams. Each parser is a local Handler fed by parse_with,
 * and since it sees bare start and end events, its flags and depths record which elements are
 * open. Properties hold a sentinel until something sets them, and the `over` methods fill just
 * those gaps, so merging runs from the nearest source to the farthest. Fonts must be parsed before
 * styles, which ask them about monospace while reading. Numbering::link_styles needs both styles
 * and numbering parsed.
 */
#include "docx/parts.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "docx/names.h"
#include "package/xml.h"
#include "package/package.h"

namespace skelvor::docx {
namespace {

// A handler's events with the names split by namespace.
template <typename Handler>
struct SplitNames {
    // Held by reference, so what the parse gathers ends up in the caller's own handler.
    Handler& handler;
    bool failed = false;
    void start(const char* name, const char** attrs) { handler.start(split_name(name), attrs); }
    void end(const char* name) { handler.end(split_name(name)); }
    // Exists only for a Handler that has a `text` member itself; those for relationships, fonts,
    // styles and numbering have none and see elements alone.
    void text(std::string_view text) requires requires(Handler& h) { h.text(text); }
    { handler.text(text); }
};

// Parses `xml` with namespace processing, calling `start` and `end` on
// `handler`, and `text` when it has one. A part that is not well-formed
// gives what stands before the fault, as an exception does.
template <typename Handler>
void parse_with(std::string_view xml, Handler& handler) {
    ParserPtr parser(XML_ParserCreateNS(nullptr, kNamespaceSeparator));
    // Expat gives null when it cannot allocate a parser. The handler then keeps its initial state,
    // and the callers go on with empty results.
    if (!parser) return;
    SplitNames<Handler> events{handler};
    set_handler(parser.get(), events);
    parse_in_pieces(parser.get(), xml, 0, events.failed);
}

}  // namespace

// Collects the text of each a:p inside a diagram's node points, in document order. All a:t runs of
// one paragraph are joined, and points of other types are passed over.
std::vector<std::string> diagram_paragraphs(std::string_view data_xml) {
    struct Handler {
        std::vector<std::string> paragraphs;
        std::string paragraph;
        int node_depth = 0;  // inside a node point (pt of no type, or of type "node")
        int text_depth = 0;  // inside a:t
        void start(Name n, const char** attrs) {
            if (n.ns == Ns::dgm && n.local == "pt") {
                const char* type = attribute(attrs, Ns::none, "type");
                // Once inside a node, a nested pt counts whatever its type, because end() sees no
                // attributes and takes one off for every pt. A skipped pt outside any node leaves
                // the depth at 0, where its end changes nothing.
                if (node_depth > 0 || type == nullptr || std::strcmp(type, "node") == 0) ++node_depth;
            } else if (node_depth > 0 && n.ns == Ns::a && n.local == "t") {
                ++text_depth;
            }
        }
        void end(Name n) {
            if (n.ns == Ns::dgm && n.local == "pt") {
                if (node_depth > 0) --node_depth;
            } else if (node_depth > 0 && n.ns == Ns::a && n.local == "t") {
                if (text_depth > 0) --text_depth;
            } else if (node_depth > 0 && n.ns == Ns::a && n.local == "p") {
                // Empty paragraphs give no entry. The clear below is needed because a moved-from
                // string may hold anything.
                if (!paragraph.empty()) paragraphs.push_back(std::move(paragraph));
                paragraph.clear();
            }
        }
        void text(std::string_view s) {
            // Keeps out the white space between elements, which the parser reports as text too.
            if (text_depth > 0) paragraph += s;
        }
    } handler;
    parse_with(data_xml, handler);
    return std::move(handler.paragraphs);
}

namespace {

// Gives empty text for an entry that is missing or fails to read, so the parsers above it find no
// elements and callers need no error path. The bytes are copied because `data` ends with the
// function.
std::string read_text_entry(const Package& package, const std::string& name) {
    EntryData data;
    std::string error;
    if (!package.has(name) || package.read(name, data, error) != ReadStatus::ok) return {};
    return std::string(data.view());
}

// Reads a decimal attribute; text after the digits is ignored, so "12pt" gives 12. A null value,
// one with no digits or one beyond a million either way gives the fallback. On overflow strtol
// returns the limit of long, which the range test catches as well.
int to_int(const char* value, int fallback) {
    if (value == nullptr) return fallback;
    char* end = nullptr;
    long n = std::strtol(value, &end, 10);
    if (end == value || n < -1000000 || n > 1000000) return fallback;
    return static_cast<int>(n);
}

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast matters: tolower is undefined for negative values, which bytes of UTF-8 text can be
    // where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// Resolves a relationship's target against the folder of the part that holds it. From
// "word/document.xml", "../media/a.png" starts with [word], drops it at "..", and gives
// "media/a.png". A target with a leading slash starts at the package root instead.
std::optional<std::string> resolve_target(std::string_view source, std::string_view target) {
    std::vector<std::string_view> segments;
    std::string_view rest = target;
    if (rest.starts_with('/')) {
        rest.remove_prefix(1);
    } else {
        // A source without a slash, the empty one of the package's own relationships included, has
        // no folder and starts at the root.
        std::string_view folder = source.substr(0, source.rfind('/') == std::string_view::npos ? 0 : source.rfind('/'));
        while (!folder.empty()) {
            std::size_t slash = folder.find('/');
            segments.push_back(folder.substr(0, slash));
            if (slash == std::string_view::npos) break;
            folder.remove_prefix(slash + 1);
        }
    }
    while (true) {
        // Backslashes part segments too. Empty segments and "." are dropped, so "a//./b" gives
        // "a/b".
        std::size_t slash = rest.find_first_of("/\\");
        std::string_view segment = rest.substr(0, slash);
        if (segment == "..") {
            // Climbing above the package root fails the whole target rather than stopping at the
            // root.
            if (segments.empty()) return std::nullopt;
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    // Nothing left, as for "/", names the root itself and not a part.
    if (segments.empty()) return std::nullopt;
    std::string path;
    for (std::string_view s : segments) {
        if (!path.empty()) path += '/';
        path += s;
    }
    return path;
}

// Maps each relationship's Id to its type and target. `part` is the path of the part the
// relationships belong to, not of the .rels file, since relative targets start from its folder.
// Entries lacking Id, Type or Target are skipped.
Relationships parse_relationships(std::string_view xml, std::string_view part) {
    struct Handler {
        std::string_view part;
        Relationships rels;
        void start(Name n, const char** attrs) {
            // The namespace is not compared, only the local name.
            if (n.local != "Relationship") return;
            const char* id = attribute(attrs, Ns::none, "Id");
            const char* type = attribute(attrs, Ns::none, "Type");
            const char* target = attribute(attrs, Ns::none, "Target");
            const char* mode = attribute(attrs, Ns::none, "TargetMode");
            if (id == nullptr || type == nullptr || target == nullptr) return;
            Relationship r;
            std::string_view t = type;
            // Keeps the last segment of the type URI, so callers compare short words such as
            // "officeDocument". Without a slash rfind gives npos, which wraps to 0 when 1 is
            // added, and the whole type stays.
            r.type = std::string(t.substr(t.rfind('/') + 1));
            r.external = mode != nullptr && std::strcmp(mode, "External") == 0;
            if (r.external) {
                // An external target is a URI, not a path in the package, so it is kept as
                // written.
                r.target = target;
            } else if (auto path = resolve_target(part, target)) {
                r.target = std::move(*path);
            } else {
                return;  // a target outside the package names nothing
            }
            // Of two entries with one Id the first stays.
            rels.try_emplace(id, std::move(r));
        }
        void end(Name) {}
    } handler{part, {}};
    parse_with(xml, handler);
    return std::move(handler.rels);
}

// The relationships of a part lie in a _rels folder beside it: "word/document.xml" leads to
// "word/_rels/document.xml.rels", and a part at the root to "_rels/" plus its name and ".rels".
Relationships read_relationships(const Package& package, std::string_view part) {
    std::size_t slash = part.rfind('/');
    std::string folder = slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
    std::string name(slash == std::string_view::npos ? part : part.substr(slash + 1));
    return parse_relationships(read_text_entry(package, folder + "_rels/" + name + ".rels"), part);
}

// Finds the main part through the package's own relationships rather than by a fixed path. With
// several candidates the map's order decides. Nullopt means no internal target of that type.
std::optional<std::string> main_document(const Package& package) {
    Relationships rels = parse_relationships(read_text_entry(package, "_rels/.rels"), "");
    for (const auto& [id, r] : rels) {
        if (r.type == "officeDocument" && !r.external) return r.target;
    }
    return std::nullopt;
}

std::string core_properties(const Package& package) {
    Relationships rels = parse_relationships(read_text_entry(package, "_rels/.rels"), "");
    for (const auto& [id, r] : rels) {
        // A relationship found here settles the matter: if its part cannot be read the result is
        // empty, and the usual path below is not tried.
        if (r.type == "core-properties" && !r.external) return read_text_entry(package, r.target);
    }
    return read_text_entry(package, "docProps/core.xml");
}

// ---- run properties and styles -------------------------------------------------

void Fonts::parse(std::string_view xml) {
    struct Handler {
        Fonts* self;
        std::string name;
        void start(Name n, const char** attrs) {
            if (n.ns != Ns::w) return;
            if (n.local == "font") {
                const char* v = attribute(attrs, Ns::w, "name");
                // A font without a name clears the one before, so its pitch is not filed under the
                // wrong font.
                name = v != nullptr ? v : "";
            } else if (n.local == "pitch" && !name.empty()) {
                const char* v = attribute(attrs, Ns::w, "val");
                self->fixed_[name] = v != nullptr && std::strcmp(v, "fixed") == 0;
            }
        }
        void end(Name) {}
    } handler{this, {}};
    parse_with(xml, handler);
}

// The font table can only add to the answer. A font it does not call fixed is still tried by name,
// where any family word within the lowercased name is enough: "DejaVu Sans Mono" matches by
// "mono".
bool Fonts::monospace(std::string_view name) const {
    if (auto it = fixed_.find(std::string(name)); it != fixed_.end() && it->second) return true;
    std::string f = lower(name);
    static constexpr std::string_view kFamilies[] = {"courier",     "mono",      "consolas",       "inconsolata",
                                                     "menlo",       "monaco",    "lucida console", "andale mono",
                                                     "source code", "fira code", "typewriter",     "letter gothic"};
    for (std::string_view k : kFamilies) {
        if (f.find(k) != std::string::npos) return true;
    }
    return false;
}

// Fills in from `base` what these properties leave unsaid. For the flags, negative is unsaid, 0 is
// switched off and 1 is on, so an explicit off holds against a base that is on. Apply the nearest
// base first; one applied earlier wins over all later ones.
void RunProps::over(const RunProps& base) {
    auto pick = [](std::int8_t& mine, std::int8_t theirs) {
        if (mine < 0) mine = theirs;
    };
    pick(bold, base.bold);
    pick(italic, base.italic);
    pick(underline, base.underline);
    pick(small_caps, base.small_caps);
    pick(hidden, base.hidden);
    pick(superscript, base.superscript);
    pick(subscript, base.subscript);
    pick(monospace, base.monospace);
    pick(strike, base.strike);
    // Sizes and colours have 0 for unsaid, so a size of 0 takes the base's.
    if (size == 0) size = base.size;
    if (size_cs == 0) size_cs = base.size_cs;
    if (complex < 0) complex = base.complex;
    if (color == 0) color = base.color;
    if (background == 0) background = base.background;
    if (language.empty()) language = base.language;
}

// Packs what is switched on. The literals must agree with the STYLE_ constants that State masks
// the result with. open_run() puts these bits in the low 16 of its comparison key and off_bits()
// right above them, so a new flag must stay below bit 16.
int RunProps::bits() const {
    int b = 0;
    if (bold > 0) b |= 1;
    if (italic > 0) b |= 2;
    if (underline > 0) b |= 4;
    if (small_caps > 0) b |= 8;
    if (superscript > 0) b |= 16;
    if (subscript > 0) b |= 32;
    if (monospace > 0) b |= 64;
    if (strike > 0) b |= STYLE_STRIKE;
    return b;
}

// Packs what is explicitly switched off; a negative, unsaid flag gives no bit here nor in bits().
// Superscript, subscript and strike have no off bit.
int RunProps::off_bits() const {
    int b = 0;
    if (bold == 0) b |= 1;
    if (italic == 0) b |= 2;
    if (underline == 0) b |= 4;
    if (small_caps == 0) b |= 8;
    if (monospace == 0) b |= 64;
    return b;
}

namespace {

// Word's highlight colours by name.
std::uint32_t highlight_color(std::string_view name) {
    static constexpr std::pair<std::string_view, std::uint32_t> kNames[] = {
        {"yellow", 0xFFFF00},    {"green", 0x00FF00},       {"cyan", 0x00FFFF},     {"magenta", 0xFF00FF},
        {"blue", 0x0000FF},      {"red", 0xFF0000},         {"darkBlue", 0x000080}, {"darkCyan", 0x008080},
        {"darkGreen", 0x008000}, {"darkMagenta", 0x800080}, {"darkRed", 0x800000},  {"darkYellow", 0x808000},
        {"darkGray", 0x808080},  {"lightGray", 0xC0C0C0},   {"black", 0x000000}};
    for (const auto& [n, rgb] : kNames) {
        // The kColor mark keeps black, whose RGB value is 0, apart from the 0 that means no
        // highlight.
        if (n == name) return kColor | rgb;
    }
    return 0;
}

}  // namespace

// Reads one child element of w:rPr into its field. False means the element is no run property and
// nothing changed, which lets Styles::parse offer it to the paragraph properties next.
bool RunProps::read(std::string_view local, const char** attrs, const Fonts& fonts, const Prefixes* prefixes) {
    const char* val = attribute(attrs, Ns::w, "val", prefixes);
    if (local == "b")
        bold = on_off(val) ? 1 : 0;
    else if (local == "i")
        italic = on_off(val) ? 1 : 0;
    else if (local == "u")
        underline = on_off(val) ? 1 : 0;
    else if (local == "smallCaps")
        small_caps = on_off(val) ? 1 : 0;
    else if (local == "vanish")
        hidden = on_off(val) ? 1 : 0;
    else if (local == "vertAlign") {
        // Both fields are set each time, so a value such as "baseline" switches off a raised or
        // lowered position that a base style would give.
        superscript = val != nullptr && std::strcmp(val, "superscript") == 0 ? 1 : 0;
        subscript = val != nullptr && std::strcmp(val, "subscript") == 0 ? 1 : 0;
    } else if (local == "rFonts") {
        // The hAnsi font counts only where no ascii font is given; with neither, monospace stays
        // as it was.
        const char* font = attribute(attrs, Ns::w, "ascii", prefixes);
        if (font == nullptr) font = attribute(attrs, Ns::w, "hAnsi", prefixes);
        if (font != nullptr) monospace = fonts.monospace(font) ? 1 : 0;
    } else if (local == "strike" || local == "dstrike") {
        strike = on_off(val) ? 1 : 0;
    } else if (local == "color") {
        color = val != nullptr ? color_of(val, 0x000000) : 0;
    } else if (local == "highlight") {
        background = val != nullptr ? highlight_color(val) : 0;
    } else if (local == "shd") {
        const char* fill = attribute(attrs, Ns::w, "fill", prefixes);
        // A highlight wins over shading in either order: shading fills only an empty background,
        // while a highlight read later writes over it.
        if (fill != nullptr && background == 0) background = color_of(fill, 0xFFFFFF);
    } else if (local == "sz") {
        // Counted in half-points, so 24 is 12 pt. An unreadable value gives 0, which is unsaid.
        size = std::clamp(to_int(val, 0), 0, 10000);
    } else if (local == "lang") {
        // w:eastAsia and w:bidi name the languages of scripts whose
        // packages set them whatever their language.
        if (val != nullptr) language = val;
    } else if (local == "szCs") {
        size_cs = std::clamp(to_int(val, 0), 0, 10000);
    } else if (local == "cs" || local == "rtl") {
        // Two elements share this field, and one that is on stays on: w:cs on followed by w:rtl
        // off still leaves 1.
        if (complex <= 0) complex = on_off(val) ? 1 : 0;
    } else {
        return false;
    }
    return true;
}

// Takes the base's line for each side left unsaid. A side said to have no line is 0, not negative,
// and so hides the base's.
void Borders::over(const Borders& base) {
    // Each pair holds the address of this side and a copy of the base's value, so the loop writes
    // through to the members.
    for (auto [mine, theirs] : {std::pair{&top, base.top},
                                {&bottom, base.bottom},
                                {&left, base.left},
                                {&right, base.right},
                                {&inside_h, base.inside_h},
                                {&inside_v, base.inside_v}}) {
        if (*mine < 0) *mine = theirs;
    }
}

bool Borders::read(std::string_view local, const char** attrs, const Prefixes* prefixes) {
    const char* val = attribute(attrs, Ns::w, "val", prefixes);
    const std::string_view v = val != nullptr ? val : "";
    // A border element without w:val counts as no line, which is still a statement and keeps a
    // base's line out.
    const std::int8_t drawn = v.empty() || v == "nil" || v == "none" ? 0 : 1;
    if (local == "top")
        top = drawn;
    else if (local == "bottom")
        bottom = drawn;
    else if (local == "left" || local == "start")
        left = drawn;
    else if (local == "right" || local == "end")
        right = drawn;
    else if (local == "insideH")
        inside_h = drawn;
    else if (local == "insideV")
        inside_v = drawn;
    else
        return false;
    return true;
}

namespace {

// Index of a conditional format in Style::parts, or -1 for a missing or other type, "wholeTable"
// among them. Styles::parse passes over the formatting of a part at -1.
int table_part(const char* type) {
    static constexpr std::pair<std::string_view, int> kParts[] = {
        {"band1Vert", kBand1Vert}, {"band2Vert", kBand2Vert}, {"band1Horz", kBand1Horz}, {"band2Horz", kBand2Horz},
        {"firstCol", kFirstCol},   {"lastCol", kLastCol},     {"firstRow", kFirstRow},   {"lastRow", kLastRow},
        {"neCell", kNeCell},       {"nwCell", kNwCell},       {"seCell", kSeCell},       {"swCell", kSwCell}};
    if (type == nullptr) return -1;
    for (const auto& [name, part] : kParts) {
        if (name == type) return part;
    }
    return -1;
}

}  // namespace

bool ParagraphProps::read(std::string_view local, const char** attrs, const Prefixes* prefixes) {
    const char* val = attribute(attrs, Ns::w, "val", prefixes);
    if (local == "jc") {
        const std::string_view v = val != nullptr ? val : "";
        // Both readings are stored, 0 for left, 1 for centre and 2 for right, because w:bidi may
        // come later or from a base style. "right" gives align 2 and align_rtl 0; "center" gives 1
        // in both; anything else gives 0 and 2.
        align = static_cast<std::int8_t>(v == "center" ? 1 : (v == "right" || v == "end") ? 2 : 0);
        // Right to left, left is the start: the right edge.
        align_rtl = static_cast<std::int8_t>(v == "center" ? 1 : (v == "right" || v == "end") ? 0 : 2);
    } else if (local == "bidi") {
        bidi = on_off(val) ? 1 : 0;
    } else if (local == "pageBreakBefore") {
        page_break_before = on_off(val) ? 1 : 0;
    } else if (local == "shd") {
        const char* fill = attribute(attrs, Ns::w, "fill", prefixes);
        shading = fill != nullptr ? color_of(fill, 0xFFFFFF) : 0;
    } else if (local == "top" || local == "bottom" || local == "left" || local == "right" || local == "between") {
        // A child of w:pBdr: a line drawn unless it is none.
        const std::string_view v = val != nullptr ? val : "none";
        // One drawn side is enough to frame the paragraph. A side without a line says "not framed"
        // only when nothing was said before, so top none and bottom single go from 0 to 1, and the
        // reverse order stays at 1.
        if (v != "none" && v != "nil")
            framed = 1;
        else if (framed < 0)
            framed = 0;
    } else {
        return false;
    }
    return true;
}

// Fills raw_ with the styles as written; inheritance is worked out later, in resolve(). Parse
// before any lookup, since answers already cached by resolved() and derives_from() are not thrown
// away here.
void Styles::parse(std::string_view xml, const Fonts& fonts) {
    struct Handler {
        Styles* self;
        const Fonts* fonts;
        bool in_defaults = false;  // w:docDefaults
        Style current;
        std::string id;
        bool in_style = false;
        int rpr_depth = 0;  // inside w:rPr of the style (not of its table parts)
        int depth = 0;
        int skip = 0;                  // inside the formatting of a table style's parts
        int part = -1;                 // the part being read, -1 for one not kept
        bool table_borders = false;    // inside w:tblBorders
        bool cell_borders = false;     // inside w:tcBorders
        bool cell_props = false;       // inside w:tcPr or w:tblPr
        bool paragraph_props = false;  // inside w:pPr
        void start(Name n, const char** attrs) {
            ++depth;
            if (n.ns != Ns::w) return;
            // The same w:shd element colours a paragraph, a table or a run depending on its
            // parent, so the open parents are tracked before anything below can return early.
            if (n.local == "tcPr" || n.local == "tblPr") cell_props = true;
            if (n.local == "pPr") paragraph_props = true;
            // Must come before run.read below, which would claim w:shd as the run's background.
            if (paragraph_props && in_style && skip == 0 && n.local == "shd") {
                current.paragraph_props.read(n.local, attrs);
                return;
            }
            if (cell_props && n.local == "shd" && in_style) {
                // The colour behind the cells of the style's table or part.
                const std::uint32_t fill = color_of(
                    attribute(attrs, Ns::w, "fill") ? attribute(attrs, Ns::w, "fill") : "", 0xFFFFFF);
                // Inside a part that is not kept, with `part` at -1, the fill goes nowhere; it
                // must not become the whole table's colour.
                if (skip > 0 && part >= 0)
                    current.parts[static_cast<std::size_t>(part)].shading = fill;
                else if (skip == 0)
                    current.table_shading = fill;
                return;
            }
            if (n.local == "tblStylePr") {
                // Only the outermost w:tblStylePr picks the part; the count keeps nested ones from
                // changing it.
                if (++skip == 1) part = table_part(attribute(attrs, Ns::w, "type"));
            }
            if (n.local == "tblBorders") table_borders = true;
            if (n.local == "tcBorders") cell_borders = true;
            if (skip > 0) {
                // Formatting inside a part must never reach the style's own properties, so this
                // branch returns in every case. Within a part, elements are read either as cell
                // borders or as run properties.
                if (part < 0 || !in_style) return;
                TablePartLook& look = current.parts[static_cast<std::size_t>(part)];
                if (cell_borders)
                    look.cell.read(n.local, attrs);
                else
                    look.run.read(n.local, attrs, *fonts);
                return;
            }
            // Names such as "top" and "left" are also those of a paragraph's border lines, so
            // table borders are taken here before ParagraphProps::read could see them as a frame.
            if (in_style && table_borders) {
                current.table_borders.read(n.local, attrs);
                return;
            }
            const char* val = attribute(attrs, Ns::w, "val");
            if (n.local == "docDefaults") in_defaults = true;
            // Of the document defaults only the two sizes and the language are kept; the rest
            // stops at the in_style test below.
            if (in_defaults && n.local == "sz") self->body_size_ = to_int(val, 0);
            if (in_defaults && n.local == "lang" && val != nullptr) self->default_language_ = val;
            if (in_defaults && n.local == "szCs") self->body_size_cs_ = to_int(val, 0);
            if (n.local == "style") {
                in_style = true;
                // Starts afresh so that nothing of the style before carries over.
                current = Style();
                const char* type = attribute(attrs, Ns::w, "type");
                const char* sid = attribute(attrs, Ns::w, "styleId");
                id = sid != nullptr ? sid : "";
                current.paragraph = type != nullptr && std::strcmp(type, "paragraph") == 0;
                const char* is_default = attribute(attrs, Ns::w, "default");
                // The first paragraph style marked as default is kept; later ones do not replace
                // it.
                if (current.paragraph && is_default != nullptr && on_off(is_default) &&
                    self->default_paragraph_.empty())
                    self->default_paragraph_ = id;
                return;
            }
            if (!in_style) return;
            // Names are lowercased for the comparisons in heading_level() and derives_from(),
            // while basedOn is an id and keeps its case as a key of raw_. What run.read does not
            // know falls through to the paragraph properties.
            if (n.local == "name" && val != nullptr)
                current.name = lower(val);
            else if (n.local == "basedOn" && val != nullptr)
                current.based_on = val;
            else if (n.local == "outlineLvl")
                current.outline_level = to_int(val, -1);
            else if (n.local == "numId")
                current.numbering.num_id = to_int(val, -1);
            else if (n.local == "ilvl")
                current.numbering.level = to_int(val, -1);
            else if (!current.run.read(n.local, attrs, *fonts))
                current.paragraph_props.read(n.local, attrs);
        }
        void end(Name n) {
            --depth;
            // The decrement stands last so that it runs only for w:tblStylePr; any other end tag
            // must leave the count alone.
            if (n.ns == Ns::w && n.local == "tblStylePr" && --skip == 0) part = -1;
            if (n.ns == Ns::w && n.local == "tblBorders") table_borders = false;
            if (n.ns == Ns::w && n.local == "tcBorders") cell_borders = false;
            if (n.ns == Ns::w && (n.local == "tcPr" || n.local == "tblPr")) cell_props = false;
            if (n.ns == Ns::w && n.local == "pPr") paragraph_props = false;
            if (n.ns == Ns::w && n.local == "docDefaults") in_defaults = false;
            if (n.ns == Ns::w && n.local == "style" && in_style) {
                in_style = false;
                // A style without an id cannot be referred to and is dropped; of two with one id
                // the first stays.
                if (!id.empty()) self->raw_.try_emplace(id, std::move(current));
            }
        }
    } handler{this, &fonts, false, {}, {}, false, 0, 0, 0, -1, false, false, false, false};
    parse_with(xml, handler);
    // Body text is set in the default paragraph style, whose size wins
    // over the document defaults'.
    if (const Style* normal = resolved(default_paragraph_)) {
        // This is the resolved style, so a size from one of its bases counts too. With 20 in the
        // defaults and 24 in the default style, 24 becomes the body size.
        if (normal->run.size > 0) body_size_ = normal->run.size;
        if (normal->run.size_cs > 0) body_size_cs_ = normal->run.size_cs;
        // So is its language.
        if (!normal->run.language.empty()) default_language_ = normal->run.language;
    }
}

// Size relative to body text, or 0 when the run gives none; callers must take 0 as unsaid, not as
// tiny. Complex-script text is measured by its own size against the complex-script body size, and
// by the ordinary one if it has none. A size of 36 over a body size of 24 gives 1.5.
double Styles::size_ratio(const RunProps& run) const {
    if (run.complex > 0 && run.size_cs > 0) return static_cast<double>(run.size_cs) / body_size_cs();
    return run.size > 0 ? static_cast<double>(run.size) / body_size() : 0;
}

// Remembers the last answer before asking resolve(), as neighbouring paragraphs and runs often
// share a style. Null means no such style. Callers hold on to the pointer, as Paragraph::run_style
// does, so resolved_ must not move its elements or drop them while a document is read.
const Style* Styles::resolved(std::string_view id) {
    if (id.empty()) return nullptr;  // no style: most paragraphs and runs, and never stored
    if (!last_resolved_id_.empty() && id == last_resolved_id_) return last_resolved_;
    const Style* found = resolve(id);
    // The id is copied, since the caller's view may not outlive this call; a null answer is
    // remembered as well.
    last_resolved_id_.assign(id);
    last_resolved_ = found;
    return found;
}

// Works on a copy of the style and merges its bases into it, nearest first. If the style gives no
// size, its parent 28 and its grandparent 24, the first step sets 28 and the second leaves it.
// raw_ stays as written, which keeps the result independent of the order styles are asked for.
const Style* Styles::resolve(std::string_view id) {
    if (auto it = resolved_.find(id); it != resolved_.end()) return &it->second;
    auto raw = raw_.find(id);
    if (raw == raw_.end()) return nullptr;
    Style style = raw->second;
    // The chain is walked without recursion, and a loop ends it.
    std::string base = style.based_on;
    // In a loop of styles the further rounds change nothing, because every merge fills only what
    // is unsaid; the cap just ends them. A base that is not defined ends the chain with what has
    // been gathered.
    for (int hops = 0; hops < 32 && !base.empty(); ++hops) {
        auto it = raw_.find(base);
        if (it == raw_.end()) break;
        const Style& parent = it->second;
        style.run.over(parent.run);
        style.paragraph_props.over(parent.paragraph_props);
        if (style.outline_level < 0) style.outline_level = parent.outline_level;
        // The numbering id and its level are inherited separately, so a style may set only its
        // level and take the list from its base.
        if (style.numbering.num_id < 0) style.numbering.num_id = parent.numbering.num_id;
        if (style.numbering.level < 0) style.numbering.level = parent.numbering.level;
        style.table_borders.over(parent.table_borders);
        if (style.table_shading == 0) style.table_shading = parent.table_shading;
        for (std::size_t i = 0; i < style.parts.size(); ++i) {
            style.parts[i].run.over(parent.parts[i].run);
            style.parts[i].cell.over(parent.parts[i].cell);
            if (style.parts[i].shading == 0) style.parts[i].shading = parent.parts[i].shading;
        }
        base = parent.based_on;
    }
    return &resolved_.emplace(std::string(id), std::move(style)).first->second;
}

// Whether the style, or one it is based on, has this name or id; `name` must be in lower case.
// Answers are kept per style as a short list of pairs, and last_derived_ points at the list of the
// style asked about last, so derived_ must keep its lists in place as it grows.
bool Styles::derives_from(std::string_view id, std::string_view name) {
    // Asked for every paragraph, of a few names: each answer is kept.
    if (id.empty()) return false;  // no style: most paragraphs
    if (last_derived_ == nullptr || id != last_derived_id_) {
        auto found = derived_.find(id);
        if (found == derived_.end()) found = derived_.try_emplace(std::string(id)).first;
        last_derived_id_.assign(id);
        last_derived_ = &found->second;
    }
    std::vector<std::pair<std::string, bool>>& known = *last_derived_;
    for (const auto& [asked, answer] : known) {
        if (asked == name) return answer;
    }
    const bool answer = walk_derives_from(id, name);
    known.emplace_back(name, answer);
    return answer;
}

bool Styles::walk_derives_from(std::string_view id, std::string_view name) const {
    std::string current(id);
    for (int hops = 0; hops < 32 && !current.empty(); ++hops) {
        // The id is compared before it is looked up, so a base the styles do not define can still
        // match. "MyCap" based on "Caption" answers yes to "caption" on the second step, even with
        // no "Caption" style present.
        if (lower(current) == name) return true;
        auto it = raw_.find(current);
        if (it == raw_.end()) return false;
        if (it->second.name == name) return true;
        current = it->second.based_on;
    }
    return false;
}

// Heading level from 1 to 9, or 0 for a style that is no heading. The lookup in raw_ needs no
// check, because resolved() gives a style only for ids found there.
int Styles::heading_level(std::string_view id) {
    const Style* style = resolved(id);
    if (style == nullptr) return 0;
    auto it = raw_.find(id);
    std::string_view name = it->second.name;
    // The name wins over the outline level. Nine characters are "heading " and one digit, so
    // "heading 3" gives 3 and "heading 10" does not match here.
    if (name.starts_with("heading ") && name.size() == 9 && name[8] >= '1' && name[8] <= '9') return name[8] - '0';
    // Outline levels count from 0, so 0 gives heading 1. The level may be inherited, which makes a
    // style based on a heading a heading too.
    if (style->outline_level >= 0 && style->outline_level < 9) return style->outline_level + 1;
    return 0;
}

// Looks a style up by its name, which must be in lower case as stored. It goes through all styles,
// and where names repeat, the map's order decides.
const Style* Styles::named(std::string_view name) {
    for (const auto& [id, style] : raw_) {
        if (style.name == name) return resolved(id);
    }
    return nullptr;
}

// ---- numbering -----------------------------------------------------------------

namespace {

// w:numFmt: the number formats LaTeX can write; others are written as
// decimal numbers.
NumberStyle number_style(std::string_view format) {
    if (format == "lowerLetter") return NumberStyle::lower_letter;
    if (format == "upperLetter") return NumberStyle::upper_letter;
    if (format == "lowerRoman") return NumberStyle::lower_roman;
    if (format == "upperRoman") return NumberStyle::upper_roman;
    if (format == "none") return NumberStyle::none;
    return NumberStyle::decimal;
}

}  // namespace

// Reads two kinds of definition: abstract ones that hold the levels, and numbered instances that
// point to an abstract and may override parts of it. Both contain w:lvl, so the ids of the open
// elements and in_override decide where a level goes.
void Numbering::parse(std::string_view xml) {
    struct Handler {
        Numbering* self;
        int abstract_id = -1;
        int num_id = -1;
        int level = -1;
        bool in_override = false;
        Level* current = nullptr;  // the level being read
        void start(Name n, const char** attrs) {
            if (n.ns != Ns::w) return;
            const char* val = attribute(attrs, Ns::w, "val");
            if (n.local == "abstractNum") {
                abstract_id = to_int(attribute(attrs, Ns::w, "abstractNumId"), -1);
            } else if (n.local == "num") {
                num_id = to_int(attribute(attrs, Ns::w, "numId"), -1);
                // Creates the instance even if it says nothing more, so that later lookups find
                // it.
                self->instances_[num_id];
            } else if (n.local == "numStyleLink" && abstract_id >= 0 && num_id < 0 && val != nullptr) {
                // Only the style's id is noted here; link_styles() follows it once the styles can
                // be asked.
                self->abstracts_[abstract_id].style_link = val;
            } else if (n.local == "abstractNumId" && num_id >= 0) {
                self->instances_[num_id].abstract_id = to_int(val, -1);
            } else if (n.local == "lvlOverride") {
                in_override = true;
                level = to_int(attribute(attrs, Ns::w, "ilvl"), -1);
            } else if (n.local == "startOverride" && in_override && num_id >= 0 && level >= 0) {
                self->instances_[num_id].start_overrides[level] = std::clamp(to_int(val, 0), 0, 1000000);
            } else if (n.local == "lvl") {
                // Inside an override the level was already set by w:lvlOverride, and the ilvl of
                // w:lvl itself is not read.
                if (!in_override) level = to_int(attribute(attrs, Ns::w, "ilvl"), -1);
                current = nullptr;
                // Levels run from 0 to 8, the range set_lists() and count_item() clamp to. For any
                // other, `current` stays null and the children of the level are ignored.
                if (level < 0 || level > 8) return;
                if (in_override && num_id >= 0)
                    current = &self->instances_[num_id].overrides[level];
                else if (!in_override && abstract_id >= 0)
                    current = &self->abstracts_[abstract_id].levels[level];
                // The level is reset first, so an override replaces the abstract's level as a
                // whole instead of adding to it. `known` is what level_of() checks before using an
                // override.
                if (current != nullptr) {
                    *current = Level();
                    current->known = true;
                }
            } else if (current == nullptr) {
                return;
            } else if (n.local == "numFmt") {
                const std::string_view v = val != nullptr ? val : "";
                // "none" goes with the bullets: the item has no number to count, and label() makes
                // its mark from the text alone.
                current->format = v == "bullet" || v == "none" ? LevelFormat::bullet : LevelFormat::number;
                current->style = number_style(v);
            } else if (n.local == "lvlText") {
                // Kept apart from the text itself, since label() treats an empty text differently
                // from one never given.
                current->text_given = val != nullptr;
                current->text = val != nullptr ? val : "";
            } else if (n.local == "start") {
                current->start = std::clamp(to_int(val, 1), 0, 1000000);
            } else if (n.local == "lvlRestart") {
                current->restart = to_int(val, -1);
            } else if (n.local == "isLgl") {
                current->legal = on_off(val);
            }
        }
        void end(Name n) {
            if (n.ns != Ns::w) return;
            if (n.local == "abstractNum")
                abstract_id = -1;
            else if (n.local == "num")
                num_id = -1;
            else if (n.local == "lvlOverride")
                in_override = false;
            else if (n.local == "lvl")
                current = nullptr;
        }
    } handler{this};
    parse_with(xml, handler);
}

// Connects abstracts that borrow their levels from a list style. If abstract 3 names a style whose
// numbering is instance 7, and instance 7 uses abstract 5, abstract 3 gets linked = 5. Run it
// after both parts are parsed and before any labels or counters are asked for; links that lead
// nowhere are left unset.
void Numbering::link_styles(Styles& styles) {
    for (auto& [id, abstract] : abstracts_) {
        if (abstract.style_link.empty()) continue;
        const Style* style = styles.resolved(abstract.style_link);
        if (style == nullptr) continue;
        auto inst = instances_.find(style->numbering.num_id);
        if (inst != instances_.end()) abstract.linked = inst->second.abstract_id;
    }
}

// The abstract that really holds the instance's levels, after following style links, or -1 for an
// unknown instance.
int Numbering::abstract_of(int num_id) const {
    auto inst = instances_.find(num_id);
    if (inst == instances_.end()) return -1;
    int id = inst->second.abstract_id;
    // A style may lead to an abstract that links on; a loop ends the walk.
    for (int hops = 0; hops < 8; ++hops) {
        auto abs = abstracts_.find(id);
        if (abs == abstracts_.end() || abs->second.linked < 0 || abs->second.linked == id) break;
        id = abs->second.linked;
    }
    return id;
}

// The level definition in force: the instance's own override if there is one, else the abstract's.
// Null means the list or the level is not defined.
const Numbering::Level* Numbering::level_of(int num_id, int level) const {
    auto inst = instances_.find(num_id);
    if (inst == instances_.end()) return nullptr;
    if (auto o = inst->second.overrides.find(level); o != inst->second.overrides.end() && o->second.known) {
        return &o->second;
    }
    auto abs = abstracts_.find(abstract_of(num_id));
    if (abs == abstracts_.end()) return nullptr;
    auto lvl = abs->second.levels.find(level);
    return lvl == abs->second.levels.end() ? nullptr : &lvl->second;
}

// Nullopt is how open_paragraph() learns that a numbering reference leads nowhere; it then writes
// an ordinary paragraph instead of a list item.
std::optional<LevelFormat> Numbering::format(int num_id, int level) const {
    const Level* l = level_of(num_id, level);
    if (l == nullptr) return std::nullopt;
    return l->format;
}

// Describes how items of a level are marked: the start value, then either a bullet or a sequence
// of text pieces and number slots. An undefined level gives the default label.
ListLabel Numbering::label(int num_id, int level) const {
    ListLabel label;
    const Level* l = level_of(num_id, level);
    if (l == nullptr) return label;
    label.start = l->start;
    auto inst = instances_.find(num_id);
    // No check for a missing instance is needed, as level_of() has just found a level through it.
    // A start override wins over the level's own start.
    if (auto o = inst->second.start_overrides.find(level); o != inst->second.start_overrides.end()) {
        label.start = o->second;
    }
    if (l->format == LevelFormat::bullet) {
        // No number and no text shows no mark: a blank.
        if (l->text_given) label.bullet = l->text.empty() ? std::string(" ") : l->text;
        return label;
    }
    // Legal numbering writes every level's number, its own too, in digits.
    label.style = l->legal && l->style != NumberStyle::none ? NumberStyle::decimal : l->style;
    // Leaves `pieces` empty, which stands for "no text given".
    if (!l->text_given) return label;
    // "%1.%2)": the numbers of this level and those above, between text.
    const std::string& text = l->text;
    // Gathers plain text until the next number slot. For "%1.%2)" on level 1 the pieces become a
    // slot one level up in that level's style, ".", a slot for this level, and ")".
    std::string piece;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const int shown = text[i + 1] - '1';
            ++i;
            if (shown > level) continue;  // a level below this one: Word shows nothing
            if (!piece.empty()) label.pieces.push_back({std::move(piece)});
            piece.clear();
            NumberStyle style = label.style;
            if (shown != level) {
                // A higher level is written in its own style, so "%1.%2" under an upper-roman
                // level gives "I.1". With legal numbering, or if the upper level is not defined,
                // it is written in digits: "1.1".
                const Level* upper = level_of(num_id, shown);
                style = l->legal || upper == nullptr ? NumberStyle::decimal : upper->style;
            }
            label.pieces.push_back({{}, level - shown, style});
            continue;
        }
        piece += text[i];
    }
    if (!piece.empty()) label.pieces.push_back({std::move(piece)});
    if (label.pieces.empty()) label.pieces.push_back({{}, 0, NumberStyle::none});  // shows nothing
    return label;
}

// Chooses which lists count together. Instances of one abstract share a key, so a later list goes
// on from an earlier one; an instance with overrides, or without an abstract, counts by itself.
long Numbering::counter_key(int num_id) const {
    auto inst = instances_.find(num_id);
    if (inst == instances_.end() || !inst->second.start_overrides.empty() || !inst->second.overrides.empty() ||
        inst->second.abstract_id < 0) {
        // Always negative for ids from 0 up, so it cannot meet an abstract's id: instance 0 gives
        // -1 and instance 4 gives -5.
        return -1L - num_id;
    }
    return abstract_of(num_id);
}

// Whether an item on level `upper` starts the count of the deeper `level` over; count_item() asks
// for each level below the one it counts. With no w:lvlRestart, or with no definition of the
// level, any higher level does. A restart of 1 on level 2 means only level 0 resets it (0 < 1),
// and an item on level 1 leaves the count running.
bool Numbering::restarts(int num_id, int level, int upper) const {
    const Level* l = level_of(num_id, level);
    if (l == nullptr || l->restart < 0) return true;
    // w:lvlRestart counts levels from 1; 0 never starts over.
    return l->restart > 0 && upper < l->restart;
}

}  // namespace skelvor::docx
