/*
 * Stacks text buffers so that nested output can be taken back as a string, while the bottom one
 * drains to the file.
 */
#include "document/output.h"

namespace skelvor {

Output::Output() { layers_.emplace_back(); }

Output::Output(std::FILE* file) : file_(file) {
    layers_.emplace_back();
    layers_.back().reserve(kFlushSize + (kFlushSize >> 2));
}

Output::~Output() { flush(); }

void Output::push() {
    layers_.emplace_back();
}

std::string Output::pop() {
    if (layers_.size() <= 1) return {};
    std::string text = std::move(layers_.back());
    layers_.pop_back();
    // This pop may leave the bottom layer alone, the one state in which flush writes.
    maybe_flush();
    return text;
}

bool Output::flush() {
    if (file_ == nullptr || layers_.size() != 1) return !failed_;
    std::string& bottom = layers_.front();
    if (!bottom.empty()) {
        if (std::fwrite(bottom.data(), 1, bottom.size(), file_) != bottom.size()) failed_ = true;
        bottom.clear();
    }
    return !failed_;
}

}  // namespace skelvor
