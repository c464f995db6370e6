/*
 * Reads a styles document into page layouts, master pages with their running heads and feet, and
 * paragraph styles, then hands the writer a page style and a body look made from them. A Learner
 * fills maps owned by PageStyles during one pass of the XML parser; only afterwards are parent
 * styles resolved and layouts joined with masters, each page being built on first request and
 * cached. The Reader methods at the end drive this: learn_page first, page_at as paragraphs come
 * by, and finish_page once at the close, when the paragraph tallies are complete. Section columns
 * take a separate route, from the style events straight into the Reader's own map.
 */
#include "odt/page.h"
#include "odt/reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kit/reader_kit.h"
#include "package/attributes.h"
#include "package/xml.h"

namespace skelvor::odt {
namespace {

// A missing attribute equals nothing, so callers pass attr_value's result straight in; a test
// written as !is(x, "none") is therefore true when x is absent.
bool is(const char* value, const char* expected) { return value != nullptr && std::strcmp(value, expected) == 0; }

double mm(const char** attrs, const char* name) { return length_in_mm(attr_value(attrs, name)); }

// A border drawn: "0.06pt solid #000000"; not "none".
bool drawn(const char* border) { return border != nullptr && std::strcmp(border, "none") != 0 && *border != '\0'; }

// Sets one of the two outputs, or neither: "120%" gives percent 120, while "12pt" becomes 4.233 mm
// and then 4.233 * 72 / 25.4 = 12 points. The limit of 1000 is checked on the bare number,
// whatever its unit.
void font_size(const char* value, double& pt, double& percent) {
    if (value == nullptr) return;
    char* end = nullptr;
    const double n = std::strtod(value, &end);
    // Written as !(n > 0) so that a NaN from strtod is refused along with zero and negatives.
    if (end == value || !(n > 0) || n > 1000) return;
    if (std::strcmp(end, "%") == 0) {
        percent = n;
    } else {
        const double millimetres = length_in_mm(value);
        if (millimetres > 0) pt = millimetres * 72 / 25.4;
    }
}

// Only the first character decides. An empty format would read as decimal, but the caller passes
// none on.
NumberStyle page_numbers(const char* format) {
    switch (format[0]) {
    case 'a': return NumberStyle::lower_letter;
    case 'A': return NumberStyle::upper_letter;
    case 'i': return NumberStyle::lower_roman;
    case 'I': return NumberStyle::upper_roman;
    default: return NumberStyle::decimal;
    }
}

// Reads styles.xml for the page.
struct Learner {
    // References to PageStyles' own maps: the handlers write their findings straight into them, so
    // there is no result to copy back.
    PageStyles& pages;
    Styles& styles;
    std::unordered_map<std::string, PageStyles::Raw>& raws;
    PageStyles::Raw& default_raw;
    std::unordered_map<std::string, std::string>& fonts;
    std::unordered_map<std::string, PageStyles::Layout>& layouts;
    std::unordered_map<std::string, PageStyles::Master>& masters;
    std::string& first_master;
    bool failed = false;

    Learner(PageStyles& p, Styles& s, std::unordered_map<std::string, PageStyles::Raw>& r, PageStyles::Raw& d,
            std::unordered_map<std::string, std::string>& f, std::unordered_map<std::string, PageStyles::Layout>& l,
            std::unordered_map<std::string, PageStyles::Master>& m, std::string& first)
        : pages(p), styles(s), raws(r), default_raw(d), fonts(f), layouts(l), masters(m), first_master(first) {}

    // This and the pointers below stay good while other entries are added, because an
    // unordered_map does not move its elements when it grows. Null means that no such element is
    // open, or that it is one to be ignored.
    PageStyles::Raw* raw = nullptr;
    PageStyles::Layout* layout = nullptr;
    int layout_part = 0;  // 1: the head's style, 2: the foot's
    PageStyles::Master* master = nullptr;
    RunningPart* part = nullptr;  // the head or foot being read
    // Counts the open elements below the head or foot, not the head itself, so an end tag that
    // finds 0 closes the part.
    int part_depth = 0;
    int skip_depth = 0;   // inside a field whose text LaTeX computes, or other text not shown
    int table_depth = 0;  // inside a table of a head: its cells are parts of one line
    bool cell_seen = false;
    std::vector<int> looks;  // the style bits of the open spans

