/*
 * Reads archive entries with libzip, either whole into memory or in pieces out to files. Both ways
 * open the entry, ask for its stated size, check that against a limit and then loop until that
 * many bytes have come, treating an earlier end as failure. read_entry reports through its status
 * and error text, while the extracting functions record problems in Diagnostics. extract_prefixed
 * walks the archive and hands each accepted name to extract_entry, which writes through
 * open_for_writing.
 */
#include "package/package.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "package/path_segments.h"

namespace skelvor {

// The archive keeps just its latest error, so call this right after the failure, before another
// call on the same archive replaces it.
std::string archive_error(zip_t* archive) {
    int zip_code = 0;
    int system_code = 0;
    zip_error_get(archive, &zip_code, &system_code);
    char text[4096] = {};
    zip_error_to_str(text, sizeof text, zip_code, system_code);
    return text;
}

namespace {

// Makes room for `want` bytes in all, keeping what is there.
void grow(EntryData& data, std::size_t want) {
    // Allocated before the old buffer is released: if this throws, `data` is unchanged, but both
    // buffers exist during the copy. `want` must be at least data.size.
    auto bigger = std::make_unique_for_overwrite<char[]>(want);
    if (data.size > 0) std::memcpy(bigger.get(), data.bytes.get(), data.size);
    data.bytes = std::move(bigger);
    data.capacity = want;
}

}  // namespace

// The result is an index, so 0 is a valid find and -1 means there is none.
bool has_entry(zip_t* archive, const char* name) { return zip_name_locate(archive, name, 0) >= 0; }

ReadStatus read_entry(zip_t* archive, const char* name, EntryData& data, std::string& error, std::uint64_t limit) {
    Entry entry(zip_fopen(archive, name, ZIP_FL_UNCHANGED));
    if (!entry) {
        error = archive_error(archive);
        return ReadStatus::cannot_open;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive, name, ZIP_FL_UNCHANGED, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
        error = archive_error(archive);
        return ReadStatus::cannot_open;
    }
    // Set before the limit is checked, so the caller can tell how large a refused entry claims to
    // be.
    data.claimed = st.size;
    if (st.size > limit) return ReadStatus::too_large;
    // The size is only what the archive claims. Deflate inflates at most
    // about 1032 times, so a claim beyond what the compressed bytes can give
    // is not believed: memory then grows with the bytes that really arrive.
    constexpr zip_uint64_t kPiece = 1 << 16;
    zip_uint64_t plausible = kPiece;
    // For 1000 compressed bytes this gives 1,040,000 + 1,048,576 = 2,088,576, so an entry claiming
    // 10,000,000 starts with a buffer of 2,088,577 bytes.
    if ((st.valid & ZIP_STAT_COMP_SIZE) != 0) plausible = std::max(plausible, st.comp_size * 1040 + (1 << 20));
    data = EntryData{};
    data.claimed = st.size;
    try {
        // One byte beyond the content is kept for the final NUL, which is why the room is reckoned
        // as capacity - 1 below. An empty entry still gets its one byte.
        grow(data, static_cast<std::size_t>(std::min<zip_uint64_t>(st.size, plausible)) + 1);
        while (data.size < st.size) {
            // Doubles the room, up to the claimed size, once less than a piece is free. This keeps
            // `want` above 0; a read of 0 bytes would be taken for a short one.
            if (data.capacity - 1 - data.size < kPiece && data.capacity - 1 < st.size) {
                grow(data, static_cast<std::size_t>(std::min<zip_uint64_t>(st.size, 2 * (data.capacity - 1))) + 1);
            }
            zip_uint64_t want = std::min<zip_uint64_t>(data.capacity - 1 - data.size, st.size - data.size);
            zip_int64_t got = zip_fread(entry.get(), data.bytes.get() + data.size, want);
            // Covers both an error and an early end. `error` is not set, and `data` keeps the
            // bytes read so far without a closing NUL.
            if (got <= 0) return ReadStatus::short_read;
            data.size += static_cast<std::size_t>(got);
        }
    } catch (const std::bad_alloc&) {
        return ReadStatus::no_memory;
    }
    // The NUL is not counted in data.size, so view() leaves it out.
    data.bytes[data.size] = '\0';
    return ReadStatus::ok;
}

File open_for_writing(const std::string& path) {
    // O_NOFOLLOW concerns the last component of the path; links in the directories before it are
    // still followed.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    File file(::fdopen(fd, "wb"));
    // Once fdopen succeeds the stream owns the descriptor and fclose closes it; only on failure
    // must it be closed here.
    if (!file) ::close(fd);
    return file;
}

int extract_entry(zip_t* archive, const char* name, const std::string& destination, Diagnostics& d) {
    d.progress("  >> Extracting " + std::string(name) + " to " + destination);
    Entry entry(zip_fopen(archive, name, ZIP_FL_UNCHANGED));
    if (!entry) {
        d.problem("  !! Unable to open " + std::string(name) + ": " + archive_error(archive));
        return -1;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive, name, ZIP_FL_UNCHANGED, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
        d.problem("  !! Unable to open " + std::string(name) + ": " + archive_error(archive));
        return -1;
    }
    if (st.size > kMaxPictureSize) {
        d.problem("  !! Entry " + std::string(name) + " is too large (" + std::to_string(st.size) + " bytes)");
        return -1;
    }
    // Opened after the entry and its size have been checked, because opening empties a file
    // already there.
    File out = open_for_writing(destination);
    if (!out) {
        d.problem("  !! Unable to open output file: " + std::string(std::strerror(errno)));
        return -1;
    }
    // Copied in pieces: a picture never has to fit in memory whole.
    const std::size_t piece = static_cast<std::size_t>(std::min<zip_uint64_t>(st.size, 1 << 20));
    auto buffer = std::make_unique_for_overwrite<char[]>(piece == 0 ? 1 : piece);
    zip_uint64_t read_total = 0;
    zip_uint64_t written = 0;
    while (read_total < st.size) {
        zip_uint64_t want = std::min<zip_uint64_t>(piece, st.size - read_total);
        zip_int64_t got = zip_fread(entry.get(), buffer.get(), want);
        if (got <= 0) break;
        read_total += static_cast<zip_uint64_t>(got);
        // A short write does not end the loop; the total is compared with the size afterwards.
        written += std::fwrite(buffer.get(), 1, static_cast<std::size_t>(got), out.get());
    }
    // A picture that did not arrive whole is not left behind half written.
    if (read_total != st.size) {
        out.reset();
        std::remove(destination.c_str());
        d.problem("  !! Content fragmented");
        return -1;
    }
    // Flushing brings out write errors, such as a full disk, while the file can still be removed
    // and the failure reported.
    if (std::fflush(out.get()) != 0 || written != st.size) {
        out.reset();
        std::remove(destination.c_str());
        d.problem("  !! Content (" + std::to_string(static_cast<long>(st.size)) + ") differs from Bytes written (" +
                  std::to_string(static_cast<long>(written)) + ").");
        return -1;
    }
    // Rounded down: 1500 bytes are reported as 1K, 1000 as 0K.
    d.progress("    >> " + std::to_string(static_cast<long>(st.size / 1024)) + "K written");
    return 0;
}

namespace {

// A file name that would lead out of the image directory.
bool leaves_directory(std::string_view name) {
    // Backslashes and colons are refused along with slashes, so Windows forms count too. "a/../b"
    // is refused as well, but "a..b" passes, since only a whole segment ".." matters.
    if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return true;
    return name.find(':') != std::string_view::npos || has_parent_segment(name, "/\\");
}

}  // namespace

int extract_prefixed(zip_t* archive, const char* prefix, const std::string& directory, Diagnostics& d) {
    zip_int64_t count = zip_get_num_entries(archive, ZIP_FL_UNCHANGED);
    if (count <= 0) return 0;
    std::size_t prefix_length = std::strlen(prefix);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_UNCHANGED);
        if (name == nullptr || std::strstr(name, prefix) == nullptr) continue;
        std::string_view file = std::string_view(name).substr(std::min(prefix_length, std::strlen(name)));
        // The name is checked first, so a refused one never reaches extract_entry. Either failure
        // is noted and the loop goes on. Subdirectories are not created here, so a remaining name
        // with a slash needs its directory to exist.
        if (leaves_directory(file) || extract_entry(archive, name, directory + "/" + std::string(file), d) != 0) {
            d.problem("  !! Failed");
        }
    }
    return 0;
}

}  // namespace skelvor
