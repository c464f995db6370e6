// The LaTeX writer: neutral document events in, the body of main.tex out.
// Readers of the input formats call these events with typed details; the
// writer knows LaTeX and nothing of the vocabularies they read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "latex/diagnostics.h"
#include "latex/output.h"

namespace skelvor {

// Character formatting a span asks for.
enum StyleBits : int {
    STYLE_BOLD = 1,
    STYLE_ITALIC = 2,
    STYLE_UNDERLINE = 4,
    STYLE_SMALL_CAPS = 8,
};

enum class ListKind : std::uint8_t { itemize, enumerate };

// Where a block may stand, asked of the writer's position.
enum class Block : std::uint8_t {
    floating,         // a figure or table float
    footnote,         // \footnote{} rather than text in parentheses
    display_formula,  // an IEEEeqnarray rather than $...$
    sectioning,       // \chapter{} and the like rather than bold text
};

struct Settings {
    std::string float_pos = "H";   // placement of figure and table floats
    int column_width = 30;         // millimetres per table column
    bool column_width_given = false;  // set on the command line: it overrides the document's widths
    int caption_offset = 2;        // bytes skipped at the start of a caption
    std::string image_dir = "img";  // where \includegraphics looks
};

// A picture a frame shows.
struct Picture {
    std::string name;         // file name under the image directory
    double width = 0;         // millimetres; 0 when the frame gives none
    bool includable = false;  // in a form pdflatex can include
    bool present = true;      // the file is in the image directory
    bool native = true;       // the package's own file, not one converted from it
};

// A table column's width as the document gives it: millimetres, or a
// share of the table ("1234*"); 0 when unknown.
struct ColumnWidth {
    double value = 0;
    bool relative = false;
};

// How a cross-reference shows its target. The reader calls it only when
// the target is in the document; the text up to end_reference is what the
// document shows now, kept where LaTeX cannot compute it.
enum class RefForm : std::uint8_t {
    text,              // the text as it stands
    number,            // the target's number
    word_and_number,   // the label word the text begins with, then the number
    page,              // the page the target stands on
};

struct State;

class Writer {
public:
    Writer(Output& out, Settings settings, Diagnostics& diagnostics);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Text of the document as it stands, in runs of any length.
    void text(std::string_view run);
    void blank();       // a tab or a space element: one blank
    void line_break();  // a line break inside a paragraph

    // `table_caption_style`: the paragraph's style is the caption style of
    // tables, so it may caption the table before or after it.
    void begin_paragraph(bool table_caption_style);
    void end_paragraph();
    void begin_heading(int level);  // outline level; 0 for none
    void end_heading();
    void begin_span(int style_bits);
    void end_span();

    void begin_list(ListKind kind);
    void end_list();
    void begin_item(bool header);  // a list header takes no label

    void begin_table();
    // The table's columns in order, before or among its rows.
    void table_column(ColumnWidth width);
    void end_table();
    void begin_row();
    void end_row();
    void begin_cell(int columns_spanned, bool covered);
    void end_cell();

    // A frame: pictures, text boxes, captions; the outermost one becomes
    // a figure when it shows a picture.
    void begin_frame(double width_mm);
    void end_frame();
    void picture(std::string name, bool includable, bool present = true, bool native = true);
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

    void begin_note();
    void end_note();

    // A formula already in LaTeX: an environment, or $...$ where
    // `may_stand(Block::display_formula)` said no.
    void formula(std::string_view latex);

    // Elements the writer has no event for still part blocks: a caption
    // waiting for its table is released at them, and a table waiting for
    // its caption is closed at their end.
    void other_start(bool keeps_waiting_caption = false);
    void other_end();

    bool may_stand(Block block) const;
    // After the reader has ended what the document left open: writes what
    // is still held (a caption waiting for its table, a table waiting for
    // its caption, buffers of blocks that never ended).
    void finish();
    const Settings& settings() const;

private:
    std::unique_ptr<State> s_;
};

}  // namespace skelvor
