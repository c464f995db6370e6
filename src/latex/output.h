// Where LaTeX goes. The bottom of the stack is main.tex (written through one
// large buffer) or, in tests, memory; a heading, caption, cell or note pushes
// a buffer of its own and takes the text back when it ends.
//
// Line ends are asked for, not written: they wait, with the blanks written
// after them, until the next text, and are then written once, in the form
// the layer gives them. A layer's end hands what still waits to its owner,
// which drops it (a note, a cell) or passes it on to wait in the layer
// around it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace skelvor {

// How a layer writes the line ends asked for in it.
enum class LineEnds : std::uint8_t {
    kept,                  // each one a newline: running text
    argument,              // a command's argument, where a blank line would end the
                           // paragraph too early: two or more in a row are \endgraf
    one_line,              // a title or a note kept in the text: a blank, none after a blank
    argument_in_one_line,  // an argument within one line: \endgraf, else a blank
};

// The line ends and blanks waiting at the edges of a popped layer, as
// newlines and blanks: before its first text and after its last.
struct Edges {
    std::string before;
    std::string after;
};

class Output {
public:
    Output();                          // collects everything in memory
    explicit Output(std::FILE* file);  // writes to `file`; does not own it
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void write(std::string_view text) {
        if (blanks_wait_) {
            write_at_edge(text);
        } else if (!text.empty()) {  // nothing, written after text to let the bottom layer flush
            layers_.back().append(text);
        }
        maybe_flush();
    }
    // Asks for `count` line ends (two make a blank line) before the next text.
    void line_end(int count = 1);
    // Line ends and blanks handed over from a layer's edge: they wait here
    // as if asked for and written here.
    void wait(std::string_view waiting);
    // Blanks written now would wait (after line ends asked for, or before
    // the first text of a layer whose edges go to its owner).
    bool blanks_wait() const { return blanks_wait_; }
    // Line ends wait to be written.
    bool waiting() const { return !top_state().waiting.empty(); }
    // Whether the next text begins a line: a line end waits, or the
    // innermost buffer (main.tex, for the bottom one) ends in one.
    bool at_line_start() const {
        return top_state().waiting.find('\n') != std::string::npos || newlines_before_waiting() > 0;
    }
    // Whether line ends asked for here are newlines, after which blanks
    // may indent a line (not a blank, as in a one-line title).
    bool lines_kept() const { return top_state().form == LineEnds::kept || top_state().form == LineEnds::argument; }
    // Writes what waits into the innermost layer now.
    void settle();
    // The mark a layer gets when a blank line is written in it as \endgraf.
    static constexpr unsigned kMarkEndgraf = 8;
    // Marks what the innermost buffer now holds (bits its owner defines),
    // so that its owner never has to search the text for it.
    void mark(unsigned holds) { top_state().holds |= holds; }
    unsigned holds() const { return top_state().holds; }
    // The innermost buffer, about to be written to: what waits is written
    // first.
    std::string& top() {
        if (blanks_wait_) settle();
        return layers_.back();
    }
    // What the innermost buffer holds so far, without what waits.
    const std::string& top() const { return layers_.back(); }

    // A new innermost buffer, whose line ends take the form `form` within
    // the form of the layer around it (kept: as around it). With
    // `edges_apart` what waits at its edges is not written into it but
    // handed to its owner (see pop). Past kMaxLayers the text stays in the
    // current buffer and the matching pop gives nothing: nesting that deep
    // only comes from hostile documents, and copying each layer into the
    // next would take time growing with the square of the depth.
    void push(LineEnds form = LineEnds::kept, bool edges_apart = false);
    // The innermost buffer; the bottom layer is never popped. `holds`
    // receives its marks. What waits at its end is written into it, or,
    // with `edges`, handed to the caller instead, with what waited before
    // its first text.
    std::string pop(unsigned* holds = nullptr, Edges* edges = nullptr);
    // Gives a popped buffer back, so that the next push reuses its storage.
    void recycle(std::string&& buffer);
    std::size_t depth() const { return layers_.size() + virtual_layers_; }
    static constexpr std::size_t kMaxLayers = 48;

    // Where the bottom layer's text ends, counted from the start of the
    // body (flushed bytes included).
    std::size_t position() const { return flushed_ + layers_.front().size(); }
    // The bottom layer's text from `at` (a position) on; empty when it
    // reaches back into what was flushed.
    std::string_view since(std::size_t at) const {
        if (at < flushed_ || at > position()) return {};
        return std::string_view(layers_.front()).substr(at - flushed_);
    }
    // Whether the bottom layer's text at the position `at` is still in
    // memory (not flushed).
    bool holds_position(std::size_t at) const { return at >= flushed_ && at <= position(); }
    // Inserts `text` at the position `at` of the bottom layer; false when
    // that text was flushed already. Only what is kept (keep_from) can be.
    bool insert(std::size_t at, std::string_view text);
    // Takes `count` bytes out of the bottom layer at the position `at`;
    // false when they were flushed already.
    bool erase(std::size_t at, std::size_t count);
    // Keeps the bottom layer's text from the position `at` on in memory,
    // so that it may still be inserted into; npos keeps none.
    void keep_from(std::size_t at) { keep_ = at; }
    // Writes what the bottom layer holds to the file (but what is kept);
    // false on a write error.
    bool flush();
    bool failed() const { return failed_; }
    // True while nothing but blanks has been written to the bottom layer.
    bool blank() const;
    // Everything written so far when collecting in memory.
    const std::string& text() const { return layers_.front(); }

private:
    struct LayerState {
        unsigned holds = 0;  // its marks
        LineEnds form = LineEnds::kept;
        bool edges_apart = false;
        std::string before;   // waited before its first text (edges apart)
        std::string waiting;  // line ends asked for and the blanks after them
    };
    LayerState& top_state() { return states_.back(); }
    const LayerState& top_state() const { return states_.back(); }
    void update_blanks_wait() {
        const LayerState& s = states_.back();
        blanks_wait_ = !s.waiting.empty() || (s.edges_apart && layers_.back().empty());
    }
    void write_at_edge(std::string_view text);
    // Line ends the innermost buffer ends in (up to two), before what waits.
    std::size_t newlines_before_waiting() const;
    void maybe_flush() {
        if (file_ != nullptr && layers_.size() == 1 && layers_[0].size() >= kFlushSize) flush();
    }
    // Small enough to stay in the cache, large enough to make few writes.
    static constexpr std::size_t kFlushSize = 256 << 10;
    std::FILE* file_ = nullptr;
    std::vector<std::string> layers_;
    std::vector<LayerState> states_;  // of each layer
    bool blanks_wait_ = false;        // of the innermost layer
    std::vector<std::string> spare_;
    std::size_t virtual_layers_ = 0;
    bool failed_ = false;
    bool flushed_content_ = false;                     // the file received more than blanks
    std::size_t flushed_ = 0;                          // bytes of the bottom layer written to the file
    std::size_t keep_ = static_cast<std::size_t>(-1);  // the position kept from
    // Line ends the file ends in (up to two); the body starts after the
    // preamble's blank line.
    std::size_t bottom_tail_ = 2;
};

}  // namespace skelvor
