// A document's body (content.xml, or the main part of a Word package) read
// in pieces from its first byte, as often as a reader asks: inflated anew
// from the package each time, never held whole.
#pragma once

#include <zip.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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

// An entry of the package, of the size the archive gives. A deflated
// entry is read as it is stored and inflated here (ISA-L's inflater, some
// three times zlib's speed); any other through the archive.
class EntryBody final : public Body {
public:
    EntryBody();
    ~EntryBody() override;
    // Opens the entry `name`, refusing one the archive says is larger than
    // `limit` (too_large); on cannot_open `error` holds the archive's text.
    ReadStatus open(zip_t* archive, const char* name, std::string& error, std::uint64_t limit = kMaxEntrySize);
    bool restart() override;
    std::ptrdiff_t read(char* dest, std::size_t room) override;
    std::uint64_t left() const override { return size_ - done_; }

private:
    struct Inflater;
    std::ptrdiff_t inflate(char* dest, std::size_t want);

    zip_t* archive_ = nullptr;
    std::string name_;
    std::uint64_t size_ = 0;
    std::uint64_t done_ = 0;
    bool deflated_ = false;  // read as stored, inflated by `inflater_`
    Entry entry_;
    std::unique_ptr<Inflater> inflater_;
};

// Pieces a body is read ahead by.
inline constexpr std::size_t kReadAheadPieces = 2;

// Another body read ahead in a thread of its own: while the reader looks
// at or parses one piece, the next ones are inflated, at most
// kReadAheadPieces pieces of kBodyPiece bytes beyond the one read. The
// source is touched by that thread alone (an entry of an archive opened
// for it, not one the reader uses).
class ReadAheadBody final : public Body {
public:
    explicit ReadAheadBody(std::unique_ptr<Body> source);
    ~ReadAheadBody() override;
    ReadAheadBody(const ReadAheadBody&) = delete;
    ReadAheadBody& operator=(const ReadAheadBody&) = delete;
    bool restart() override;
    std::ptrdiff_t read(char* dest, std::size_t room) override;
    std::uint64_t left() const override { return left_; }

private:
    struct Piece {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
    };
    void stop();
    void produce(const std::stop_token& stop);

    std::unique_ptr<Body> source_;
    std::uint64_t left_ = 0;
    Piece current_;  // the piece being read, the reader's alone
    std::size_t at_ = 0;
    std::mutex mutex_;  // guards what follows, up to the thread
    std::condition_variable_any filled_;
    std::condition_variable_any emptied_;
    std::deque<Piece> full_;    // inflated, in order
    std::vector<Piece> spare_;  // to be filled
    bool ended_ = false;        // the source gave its last byte
    bool broken_ = false;       // the source could not be read further
    std::jthread thread_;       // last: stopped and joined first
};

// Reads the body from its start and hands each piece to `look`, in order,
// until `look` says false. False when the body could not be read as far
// as `look` wanted.
bool look_through(Body& body, const std::function<bool(std::string_view piece)>& look);

// The whole body, read from its start into one string; false when it could
// not be read.
bool read_whole(Body& body, std::string& text);

}  // namespace skelvor
