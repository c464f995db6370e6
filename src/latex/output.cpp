#include "latex/output.h"

namespace skelvor {

Output::Output() {
    layers_.emplace_back();
    holds_.push_back(0);
}

Output::Output(std::FILE* file) : file_(file) {
    layers_.emplace_back();
    holds_.push_back(0);
    layers_.back().reserve(kFlushSize + (kFlushSize >> 2));
}

Output::~Output() { flush(); }

void Output::push() {
    if (layers_.size() >= kMaxLayers) {
        ++virtual_layers_;
        return;
    }
    holds_.push_back(0);
    if (spare_.empty()) {
        layers_.emplace_back();
        return;
    }
    layers_.push_back(std::move(spare_.back()));
    spare_.pop_back();
}

void Output::recycle(std::string&& buffer) {
    constexpr std::size_t kKeep = 64;
    if (spare_.size() >= kKeep || buffer.capacity() > (1u << 16)) return;
    buffer.clear();
    spare_.push_back(std::move(buffer));
}

std::string Output::pop(unsigned* holds) {
    if (holds != nullptr) *holds = 0;
    if (virtual_layers_ > 0) {
        --virtual_layers_;
        return {};
    }
    if (layers_.size() <= 1) return {};
    std::string text = std::move(layers_.back());
    layers_.pop_back();
    if (holds != nullptr) *holds = holds_.back();
    holds_.pop_back();
    maybe_flush();
    return text;
}

namespace {

bool only_blanks(const std::string& s) { return s.find_first_not_of(" \n\t\r") == std::string::npos; }

}  // namespace

bool Output::blank() const { return !flushed_content_ && only_blanks(layers_.front()); }

bool Output::flush() {
    if (file_ == nullptr || layers_.size() != 1) return !failed_;
    std::string& bottom = layers_.front();
    if (!bottom.empty()) {
        if (!flushed_content_ && !only_blanks(bottom)) flushed_content_ = true;
        if (std::fwrite(bottom.data(), 1, bottom.size(), file_) != bottom.size()) failed_ = true;
        bottom.clear();
    }
    return !failed_;
}

}  // namespace skelvor
