/*
 * Reads text in memory, zip entries, or another body read ahead on a thread, all from start to end
 * and restartable. A read gives a positive count, 0 at the end or -1 on failure; the count may be
 * less than asked, so callers loop. EntryBody inflates plain deflate entries with ISA-L and leaves
 * the others to libzip. ReadAheadBody passes pieces between its thread and its reader through
 * spare_ and full_, both guarded by mutex_.
 */
#include "package/body.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace skelvor {

bool TextBody::restart() {
    at_ = 0;
    return true;
}

std::ptrdiff_t TextBody::read(char* dest, std::size_t room) {
    const std::size_t n = std::min(room, text_.size() - at_);
    std::memcpy(dest, text_.data() + at_, n);
    at_ += n;
    return static_cast<std::ptrdiff_t>(n);
}

// What the inflater keeps between reads: its state and the stored bytes
// read but not yet inflated.
struct EntryBody::Inflater {
    static constexpr std::size_t kStored = std::size_t{64} << 10;
    inflate_state state;
    std::unique_ptr<std::uint8_t[]> stored = std::make_unique_for_overwrite<std::uint8_t[]>(kStored);
};

// Defined here, where Inflater is complete, because deleting it through its unique_ptr needs the
// full type.
EntryBody::EntryBody() = default;
EntryBody::~EntryBody() = default;

// Checks the entry's unpacked size against the limit before a byte is read, then starts it through
// restart. error is set only with cannot_open. The archive pointer is kept for later restarts, so
// the archive must outlive this body.
ReadStatus EntryBody::open(zip_t* archive, const char* name, std::string& error, std::uint64_t limit) {
    archive_ = archive;
    name_ = name;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive, name, ZIP_FL_UNCHANGED, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
        error = archive_error(archive);
        return ReadStatus::cannot_open;
    }
    if (st.size > limit) return ReadStatus::too_large;
    size_ = st.size;
    // Only an entry known to be both deflated and unencrypted is read raw; if either field is
    // missing, libzip does the decoding.
    deflated_ = (st.valid & ZIP_STAT_COMP_METHOD) != 0 && st.comp_method == ZIP_CM_DEFLATE &&
                (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method == ZIP_EM_NONE;
    if (!restart()) {
        error = archive_error(archive);
        return ReadStatus::cannot_open;
    }
    return ReadStatus::ok;
}

// Reopens the entry at its first byte; ZIP_FL_COMPRESSED makes libzip hand over the stored bytes
// as they are. The inflater's buffer is kept across restarts, while its state starts afresh.
bool EntryBody::restart() {
    entry_.reset();
    done_ = 0;
    entry_.reset(zip_fopen(archive_, name_.c_str(), ZIP_FL_UNCHANGED | (deflated_ ? ZIP_FL_COMPRESSED : 0)));
    if (entry_ && deflated_) {
        if (!inflater_) inflater_ = std::make_unique<Inflater>();
        isal_inflate_init(&inflater_->state);
    }
    return entry_ != nullptr;
}

// Inflates up to `want` bytes into `dest`, reading stored bytes as needed:
// their count, -1 when the stored bytes are not a deflate stream or end
// before it does. The bytes are taken as the archive gives them: as with
// the archive's own reading, which stops at the entry's size, no checksum
// is compared.
std::ptrdiff_t EntryBody::inflate(char* dest, std::size_t want) {
    inflate_state& state = inflater_->state;
    state.next_out = reinterpret_cast<std::uint8_t*>(dest);
    state.avail_out = static_cast<std::uint32_t>(want);
    while (state.avail_out > 0 && state.block_state != ISAL_BLOCK_FINISH) {
        if (state.avail_in == 0) {
            const zip_int64_t got = zip_fread(entry_.get(), inflater_->stored.get(), Inflater::kStored);
            if (got <= 0) break;
            state.next_in = inflater_->stored.get();
            state.avail_in = static_cast<std::uint32_t>(got);
        }
        const std::uint32_t in_before = state.avail_in;
        const std::uint32_t out_before = state.avail_out;
        if (isal_inflate(&state) < 0) return -1;
        if (state.avail_in == in_before && state.avail_out == out_before) break;  // no way forward
    }
    const std::size_t n = want - state.avail_out;
    return n == 0 ? -1 : static_cast<std::ptrdiff_t>(n);
}

