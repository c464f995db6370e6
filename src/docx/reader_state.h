// The Word reader's state, shared by the files that read each concern:
// paragraphs, runs and cells (paragraphs.cpp), notes (notes.cpp), pictures
// and frames (pictures.cpp), fields and cross-references (fields.cpp),
// the package's parts (load.cpp) and the element events (reader.cpp).
#pragma once

#include "docx/reader.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <unordered_set>

#include "docx/names.h"
#include "docx/reference_scan.h"
#include "package/xml.h"
#include "formula/omml_reader.h"
#include "package/package.h"
#include "package/search.h"
#include "kit/reader_kit.h"

#include <unordered_map>
#include <vector>

namespace skelvor::docx {

// Bits of w:tblLook's value.
inline constexpr int kLookFirstRow = 0x20;
inline constexpr int kLookLastRow = 0x40;
inline constexpr int kLookFirstColumn = 0x80;
inline constexpr int kLookLastColumn = 0x100;
inline constexpr int kLookNoRowBands = 0x200;
inline constexpr int kLookNoColumnBands = 0x400;

// The parts of a table's style a row or cell stands in, as w:cnfStyle says:
// bits of its twelve digits, the first digit the highest bit.
inline constexpr int kCnfLastRow = 1 << 10;
inline constexpr int kCnfLastRowFirstColumn = 1 << 1;
inline constexpr int kCnfLastRowLastColumn = 1 << 0;

// The file name of a part's path.
std::string_view file_name(std::string_view path);

// The parser events of a notes part, recorded for notes written where they
// are cited: the strings in one buffer, each event where its strings begin.
struct Notes {
    struct Event {
        enum Kind : std::uint8_t { start, end, text } kind;
        std::size_t at = 0;    // start: its name, then attribute names and values, each ended by NUL
        std::size_t size = 0;  // start: how many attributes; text: how many bytes
    };
    std::string bytes;
    std::vector<Event> events;
    std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> notes;  // id: its events
};

// Whether a field of this instruction (blanks before it skipped), which
// the reader writes as its result, shows the value the word processor
// last computed: every field but a form field (counted as a control).
bool shows_last_value(std::string_view instruction);

// Records the events of each note of a notes part, by id; separators skipped.
Notes record_notes(std::string_view xml);
// The prefixes the recorded events' names are read through.
Prefixes recorded_prefixes();

struct Reader::State {
    // What an open element asks for at its end.
    enum class Undo : std::uint8_t {
        none,
        paragraph,
        run,
        table,
        row,
        cell,
        grid,
        frame,
        vml_frame,
        mute,
        props,
        text,
        instruction,
        alternate,
        field_simple,
        math,
        control,
        link,
        index_control,
        blip_fill,
    };
    enum class Props : std::uint8_t { none, paragraph, run, cell, row, table, control, other };

    struct Open {
        Undo undo = Undo::none;
        bool flag = false;       // alternate: a choice was read; field_simple: a sequence began; cell: muted
        bool reference = false;  // field_simple: a cross-reference began
        bool link = false;       // field_simple: a link began
    };

