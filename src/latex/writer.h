// The LaTeX writer: neutral document events in, the body of main.tex out.
// Readers of the input formats call these events with typed details; the
// writer knows LaTeX and nothing of the vocabularies they read.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/diagnostics.h"
#include "latex/output.h"
#include "latex/page.h"

namespace skelvor {

// Character formatting a span or a paragraph asks for.
enum StyleBits : int {
    STYLE_BOLD = 1,
    STYLE_ITALIC = 2,
    STYLE_UNDERLINE = 4,
    STYLE_SMALL_CAPS = 8,
    STYLE_SUPERSCRIPT = 16,
    STYLE_SUBSCRIPT = 32,
    STYLE_MONOSPACE = 64,
    STYLE_STRIKE = 128,  // struck through
};

// A colour: kColor | 0xRRGGBB; 0 for none said.
inline constexpr std::uint32_t kColor = 0x1000000;
// "RRGGBB" or "#RRGGBB" as a colour; 0 for anything else, and for `plain`
// (0x000000: black letters, 0xFFFFFF: a white background), which text has
// without being told.
inline std::uint32_t color_of(std::string_view hex, std::uint32_t plain) {
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    if (hex.size() != 6) return 0;
    std::uint32_t rgb = 0;
    for (char c : hex) {
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (d < 0) return 0;
        rgb = rgb * 16 + static_cast<std::uint32_t>(d);
    }
    return rgb == plain ? 0 : kColor | rgb;
}

// Formatting: properties set, and properties switched off inside text
// that sets them (a span of normal weight in a bold paragraph).
struct TextStyle {
    int on = 0;
    int off = 0;
    // Font size over body text's; from 1.15 up the nearest larger LaTeX
    // size is taken (\large ... \Huge), from 1/1.15 down the nearest
    // smaller one (\small ... \tiny), between them none.
    double size = 0;
    std::uint32_t color = 0;       // of the letters
    std::uint32_t background = 0;  // behind them (highlight)
    // The language of the text as the document tags it ("de-DE"); empty:
    // that of the text around.
    std::string language{};
};

enum class Align : std::uint8_t { none, center, right };

// Text this many times body text's size or more is set larger.
inline constexpr double kLargerText = 1.15;
// Text this many times body text's size or less is set smaller.
inline constexpr double kSmallerText = 1 / kLargerText;
// Whether text at `ratio` times body text's size is set at a size of its
// own (0: no size given).
inline bool size_apart(double ratio) { return ratio >= kLargerText || (ratio > 0 && ratio <= kSmallerText); }
// Sizes the Title and Subtitle styles are set at, at least.
inline constexpr double kTitleSize = 1.728;
inline constexpr double kSubtitleSize = 1.44;

struct ParagraphStyle {
    TextStyle text;  // for all its text
    // The style captions tables, so the paragraph may caption the table
    // before or after it.
    bool table_caption = false;
    // A caption without a number field is all its text, less separator
    // bytes only; else less `captionoffset` bytes.
    bool whole_caption = false;
    // A caption paragraph of this style right before a paragraph that
    // opens with a picture captions that picture.
    bool figure_caption = false;
    // Font size over body text's, taken as TextStyle::size is.
    double size = 0;
    Align align = Align::none;
    bool page_break_before = false;
    bool page_break_after = false;
    bool code = false;  // typewriter, its runs of blanks and line breaks kept
    // Blanks inside its text are the document's own, not layout of the
    // file that the reader folds into one.
    bool literal_blanks = false;
    std::uint32_t shading = 0;  // the colour behind it (kColor | 0xRRGGBB), 0 for none
    bool framed = false;        // a border drawn around it
};

enum class ListKind : std::uint8_t { itemize, enumerate };

// How a list level writes its number.
enum class NumberStyle : std::uint8_t { decimal, lower_letter, upper_letter, lower_roman, upper_roman, none };

// A piece of a list label: text as it stands, or the number of this list
// (`up` 0) or of a list around it (`up` 1 for the one just around it).
struct LabelPiece {
    std::string text;
    int up = -1;  // -1: the piece is text
    NumberStyle style = NumberStyle::decimal;
};

// The label the document gives a list's items. Without pieces an
// enumerate keeps LaTeX's label for its depth; without a bullet an itemize
// does.
struct ListLabel {
    std::vector<LabelPiece> pieces;
    NumberStyle style = NumberStyle::decimal;  // how the list's own number is written
    int start = 1;                             // the number of its first item
    std::string bullet;                        // an itemize's mark, one character in UTF-8
};

// How the document numbers a heading. A label whose pieces show no
// number and no text: the heading has none. Pieces of levels above (`up`)
// are the numbers of the headings above it.
struct HeadingNumber {
    ListLabel label;
    int number = 0;  // its number as the document counts, 0: LaTeX counts
};

// Where a block may stand, asked of the writer's position.
enum class Block : std::uint8_t {
    floating,         // a figure or table float
    footnote,         // \footnote{} rather than text in parentheses
    display_formula,  // an IEEEeqnarray rather than $...$
    sectioning,       // \chapter{} and the like rather than bold text
};

struct Settings {
    std::string float_pos = "H";      // placement of figure and table floats
    int column_width = 30;            // millimetres per table column
    bool column_width_given = false;  // set on the command line: it overrides the document's widths
    int caption_offset = 2;           // bytes skipped at the start of a caption
    std::string image_dir = "img";    // where \includegraphics looks
    bool cjk = false;         // the body stands in a CJK environment: Chinese and Japanese are written as they are
    bool cyrillic = false;    // the preamble declares T2A and babel loads russian (see EscapeContext)
    bool t1 = false;          // T1 is the text's encoding
    bool greek = false;       // the preamble declares LGR and babel loads greek
    bool vietnamese = false;  // the preamble declares T5 and babel loads vietnamese
    bool hebrew = false;      // the preamble loads cjhebrew
    bool arabic = false;      // the preamble declares LAE and LFE and babel loads arabic and farsi
    // babel's main language, text in which switches to none; empty: the
    // document's (document_language()), else English.
    std::string main_language;
    // Every language babel loads has its shorthands off (the preamble says
    // so, or the `babel` setting names English only).
    bool shorthands_off = true;
};

// How the entries of a table of contents look, level by level (chapter,
// section, subsection): the style bits (bold, italic, small caps) the
// document's contents styles give them.
using ContentsLook = std::array<int, 3>;

// What the preamble holds beyond the fixed one for the body written: the
// preamble is written once the body is.
struct Needs {
    bool ulem = false;         // \uline, \sout: underline and strike-through that break at line ends
    bool xcolor = false;       // \textcolor, \colorbox
    bool cell_colors = false;  // \cellcolor: xcolor with its table option (colortbl)
    bool capt_of = false;      // \captionof: a table's caption outside a float
    bool fvextra = false;      // Verbatim that breaks lines too long for the page
    bool endnotes = false;     // \endnote, gathered at the end by \theendnotes
    bool adjustbox = false;    // \adjincludegraphics: a picture cut as its frame cuts it
    bool mdframed = false;     // a shaded or framed paragraph: a block that breaks across pages
    bool hyperref = false;     // links, and the anchors of the bookmarks they lead to
    // LaTeX's secnumdepth from the start, said once; unset: its own.
    std::optional<int> secnumdepth;
    bool urls = false;  // \url: addresses set as such, which also break at their hyphens
    // The colour (kColor | 0xRRGGBB) links are set in, said once for all of
    // them; 0: they look like the text around.
    std::uint32_t link_color = 0;
    // What the table of contents' entries add to LaTeX's look, level by
    // level (style bits); all 0 for LaTeX's own look.
    ContentsLook contents{};
    // Lines that define what the body uses and never defines: the labels of
    // references to targets that were never labelled.
    std::string definitions;
    // babel's languages of the stretches written in one (\foreignlanguage),
    // in the order they first came.
    std::vector<std::string> languages;
    // The page as the document sets it: the class's options ("11pt"), the
    // preamble's lines of the page (paper, margins, heads and feet, the
    // body's font and paragraphs, the look of chapters), and whether the
    // body's font needs T1.
    std::string class_options;
    std::string page_lines;
    bool t1 = false;
};

// The document's properties as the PDF's, for a preamble that loads
// hyperref: "\\hypersetup{pdftitle={...},pdfauthor={...}}\n" with the ones
// given, as hyperref's PDF strings; nothing when none is.
std::string pdf_properties(std::string_view title, std::string_view author, std::string_view subject,
                           std::string_view keywords);

// A picture a frame shows.
// What a picture shows of its file: the shares of its width and height cut
// off at each edge (0 to 1).
struct Crop {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    bool any() const { return left > 0 || top > 0 || right > 0 || bottom > 0; }
};

// The same as lengths in millimetres of the picture's own size, as
// OpenDocument gives them.
struct ClipLengths {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    bool any() const { return left > 0 || top > 0 || right > 0 || bottom > 0; }
};

struct Picture {
    std::string name;         // file name under the image directory
    double width = 0;         // millimetres; 0 when the frame gives none
    bool includable = false;  // in a form pdflatex can include
    bool present = true;      // the file is in the image directory
    bool native = true;       // the package's own file, not one converted from it
    int width_px = 0;         // its size in pixels, 0 when unknown
    int height_px = 0;
    Crop crop = {};  // what the frame cuts off its edges
};

// A table column's width as the document gives it: millimetres, or a
// share of the table ("1234*"); 0 when unknown.
struct ColumnWidth {
    double value = 0;
    bool relative = false;
};

// A line along a cell's edge: not said (the table's own, see TableLines),
// none, or drawn. Where two cells meet, a line either draws is drawn, else
// none where either says none.
enum class Line : std::uint8_t { unsaid, none, drawn };

// The lines a table draws along a cell's edges. A cell that continues
// the one above it (rows merged) has no line between them.
struct CellLines {
    Line top = Line::unsaid;
    Line bottom = Line::unsaid;
    Line left = Line::unsaid;
    Line right = Line::unsaid;
    bool joins_above = false;
    std::uint32_t shading = 0;  // the colour behind the cell (kColor | 0xRRGGBB), 0 for none
};

// The lines a table draws where its cells say nothing: along its outer
// edges, and between its rows and its columns.
struct TableLines {
    bool top = false;
    bool bottom = false;
    bool left = false;
    bool right = false;
    bool inside_rows = false;
    bool inside_columns = false;
};

// How a cross-reference shows its target. The reader calls it only when
// the target is in the document; the text up to end_reference is what the
// document shows now, kept where LaTeX cannot compute it.
enum class RefForm : std::uint8_t {
    text,             // the text as it stands
    number,           // the target's number
    word_and_number,  // the label word the text begins with, then the number
    page,             // the page the target stands on
};

// An index LaTeX makes from the document: of its headings, its figures'
// or its tables' captions.
enum class IndexKind : std::uint8_t { contents, figures, tables };

struct State;

class Writer {
public:
    Writer(Output& out, Settings settings, Diagnostics& diagnostics);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // The language of text that says none, as the document tags it (its
    // default paragraph style's). Without a main language in the settings
    // it is the main one when babel has it; text in it takes no switch.
    void document_language(std::string_view tag);
    // babel's name of the main language the body was written in.
    const std::string& main_language() const;