    // Text or a field may come before any paragraph has opened, so one is made on demand. The
    // pointer is good only until the next paragraph is added, and part must not be null.
    RunningParagraph* paragraph() {
        if (part->paragraphs.empty()) part->paragraphs.emplace_back();
        return &part->paragraphs.back();
    }
    // The parser may deliver one run of text in several calls; joining neighbours of equal style
    // keeps "Page " and "of" from becoming two pieces. Tabs, fields and pictures are not joined,
    // so after adding one of those the last piece is the new one.
    void piece(RunningKind kind, std::string text = {}) {
        RunningParagraph* p = paragraph();
        const int style = looks.empty() ? 0 : looks.back();
        if (kind == RunningKind::text && !p->pieces.empty() && p->pieces.back().kind == RunningKind::text &&
            p->pieces.back().style == style) {
            p->pieces.back().text += text;
            return;
        }
        RunningPiece piece;
        piece.kind = kind;
        piece.text = std::move(text);
        piece.style = style;
        p->pieces.push_back(std::move(piece));
    }

    // Gives null outside a master page, so a head element found elsewhere opens no part.
    std::optional<RunningPart>* slot(std::string_view name) {
        if (master == nullptr) return nullptr;
        if (name == "style:header") return &master->head;
        if (name == "style:header-left") return &master->head_left;
        if (name == "style:header-first") return &master->head_first;
        if (name == "style:footer") return &master->foot;
        if (name == "style:footer-left") return &master->foot_left;
        if (name == "style:footer-first") return &master->foot_first;
        return nullptr;
    }

