// The writer's state: one record, shared by the files that write text,
// figures and tables. Only the writer includes it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/diagnostics.h"
#include "latex/escape.h"
#include "latex/languages.h"
#include "latex/output.h"
#include "latex/page_state.h"
#include "latex/writer.h"

namespace skelvor {

// A piece of a caption: text to escape when the caption is written, or
// LaTeX markup (a group of a span) that stands as it is.
struct CaptionPiece {
    bool markup = false;
    std::string text;
    bool link = false;          // markup that opens or closes a link
    bool word_by_word = false;  // markup that opens a group ulem sets word by word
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
    bool whole = false;                          // without a sequence field, all its text
    int sequence_paragraph = 0;                  // the paragraph the last sequence field stands in
    std::vector<std::size_t> paragraph_starts;   // where each paragraph begins in the frame's text
    std::size_t next_start = std::string::npos;  // of the paragraph begun; npos when unknown
    int next_look = 0;                           // style bits of the paragraph begun
    std::vector<int> paragraph_looks;            // of each paragraph, by its style
    bool part_words = false;                     // a picture stood since the last text
    std::string last_run;                        // the last run of text
    int runs = 0;                                // runs of the paragraph that are not blank
    char before_last_run = 0;                    // last character that is not blank before it
    std::string before_sequence;                 // text since the last sequence field
    std::string label;                           // the word in front of the last sequence field
    std::vector<std::string> anchors;            // keys of the reference targets it holds
    void clear() { *this = Caption(); }
};

// A caption ready to write: its LaTeX, and the line that renames the
// float ("Abbildung" for "Figure") when the document labels it otherwise.
struct CaptionText {
    std::string name_line;             // renames the table
    std::string figure_name_line;      // the same for a figure
    std::string latex;                 // empty when the caption holds no words
    bool numbered = false;             // it holds a number field
    std::vector<std::string> anchors;  // keys of the reference targets it held
    int look = 0;                      // style bits of its paragraph's style
    std::string entry = {};            // its lists' entry when it holds links (without them), else empty
};

// The kinds of block the writer can be inside.
enum class Open : std::uint8_t { paragraph, heading, list, note, frame, table, cell };

inline constexpr std::uint32_t kNowhere = 0xFFFFFFFF;

// An open block: its kind, and where its kind keeps its record (`paragraphs`,
// `headings`, `lists`, `frames`, `tables`, `cells`); a note keeps none.
// It also carries what the stack holds up to it, so that no question of
// position walks the stack (a hostile document nests a million deep).
struct OpenBlock {
    Open kind = Open::paragraph;
    std::uint32_t index = 0;
    std::uint32_t holder = kNowhere;  // where the innermost block that holds paragraphs stands
    std::uint32_t frame = kNowhere;   // where the innermost frame stands
    std::uint32_t text = 0;           // open paragraphs and headings, this one too
};

// How many blocks of each kind the stack holds, and of the paragraphs
// how many are captions, code, code keeping its blanks, keeping blanks.
// Only enter, leave and mark_paragraph change it.
struct OpenCounts {
    std::array<std::uint32_t, 7> kinds{};
    std::uint32_t captions = 0;
    std::uint32_t code = 0;
    std::uint32_t literal_code = 0;
    std::uint32_t literal = 0;
};

struct HeadingState {
    int level = 2;
    std::optional<HeadingNumber> number;
    bool bold = false;  // its style sets it bold
};

struct ListState {
    ListKind kind = ListKind::itemize;
    bool environment = false;  // false when nested deeper than LaTeX allows
    // A plain list environment whose items carry their labels: nested past
    // the four levels LaTeX gives each kind.
    bool generic = false;
    bool begun = false;  // \begin written (at the first item)
    int paragraphs_in_item = 0;
    ListLabel label;
    int depth = 0;        // LaTeX's depth of its kind, 1 to 4; 0 for a generic list or none
    int items = 0;        // numbered items written
    bool nested = false;  // it stands right inside the list before it
    // Open list environments up to this list, this one too: itemize and
    // enumerate as LaTeX nests them, and plain list environments.
    int itemize_open = 0;
    int enumerate_open = 0;
    int generic_open = 0;
};

// The LaTeX environment a list is written as.
inline std::string_view environment_of(const ListState& list) {
    if (list.generic) return "list";
    return list.kind == ListKind::enumerate ? "enumerate" : "itemize";
}

struct FrameState {
    double width = 0;
    std::vector<Picture> candidates;  // pictures the frame itself gives
    bool in_line = false;             // it stands in the line as a character
};

// What an output layer holds, marked as it is written: a span decides how
// to write its groups from these, never by searching its text.
enum Holds : unsigned {
    HOLDS_FOOTNOTE = 1,                       // \footnote{}
    HOLDS_ENVIRONMENT = 2,                    // \begin{...}
    HOLDS_PARAGRAPH_END = 4,                  // \par
    HOLDS_LINE_BREAK = Output::kMarkEndgraf,  // \newline or \endgraf
    HOLDS_LINE_END = 16,                      // a line end or a blank line was asked for
};

// Notes whose marks are written where they stand and whose texts wait:
// each text with what it holds.
struct MarkedNotes {
    std::vector<std::string> texts;
    std::vector<unsigned> holds;
};

struct SpanState {
    int bits = 0;                  // properties its groups set
    int off = 0;                   // properties its groups switch off
    int effective = 0;             // what its text looks like
    int groups = 0;                // groups opened: 0 when nothing to write
    int size = 0;                  // the LaTeX size step its text is set at (0: body size)
    bool sized = false;            // one of its groups sets that size
    std::uint32_t color = 0;       // of its text, set by it or around it
    std::uint32_t background = 0;  // the same behind its text
    bool colors = false;           // one of its groups sets the colour
    bool highlights = false;       // one of its groups sets the background
    bool at_start = false;         // it began before any text of its line
    // Where the last span it went on with starts in its text (0: none),
    // and the marks its text held before.
    std::size_t joined = 0;
    unsigned joined_holds = 0;
};

enum class ParagraphKind : std::uint8_t {
    plain,
    caption,  // a table caption style: held until we know whether a table follows
    closing,  // the paragraph after a table: closes its float, as its caption or not
};

// What an outermost paragraph in running text is to a block of code.
enum class CodeLine : std::uint8_t {
    none,
    code,   // a code paragraph: a line of the block
    maybe,  // a line of the block if all its text turns out typewriter
};

// Lines of code collected into one block, written when something else
// comes: verbatim when every line is plain typewriter text, else a
// typewriter block that keeps blanks, line ends and formatting.
struct CodeState {
    CodeLine line = CodeLine::none;  // of the paragraph open
    bool line_plain = true;          // it holds typewriter text and blanks only
    bool line_text = false;          // it holds text that is not blank
    bool line_mono = true;           // all that text is typewriter, at body size
    std::string line_raw;            // its text as typed, while plain
    bool open = false;               // lines wait to be written
    bool plain = true;               // every waiting line is plain
    std::string raw;                 // the lines as typed
    std::string typeset;             // the lines as typewriter LaTeX, ended by \\ but the last
    int lines = 0;
    int empty_after = 0;       // empty paragraphs after the last line: lines if more code follows
    bool line_broken = false;  // the paragraph open ends in a line break of its own (\\)
    bool last_broken = false;  // so did the last line added
    bool last_blocks = false;  // the last line added holds an environment
};

struct ParagraphState {
    ParagraphKind kind = ParagraphKind::plain;
    bool wrapped = false;  // a group of alignment or size is open around it
    // Its text is held in a layer of its own until its end, and `group`
    // then opens the group of alignment or size: a paragraph without
    // text writes none.
    bool held = false;
    std::string group{};
    bool sized = false;  // that group sets a size: a span holds it for the text
    bool span = false;   // its formatting opened a span
    bool break_after = false;
    bool boxed = false;  // it stands in a shaded or framed block (mdframed)
    bool code = false;
    bool literal = false;    // its blanks are the document's own
    bool code_line = false;  // a line of a block of code, or perhaps one
};

// The cells of a table, kept in one buffer until the table ends: the
// column count is known only then.
struct TableState {
    bool floating = true;                // false where a float cannot stand
    std::string text;                    // LaTeX of every cell, one after another
    std::vector<std::size_t> cell_end;   // where each cell ends in `text`
    std::vector<int> spans;              // columns each cell covers
    std::vector<CellLines> lines;        // what each cell draws along its edges
    bool header = true;                  // its first row is set bold
    TableLines own_lines;                // where its cells say nothing
    std::vector<std::size_t> row_start;  // index of each row's first cell
    std::vector<ColumnWidth> columns;    // as the document gives them
    bool has_caption_above = false;
    CaptionText caption_above;  // the caption written above it
    unsigned holds = 0;         // what the cells hold
    bool holds_tables = false;  // a table stands in one of its cells
};

struct CellState {
    int span = 1;
    bool covered = false;
    CellLines lines;
    bool header = false;  // in the first row: its text is bold
};

struct State {
    Output* out = nullptr;
    Settings settings;
    Diagnostics* diagnostics = nullptr;
    EscapeContext escape;  // the diagnostics, and what the preamble sets up
    Needs needs;
    PageState page;                 // the page as the document sets it
    bool contents_written = false;  // a table of contents is: its look is set

