// A body whose bytes stop coming: what a package entry that ends short, or
// an archive that fails while it is read, gives a reader.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "package/body.h"

namespace skelvor::test {

// Gives `good` bytes of 'x', then fails, though it says it holds `size`.
class BrokenBody final : public Body {
public:
    BrokenBody(std::size_t good, std::size_t size) : good_(good), size_(size) {}
    bool restart() override {
        at_ = 0;
        return true;
    }
    std::ptrdiff_t read(char* dest, std::size_t room) override {
        if (at_ >= good_) return -1;
        const std::size_t n = std::min(room, good_ - at_);
        std::fill_n(dest, n, 'x');
        at_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }
    std::uint64_t left() const override { return size_ - at_; }

private:
    std::size_t good_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace skelvor::test