    // A paragraph waiting for its first child that is not pPr.
    struct Paragraph {
        std::string style;
        NumberingRef numbering;
        bool opened = false;
        bool heading = false;
        bool list = false;
        bool frame_caption = false;  // the caption of the picture held open before it
        bool caption = false;        // of a caption style
        bool after_caption = false;  // a caption paragraph stands right before it: its picture's caption
        // Its mark is deleted or hidden, or it is a drop cap: the document
        // shows it run into the paragraph after it.
        bool joins_next = false;
        ParagraphProps props;              // said on the paragraph itself
        const Style* run_style = nullptr;  // its style resolved, once its runs ask
        bool run_style_known = false;
        bool late_style = false;
        bool index_entry = false;  // it began inside an index's frozen entries: not opened there
    };
    // How a run's span looks: runs that look alike share one.
    struct RunLook {
        std::uint64_t bits = 0;  // properties on and off, and the size
        std::uint32_t color = 0;
        std::uint32_t background = 0;
        std::string language;  // the tag of a language other than its paragraph's
        bool operator==(const RunLook&) const = default;
        bool empty() const { return bits == 0 && color == 0 && background == 0 && language.empty(); }
    };
    struct Run {
        std::string style;
        RunProps props;
        bool opened = false;
        bool span = false;
        RunLook bits;
        bool hidden = false;
        // It differs from the span before only by its highlight, right
        // after a letter: whether it goes on with that span waits for its
        // first text (see settle_run).
        bool undecided = false;
        TextStyle look;  // of its own span, while undecided
    };
    struct Cell {
        int span = 1;
        bool continued = false;  // continues a vertical merge: written empty
        bool opened = false;
        Borders borders;            // w:tcBorders
        std::uint32_t shading = 0;  // w:shd: the colour behind it, 0 for none
        int bits = 0;               // formatting its table's style gives its text
        int off = 0;
        int size = 0;      // and its size, in half-points
        int cnf = 0;       // w:cnfStyle
        double width = 0;  // w:tcW: millimetres, or a share when `share`
        bool share = false;
    };
    // An open table: what its properties say, and where its rows are.
    struct Table {
        std::string style;          // w:tblStyle
        Borders borders;            // w:tblBorders
        std::uint32_t shading = 0;  // w:tblPr/w:shd: behind every cell
        int look = 0;               // w:tblLook, as its hexadecimal value
        int grid = 0;               // columns of w:tblGrid
        int row = -1;               // the row being read
        bool row_deleted = false;   // a tracked change deleted it (w:trPr/w:del)
        int column = 0;             // the grid column of the next cell
        bool lines_given = false;
        bool full_width = false;              // w:tblW says all of the line
        std::vector<double> grid_widths;      // w:tblGrid, millimetres
        bool widths_sent = false;             // the columns' widths went to the writer
        std::vector<ColumnWidth> row_widths;  // the first row's, from its cells' widths
        // The row being read: grid columns it skips before its first cell
        // and after its last (w:gridBefore, w:gridAfter) and their widths,
        // and its w:cnfStyle.
        int before = 0;
        int after = 0;
        ColumnWidth before_width;
        ColumnWidth after_width;
        int cnf = 0;
    };
    struct Field {
        bool result = false;  // past w:fldChar separate
        bool sequence = false;
        bool reference = false;     // a cross-reference began at its result
        bool link = false;          // a link began at its result
        bool index = false;         // a TOC field: its result, the index as the document froze it, is not written
        std::size_t paragraph = 0;  // the paragraphs open then: it ends with the last of them
        std::string instruction;
    };
    // Lists open in one story (the body, a cell, a note, a text box).
    struct Story {
        struct List {
            int level = 0;  // the level it stands for
            ListKind kind = ListKind::itemize;
            long key = 0;  // the counters it counts with
        };
        std::vector<List> lists;
        bool joined = false;  // its last paragraph was left open for the next one
    };

    Writer* w = nullptr;
    Diagnostics* diagnostics = nullptr;
    Sources sources;
    Fonts fonts;
    Styles styles;
    Numbering numbering;
    Notes footnotes;
    Notes endnotes;