    // Where the writer is: the open blocks, innermost last. It alone says
    // what is inside what; the records below hold what each kind needs,
    // in the order the blocks opened.
    std::vector<OpenBlock> open;
    OpenCounts open_counts;
    std::vector<HeadingState> headings;
    std::vector<double> heading_sizes;  // of the open headings: over body text's
    // The outermost open heading's words as a short title may give them
    // (plain text, escaped): how many, where the first few end, where its
    // first line ends, and whether it holds a note.
    struct HeadingText {
        std::string plain;
        int words = 0;
        std::size_t first_words_end = 0;
        std::size_t first_line_end = std::string::npos;
        std::size_t waiting_break = std::string::npos;  // a line break waits for words after it, from here
        bool after_blank = true;
        bool note = false;        // a footnote stands in its title
        bool sectioning = false;  // it may stand as a sectioning command
        // Its letters by the larger size step their spans set (1 \large ...
        // 5 \Huge; 0: body size or smaller).
        std::array<std::size_t, 6> letters_at{};
    };
    HeadingText heading_text;
    // Heading numbering as written so far: the depth LaTeX numbers to, the
    // counters of chapter to subsubsection as LaTeX has them, how each is
    // written (empty: LaTeX's), and the word before a chapter's number.
    int secnumdepth = 2;
    // The first heading the document says how to number has come: the
    // preamble's secnumdepth is decided, and headings of a level it
    // numbers that the document does not are starred.
    bool numbering_decided = false;
    bool heading_starred = false;  // of the heading being written
    std::array<int, 4> heading_counters{};
    std::array<std::string, 4> heading_formats{"\\arabic{chapter}", "\\arabic{chapter}.\\arabic{section}",
                                               "\\arabic{chapter}.\\arabic{section}.\\arabic{subsection}",
                                               "\\arabic{chapter}.\\arabic{section}.\\arabic{subsection}."
                                               "\\arabic{subsubsection}"};
    std::optional<std::string> chapter_name;
    std::vector<ParagraphState> paragraphs;
    CodeState code;
    std::vector<SpanState> spans;  // open spans
    // A span that ended with nothing after it yet: its group stays open
    // (its text is the innermost buffer) until the next event shows
    // whether a span of the same look goes on with it.
    std::optional<SpanState> ending_span;
    int open_braces = 0;              // groups the open spans opened
    bool line_started = false;        // the current line holds text
    std::size_t stretch = 0;          // bytes of the blank-free stretch the text ends in
    std::vector<bool> endnotes_open;  // of each note open, innermost last: an endnote