std::ptrdiff_t EntryBody::read(char* dest, std::size_t room) {
    if (!entry_) return -1;
    // Stops at the size the archive gives, even if the stream would go on, and fits inflate's
    // 32-bit output counter.
    const zip_uint64_t want = std::min<zip_uint64_t>({room, size_ - done_, std::numeric_limits<std::uint32_t>::max()});
    if (want == 0) return 0;
    const zip_int64_t got = deflated_ ? inflate(dest, want) : zip_fread(entry_.get(), dest, want);
    if (got <= 0) return -1;  // the entry ends before the size the archive gives
    done_ += static_cast<std::uint64_t>(got);
    return static_cast<std::ptrdiff_t>(got);
}

ReadAheadBody::ReadAheadBody(std::unique_ptr<Body> source) : source_(std::move(source)) {
    // The extra piece is for the one the reader holds in current_, leaving kReadAheadPieces to be
    // filled or to wait in full_.
    for (std::size_t i = 0; i < kReadAheadPieces + 1; ++i) {
        spare_.push_back({std::make_unique_for_overwrite<char[]>(kBodyPiece), 0});
    }
    restart();
}

ReadAheadBody::~ReadAheadBody() { stop(); }

// The stop request also wakes the thread from its wait for a spare piece; a read of the source
// under way finishes first. After the join thread_ is not joinable, which read takes to mean that
// nothing more will come.
void ReadAheadBody::stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    thread_.join();
}

// The thread must be gone before source_ is restarted, since it reads source_ without the lock. If
// the source fails to restart, no new thread starts and later reads return -1.
bool ReadAheadBody::restart() {
    stop();
    // No thread runs now: every piece goes back to the spares.
    std::lock_guard lock(mutex_);
    if (current_.bytes) spare_.push_back(std::move(current_));
    current_ = {};
    at_ = 0;
    for (Piece& piece : full_) spare_.push_back(std::move(piece));
    full_.clear();
    ended_ = false;
    broken_ = false;
    left_ = 0;
    if (!source_->restart()) return false;
    left_ = source_->left();
    // The thread takes the lock before it looks at anything.
    thread_ = std::jthread([this](const std::stop_token& stop) { produce(stop); });
    return true;
}

// Fills spare pieces and queues them in full_ until the source ends, fails or a stop is asked. The
// source is read outside the lock, so the reader can take full pieces meanwhile.
void ReadAheadBody::produce(const std::stop_token& stop) {
    for (;;) {
        Piece piece;
        {
            std::unique_lock lock(mutex_);
            // The wait returns the predicate's value, which can be true even after a stop request,
            // hence the second test.
            if (!emptied_.wait(lock, stop, [this] { return !spare_.empty(); }) || stop.stop_requested()) return;
            piece = std::move(spare_.back());
            spare_.pop_back();
        }
        // A piece is filled whole, so that only the last one is short.
        bool end = false;
        bool broken = false;
        piece.size = 0;
        while (piece.size < kBodyPiece && !stop.stop_requested()) {
            const std::ptrdiff_t got = source_->read(piece.bytes.get() + piece.size, kBodyPiece - piece.size);
            if (got <= 0) {
                end = true;
                broken = got < 0;
                break;
            }
            piece.size += static_cast<std::size_t>(got);
        }
        {
            std::lock_guard lock(mutex_);
            // The piece goes back to the spares so that the next start has all its buffers.
            if (stop.stop_requested()) {
                spare_.push_back(std::move(piece));
                return;
            }
            if (piece.size > 0) {
                full_.push_back(std::move(piece));
            } else {
                spare_.push_back(std::move(piece));
            }
            // Set under the same lock as the push, so a reader that finds full_ empty and ended_
            // true has had every piece.
            ended_ = end;
            broken_ = broken;
        }
        filled_.notify_one();
        if (end) return;
    }
}

