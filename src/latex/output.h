// Where LaTeX goes. The bottom of the stack is main.tex (written through one
// large buffer) or, in tests, memory; a heading, caption, cell or note pushes
// a buffer of its own and takes the text back when it ends.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace skelvor {

class Output {
public:
    Output();                           // collects everything in memory
    explicit Output(std::FILE* file);   // writes to `file`; does not own it
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void write(std::string_view text) { top().append(text); maybe_flush(); }
    // Marks what the innermost buffer now holds (bits its owner defines),
    // so that its owner never has to search the text for it.
    void mark(unsigned holds) { holds_.back() |= holds; }
    unsigned holds() const { return holds_.back(); }
    void put(char c) { top().push_back(c); }
    std::string& top() { return layers_.back(); }
    const std::string& top() const { return layers_.back(); }

    // A new innermost buffer. Past kMaxLayers the text stays in the current
    // buffer and the matching pop gives nothing: nesting that deep only
    // comes from hostile documents, and copying each layer into the next
    // would take time growing with the square of the depth.
    void push();
    // The innermost buffer; the bottom layer is never popped. `holds`
    // receives its marks.
    std::string pop(unsigned* holds = nullptr);
    // Gives a popped buffer back, so that the next push reuses its storage.
    void recycle(std::string&& buffer);
    std::size_t depth() const { return layers_.size() + virtual_layers_; }
    static constexpr std::size_t kMaxLayers = 48;

    // Writes what the bottom layer holds to the file; false on a write error.
    bool flush();
    bool failed() const { return failed_; }
    // True while nothing but blanks has been written to the bottom layer.
    bool blank() const;
    // Everything written so far when collecting in memory.
    const std::string& text() const { return layers_.front(); }

private:
    void maybe_flush() {
        if (file_ != nullptr && layers_.size() == 1 && layers_[0].size() >= kFlushSize) flush();
    }
    static constexpr std::size_t kFlushSize = 1 << 20;
    std::FILE* file_ = nullptr;
    std::vector<std::string> layers_;
    std::vector<unsigned> holds_;  // the marks of each layer
    std::vector<std::string> spare_;
    std::size_t virtual_layers_ = 0;
    bool failed_ = false;
    bool flushed_content_ = false;  // the file received more than blanks
};

}  // namespace skelvor