    std::vector<Open> open;
    std::vector<Paragraph> paragraphs;
    // The body's sections (sections.cpp): their page styles in order, the
    // one being read, and whether the paragraph read ends it.
    std::vector<Section> page_sections;
    std::size_t section_at = 0;
    bool section_ends = false;
    void learn_pages(const std::vector<std::string>& sections);
    void begin_pages();
    void next_section();
    std::vector<Run> runs;
    std::vector<Cell> cells;
    std::vector<Table> tables;
    bool border_props = false;  // in w:tcBorders or w:tblBorders
    std::vector<Field> fields;
    // Open content controls.
    struct Control {
        bool placeholder = false;  // it shows its placeholder
        bool contents = false;     // it holds a table of contents (docPartGallery)
    };
    std::vector<Control> controls;
    // An index the paragraph being read began (a TOC field), written once
    // that paragraph ends.
    std::optional<IndexKind> waiting_index;
    int index_results = 0;       // open index fields and controls: paragraphs begun inside wait
    int contents_depth = 0;      // open content controls that hold a table of contents
    std::string contents_title;  // the text of their TOC Heading paragraph
    std::vector<Story> stories{Story{}};
    std::unordered_map<std::string, Target> targets;    // bookmarks fields cite, in headings and captions
    std::unordered_set<std::string> link_names;         // bookmarks links lead to
    const Relationships* link_relationships = nullptr;  // of the part being read: addresses of its links
    int mute_depth = 0;
    int instruction_fields = 0;  // open fields still in their instruction
    Props props = Props::none;
    int props_depth = 0;
    bool mark_props = false;    // in the run properties of a paragraph's mark
    int text_depth = 0;         // open w:t
    int instruction_depth = 0;  // open w:instrText
    std::string run_text;
    int frame_depth = 0;
    bool frame_pending = false;  // a drawing whose frame opens at its graphic
    double frame_width = 0;
    bool frame_has_picture = false;
    bool vml_imagedata = false;               // the VML shape open names a picture: it is no drawn shape
    RunLook lingering_span;                   // style bits of a span kept open past its run, for a next run alike
    bool text_ends_word = false;              // the text last written ends with a letter, not a blank
    bool frame_in_line = false;               // the pending frame stands in the line (wp:inline)
    bool held_frame = false;                  // a picture's frame waits for a caption below its paragraph
    std::optional<Paragraph> held_paragraph;  // that paragraph, once it ended
    bool caption_closed = false;              // the last body paragraph closed was a caption
    bool replaying = false;
    int math_depth = 0;
    std::unique_ptr<formula::OmmlReader> math;  // the equation being read
    std::string math_name;                      // what feed_math hands it
    std::vector<std::string> math_attr_names;
    std::vector<const char*> math_attrs;
    bool failed = false;
    // The body is parsed without namespace processing: its names are read
    // through the prefixes it declares. Recorded notes are read through
    // the prefixes they were recorded with, in place of those while they
    // are written.
    Prefixes prefixes;
    Prefixes note_prefixes = recorded_prefixes();
    Name name_of(const char* raw) const { return prefixes.split(raw); }
    const char* attr(const char** attrs, Ns ns, std::string_view local) const {
        return attribute(attrs, ns, local, &prefixes);
    }

    void start(const char* raw_name, const char** attrs);
    void end();
    void character_data(std::string_view text);

    void start_w(std::string_view local, const char** attrs);
    void read_property(std::string_view local, const char** attrs);
    void open_pending();
    void open_paragraph();
    void open_run();
    // The language of a paragraph's text: its style's, else the document's.
    std::string_view paragraph_language(Paragraph& p);
    void open_cell();
    void begin_row();
    void end_row();
    void blank_cell(int span, bool before);
    void send_widths();
    void close_paragraph(const Paragraph& p);
    void release_held_frame();
    void end_held_paragraph();
    void close_lingering_span() {
        if (lingering_span.empty()) return;
        lingering_span = {};
        w->end_span();
    }
    void flush_text();
    void settle_run(bool goes_on);
    void set_lists(int level, ListKind kind, int num_id);
    // The number the next item of each level takes, by counter key: lists
    // go on counting across whatever interrupts them.
    std::unordered_map<long, std::array<std::optional<int>, 9>> counters;
    int count_item(int num_id, int level);  // the number the item shows
    void close_lists();
    void end_joined();
    void picture(const char* id, bool link, Crop crop = {});
    // The picture of the blip fill being read, written at its end, when
    // its crop (a:srcRect, after the blip) is known.
    std::string fill_picture;
    bool fill_link = false;
    Crop fill_crop;
    int fill_depth = 0;
    void diagram(const char* id);
    void ensure_frame();
    void graphic_data(const char* uri);
    void note(const char** attrs, bool endnote);
    void field_char(const char** attrs);
    // How the document's contents styles ("toc 1" to "toc 3") set the
    // entries of a table of contents.
    ContentsLook contents_look();
    static std::optional<IndexKind> index_of(std::string_view instruction);
    bool begin_reference(std::string_view instruction);
    bool begin_link_field(std::string_view instruction);
    void begin_link(const char** attrs);
    void end_references_of_paragraph();
    void end_undo(Open o);
    void feed_math(Name n, const char** attrs);
    double size_ratio(const RunProps& run, std::string_view style);
    bool code_style(std::string_view style);
    // Ends the lists of a text box's story and leaves it.
    void end_frame_story();
    void push(Undo u, bool flag = false, bool reference = false, bool link = false) {
        open.push_back({u, flag, reference, link});
    }
    void mute() {
        ++mute_depth;
        push(Undo::mute);
    }
};

using State = Reader::State;

}  // namespace skelvor::docx
