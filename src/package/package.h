// The package: owners for the archive and its entries, reading an entry
// whole, and copying pictures out of it.
#pragma once

#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "kit/diagnostics.h"

namespace skelvor {

struct ArchiveCloser {
    void operator()(zip_t* a) const { zip_close(a); }
};
struct EntryCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;
using File = std::unique_ptr<std::FILE, FileCloser>;

// Largest picture copied: sizes are 32-bit counts.
inline constexpr std::uint64_t kMaxPictureSize = 0xFFFFFFFF;

// Largest entry read whole into memory.
inline constexpr std::uint64_t kMaxEntrySize = 0x7FFFFFFF;

// Text of the archive's last error.
std::string archive_error(zip_t* archive);

enum class ReadStatus { ok, cannot_open, too_large, no_memory, short_read };

// An entry read whole.
struct EntryData {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::size_t capacity = 0;
    std::uint64_t claimed = 0;  // the size the archive gives, once known
    std::string_view view() const { return {bytes.get(), size}; }
};

// Reads the entry `name` whole into `data`, refusing one the archive says
// is larger than `limit` (too_large); on cannot_open `error` holds the
// archive's error text.
ReadStatus read_entry(zip_t* archive, const char* name, EntryData& data, std::string& error,
                      std::uint64_t limit = kMaxEntrySize);

// Whether the package holds an entry of that name.
bool has_entry(zip_t* archive, const char* name);

// Copies every entry whose name contains `prefix` into `directory`; a
// failure with one entry is recorded in `d`, not returned.
int extract_prefixed(zip_t* archive, const char* prefix, const std::string& directory, Diagnostics& d);

// Copies one entry to `destination`, recording what it did in `d`; 0 on
// success, -1 on failure.
int extract_entry(zip_t* archive, const char* name, const std::string& destination, Diagnostics& d);

// Opens `path` for writing bytes, replacing a file but never following a
// symbolic link.
File open_for_writing(const std::string& path);

class Body;

// The parts of a document by name, as a reader asks for them: the entries
// of a ZIP package, or the parts one flat file holds. Every limit on a
// part (its size, whether it can be read whole) is the same for both.
class Package {
public:
    virtual ~Package() = default;
    // Whether a part of that name stands in the package.
    virtual bool has(const std::string& name) const = 0;
    // Reads the part whole, as read_entry does.
    virtual ReadStatus read(const std::string& name, EntryData& data, std::string& error,
                            std::uint64_t limit = kMaxEntrySize) const = 0;
    // The part to be read in pieces, as often as a reader asks; on
    // cannot_open `error` says why.
    virtual ReadStatus open(const std::string& name, std::unique_ptr<Body>& body, std::string& error,
                            std::uint64_t limit = kMaxEntrySize) const = 0;
    // The same part again, for another thread to read on its own; none
    // when it cannot be had.
    virtual std::unique_ptr<Body> open_again(const std::string& name) const = 0;
    // Copies the part to `destination` as extract_entry does.
    virtual int extract(const std::string& name, const std::string& destination, Diagnostics& d) const = 0;
};

// The package of a ZIP archive that stays open while this lives.
class ZipPackage final : public Package {
public:
    // `path` is the archive's file, opened again for open_again.
    ZipPackage(zip_t* archive, std::string path) : archive_(archive), path_(std::move(path)) {}
    zip_t* archive() const { return archive_; }
    bool has(const std::string& name) const override { return has_entry(archive_, name.c_str()); }
    ReadStatus read(const std::string& name, EntryData& data, std::string& error,
                    std::uint64_t limit = kMaxEntrySize) const override {
        return read_entry(archive_, name.c_str(), data, error, limit);
    }
    ReadStatus open(const std::string& name, std::unique_ptr<Body>& body, std::string& error,
                    std::uint64_t limit = kMaxEntrySize) const override;
    std::unique_ptr<Body> open_again(const std::string& name) const override;
    int extract(const std::string& name, const std::string& destination, Diagnostics& d) const override {
        return extract_entry(archive_, name.c_str(), destination, d);
    }

private:
    zip_t* archive_;
    std::string path_;
};

}  // namespace skelvor