    // Text of the document as it stands, in runs of any length.
    void text(std::string_view run);
    void blank(int count = 1);  // tab or space elements: blanks, kept in code
    void page_break();          // a new page where one may start, else a blank
    void line_break();          // a line break inside a paragraph

    void begin_paragraph(const ParagraphStyle& style);
    void end_paragraph();
    // Outline level, 0 for none; `style`: its paragraph style's character
    // formatting (what sectioning already shows, bold, is not set again);
    // `number`: how the document numbers it, where it says (LaTeX's
    // numbering where it does not).
    void begin_heading(int level, const TextStyle& style = {},
                       const std::optional<HeadingNumber>& number = std::nullopt);
    void end_heading();
    void begin_span(const TextStyle& style);
    void end_span();

    // `label`: the label of its items where the document gives one. A
    // list nested in an item that has no label of its own gets one
    // without a mark, so that it stands at its depth.
    void begin_list(ListKind kind, ListLabel label = {});
    void end_list();
    // A list header takes no label. `number`: the number the item takes
    // where the document sets it; the items after it count on from there.
    void begin_item(bool header, std::optional<int> number = std::nullopt);
    void end_item();

    void begin_table();
    // The table's columns in order, before or among its rows.
    void table_column(ColumnWidth width);
    // The table's own lines, before its rows.
    void table_lines(TableLines lines);
    void end_table();
    void begin_row();
    void end_row();
    // `lines`: the lines the document draws along its edges; a table draws
    // those and no others.
    void begin_cell(int columns_spanned, bool covered, CellLines lines = {});
    void end_cell();

