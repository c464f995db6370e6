// A document's body (content.xml, or the main part of a Word package) read
// in pieces from its first byte, as often as a reader asks: inflated anew
// from the package each time, never held whole.
#pragma once

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "package/package.h"

namespace skelvor {

// The size of the pieces a body is read and parsed in.
inline constexpr std::size_t kBodyPiece = 1 << 20;

class Body {
public:
    virtual ~Body() = default;
    // Starts again at the first byte; false when the body cannot be read.
    virtual bool restart() = 0;
    // Reads up to `room` bytes into `dest`: their count, 0 at the end, -1
    // when the rest cannot be had.
    virtual std::ptrdiff_t read(char* dest, std::size_t room) = 0;
    // How many bytes are left at most.
    virtual std::uint64_t left() const = 0;
    // The parser whose own input buffer holds the whole body, if one does.
    virtual const void* holder() const { return nullptr; }
};

// A body already in memory (tests, fuzzing, a made-up empty document).
class TextBody final : public Body {
public:
    explicit TextBody(std::string_view text) : text_(text) {}
    bool restart() override;
    std::ptrdiff_t read(char* dest, std::size_t room) override;
    std::uint64_t left() const override { return text_.size() - at_; }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// An entry of the package, of the size the archive gives.
class EntryBody final : public Body {
public:
    // Opens the entry `name`, refusing one the archive says is larger than
    // `limit` (too_large); on cannot_open `error` holds the archive's text.
    ReadStatus open(zip_t* archive, const char* name, std::string& error, std::uint64_t limit = kMaxEntrySize);
    bool restart() override;
    std::ptrdiff_t read(char* dest, std::size_t room) override;
    std::uint64_t left() const override { return size_ - done_; }

private:
    zip_t* archive_ = nullptr;
    std::string name_;
    std::uint64_t size_ = 0;
    std::uint64_t done_ = 0;
    Entry entry_;
};

// Reads the body from its start and hands each piece to `look`, in order,
// until `look` says false. False when the body could not be read as far
// as `look` wanted.
bool look_through(Body& body, const std::function<bool(std::string_view piece)>& look);

// The whole body, read from its start into one string; false when it could
// not be read.
bool read_whole(Body& body, std::string& text);

}  // namespace skelvor