    void start(const char* name_c, const char** attrs) {
        const std::string_view name(name_c);
        // While a part is open nothing reaches the style branches below, and each start is counted
        // so that end can tell the part's own closing tag.
        if (part != nullptr) {
            ++part_depth;
            running_start(name, attrs);
            return;
        }
        if (name == "style:style" || name == "style:default-style") {
            // Cleared before the family is tested, so the properties of a text or graphic style
            // are not written to the paragraph style read before it.
            raw = nullptr;
            if (!is(attr_value(attrs, "style:family"), "paragraph")) return;
            if (name == "style:default-style") {
                raw = &default_raw;
                return;
            }
            const char* style_name = attr_value(attrs, "style:name");
            if (style_name == nullptr) return;
            // A name met twice gets the same record back: properties stated the second time
            // replace the earlier ones, the others stay.
            raw = &raws[style_name];
            if (const char* parent = attr_value(attrs, "style:parent-style-name")) raw->parent = parent;
        } else if (name == "style:text-properties" && raw != nullptr) {
            font_size(attr_value(attrs, "fo:font-size"), raw->size_pt, raw->size_percent);
            // A font-name is the name of a font face, which body_look later looks up in fonts; a
            // font-family is already the family and passes that lookup unchanged unless a face has
            // the same name.
            if (const char* font = attr_value(attrs, "style:font-name")) {
                raw->font = font;
            } else if (const char* family = attr_value(attrs, "fo:font-family")) {
                raw->font = family;
            }
            // Both 0 and 1 count as stated, and resolved passes over negative values only; a style
            // saying "normal" can thus undo its parent's bold.
            if (const char* weight = attr_value(attrs, "fo:font-weight")) raw->bold = is(weight, "normal") ? 0 : 1;
            if (const char* style = attr_value(attrs, "fo:font-style")) raw->italic = is(style, "normal") ? 0 : 1;
            // Bit 31 marks the colour as given. Without it a colour of value 0 would look to
            // resolved like no colour at all.
            if (const char* color = attr_value(attrs, "fo:color")) raw->color = color_of(color, 0) | 1u << 31;
        } else if (name == "style:paragraph-properties" && raw != nullptr) {
            if (const char* align = attr_value(attrs, "fo:text-align")) {
                // Left, start and justified text all come out as Align::none.
                raw->align = is(align, "center")                      ? static_cast<int>(Align::center)
                             : is(align, "end") || is(align, "right") ? static_cast<int>(Align::right)
                                                                      : static_cast<int>(Align::none);
            }
            if (const char* top = attr_value(attrs, "fo:margin-top")) raw->margin_top = length_in_mm(top);
            if (const char* bottom = attr_value(attrs, "fo:margin-bottom")) raw->margin_bottom = length_in_mm(bottom);
            if (const char* indent = attr_value(attrs, "fo:text-indent")) raw->indent = length_in_mm(indent);
        } else if (name == "style:font-face") {
            const char* face = attr_value(attrs, "style:name");
            const char* family = attr_value(attrs, "svg:font-family");
            // A face that states no family stands for itself.
            if (face != nullptr) fonts[face] = family != nullptr ? family : face;
        } else if (name == "style:page-layout") {
            const char* layout_name = attr_value(attrs, "style:name");
            layout = layout_name != nullptr ? &layouts[layout_name] : nullptr;
            layout_part = 0;
        } else if (layout != nullptr && name == "style:page-layout-properties") {
            PageStyle& p = layout->page;
            p.width = mm(attrs, "fo:page-width");
            p.height = mm(attrs, "fo:page-height");
            p.margins_given = true;
            p.top = mm(attrs, "fo:margin-top");
            p.bottom = mm(attrs, "fo:margin-bottom");
            p.left = mm(attrs, "fo:margin-left");
            p.right = mm(attrs, "fo:margin-right");
            // The shorthand fills only the sides that have no attribute of their own: a margin of
            // 20mm with a margin-left of 30mm gives 30 on the left and 20 elsewhere.
            if (const char* margin = attr_value(attrs, "fo:margin")) {
                const double all = length_in_mm(margin);
                if (attr_value(attrs, "fo:margin-top") == nullptr) p.top = all;
                if (attr_value(attrs, "fo:margin-bottom") == nullptr) p.bottom = all;
                if (attr_value(attrs, "fo:margin-left") == nullptr) p.left = all;
                if (attr_value(attrs, "fo:margin-right") == nullptr) p.right = all;
            }
            const char* format = attr_value(attrs, "style:num-format");
            if (format != nullptr && *format != '\0') p.numbers = page_numbers(format);
        } else if (layout != nullptr && name == "style:columns") {
            const char* count = attr_value(attrs, "fo:column-count");
            // Only columns met before the layout's head or foot style are the page's own;
            // layout_part returns to 0 when the next layout opens.
            if (layout_part == 0 && count != nullptr) {
                // atoi gives 0 for text that is no number, which the clamp turns into one column;
                // a count of 12 becomes 10.
                layout->page.columns = std::clamp(std::atoi(count), 1, 10);
                layout->page.column_gap = mm(attrs, "fo:column-gap");
            }
        } else if (layout != nullptr && name == "style:column-sep") {
            const char* width = attr_value(attrs, "style:width");
            // A separator that states no line style still counts as drawn, as long as its width is
            // above zero.
            if (layout_part == 0 && !is(attr_value(attrs, "style:style"), "none") && width != nullptr &&
                length_in_mm(width) > 0)
                layout->page.column_rule = true;
        } else if (layout != nullptr && name == "style:header-style") {
            layout_part = 1;
        } else if (layout != nullptr && name == "style:footer-style") {
            layout_part = 2;
        } else if (layout != nullptr && layout_part != 0 && name == "style:header-footer-properties") {
            // The height may be stated as a minimum or as a fixed value; the larger one is kept.
            double height = mm(attrs, "fo:min-height");
            height = std::max(height, mm(attrs, "svg:height"));
            if (layout_part == 1) {
                layout->head_height = height;
                // The gap to the body is the head's bottom margin here, and the foot's top margin
                // in the branch below.
                layout->head_space = mm(attrs, "fo:margin-bottom");
                layout->head_rule = drawn(attr_value(attrs, "fo:border-bottom")) ||
                                    drawn(attr_value(attrs, "fo:border"));
            } else {
                layout->foot_height = height;
                layout->foot_space = mm(attrs, "fo:margin-top");
                layout->foot_rule = drawn(attr_value(attrs, "fo:border-top")) || drawn(attr_value(attrs, "fo:border"));
            }
        } else if (name == "style:master-page") {
            const char* master_name = attr_value(attrs, "style:name");
            master = master_name != nullptr ? &masters[master_name] : nullptr;
            if (master == nullptr) return;
            // Remembered in document order, for default_master to fall back on when no master is
            // called "Standard".
            if (first_master.empty()) first_master = master_name;
            if (const char* l = attr_value(attrs, "style:page-layout-name")) master->layout = l;
            if (const char* next = attr_value(attrs, "style:next-style-name")) master->next = next;
        } else if (std::optional<RunningPart>* s = slot(name)) {
            // A head switched off leaves its slot as it was and part null, so text() drops the
            // words inside it.
            if (is(attr_value(attrs, "style:display"), "false")) return;
            // Starts from an empty part even if the slot was filled before, and clears what the
            // last part may have left in the counters and the span stack.
            s->emplace();
            part = &**s;
            part_depth = 0;
            skip_depth = 0;
            table_depth = 0;
            looks.clear();
        }
    }