    // A frame: pictures, text boxes, captions; the outermost one becomes
    // a figure when it shows a picture. `in_line`: it stands in the line
    // as a character does; showing one picture and no text, it stays in
    // its paragraph's line, at its size, when words stand before or after
    // it there.
    void begin_frame(double width_mm, bool in_line = false);
    void end_frame();
    // `width_px` and `height_px`: the picture's size when known, which a
    // placeholder for one that cannot be included tells.
    void picture(std::string name, bool includable, bool present = true, bool native = true, int width_px = 0,
                 int height_px = 0, Crop crop = {});
    void linked_picture();  // a picture not in the package
    // A caption's number field: the text before it is the label word, the
    // text after it the caption.
    void begin_sequence();
    void end_sequence();

    // A cross-reference target named `key`: the float whose caption holds
    // it, or the heading it stands in, gets a label for it.
    void anchor(std::string_view key);
    void begin_reference(RefForm form, std::string_view key);
    void end_reference();

    // A link: its text, up to end_link, leads to `target`, an address as
    // the document gives it (web, mail, a file). Links inside a link keep
    // their text only.
    void begin_link(std::string_view target);
    // A link to a place in this document, the bookmark `name`: its text
    // leads there when the document holds the bookmark (see bookmark).
    void begin_internal_link(std::string_view name);
    void end_link();
    // A place links may lead to, where it stands in the text.
    void bookmark(std::string_view name);
    // An index in its place: \tableofcontents and the like, in running
    // text only (elsewhere nothing), under the document's `title` when it
    // gives one other than LaTeX's. The first table of contents' `look`
    // sets how every one's entries look where it adds to LaTeX's.
    void index(IndexKind kind, std::string_view title = {}, const ContentsLook& look = {});