// Copies from current_, which the thread never touches, and locks only to swap a used-up piece for
// the next. One call never crosses pieces, so it may return less than room.
std::ptrdiff_t ReadAheadBody::read(char* dest, std::size_t room) {
    if (at_ == current_.size) {
        std::unique_lock lock(mutex_);
        if (current_.bytes) {
            spare_.push_back(std::move(current_));
            current_ = {};
            at_ = 0;
            emptied_.notify_one();
        }
        filled_.wait(lock, [this] { return !full_.empty() || ended_ || !thread_.joinable(); });
        // Looked at only once full_ is empty, so bytes read before a failure are delivered ahead
        // of the -1.
        if (full_.empty()) return broken_ || !thread_.joinable() ? -1 : 0;
        current_ = std::move(full_.front());
        full_.pop_front();
    }
    const std::size_t n = std::min(room, current_.size - at_);
    std::memcpy(dest, current_.bytes.get() + at_, n);
    at_ += n;
    left_ -= std::min<std::uint64_t>(left_, n);
    return static_cast<std::ptrdiff_t>(n);
}

// False means a failed restart or read; a look that returns false to stop early still yields true.
// The view holds only during the call, as the buffer is reused. An empty body succeeds without a
// call to look.
bool look_through(Body& body, const std::function<bool(std::string_view piece)>& look) {
    if (!body.restart()) return false;
    const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(body.left(), kBodyPiece));
    auto buffer = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(room, 1));
    for (;;) {
        std::size_t filled = 0;
        // A piece is filled whole, so that only the last one is short.
        while (filled < room) {
            const std::ptrdiff_t got = body.read(buffer.get() + filled, room - filled);
            if (got < 0) return false;
            if (got == 0) break;
            filled += static_cast<std::size_t>(got);
        }
        if (filled == 0) return true;
        if (!look(std::string_view(buffer.get(), filled))) return true;
    }
}

// This restart makes left() the full length for the reservation; look_through then restarts once
// more. After a failed read, text keeps the pieces that came before.
bool read_whole(Body& body, std::string& text) {
    text.clear();
    if (!body.restart()) return false;
    text.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(body.left(), kMaxEntrySize)));
    return look_through(body, [&text](std::string_view piece) {
        text.append(piece);
        return true;
    });
}

}  // namespace skelvor

namespace skelvor {
namespace {

// An entry of an archive this body opened for itself.
class OwnEntryBody final : public Body {
public:
    // Opens its own handle on the archive file, so reading here does not go through the package's
    // handle.
    bool open(const std::string& path, const std::string& name) {
        int code = 0;
        archive_.reset(zip_open(path.c_str(), ZIP_RDONLY, &code));
        std::string error;
        return archive_ && entry_.open(archive_.get(), name.c_str(), error) == ReadStatus::ok;
    }
    bool restart() override { return entry_.restart(); }
    std::ptrdiff_t read(char* dest, std::size_t room) override { return entry_.read(dest, room); }
    std::uint64_t left() const override { return entry_.left(); }

private:
    Archive archive_;  // first: closed after the entry
    EntryBody entry_;
};

}  // namespace

// body is replaced only on success. The entry reads through the package's archive_, which must
// stay open as long as the body is used.
ReadStatus ZipPackage::open(const std::string& name, std::unique_ptr<Body>& body, std::string& error,
                            std::uint64_t limit) const {
    auto entry = std::make_unique<EntryBody>();
    const ReadStatus status = entry->open(archive_, name.c_str(), error, limit);
    if (status == ReadStatus::ok) body = std::move(entry);
    return status;
}

// Failure gives nullptr without a reason, as the error text is dropped.
std::unique_ptr<Body> ZipPackage::open_again(const std::string& name) const {
    auto own = std::make_unique<OwnEntryBody>();
    if (!own->open(path_, name)) return nullptr;
    return own;
}

}  // namespace skelvor
