// The page: paper and margins (geometry), heads and feet (fancyhdr,
// lastpage), page numbers, columns (multicol), the body's size, font and
// paragraphs (the class's size option, TeX Gyre, parskip), and the look
// of chapters (titlesec). The preamble's lines are made once the body is
// written; a page style met in the body switches there.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "latex/state.h"

namespace skelvor {

namespace {

// One decimal is kept and a trailing ".0" dropped, so 25.0 gives "25mm" and 12.7 gives "12.7mm". A
// small negative such as -0.04 prints as "-0.0", is cut to "-0" and ends as "0mm".
std::string length(double value, const char* unit = "mm") {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    std::string text = buffer;
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
    if (text == "-0") text = "0";
    return text + unit;
}

// Paper sizes geometry names, in millimetres (portrait).
struct NamedPaper {
    const char* name;
    double width;
    double height;
};
// Each entry is narrower than high, as paper_options turns a landscape page upright before it
// compares. The first match within the tolerance wins.
constexpr NamedPaper kPapers[] = {
    {"a4paper", 210, 297},        {"letterpaper", 215.9, 279.4},     {"a5paper", 148, 210}, {"a3paper", 297, 420},
    {"legalpaper", 215.9, 355.6}, {"executivepaper", 184.15, 266.7}, {"b5paper", 176, 250}, {"a6paper", 105, 148},
};

// The bound itself still counts as near: with the default of 1 mm, 216 x 279 is taken for
// letterpaper (215.9 x 279.4).
bool near(double a, double b, double within = 1.0) { return std::fabs(a - b) <= within; }

// A side of 10 mm or less counts as no paper size given; callers then write no paper options or
// keep the size used before.
bool has_paper(const PageStyle& p) { return p.width > 10 && p.height > 10; }

// The paper's size as geometry's options: a name where one matches.
std::string paper_options(const PageStyle& p) {
    // The sides are swapped for the comparison only: 297 x 210 is looked up as 210 x 297 and gives
    // "a4paper,landscape".
    const bool landscape = p.width > p.height;
    const double w = landscape ? p.height : p.width;
    const double h = landscape ? p.width : p.height;
    for (const NamedPaper& paper : kPapers) {
        if (near(w, paper.width) && near(h, paper.height)) {
            return std::string(paper.name) + (landscape ? ",landscape" : "");
        }
    }
    // Here the sides go out as they stand, unswapped, so a wide page needs no landscape option.
    return "paperwidth=" + length(p.width) + ",paperheight=" + length(p.height);
}

// Millimetres from a size in points: a line is 1.2 times the size, and 72.27 TeX points make an
// inch. A 10 pt body gives 12 pt, about 4.2 mm.
double line_height(double body_size) { return body_size * 1.2 * 25.4 / 72.27; }

// The height a head or foot takes: its lines, or the pictures in them.
double part_height(const RunningPart& part, double body_size) {
    // Each paragraph counts as one line, however long its text, or as its tallest picture if that
    // is higher; a picture without a height is taken as 10 mm. At 10 pt a text line above a 15 mm
    // picture makes about 19.2 mm. A part without paragraphs still takes one line.
    const double line = line_height(body_size);
    double height = 0;
    for (const RunningParagraph& paragraph : part.paragraphs) {
        double tallest = line;
        for (const RunningPiece& piece : paragraph.pieces) {
            if (piece.kind == RunningKind::picture) tallest = std::max(tallest, piece.height > 0 ? piece.height : 10.0);
        }
        height += tallest;
    }
    return std::max(height, line);
}

bool has_running(const PageStyle& p) {
    return !p.pages.empty() || (p.even && !p.even->empty()) || (p.first && !p.first->empty());
}

// The tallest head and foot any page of the style shows.
std::array<double, 2> running_heights(const PageStyle& p, double body_size) {
    // One pair of heights serves all pages of the style, so even and first pages are measured too,
    // and neither value falls below a line.
    std::array<double, 2> heights{line_height(body_size), line_height(body_size)};
    for (const Running* r : {&p.pages, p.even ? &*p.even : nullptr, p.first ? &*p.first : nullptr}) {
        if (r == nullptr) continue;
        heights[0] = std::max(heights[0], part_height(r->head, body_size));
        heights[1] = std::max(heights[1], part_height(r->foot, body_size));
    }
    return heights;
}

// Margins, and where heads and feet stand, as geometry's options.
std::string margin_options(const PageStyle& p, double body_size) {
    std::string options;
    // Negative values become 0. page_style also compares the finished strings, so a change that
    // vanishes in rounding to a tenth of a millimetre does not count as a new layout.
    const auto add = [&options](const char* key, double value) {
        if (!options.empty()) options += ',';
        options += key;
        options += '=';
        options += length(std::max(value, 0.0));
    };
    if (p.margins_given) {
        add("left", p.left);
        add("right", p.right);
        add("top", p.top);
        add("bottom", p.bottom);
    }
    if (!has_running(p)) return options;
    const std::array<double, 2> heights = running_heights(p, body_size);
    const double line = line_height(body_size);
    // fancyhdr asks for a head's height of a line and a bit at least.
    add("headheight", std::max(heights[0], line * 1.05));
    if (p.margins_given && p.head_distance > 0) {
        // The head's box ends where its distance from the edge and its
        // height put it; a body too close to it moves nothing.
        add("headsep", std::max(p.top - p.head_distance - heights[0], 1.0));
    }
    if (p.margins_given && p.foot_distance > 0) {
        // footskip runs from the bottom of the body to the foot's baseline, so the foot's distance
        // from the paper's edge is taken off the margin: 25 less 12.5 gives 12.5 mm. Less than a
        // line would set the foot into the text.
        add("footskip", std::max(p.bottom - p.foot_distance, line));
    }
    return options;
}

double body_size_of(const State& s) {
    // Only 10, 11 and 12 come out, the sizes the standard classes offer: 10.5 gives 11, 11.5 and
    // 14 give 12. Without a look the size is 0, which gives 10.
    const double size = s.page.look ? s.page.look->size : 0;
    if (size >= 11.5) return 12;
    if (size >= 10.5) return 11;
    return 10;
}

// A piece of a head or foot as LaTeX.
std::string piece_latex(State& s, const RunningPiece& piece) {
    std::string out;
    switch (piece.kind) {
    case RunningKind::text: escape_into(out, piece.text, EscapeMode::text, s.escape); break;
    // The empty group keeps TeX from swallowing a blank that follows the command; \leftmark below
    // has one for the same reason.
    case RunningKind::page_number: out = "\\thepage{}"; break;
    // The label LastPage comes from the lastpage package, which finish_page loads when style_uses
    // finds a piece of this kind.
    case RunningKind::page_count: out = "\\pageref{LastPage}"; break;
    case RunningKind::chapter: out = "\\leftmark{}"; break;
    case RunningKind::picture:
        out = "\\includegraphics";
        // Only one dimension is given, the height before the width, so that the picture keeps its
        // proportions.
        if (piece.height > 0) {
            out += "[height=" + length(piece.height) + "]";
        } else if (piece.width > 0) {
            out += "[width=" + length(piece.width) + "]";
        }
        out += "{" + s.settings.image_dir + "/" + piece.text + "}";
        break;
    case RunningKind::tab: break;
    }
    // Styles wrap text pieces only, small caps innermost and bold outermost: all three give
    // \textbf{\textit{\textsc{...}}}. An empty text gets no empty commands around it.
    if (piece.kind == RunningKind::text && !out.empty()) {
        if (piece.style & STYLE_SMALL_CAPS) out = "\\textsc{" + out + "}";
        if (piece.style & STYLE_ITALIC) out = "\\textit{" + out + "}";
        if (piece.style & STYLE_BOLD) out = "\\textbf{" + out + "}";
    }
    return out;
}

// A head or foot as its left, centre and right parts: a paragraph's tabs
// part it (before the first: left; then centre, then right), else its
// alignment places it.
std::array<std::string, 3> part_fields(State& s, const RunningPart& part) {
    std::array<std::string, 3> fields;
    for (const RunningParagraph& paragraph : part.paragraphs) {
        std::array<std::string, 3> line;
        std::size_t at = 0;
        bool tabbed = false;
        for (const RunningPiece& piece : paragraph.pieces) {
            if (piece.kind == RunningKind::tab) {
                tabbed = true;
                // A third tab and later ones move nothing: what follows them is still added to the
                // right part.
                if (at < 2) ++at;
                continue;
            }
            line[at] += piece_latex(s, piece);
        }
        if (!tabbed) {
            const std::size_t place = paragraph.align == static_cast<std::uint8_t>(Align::center)  ? 1
                                      : paragraph.align == static_cast<std::uint8_t>(Align::right) ? 2
                                                                                                   : 0;
            // Without tabs the whole paragraph was collected in line[0] and the other two are
            // empty, so the swap moves it to its place and leaves nothing behind on the left.
            std::swap(line[0], line[place]);
        }
        for (std::size_t i = 0; i < 3; ++i) {
            // Blank parts add no line break. A paragraph "A, tab, B" followed by a left-aligned
            // "C" gives A and C on two lines at the left and B alone in the centre.
            if (is_blank(line[i])) continue;
            if (!fields[i].empty()) fields[i] += "\\\\";
            fields[i] += line[i];
        }
    }
    return fields;
}

// The definitions of a page style's heads and feet: `left`'s on even pages.
std::string running_definitions(State& s, const Running& pages, const Running* left) {
    std::string out = "\\fancyhf{}";
    static constexpr const char* kPlaces[] = {"L", "C", "R"};
    for (int foot = 0; foot < 2; ++foot) {
        const std::array<std::string, 3> odd = part_fields(s, foot ? pages.foot : pages.head);
        // Without a style of their own the even pages repeat the odd ones; the fields then compare
        // equal below and need no test of the page number.
        std::array<std::string, 3> even = odd;
        if (left != nullptr) even = part_fields(s, foot ? left->foot : left->head);
        for (std::size_t i = 0; i < 3; ++i) {
            if (odd[i].empty() && even[i].empty()) continue;
            // The parity is tested on the page itself, so different heads do not depend on a
            // two-sided class. \value{page} yields a counter register, which ends the number
            // there: a field beginning with a digit is not read as part of it.
            std::string field = odd[i] == even[i] ? odd[i]
                                                  : "\\ifodd\\value{page}" + odd[i] + "\\else " + even[i] + "\\fi";
            out += std::string(foot ? "\\fancyfoot[" : "\\fancyhead[") + kPlaces[i] + "]{" + field + "}";
        }
    }
    // There is one rule width for both parities, so a rule on either side is drawn on both. Both
    // widths are written even when 0pt, since fancyhdr draws a rule under the head by default.
    const bool head_rule = pages.head.rule || (left != nullptr && left->head.rule);
    const bool foot_rule = pages.foot.rule || (left != nullptr && left->foot.rule);
    out += std::string("\\renewcommand{\\headrulewidth}{") + (head_rule ? "0.4pt" : "0pt") + "}";
    out += std::string("\\renewcommand{\\footrulewidth}{") + (foot_rule ? "0.4pt" : "0pt") + "}";
    return out;
}

bool uses(const Running& r, RunningKind kind) {
    for (const RunningPart* part : {&r.head, &r.foot}) {
        for (const RunningParagraph& paragraph : part->paragraphs) {
            for (const RunningPiece& piece : paragraph.pieces) {
                if (piece.kind == kind) return true;
            }
        }
    }
    return false;
}

bool style_uses(const PageStyle& p, RunningKind kind) {
    return uses(p.pages, kind) || (p.even && uses(*p.even, kind)) || (p.first && uses(*p.first, kind));
}

// The name of the page style of heads and feet `index` (0 for the
// document's): running, runningb, runningc ...
std::string running_name(std::size_t index) {
    std::string name = "running";
    if (index == 0) return name;
    std::string letters;
    // The index in base 26 with a for 0, so 1 gives runningb, 25 runningz and 26 runningba.
    // Different indexes give different names, which lets page_style name a style in the body
    // before finish_page defines it.
    for (std::size_t n = index; n > 0; n /= 26) letters.insert(letters.begin(), static_cast<char>('a' + n % 26));
    return name + letters;
}

bool same_running(const PageStyle& a, const PageStyle& b) {
    // Heads and feet alone are compared: styles that differ in paper, margins or columns share one
    // fancyhdr definition.
    return a.pages == b.pages && a.even == b.even && a.first == b.first;
}

// Page numbers as `p` writes them, where they differ from `before`'s
// (nullptr: LaTeX's arabic numbers).
std::string number_lines(const PageStyle& p, const PageStyle* before) {
    std::string out;
    const NumberStyle was = before != nullptr && before->numbers ? *before->numbers : NumberStyle::decimal;
    // \pagenumbering sets the page counter back to 1, so it must come before \setcounter. Roman
    // numbers from 5 give \pagenumbering{roman}, then \setcounter{page}{5}. Nothing is written
    // when the style stays and no first number is given.
    if (p.numbers && (*p.numbers != was || p.first_number > 0)) {
        static constexpr const char* kStyles[] = {"arabic", "alph", "Alph", "roman", "Roman", "arabic"};
        // The enumerators' values index kStyles, so their order and the table's must agree; a
        // value past its end is written as arabic.
        const auto style = static_cast<std::size_t>(*p.numbers);
        out += std::string("\\pagenumbering{") + kStyles[style < 6 ? style : 0] + "}\n";
    }
    if (p.first_number > 0) out += "\\setcounter{page}{" + std::to_string(p.first_number) + "}\n";
    return out;
}

std::string begin_multicols(int columns, double gap, bool rule) {
    std::string out;
    if (gap > 0) out += "\\setlength{\\columnsep}{" + length(gap) + "}\n";
    // The rule's width is written each time, also when it is 0pt, because an earlier group may
    // have left another. The gap is set only when one is given, and the number of columns is held
    // between 2 and 10.
    out += std::string("\\setlength{\\columnseprule}{") + (rule ? "0.4pt" : "0pt") + "}\n";
    out += "\\begin{multicols}{" + std::to_string(std::clamp(columns, 2, 10)) + "}";
    return out;
}

// Where the body may switch pages and columns: in running text only.
bool at_page_level(const State& s) { return in_running_text(s) && !in_caption_paragraph(s) && s.open_braces == 0; }

void open_page_columns(State& s, const PageStyle& p) {
    // A single column needs no environment. The caller closes the page's earlier columns first, as
    // this does not look whether some are open.
    if (p.columns < 2) return;
    if (s.line_started) line_end(s);
    emit_lines(s, begin_multicols(p.columns, p.column_gap, p.column_rule));
    line_end(s);
    s.line_started = false;
    s.page.columns_open = true;
    // Unlike columns_open this is not reset on closing: finish_page reads it to load multicol.
    s.page.multicol = true;
}

void close_page_columns(State& s) {
    // Callers may call this at any time: without open page columns it writes nothing. Groups from
    // begin_columns are not its concern; they are tracked in column_groups.
    if (!s.page.columns_open) return;
    if (s.line_started) line_end(s);
    emit(s, "\\end{multicols}");
    line_end(s);
    s.line_started = false;
    s.page.columns_open = false;
}

// The first page's heads and feet where they differ, as the page style of
// that page alone.
void first_page_style(State& s, const PageStyle& p, std::size_t index) {
    // `index` must be the style's place in page.styles, since finish_page defines the "first"
    // style under the same name. The command affects the current page only, so it has to follow
    // the \clearpage.
    if (!p.first) return;
    if (s.line_started) line_end(s);
    emit(s, "\\thispagestyle{" + running_name(index) + "first}");
    line_end(s);
    s.line_started = false;
}

}  // namespace

FontFamily font_family_of(std::string_view font) {
    std::string name;
    for (char c : font) {
        // Blanks and quotes go and letters are lowered, so "Liberation Sans" is looked up as
        // "liberationsans". The cast matters because tolower is undefined for negative char
        // values, which bytes beyond ASCII can be.
        if (c != ' ' && c != '\'' && c != '"') name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    static constexpr std::string_view kSans[] = {
        "arial",      "helvetica",  "liberationsans", "calibri",    "carlito",    "verdana",        "tahoma",
        "dejavusans", "opensans",   "segoe",          "trebuchet",  "frutiger",   "univers",        "lato",
        "roboto",     "noto sans",  "notosans",       "freesans",   "nimbussans", "texgyreheros",   "gill",
        "futura",     "franklin",   "myriad",         "candara",    "corbel",     "century gothic", "centurygothic",
        "aptos",      "sourcesans", "ubuntu",         "lucidasans", "albany",     "avenir"};
    static constexpr std::string_view kMono[] = {"courier", "consolas", "mono", "menlo", "lucidaconsole", "cumberland"};
    static constexpr std::string_view kSerif[] = {
        "times",       "liberationserif", "cambria",       "caladea", "georgia",         "dejavuserif",
        "garamond",    "palatino",        "bookantiqua",   "bookman", "century",         "thorndale",
        "nimbusroman", "freeserif",       "texgyretermes", "minion",  "baskerville",     "constantia",
        "noto serif",  "notoserif",       "serif",         "roman",   "linux libertine", "linuxlibertine"};
    // The order of the three searches decides names that fit several lists: "DejaVu Sans Mono"
    // also contains "dejavusans", and "Century Gothic" also contains the serif "century". Mono
    // must come before sans, and sans before serif.
    for (std::string_view s : kMono) {
        if (name.find(s) != std::string::npos) return FontFamily::mono;
    }
    for (std::string_view s : kSans) {
        if (name.find(s) != std::string::npos) return FontFamily::sans;
    }
    for (std::string_view s : kSerif) {
        if (name.find(s) != std::string::npos) return FontFamily::serif;
    }
    return FontFamily::unknown;
}

void Writer::body_look(const BodyLook& look) {
    State& s = state();
    s.page.look = look;
    // Must follow the assignment above, since body_size_of reads the look from the state.
    s.page.class_size = static_cast<int>(body_size_of(s));
}

void Writer::page_style(const PageStyle& style, PageStart start) {
    State& s = state();
    PageState& page = s.page;
    // The first style is the document's: finish_page writes its paper, margins, heads and numbers
    // into the preamble, and only its columns are opened in the body. It takes index 0 in styles,
    // the one running_name calls "running"; `start` plays no part.
    if (!page.document) {
        page.document = style;
        page.styles.push_back(style);
        page.current_running = 0;
        page.current = style;
        if (!at_page_level(s)) return;
        open_page_columns(s, style);
        return;
    }
    // Later styles met inside a table, a caption or an open brace are dropped whole. `current`
    // stays as it is, so the next change is compared with the style really in force.
    if (!at_page_level(s)) return;
    // A copy, not a reference: push_back below may move the styles in memory and `current` is
    // replaced at the end, while number_lines still reads the old values.
    const PageStyle was = page.current ? *page.current : page.styles[page.current_running];
    if (start == PageStart::continuous) {
        // Without a page break only the columns can change. The gap counts only when there is more
        // than one column: 2 columns going from 10 to 5 mm are closed and reopened, a single
        // column with another gap is left alone.
        if (style.columns != was.columns || (style.columns > 1 && style.column_gap != was.column_gap)) {
            close_page_columns(s);
            open_page_columns(s, style);
        }
        page.current = style;
        return;
    }
    // The columns end first, as the page break and \newgeometry belong outside a multicols
    // environment.
    close_page_columns(s);
    if (s.line_started) line_end(s);
    std::string lines = "\\clearpage\n";
    // For an odd or even start an empty page is put in when the parity is wrong: if \clearpage
    // leads to page 4 and an odd one is asked for, page 4 stays empty and the section begins on 5.
    // \null is needed because \clearpage does nothing on a page without content.
    if (start == PageStart::odd_page)
        lines += "\\ifodd\\value{page}\\else\\null\\thispagestyle{empty}\\clearpage\\fi\n";
    if (start == PageStart::even_page) lines += "\\ifodd\\value{page}\\null\\thispagestyle{empty}\\clearpage\\fi\n";
    const double body = body_size_of(s);
    const bool paper_differs = has_paper(style) &&
                               (!near(style.width, was.width, 0.5) || !near(style.height, was.height, 0.5));
    const std::string margins = margin_options(style, body);
    if (paper_differs) {
        // \newgeometry cannot change the paper, so TeX's lengths and the PDF's page size are set
        // directly.
        lines += "\\setlength{\\paperwidth}{" + length(style.width) + "}\\setlength{\\paperheight}{" +
                 length(style.height) + "}\n\\pdfpagewidth=\\paperwidth \\pdfpageheight=\\paperheight\n";
    }
    if (paper_differs || margins != margin_options(was, body)) {
        const PageStyle& paper = has_paper(style) ? style : was;
        std::string options;
        // The layout size tells geometry which area the margins are measured in. All margins are
        // repeated, not just the changed ones, since \newgeometry starts again from geometry's
        // defaults.
        if (has_paper(paper)) options = "layoutwidth=" + length(paper.width) + ",layoutheight=" + length(paper.height);
        if (!margins.empty()) options += (options.empty() ? "" : ",") + margins;
        if (!options.empty()) {
            lines += "\\newgeometry{" + options + "}\n";
            // Makes finish_page load geometry even if the document's own style has no options for
            // it.
            s.page.new_geometry = true;
            // fancyhdr fixes \headwidth once, so it has to be set again to follow the new text
            // width.
            if (has_running(style)) lines += "\\setlength{\\headwidth}{\\textwidth}\n";
        }
    }
    std::size_t index = page.current_running;
    // Compared with the style last switched to, not with `was`: a continuous change replaces
    // `current` without switching heads and feet.
    if (!same_running(style, page.styles[page.current_running])) {
        index = page.styles.size();
        // An equal style is used again, so going from A to B and back to A gives indexes 0, 1, 0
        // and two definitions. A style without heads or feet is stored as well, so that
        // current_running can point at it.
        for (std::size_t i = 0; i < page.styles.size(); ++i) {
            if (same_running(style, page.styles[i])) {
                index = i;
                break;
            }
        }
        if (index == page.styles.size()) page.styles.push_back(style);
        lines += has_running(style) ? "\\pagestyle{" + running_name(index) + "}\n" : "\\pagestyle{empty}\n";
        page.current_running = index;
    }
    lines += number_lines(style, &was);
    emit_lines(s, lines);
    s.line_started = false;
    first_page_style(s, style, index);
    open_page_columns(s, style);
    page.current = style;
}

void Writer::begin_columns(int columns, double gap_mm, bool rule) {
    State& s = state();
    // Columns are not nested: a group inside page columns or inside another group is ignored, as
    // is one outside running text.
    const bool open = columns > 1 && !s.page.columns_open && s.page.section_columns == 0 && at_page_level(s);
    // Ignored groups are recorded too, so that each end_columns meets its own begin. A two-column
    // group holding a three-column one pushes true, then false; the inner end pops false and
    // writes nothing, the outer one closes the environment.
    s.page.column_groups.push_back(open);
    if (!open) return;
    ++s.page.section_columns;
    if (s.line_started) line_end(s);
    emit_lines(s, begin_multicols(columns, gap_mm, rule));
    line_end(s);
    s.line_started = false;
    s.page.multicol = true;
}

void Writer::end_columns() {
    State& s = state();
    // An end without a begin is ignored.
    if (s.page.column_groups.empty()) return;
    const bool open = s.page.column_groups.back();
    s.page.column_groups.pop_back();
    if (!open) return;
    --s.page.section_columns;
    if (s.line_started) line_end(s);
    emit(s, "\\end{multicols}");
    blank_line(s);
    s.line_started = false;
}

void finish_page(State& s) {
    // Groups the document never ended are closed here, innermost first, then the page's own
    // columns, so that no multicols environment is left open at the end of the body.
    while (!s.page.column_groups.empty()) {
        const bool open = s.page.column_groups.back();
        s.page.column_groups.pop_back();
        if (!open) continue;
        if (s.line_started) line_end(s);
        emit(s, "\\end{multicols}");
        line_end(s);
        s.line_started = false;
    }
    close_page_columns(s);
    PageState& page = s.page;
    std::string lines;
    const double body = body_size_of(s);
    // 10pt is the standard classes' default and needs no option.
    if (body != 10) s.needs.class_options = std::to_string(static_cast<int>(body)) + "pt";
    if (page.look) {
        const BodyLook& look = *page.look;
        switch (look.family) {
        case FontFamily::serif: lines += "\\usepackage{tgtermes}\n"; break;
        // tgheros and tgcursor replace only the sans and typewriter families, so the default
        // family has to be switched as well; tgtermes replaces the roman one, which already is the
        // default.
        case FontFamily::sans: lines += "\\usepackage{tgheros}\n\\renewcommand{\\familydefault}{\\sfdefault}\n"; break;
        case FontFamily::mono: lines += "\\usepackage{tgcursor}\n\\renewcommand{\\familydefault}{\\ttdefault}\n"; break;
        case FontFamily::unknown: break;
        }
        s.needs.t1 = look.family != FontFamily::unknown;
        // The parskip package also removes the indent, so \parindent is set by hand only when
        // there is no space between paragraphs. The space is capped: 30 pt gives skip=24pt.
        // Indented paragraphs keep the class's settings.
        if (!look.indented && look.paragraph_space > 0) {
            lines += "\\usepackage[skip=" + length(std::min(look.paragraph_space, 24.0), "pt") + "]{parskip}\n";
        } else if (!look.indented) {
            lines += "\\setlength{\\parindent}{0pt}\n";
        }
    }
    if (page.document) {
        const PageStyle& p = *page.document;
        std::string options;
        if (has_paper(p)) options = paper_options(p);
        const std::string margins = margin_options(p, body);
        if (!margins.empty()) options += (options.empty() ? "" : ",") + margins;
        // Loaded with empty options too when the body uses \newgeometry, which would be undefined
        // otherwise.
        if (!options.empty() || page.new_geometry) lines += "\\usepackage[" + options + "]{geometry}\n";
    }
    if (s.page.multicol) lines += "\\usepackage{multicol}\n";
    if (page.chapter_written) {
        // Chapters start no page of their own and take the document's
        // look of its top-level headings.
        const ChapterLook look = page.look ? page.look->chapter : ChapterLook{};
        std::string format = "\\normalfont";
        if (look.size > 0) {
            format += "\\fontsize{" + length(look.size, "") + "}{" + length(look.size * 1.2, "") + "}\\selectfont";
        } else {
            format += "\\Large";
        }
        format += "\\bfseries";
        if (look.style & STYLE_ITALIC) format += "\\itshape";
        if (look.style & STYLE_SMALL_CAPS) format += "\\scshape";
        // Colour 0, black, is the default and needs no command. The mask leaves six hex digits,
        // which fit the buffer with their terminator.
        if (look.color != 0) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(look.color & 0xFFFFFF));
            format += std::string("\\color[HTML]{") + hex + "}";
            s.needs.xcolor = true;
        }
        if (look.align == static_cast<std::uint8_t>(Align::center)) format += "\\filcenter";
        // titlesec names the side that is filled: \filleft pushes the title to the right.
        if (look.align == static_cast<std::uint8_t>(Align::right)) format += "\\filleft";
        // Without a known look a chapter gets 12 pt before and 6 pt after; known values are held
        // between 0 and 72 pt when written.
        const double before = look.known ? look.space_before : 12;
        const double after = look.known ? look.space_after : 6;
        lines += "\\usepackage{titlesec}\n\\titleclass{\\chapter}{straight}\n\\titleformat{\\chapter}{" + format +
                 "}{" + (page.chapter_named ? "\\chaptername~\\thechapter" : "\\thechapter") + "}{1em}{}\n";
        lines += "\\titlespacing*{\\chapter}{0pt}{" + length(std::clamp(before, 0.0, 72.0), "pt") + "}{" +
                 length(std::clamp(after, 0.0, 72.0), "pt") + "}\n";
    }
    bool fancy = false;
    bool lastpage = false;
    bool chapter = false;
    // Every style the body switched to is looked at, not just the document's, since a later one
    // alone may need a package.
    for (const PageStyle& p : page.styles) {
        fancy = fancy || has_running(p);
        lastpage = lastpage || style_uses(p, RunningKind::page_count);
        chapter = chapter || style_uses(p, RunningKind::chapter);
    }
    if (fancy) {
        lines += "\\usepackage{fancyhdr}\n";
        if (lastpage) lines += "\\usepackage{lastpage}\n";
        // The place in styles gives the name, as it did in page_style, so entries must not be
        // moved or removed between the two. Styles without heads or feet are skipped: the body
        // uses LaTeX's empty style for them.
        for (std::size_t i = 0; i < page.styles.size(); ++i) {
            const PageStyle& p = page.styles[i];
            if (!has_running(p)) continue;
            const std::string name = running_name(i);
            lines += "\\fancypagestyle{" + name + "}{" + running_definitions(s, p.pages, p.even ? &*p.even : nullptr) +
                     "}\n";
            if (p.first)
                lines += "\\fancypagestyle{" + name + "first}{" + running_definitions(s, *p.first, nullptr) + "}\n";
        }
    }
    if (page.document) {
        const PageStyle& p = *page.document;
        if (has_running(p)) {
            lines += "\\pagestyle{running}\n";
            // The first page exists only once the document begins, so its style is put off until
            // then.
            if (p.first) lines += "\\AtBeginDocument{\\thispagestyle{runningfirst}}\n";
            // Pages LaTeX sets in its plain style (an index's first page)
            // keep the document's heads and feet.
            lines += "\\makeatletter\\let\\ps@plain\\ps@running\\makeatother\n";
        } else {
            lines += "\\pagestyle{empty}\n";
        }
        // Compared with LaTeX's arabic numbers from 1, so a document that uses them adds nothing
        // here.
        lines += number_lines(p, nullptr);
    }
    // Makes \leftmark, which chapter pieces print, the bare title instead of the class's form with
    // the chapter's number. It comes after \pagestyle, since page styles may define \chaptermark
    // themselves.
    if (chapter) lines += "\\renewcommand{\\chaptermark}[1]{\\markboth{#1}{}}\n";
    s.needs.page_lines = std::move(lines);
}

}  // namespace skelvor