    std::vector<ListState> lists;
    std::vector<std::size_t> begun_lists;  // indices of lists whose environment is open

    std::vector<FrameState> frames;
    std::vector<Picture> figure_pictures;  // pictures of the outermost frame
    bool frame_linked_picture = false;     // the frame holds a picture not in the package
    Caption figure_caption;
    int figure_count = 0;
    std::set<std::string> placeholder_names;  // pictures already reported as not included
    std::size_t figure_layer = 0;             // output depth of the outermost frame's text

    std::vector<TableState> tables;
    std::vector<CellState> cells;
    int table_count = 0;
    bool table_caption_pending = false;  // the closing paragraph has the caption style
    bool table_float_open = false;       // a floating table waits for its caption
    bool table_float_breakable = false;  // set as tabulars outside a float
    Caption table_caption;
    // Notes of cells: \footnotemark stands in the cell, the texts wait
    // until the outermost table is written.
    MarkedNotes cell_notes;
    // The same for notes in an underlined or struck-through span, whose
    // group sets its text word by word and would lose a note's text: the
    // texts wait until the outermost such span is written.
    MarkedNotes span_notes;
    int word_by_word_spans = 0;     // open spans that underline or strike through
    bool held_caption = false;      // a caption-style paragraph waits for its table
    std::string held_caption_body;  // that paragraph as body text
    unsigned held_caption_holds = 0;
    CaptionText held_caption_text;      // that paragraph as a caption
    bool caption_begun_figure = false;  // the caption paragraph begun may caption a picture below it
    bool held_caption_figure = false;   // the held one may: see begin_paragraph
    // A paragraph began after a held caption that may caption a picture:
    // what the paragraph wrote at its start waits in a layer of its own,
    // so that the caption still goes before it when no picture comes.
    bool held_caption_paragraph = false;
    // The outermost frame took the held caption as the one above it.
    bool caption_above = false;
    std::string caption_above_body;
    unsigned caption_above_holds = 0;
    CaptionText caption_above_text;