    void running_start(std::string_view name, const char** attrs) {
        // Inside a skipped element starts only add to the count, and end takes them off again. A
        // field with one child goes 1, 2, 1, 0, and reading resumes after the field's own end tag.
        if (skip_depth > 0) {
            ++skip_depth;
            return;
        }
        if (name == "text:p" || name == "text:h") {
            // Paragraphs in table cells add to the row's line instead of opening their own. They
            // push no look, which is why end checks for an empty stack before it pops.
            if (table_depth > 0 && !part->paragraphs.empty()) return;
            RunningParagraph p;
            if (const char* style = attr_value(attrs, "text:style-name")) {
                p.align = static_cast<std::uint8_t>(styles.paragraph_look(style).style.align);
                looks.push_back(styles.paragraph_look(style).style.text.on);
            } else {
                looks.push_back(0);
            }
            if (table_depth == 0) part->paragraphs.push_back(std::move(p));
            return;
        }
        if (name == "text:span") {
            const int outer = looks.empty() ? 0 : looks.back();
            const char* style = attr_value(attrs, "text:style-name");
            // Style bits add up from the outside in: an italic span within a bold one is both, and
            // an inner span cannot switch off what an outer one set.
            looks.push_back(outer | (style != nullptr ? styles.text_look(style).text.on : 0));
            return;
        }
        if (name == "table:table") {
            // Only the outermost table opens a line; the cells of a table nested in it run into
            // the same line without tabs.
            if (++table_depth == 1) {
                part->paragraphs.emplace_back();
                cell_seen = false;
            }
            return;
        }
        if (name == "table:table-cell" && table_depth == 1) {
            // Tabs stand between cells, not before the first: a row of three cells gets two, which
            // parts it into left, middle and right.
            if (cell_seen) piece(RunningKind::tab);
            cell_seen = true;
            return;
        }
        if (name == "table:table-row" && table_depth == 1) {
            cell_seen = false;
            // The first row uses the line opened with the table. Later rows open one only if the
            // current line holds something.
            if (!part->paragraphs.back().pieces.empty()) part->paragraphs.emplace_back();
            return;
        }
        if (name == "text:tab") {
            piece(RunningKind::tab);
            return;
        }
        if (name == "text:s") {
            const char* count = attr_value(attrs, "text:c");
            // A missing count means one space, and a count of 50 is cut to 20.
            piece(RunningKind::text,
                  std::string(static_cast<std::size_t>(std::clamp(count ? std::atoi(count) : 1, 1, 20)), ' '));
            return;
        }
        if (name == "text:line-break") {
            // A break becomes a space, so the paragraph stays a single line of the head.
            piece(RunningKind::text, " ");
            return;
        }
        // Only the three field elements get as far as the piece call at the bottom; the other
        // branches return before it, and elements not named here are entered so that their text is
        // still read.
        RunningKind kind = RunningKind::text;
        if (name == "text:page-number") {
            kind = RunningKind::page_number;
        } else if (name == "text:page-count") {
            kind = RunningKind::page_count;
        } else if (name == "text:chapter") {
            kind = RunningKind::chapter;
        } else if (name == "draw:image") {
            const char* href = attr_value(attrs, "xlink:href");
            // Only pictures stored in the package are taken: "Pictures/a.png" gives the file
            // "a.png" and the extension "png". Any other reference adds no piece.
            if (href != nullptr && std::strncmp(href, "Pictures/", 9) == 0) {
                std::string file = href + 9;
                const std::size_t dot = file.rfind('.');
                const std::string ext = dot == std::string::npos ? "" : file.substr(dot + 1);
                if (!refused_picture_name(file) && (ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "pdf")) {
                    piece(RunningKind::picture, file);
                    // The image carries no size itself; it takes that of the draw:frame opened
                    // before it. The picture piece was just appended, so it is the last one.
                    paragraph()->pieces.back().width = frame_width;
                    paragraph()->pieces.back().height = frame_height;
                }
            }
            skip_depth = 1;
            return;
        } else if (name == "draw:frame") {
            // The frame itself is not skipped, or the image inside it would not be reached.
            frame_width = mm(attrs, "svg:width");
            frame_height = mm(attrs, "svg:height");
            return;
        } else if (name == "text:note" || name == "office:annotation" || name == "text:tracked-changes" ||
                   name == "draw:text-box") {
            // Notes, comments, tracked changes and text boxes are passed over with everything in
            // them, so none of their text runs into the head.
            skip_depth = 1;
            return;
        } else {
            return;
        }
        piece(kind);
        skip_depth = 1;  // the field's text as last shown: LaTeX counts anew
    }

