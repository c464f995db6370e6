#include "latex/output.h"

#include <algorithm>

namespace skelvor {

Output::Output() {
    layers_.emplace_back();
    states_.emplace_back();
}

Output::Output(std::FILE* file) : file_(file) {
    layers_.emplace_back();
    states_.emplace_back();
    layers_.back().reserve(kFlushSize + (kFlushSize >> 2));
}

Output::~Output() {
    settle();
    keep_ = static_cast<std::size_t>(-1);
    flush();
}

namespace {

// More waiting than this (a hostile document's thousands of empty
// paragraphs) is written out at once.
constexpr std::size_t kLongestWait = 1 << 12;

bool only_spaces(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

std::size_t trailing_newlines(std::string_view text) {
    std::size_t run = 0;
    while (run < 2 && run < text.size() && text[text.size() - 1 - run] == '\n') ++run;
    return run;
}

}  // namespace

std::size_t Output::newlines_before_waiting() const {
    const std::string& text = layers_.back();
    if (text.empty() && layers_.size() == 1) return bottom_tail_;
    return trailing_newlines(text);
}

void Output::line_end(int count) {
    if (count <= 0) return;
    LayerState& state = top_state();
    std::string& waiting = state.waiting;
    // Blanks at the end of a line are nothing to TeX.
    const std::size_t last_newline = waiting.rfind('\n');
    if (last_newline != std::string::npos && only_spaces(std::string_view(waiting).substr(last_newline + 1))) {
        waiting.resize(last_newline + 1);
    }
    // One line end in a row or two (a blank line) is all that tells: more
    // blank lines would only stretch the source.
    std::size_t run = trailing_newlines(waiting);
    if (waiting.empty() && state.form == LineEnds::kept) run = newlines_before_waiting();
    const std::size_t n = std::min(static_cast<std::size_t>(count), 2 - run);
    waiting.append(n, '\n');
    blanks_wait_ = true;
    if (waiting.size() >= kLongestWait) settle();
}

void Output::wait(std::string_view waiting) {
    while (!waiting.empty()) {
        if (waiting.front() == '\n') {
            line_end();
            waiting.remove_prefix(1);
            continue;
        }
        const std::size_t end = std::min(waiting.find('\n'), waiting.size());
        write(waiting.substr(0, end));
        waiting.remove_prefix(end);
    }
}

void Output::write_at_edge(std::string_view text) {
    if (text.empty()) return;
    LayerState& state = top_state();
    const bool at_start = state.edges_apart && layers_.back().empty();
    // Blanks after line ends wait with them: at the end of a note or a
    // cell they are left out together.
    if ((!state.waiting.empty() || at_start) && only_spaces(text) && state.waiting.size() < kLongestWait) {
        state.waiting.append(text);
        return;
    }
    settle();
    layers_.back().append(text);
    blanks_wait_ = false;
}

void Output::settle() {
    LayerState& state = top_state();
    std::string& text = layers_.back();
    if (state.waiting.empty()) {
        update_blanks_wait();
        return;
    }
    if (state.edges_apart && text.empty()) {
        state.before += state.waiting;
        state.waiting.clear();
        update_blanks_wait();
        return;
    }
    const std::string& waiting = state.waiting;
    for (std::size_t i = 0; i < waiting.size();) {
        if (waiting[i] != '\n') {
            text += waiting[i++];
            continue;
        }
        std::size_t run = 0;
        while (i < waiting.size() && waiting[i] == '\n') {
            ++run;
            ++i;
        }
        switch (state.form) {
        case LineEnds::kept: text.append(run, '\n'); break;
        case LineEnds::argument:
            // A line end the text ends in (that of an inner layer) is part
            // of the same run.
            if (!text.empty() && text.back() == '\n') {
                text.pop_back();
                ++run;
            }
            if (run == 1) {
                text += '\n';
                break;
            }
            text += "\\endgraf\n";
            state.holds |= kMarkEndgraf;
            break;
        case LineEnds::one_line:
        case LineEnds::argument_in_one_line:
            if (run > 1 && state.form == LineEnds::argument_in_one_line) {
                text += "\\endgraf ";
                state.holds |= kMarkEndgraf;
            } else if (text.empty() || text.back() != ' ') {
                text += ' ';
            }
            break;
        }
    }
    state.waiting.clear();
    update_blanks_wait();
}

void Output::push(LineEnds form, bool edges_apart) {
    if (layers_.size() >= kMaxLayers) {
        ++virtual_layers_;
        return;
    }
    // What waits in the layer around it stays there: it is written before
    // what comes after the new layer's text there.
    // A form within another: what the inner layer writes is written again
    // in the outer one's form.
    const LineEnds around = top_state().form;
    const bool in_one_line = around == LineEnds::one_line || around == LineEnds::argument_in_one_line;
    if (form == LineEnds::kept) form = around;
    if (form == LineEnds::argument && in_one_line) form = LineEnds::argument_in_one_line;
    // Made in its place: a record moved in copies each of its strings.
    LayerState& state = states_.emplace_back();
    state.form = form;
    state.edges_apart = edges_apart;
    if (spare_.empty()) {
        layers_.emplace_back();
    } else {
        layers_.push_back(std::move(spare_.back()));
        spare_.pop_back();
    }
    update_blanks_wait();
}

void Output::recycle(std::string&& buffer) {
    constexpr std::size_t kKeep = 64;
    if (spare_.size() >= kKeep || buffer.capacity() > (1u << 16)) return;
    buffer.clear();
    spare_.push_back(std::move(buffer));
}

std::string Output::pop(unsigned* holds, Edges* edges) {
    if (holds != nullptr) *holds = 0;
    if (edges != nullptr) {
        edges->before.clear();
        edges->after.clear();
    }
    if (virtual_layers_ > 0) {
        --virtual_layers_;
        return {};
    }
    if (layers_.size() <= 1) return {};
    if (edges != nullptr) {
        edges->before.swap(top_state().before);
        edges->after.swap(top_state().waiting);
    } else {
        settle();
    }
    std::string text = std::move(layers_.back());
    layers_.pop_back();
    if (holds != nullptr) *holds = top_state().holds;
    states_.pop_back();
    update_blanks_wait();
    maybe_flush();
    return text;
}

namespace {

bool only_blanks(std::string_view s) { return s.find_first_not_of(" \n\t\r") == std::string::npos; }

}  // namespace

bool Output::blank() const { return !flushed_content_ && only_blanks(layers_.front()); }

bool Output::insert(std::size_t at, std::string_view text) {
    if (at < flushed_ || at > position()) return false;
    layers_.front().insert(at - flushed_, text);
    return true;
}

bool Output::erase(std::size_t at, std::size_t count) {
    if (at < flushed_ || at + count > position()) return false;
    layers_.front().erase(at - flushed_, count);
    return true;
}

bool Output::flush() {
    if (file_ == nullptr || layers_.size() != 1) return !failed_;
    std::string& bottom = layers_.front();
    // What is kept stays; a layer of only that is not written.
    const std::size_t size = keep_ >= position() ? bottom.size() : keep_ > flushed_ ? keep_ - flushed_ : 0;
    if (size > 0) {
        const std::string_view written(bottom.data(), size);
        if (!flushed_content_ && !only_blanks(written)) flushed_content_ = true;
        if (std::fwrite(bottom.data(), 1, size, file_) != size) failed_ = true;
        bottom_tail_ = trailing_newlines(written);
        bottom.erase(0, size);
        flushed_ += size;
    }
    return !failed_;
}

}  // namespace skelvor