    // Cross-references: targets by the reader's key, as label numbers.
    struct Target {
        int number = 0;
        bool labelled = false;  // its \label was written
        bool referenced = false;
        std::string value;  // what a reference showed: written as the label when it never got one
    };
    std::unordered_map<std::string, Target> targets;
    std::vector<std::string> heading_anchors;  // keys of the targets in the open headings
    struct OpenReference {
        RefForm form = RefForm::text;
        std::string key;
    };
    std::vector<OpenReference> references;

    // Open links, innermost last; those with an address are active and
    // hold their text in a layer (a link inside a link is written inside
    // it), two deep at most (see begin_link).
    struct OpenLink {
        std::string target;  // the address, or the bookmark's name
        bool internal = false;
        bool active = false;
        std::string text;       // its text as the document has it
        bool too_long = false;  // longer than any address: `text` stopped growing
        bool boxed = false;     // its caption text stands in a box
        std::size_t depth = 0;  // the output depth its text is written at
    };
    std::vector<OpenLink> links;
    // The look of links, said once in the preamble: the colour of the
    // first link whose text is set in one, and whether it is underlined
    // too. Spans of that look right inside a link write none of it.
    std::uint32_t link_color = 0;
    bool link_underlined = false;
    // Bookmarks between paragraphs, waiting for the text they stand before.
    std::vector<std::string> waiting_bookmarks;
    int active_links = 0;

    int note_paragraphs = 0;

    // A formula anchored as a character, waiting to know whether text
    // follows it in its paragraph: display and inline forms.
    bool formula_waiting = false;
    std::string waiting_display;
    std::string waiting_inline;