    void end(const char* name_c) {
        const std::string_view name(name_c);
        if (part == nullptr) {
            if (name == "style:master-page") master = nullptr;
            if (name == "style:page-layout") layout = nullptr;
            if (name == "style:style" || name == "style:default-style") raw = nullptr;
            return;
        }
        if (part_depth == 0) {
            // Paragraphs holding nothing are no line of the head.
            auto& ps = part->paragraphs;
            // A paragraph goes if each of its pieces is blank text or a tab, and also if it has no
            // pieces, for which all_of is true. A table row of three empty cells, two tabs, is
            // thus dropped, while a page number or picture keeps its line. page_of relies on this
            // when it draws a rule only for a head with paragraphs left.
            ps.erase(std::remove_if(ps.begin(), ps.end(),
                                    [](const RunningParagraph& p) {
                                        return std::all_of(
                                            p.pieces.begin(), p.pieces.end(), [](const RunningPiece& piece) {
                                                return (piece.kind == RunningKind::text &&
                                                        piece.text.find_first_not_of(" \t") == std::string::npos) ||
                                                       piece.kind == RunningKind::tab;
                                            });
                                    }),
                     ps.end());
            part = nullptr;
            return;
        }
        // Lowered before the skip test, since start counted skipped elements in part_depth too.
        --part_depth;
        if (skip_depth > 0) {
            --skip_depth;
            return;
        }
        if ((name == "text:p" || name == "text:h" || name == "text:span") && !looks.empty()) looks.pop_back();
        if (name == "table:table") --table_depth;
    }

    // Line ends and tabs in the source become spaces one for one; runs of spaces are not
    // collapsed. Blank text ahead of the first paragraph makes piece open one, which end removes
    // again.
    void text(std::string_view run) {
        if (part == nullptr || skip_depth > 0) return;
        std::string t(run);
        for (char& c : t) {
            if (c == '\n' || c == '\t' || c == '\r') c = ' ';
        }
        piece(RunningKind::text, std::move(t));
    }