    // `endnote`: the document gathers it at its end.
    void begin_note(bool endnote = false);
    void end_note();

    // A formula already in LaTeX: an environment, or $...$ where
    // `may_stand(Block::display_formula)` said no.
    void formula(std::string_view latex);
    // A formula anchored as a character: inline when its paragraph has
    // text before or after it, else the display.
    void formula_in_text(std::string display, std::string in_line);

    // Part of the document left out of the LaTeX (hidden text, a
    // placeholder, a mark, an object not converted, anything the reader
    // has no event for): nothing is written, but it parts blocks. A
    // caption waiting for its table is written as a paragraph, waiting
    // lines of code are written as their block, and at its end a table
    // waiting for its caption is closed.
    void begin_omitted();
    void end_omitted();
    // A group of blocks the document marks off (a section): it parts
    // blocks as omitted content does, and its blocks are written as
    // they come.
    void begin_section();
    void end_section();
    // Where a page ended in the document's last layout: nothing is
    // written, a caption still waits for its table, waiting lines of code
    // are written as their block.
    void layout_page_end();

    // The look of the document's body and top-level headings, before the
    // body or anywhere in it.
    void body_look(const BodyLook& look);
    // The page style of the pages from here on. The first one, given
    // before the body's text, is the document's, said in the preamble;
    // each later one starts a part of the document on a page of that
    // style as `start` says, where it differs from the one before.
    void page_style(const PageStyle& style, PageStart start = PageStart::next_page);
    // Text set in columns, up to end_columns (a section of its own
    // columns); nothing where the page's columns already hold the text.
    void begin_columns(int columns, double gap_mm, bool rule);
    void end_columns();

    bool may_stand(Block block) const;
    // After the reader has ended what the document left open: writes what
    // is still held (a caption waiting for its table, a table waiting for
    // its caption, buffers of blocks that never ended).
    void finish();
    const Needs& needs() const;

private:
    // The state, with a span that ended written out first.
    State& state() const;
    std::unique_ptr<State> s_;
};

}  // namespace skelvor