    Languages languages;  // stretches of text in other languages (languages.cpp)
};

// The formatting text now has: of the innermost span.
inline int effective_style(const State& s) { return s.spans.empty() ? 0 : s.spans.back().effective; }
// The LaTeX size step text now has (0: body size).
inline int current_size(const State& s) { return s.spans.empty() ? 0 : s.spans.back().size; }
// Formatting the text inside has without a group of its own (a heading's
// bold, a size its paragraph sets): a span that writes nothing.
inline void push_look(State& s, int bits, int size) {
    SpanState look;
    look.effective = effective_style(s) | bits;
    look.size = size != 0 ? size : s.spans.empty() ? 0 : s.spans.back().size;
    if (!s.spans.empty()) {
        look.color = s.spans.back().color;
        look.background = s.spans.back().background;
    }
    s.spans.push_back(look);
}
void open_span(State& s, const TextStyle& style);
// With `may_wait`, a span with a group stays open as the ending span
// (see State::ending_span).
void close_span(State& s, bool may_wait = false);
// Writes the ending span, if any.
void write_ending_span(State& s);
// Writes a waiting formula in the form it now takes.
void settle_formula(State& s, bool in_line);

// Blocks of code (code.cpp). Whether an outermost paragraph of this
// style may be a line of a block, and of which kind.
CodeLine code_line_kind(const State& s, const ParagraphStyle& style);
void begin_code_line(State& s, CodeLine kind);
// Text of the open line, with the formatting it is set in.
void code_line_text(State& s, std::string_view run);
void code_line_break(State& s);
// Ends the open line: true when the paragraph became a line of the block
// (nothing more to write for it), false when it is a paragraph after all,
// written where it stands. `wrapped`: its paragraph set a group of
// alignment or size around its text.
bool end_code_line(State& s, bool wrapped);
// Writes the waiting block.
void close_code_block(State& s);
// Something other than text: a line holding it is no plain line; between
// paragraphs the waiting block is written first.
void code_event(State& s);
// Something written between paragraphs: the waiting block goes first.
inline void code_boundary(State& s) {
    if (s.code.line == CodeLine::none) close_code_block(s);
}
// Escapes typewriter text; blanks after a blank or at the start of a line
// become ties, which TeX keeps.
// "[HTML]{RRGGBB}": a colour as xcolor's commands take it.
std::string color_model(std::uint32_t color);
void typewriter_text(std::string& out, std::string_view text, bool line_started, const EscapeContext& e);

// Output helpers.
inline std::string& dest(State& s) { return s.out->top(); }
inline void emit(State& s, std::string_view latex) { s.out->write(latex); }
// Writes text taken from an inner layer, with what it holds.
inline void emit_held(State& s, std::string_view latex, unsigned holds) {
    s.out->write(latex);
    s.out->mark(holds);
}
// The same with the line ends and blanks that waited at its edges: they
// wait here now, as if written here.
inline void emit_held(State& s, std::string_view latex, unsigned holds, const Edges& edges) {
    s.out->wait(edges.before);
    emit_held(s, latex, holds);
    s.out->wait(edges.after);
}
// Asks for line ends before what is written next: the layer writes them in
// its form (see Output).
inline void line_end(State& s, int count = 1) {
    if (count <= 0) return;
    s.out->line_end(count);
    s.out->mark(HOLDS_LINE_END);
}
inline void blank_line(State& s) { line_end(s, 2); }
// Writes LaTeX of several lines, asking for each line end.
void emit_lines(State& s, std::string_view latex);
// A blank line between blocks, or a blank where no paragraph may end.
void paragraph_break(State& s);
// Position: questions asked of the open blocks (text.cpp).
// A block opens after its record is added to its kind's list, and closes
// before that record is removed.
void enter(State& s, Open kind);
void leave(State& s, Open kind);
// Sets whether the innermost paragraph is code and keeps its blanks.
void mark_paragraph(State& s, bool code, bool literal);
// Whether a block of this kind is open anywhere around the text.
inline bool inside(const State& s, Open kind) { return s.open_counts.kinds[static_cast<std::size_t>(kind)] > 0; }
// Whether the innermost block that holds paragraphs is of this kind: a
// paragraph or a table (whose text is in its cells) is looked through.
bool innermost_is(const State& s, Open kind);
// Running text: no block holds the paragraphs but the document.
bool in_running_text(const State& s);
// Open paragraphs and headings.
inline std::size_t text_depth(const State& s) { return s.paragraphs.size() + s.headings.size(); }
inline bool in_heading(const State& s) { return !s.headings.empty(); }
inline bool in_cell(const State& s) { return !s.cells.empty(); }
// Inside a paragraph that may be a table's caption.
inline bool in_caption_paragraph(const State& s) { return s.open_counts.captions > 0; }
// Inside a paragraph of code; `literal`: one whose blanks are the document's own.
inline bool in_code_paragraph(const State& s, bool literal) {
    return (literal ? s.open_counts.literal_code : s.open_counts.code) > 0;
}
// Inside a paragraph whose blanks are the document's own.
inline bool in_literal_paragraph(const State& s) { return s.open_counts.literal > 0; }
// Whether a paragraph or heading is open inside the innermost frame.
bool text_open_in_frame(const State& s);
bool may_stand(const State& s, Block block);
// A note in a table cell is a \footnotemark there, its text written after
// the outermost table.
bool note_marked_in_cell(const State& s);
// Whether a note here is written as its mark, its text after the group.
bool note_marked(const State& s);
// The texts of the notes whose marks stand before them; `in_line`: in
// the paragraph's line, with no line end.
void write_marked_notes(State& s, MarkedNotes& notes, bool in_line);
void trim_trailing_space(std::string& latex);
bool is_blank(std::string_view text);
// Whether written text holds only blanks and no-break spaces (ties).
bool holds_only_blanks(std::string_view latex, std::size_t* ties = nullptr);
// Whether `latex` holds the control word `command` ("\\par"), not merely a
// longer one that starts with it ("\\partial").
bool holds_command(std::string_view latex, std::string_view command);

// Before a block event: a caption paragraph waiting for its table is
// written as body text unless a table comes; a table waiting for its
// caption is closed.
void release_held_caption(State& s);
// The outermost frame begins in the paragraph after a held caption that may
// caption a picture: the frame takes it as the caption above it. False
// when there is none.
bool take_caption_above(State& s);
// Writes the caption above a frame as the paragraph it was, when the frame
// shows no picture or has a caption of its own.
void release_caption_above(State& s);
void close_waiting_float(State& s);
void close_table_float(State& s, const CaptionText* caption);
// Before an end event; a formula waiting for what follows it waits on
// past the end of its own frame.
void before_end(State& s, bool keep_formula = false);

// Adds text to the active link's, which tells whether it shows its address.
void link_text(State& s, std::string_view text);
// A span about to open: right inside a link, the look the document gives
// its links is taken out of it (the preamble says it once).
void link_look(State& s, TextStyle& style);
// Writes the labels of bookmarks that stood between paragraphs where the
// text now begins.
void write_waiting_bookmarks(State& s);

// Cross-references: the label of a target, "ref:<n>", and the \label
// lines of targets a float or heading holds (each written once).
std::string target_label(State& s, std::string_view key);
std::string anchor_lines(State& s, const std::vector<std::string>& keys, std::string_view indent);
void write_missing_labels(State& s);

// Captions. LaTeX sets a caption in one line first, and a line longer than
// TeX can measure (about 5.7 m) does not compile: longer texts are written
// as body text instead.
inline constexpr std::size_t kLongestCaption = 1500;
Caption* active_caption(State& s);
void caption_paragraph_started(Caption& c);
void caption_add_text(Caption& c, std::string_view text);
void caption_add_markup(Caption& c, std::string_view latex, bool word_by_word = false);
// A link's opening ("\\href{address}{") or its closing brace: kept out of
// the caption's entry in the lists of figures and tables.
void caption_add_link(Caption& c, std::string_view latex);
void caption_sequence_started(Caption& c);
void caption_sequence_ended(Caption& c);
// LaTeX of the caption: the text after the last sequence field, else
// `fallback_all` ? all the text : the last run; `offset` bytes skipped.
// After a sequence field only separator bytes are skipped, never a letter.
// When it holds a link, `entry` (if given) gets the same text without its
// links, for the lists of figures and tables: there a link would stand in
// the entry's own link, and its address would be read again from the .lof
// file; else `entry` is left empty.
std::string caption_latex(const Caption& c, int offset, bool fallback_all, bool* has_text, const EscapeContext& e,
                          std::string* entry = nullptr);
// "\\caption[{entry}]{latex}" (`command` "\\caption", "\\captionof{table}"):
// the entry only when the caption has one of its own.
std::string caption_command(std::string_view command, const std::string& latex, const std::string& entry);
// "  \\renewcommand{<command>}{<label>}\n" when the caption's label is not
// `latex_name`, else nothing.
std::string caption_name_line(const Caption& c, std::string_view command, std::string_view latex_name,
                              const EscapeContext& e);
// The style bits of the paragraph the caption is taken from.
int caption_look(const Caption& c);
// "  \\itshape\n": declarations before \caption that set the whole caption,
// its label and number too, as its paragraph style does; nothing for none.
std::string caption_look_line(int look);

}  // namespace skelvor