    // Size in millimetres of the frame opened last, kept for the image that follows inside it.
    double frame_width = 0;
    double frame_height = 0;
};

}  // namespace

// The looks of head paragraphs and spans are looked up in styles at the moment they are read, so
// the styles they name have to be in there by then.
void PageStyles::learn(std::string_view styles_xml, Styles& styles) {
    ParserPtr parser(XML_ParserCreate(nullptr));
    if (!parser) return;
    learnt_ = true;
    Learner learner(*this, styles, styles_, default_, fonts_, layouts_, masters_, first_master_);
    set_handler(parser.get(), learner);
    // The handlers write directly into the maps, so whatever was learnt before a parse stops early
    // stays.
    parse_in_pieces(parser.get(), styles_xml, 0, learner.failed);
}

// Collects the style and its ancestors, child first, and then applies them in reverse so that the
// nearest statement wins. An unknown name yields the default style alone.
PageStyles::Raw PageStyles::resolved(std::string_view name) const {
    std::vector<const Raw*> chain;
    std::string at(name);
    // At most 32 steps, so styles that name each other as parents still come to an end.
    for (int guard = 0; guard < 32 && !at.empty(); ++guard) {
        auto it = styles_.find(at);
        if (it == styles_.end()) break;
        chain.push_back(&it->second);
        at = it->second.parent;
    }
    // Added last and therefore applied first: the default style lies beneath every chain.
    chain.push_back(&default_);
    Raw r;
    double size = 0;
    // From the root down: each style's own properties over its parent's.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Raw& s = **it;
        if (s.size_pt > 0) size = s.size_pt;
        // A percentage is taken of the size inherited so far: 150% under a parent of 14 points
        // gives 21. Where nothing above states a size it is taken of 12, giving 18.
        if (s.size_percent > 0) size = (size > 0 ? size : 12) * s.size_percent / 100;
        if (!s.font.empty()) r.font = s.font;
        if (s.bold >= 0) r.bold = s.bold;
        if (s.italic >= 0) r.italic = s.italic;
        if (s.color != 0) r.color = s.color;
        if (s.align >= 0) r.align = s.align;
        if (s.margin_top >= 0) r.margin_top = s.margin_top;
        if (s.margin_bottom >= 0) r.margin_bottom = s.margin_bottom;
        if (s.indent >= 0) r.indent = s.indent;
    }
    // Stays 0 when no style in the chain states a size.
    r.size_pt = size;
    return r;
}

// The sheet and its margins come from m alone. Its running lines serve the first page, while those
// of the following master, if there is one, serve the pages after it.
PageStyle PageStyles::page_of(const Master& m, const Master* next) const {
    PageStyle p;
    const auto it = layouts_.find(m.layout);
    const Layout* layout = it != layouts_.end() ? &it->second : nullptr;
    if (layout != nullptr) p = layout->page;
    const Master& later = next != nullptr ? *next : m;
    const auto running = [](const Master& of, bool left, bool first) {
        // Head and foot are chosen separately: a master with a first-page head but no first-page
        // foot shows its ordinary foot on that page.
        Running r;
        const std::optional<RunningPart>& head = first && of.head_first ? of.head_first
                                                 : left && of.head_left ? of.head_left
                                                                        : of.head;
        const std::optional<RunningPart>& foot = first && of.foot_first ? of.foot_first
                                                 : left && of.foot_left ? of.foot_left
                                                                        : of.foot;
        if (head) r.head = *head;
        if (foot) r.foot = *foot;
        return r;
    };
    p.pages = running(later, false, false);
    if (later.head_left || later.foot_left) {
        Running left = running(later, true, false);
        // Even and first pages are set only where they differ from the ordinary ones, so a plain
        // document leaves both empty.
        if (!(left == p.pages)) p.even = left;
    }
    const Running first = running(m, false, true);
    if (!(first == p.pages)) p.first = first;
    // The margins stand above the head and below the foot; the body
    // begins below the head's height and spacing.
    if (layout != nullptr) {
        // A head on either the first page or the later ones makes room on all of them, so the body
        // begins at the same height throughout.
        const bool head = m.head || later.head;
        const bool foot = m.foot || later.foot;
        if (layout->head_rule) p.pages.head.rule = !p.pages.head.paragraphs.empty();
        if (layout->foot_rule) p.pages.foot.rule = !p.pages.foot.paragraphs.empty();
        if (head) {
            // Taken before top is moved. With a top margin of 20, a head 5 high and 5 of spacing,
            // the head stands at 20 and the body at 30; a head stating less than 4.5 is counted as
            // 4.5.
            p.head_distance = p.top;
            p.top += std::max(layout->head_height, 4.5) + layout->head_space;
        }
        if (foot) {
            p.foot_distance = p.bottom;
            p.bottom += std::max(layout->foot_height, 4.5) + layout->foot_space;
        }
    }
    return p;
}

