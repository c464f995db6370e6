// The state of one translation of a content document: the record every
// parser callback receives as its user data.
#pragma once

#include <zip.h>

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/output.h"
#include "lists/string_list.h"

namespace skelvor {

enum Mode : int {
    MODE_UNSET = -1,
    MODE_NONE = 0,
    MODE_LIST = 1,
    MODE_FRAME = 2,
    MODE_TABLE = 3,
    MODE_ROW = 4,
    MODE_CELL = 5,
    MODE_TABLE_DONE = 6,
    MODE_OBJECT = 7,
};

enum StyleBits : int {
    STYLE_BOLD = 1,
    STYLE_ITALIC = 2,
    STYLE_UNDERLINE = 4,
    STYLE_SMALL_CAPS = 8,
};

// A piece of a caption: text to escape when the caption is written, or
// LaTeX markup (a group of a span) that stands as it is.
struct CaptionPiece {
    bool markup = false;
    std::string text;
};

// Collects the text of a frame or of a caption paragraph.
struct Caption {
    std::vector<CaptionPiece> all;             // everything
    std::vector<CaptionPiece> after_sequence;  // since the last sequence field ended
    std::vector<CaptionPiece> paragraph;       // the last paragraph that holds something
    bool paragraph_started = false;            // a new one began: `paragraph` goes at its first piece
    int paragraphs = 0;                        // paragraphs that hold something
    bool blocks = false;                       // a list or a table stands in the frame
    bool sequence_seen = false;
    std::string last_run;                      // the last run of text
    int runs = 0;                              // runs of the paragraph that are not blank
    char before_last_run = 0;                  // last character that is not blank before it
    std::string before_sequence;  // text since the last sequence field
    std::string label;            // the word in front of the last sequence field
    void clear() {
        all.clear();
        after_sequence.clear();
        paragraph.clear();
        paragraph_started = false;
        paragraphs = 0;
        blocks = false;
        sequence_seen = false;
        last_run.clear();
        runs = 0;
        before_last_run = 0;
        before_sequence.clear();
        label.clear();
    }
};

// A caption ready to write: its LaTeX, and the line that renames the
// float ("Abbildung" for "Figure") when the document labels it otherwise.
struct CaptionText {
    std::string name_line;
    std::string latex;
};

// Whether a paragraph style is (or derives from) a caption style.
struct StyleAnswer {
    bool known = false;
    std::string style;
    std::string_view caption;  // a literal
    bool result = false;
};

struct Picture {
    std::string name;   // file name under the image directory
    double width = 0;   // millimetres; 0 when the frame gives none
};

enum class Container : std::uint8_t { list, cell, note, frame, heading };

struct ListState {
    int kind = 0;              // 0 itemize, 1 enumerate
    bool environment = false;  // false when nested deeper than LaTeX allows
    bool begun = false;        // \begin written (at the first item)
    int items = 0;
    int paragraphs_in_item = 0;
};

struct FrameState {
    double width = 0;
    std::vector<std::string> candidates;  // pictures the frame itself gives
};

// The cells of a table, kept in one buffer until the table ends: the
// column count is known only then.
struct TableState {
    bool floating = true;  // false where a float cannot stand
    std::string text;                  // LaTeX of every cell, one after another
    std::vector<std::size_t> cell_end;  // where each cell ends in `text`
    std::vector<int> spans;             // columns each cell covers
    std::vector<std::size_t> row_start;  // index of each row's first cell
    bool has_caption_above = false;
    CaptionText caption_above;  // the caption written above it
};

// What an open element asked to be undone at its end.
enum class Undo : std::uint8_t {
    nothing,
    paragraph,
    heading,
    span,
    list,
    frame,
    table,
    row,
    cell,
    covered_cell,
    note_body,
    mute,
    sequence,
    caption_paragraph,
    closing_paragraph,
};

struct OpenElement {
    Undo undo = Undo::nothing;
    int groups = 0;          // style groups a span opened
    int span = 1;            // columns a cell covers
    Mode saved_mode = MODE_NONE;
    int saved_heading = 0;
};

struct ConversionContext {
    Output* out = nullptr;
    zip_t* archive = nullptr;
    int heading_level = -1;
    Mode mode = MODE_UNSET;

    StyleList list_styles;
    StyleList text_styles;
    // Styles of styles.xml; used where the content document does not define
    // the name itself.
    StyleList shared_list_styles;
    StyleList shared_text_styles;
    bool learning_shared_styles = false;
    std::unordered_map<std::string, std::string, NameHash, std::equal_to<>> parent_styles;
    std::array<StyleAnswer, 4> caption_answers;  // recent answers of is_caption_style
    std::size_t next_caption_answer = 0;

    int list_kind = -1;
    int list_depth = 0;
    std::vector<ListState> lists;
    std::vector<std::size_t> begun_lists;  // indices of lists whose environment is open
    int itemize_depth = 0;
    int enumerate_depth = 0;

    int frame_depth = 0;
    double image_width = 0.0;
    std::vector<FrameState> frames;
    std::vector<Picture> figure_pictures;  // pictures of the outermost frame
    bool frame_linked_picture = false;  // the frame holds a picture not in the package
    Caption figure_caption;
    int caption_offset = 2;
    int figure_count = 0;
    std::string image_dir = "img";

    int open_braces = 0;
    int column_width = 30;
    std::vector<TableState> tables;
    int table_count = 0;
    std::string float_pos = "H";
    int table_caption_pending = 0;
    bool table_float_open = false;  // a floating table waits for its caption
    bool table_float_breakable = false;  // set as tabulars outside a float
    Mode table_saved_mode = MODE_NONE;
    Caption table_caption;
    bool held_caption = false;       // a "Table" paragraph waits for its table
    std::string held_caption_body;   // that paragraph as body text
    CaptionText held_caption_text;   // that paragraph as a caption

    std::string run;  // text between two element events, routed once
    std::vector<OpenElement> open;
    std::vector<Container> containers;
    int text_depth = 0;   // open text:p and text:h
    int mute_depth = 0;   // open elements whose text nobody reads
    int cell_depth = 0;
    int note_depth = 0;
    int heading_depth = 0;
    int note_paragraphs = 0;
    int caption_depth = 0;      // open caption paragraphs
    bool line_started = false;  // the current line holds text

    // Output directory, to check that a picture was copied; empty: unchecked.
    std::string output_dir;

    // Formula objects already translated, by entry name and form (inline
    // or display): documents cite the same object many times.
    struct FormulaResult {
        long size = 0;
        bool translated = false;  // false: the flavour was not detected
        std::string latex;
    };
    std::unordered_map<std::string, FormulaResult> formula_cache;
};

}  // namespace skelvor