// Null for a name no master has. A page once built is returned as it is, even if more styles are
// learnt later, so learning has to come before the first request.
const PageStyle* PageStyles::master(std::string_view name) {
    const std::string key(name);
    if (auto made = made_.find(key); made != made_.end()) return &made->second;
    const auto it = masters_.find(key);
    if (it == masters_.end()) return nullptr;
    const Master* next = nullptr;
    // A master that follows itself needs no second one: page_of then uses the same master for the
    // later pages.
    if (!it->second.next.empty() && it->second.next != key) {
        const auto n = masters_.find(it->second.next);
        if (n != masters_.end()) next = &n->second;
    }
    return &made_.emplace(key, page_of(it->second, next)).first->second;
}

// Tries "Standard", then the first master in the document, then a fixed page. That page is kept in
// made_ as well, so the pointer outlasts the call.
const PageStyle* PageStyles::default_master() {
    if (masters_.contains("Standard")) return master("Standard");
    if (!first_master_.empty()) return master(first_master_);
    // Styles that state no page: the office suite's own, A4 with 2 cm
    // margins.
    PageStyle& page = made_[""];
    page.width = 210;
    page.height = 297;
    page.margins_given = true;
    page.top = page.bottom = page.left = page.right = 20;
    return &page;
}

skelvor::BodyLook PageStyles::body_look(std::string_view body_style) const {
    skelvor::BodyLook look;
    const Raw standard = resolved("Standard");
    // With no style asked for, the text body style is used if the document defines it, otherwise
    // the standard one.
    const Raw body = resolved(body_style.empty() ? (styles_.contains("Text_20_body") ? "Text_20_body" : "Standard")
                                                 : body_style);
    // The base size is the standard style's, even where the body style states another.
    look.size = standard.size_pt;
    std::string font = body.font;
    if (auto f = fonts_.find(font); f != fonts_.end()) font = f->second;
    look.family = font_family_of(font);
    // Negative margins mean not stated and count as no space.
    const double space = std::max(body.margin_top, 0.0) + std::max(body.margin_bottom, 0.0);
    // Paragraphs are indented where the body's style says so.
    look.indented = body.indent > 0.5;
    // Paragraphs are set apart by indent or by space, not both. Millimetres become TeX points,
    // 72.27 to the inch: 2 mm give about 5.69.
    if (!look.indented && space > 0.3) look.paragraph_space = space * 72.27 / 25.4;
    // OpenDocument writes a space in a style name as _20_; the plain spelling is tried second, and
    // the first one found ends the search.
    for (const char* name : {"Heading_20_1", "Heading 1"}) {
        if (!styles_.contains(name)) continue;
        const Raw h = resolved(name);
        ChapterLook& c = look.chapter;
        c.known = true;
        c.size = h.size_pt;
        // A heading is bold unless its styles say otherwise, but italic only if they say so.
        c.style = (h.bold == 0 ? 0 : STYLE_BOLD) | (h.italic == 1 ? STYLE_ITALIC : 0);
        // The mask takes off bit 31, which only marked the colour as given.
        c.color = h.color & 0x1FFFFFF;
        c.align = static_cast<std::uint8_t>(h.align > 0 ? h.align : 0);
        // A margin no style states becomes 12 points before the heading and 6 after.
        c.space_before = h.margin_top >= 0 ? h.margin_top * 72.27 / 25.4 : 12;
        c.space_after = h.margin_bottom >= 0 ? h.margin_bottom * 72.27 / 25.4 : 6;
        break;
    }
    return look;
}

}  // namespace skelvor::odt

namespace skelvor::odt {

// The look sent here is provisional; finish_page sends it again once it is known which style most
// of the text uses.
void Reader::learn_page(std::string_view styles_xml) {
    pages_.learn(styles_xml, styles_);
    w_.body_look(pages_.body_look());
}

// Called with a paragraph's style and whether it breaks the page. An embedded document has no
// pages of its own and changes nothing here.
void Reader::page_at(const char* style, bool breaks) {
    if (embedded()) return;
    if (!flat_page_styles_.empty()) {
        learn_page(flat_page_styles_);
        // Swapping with an empty string frees the buffer and makes the test above fail from now
        // on, so the styles are learnt once.
        std::string().swap(flat_page_styles_);
    }
    if (!pages_.known()) {
        if (breaks) w_.page_break();
        return;
    }
    if (style != nullptr) {
        // The conditional picks which of the two counters is raised; finish_page compares them.
        ++(styles_.derives_from(style, "Text_20_body") ? body_text_paragraphs_ : other_paragraphs_);
    }
    const std::string* master = style != nullptr ? styles_.master_page(style) : nullptr;
    const PageStyle* page = master != nullptr ? pages_.master(*master) : nullptr;
    // The first paragraph sets the page it stands on, so no new page is asked for unless the
    // paragraph itself breaks. Without a master of its own it gets the default page.
    if (!page_started_) {
        page_started_ = true;
        if (page == nullptr) page = pages_.default_master();
        if (page != nullptr) w_.page_style(*page);
        if (breaks) w_.page_break();
        return;
    }
    // page can be set only when style is not null, so style may be passed on here.
    if (page != nullptr) {
        // A page number the paragraph's style sets starts the count anew.
        if (const int number = styles_.page_number(style); number > 0) {
            // Numbered on a copy, because the cached page also serves later paragraphs that set no
            // number.
            PageStyle numbered = *page;
            numbered.first_number = number;
            w_.page_style(numbered, PageStart::next_page);
        } else {
            // Changing the page style already starts a new page, so a break asked for as well is
            // not written a second time.
            w_.page_style(*page, PageStart::next_page);
        }
    } else if (breaks) {
        w_.page_break();
    }
}

void Reader::learn_section_style(const char** attrs) {
    // Cleared first, so that columns in a style of another family are not put down to the last
    // section.
    learning_section_ = nullptr;
    const char* name = attr_value(attrs, "style:name");
    if (name != nullptr && is(attr_value(attrs, "style:family"), "section"))
        learning_section_ = &section_columns_[name];
}

// The flag tells the two elements apart: true for the columns themselves, false for the line
// between them. They fill different fields, so their order does not matter.
void Reader::learn_section_columns(bool columns, const char** attrs) {
    if (learning_section_ == nullptr) return;
    if (columns) {
        const char* count = attr_value(attrs, "fo:column-count");
        learning_section_->count = count != nullptr ? std::clamp(std::atoi(count), 1, 10) : 1;
        learning_section_->gap = mm(attrs, "fo:column-gap");
    } else {
        const char* width = attr_value(attrs, "style:width");
        learning_section_->rule = !is(attr_value(attrs, "style:style"), "none") && width != nullptr &&
                                  length_in_mm(width) > 0;
    }
}

// True only if columns were begun, which tells the caller whether there are any to end. A style
// with a single column begins none.
bool Reader::begin_section_columns(const char* style) {
    if (style == nullptr || embedded()) return false;
    const auto it = section_columns_.find(style);
    if (it == section_columns_.end() || it->second.count < 2) return false;
    w_.begin_columns(it->second.count, it->second.gap, it->second.rule);
    return true;
}

void Reader::finish_page() {
    // Reached with styles still waiting only if page_at has not yet taken them up; this call has
    // them learnt and the default page set.
    if (!flat_page_styles_.empty()) page_at(nullptr, false);
    if (!pages_.known()) return;
    if (!page_started_) {
        page_started_ = true;
        if (const PageStyle* page = pages_.default_master()) w_.page_style(*page);
    }
    // Replaces the look sent by learn_page, now that the tallies are final: 30 paragraphs derived
    // from the text body style against 12 others choose that style, and a tie goes to the standard
    // one.
    w_.body_look(pages_.body_look(body_text_paragraphs_ > other_paragraphs_ ? "Text_20_body" : "Standard"));
}

}  // namespace skelvor::odt
