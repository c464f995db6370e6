// Documents of one XML file instead of a ZIP package: flat OpenDocument
// (office:document, read as content.xml is) and Word's Flat OPC
// (pkg:package, one pkg:part for each part of a package).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kit/diagnostics.h"
#include "package/base64.h"
#include "package/body.h"
#include "package/package.h"

namespace skelvor {

enum class FlatKind : std::uint8_t { none, opendocument, opc };

// What the first bytes of the file at `path` say it is: an XML document
// whose root is office:document or pkg:package (by their namespaces), or
// neither (a ZIP package among others, or no document).
FlatKind flat_kind(const char* path);

// A file open for reading, shared by the bodies reading it.
class OpenFile {
public:
    OpenFile() = default;
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    // False when `path` cannot be opened; `error` then says why.
    bool open(const char* path, std::string& error);
    int fd() const { return fd_; }
    std::uint64_t size() const { return size_; }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Bytes of a file, from `begin` to `end`, read in place (pread, so that
// several bodies may share the file and threads), with `head` before them
// and `insert` put in at the file's offset `insert_at`.
class FileBody final : public Body {
public:
    FileBody(std::shared_ptr<const OpenFile> file, std::uint64_t begin, std::uint64_t end, std::string head = {},
             std::uint64_t insert_at = 0, std::string insert = {});
    bool restart() override;
    std::ptrdiff_t read(char* dest, std::size_t room) override;
    std::uint64_t left() const override { return size() - at_; }
    std::uint64_t size() const { return head_.size() + (end_ - begin_) + insert_.size(); }

private:
    std::shared_ptr<const OpenFile> file_;
    std::uint64_t begin_, end_;
    std::string head_;
    std::uint64_t insert_at_;
    std::string insert_;
    std::uint64_t at_ = 0;  // in the bytes this body gives
};

// The bytes base64 text read from `source` decodes to. A text that does not
// decode ends short (read gives -1).
class Base64Body final : public Body {
public:
    explicit Base64Body(std::unique_ptr<Body> source) : source_(std::move(source)) {}
    bool restart() override;
    std::ptrdiff_t read(char* dest, std::size_t room) override;
    // At most: the size of the text read so far is not known decoded.
    std::uint64_t left() const override { return pending_.size() - taken_ + base64_bound(source_->left()); }

private:
    std::unique_ptr<Body> source_;
    Base64Decoder decoder_;
    std::string pending_;  // decoded, not yet read
    std::size_t taken_ = 0;
    bool finished_ = false;
};

// A Flat OPC file as a package: an index of its parts, made in one parse
// of the file, each part read from the file where it stands when a reader
// asks for it (an XML part as it is written there, with the namespace
// declarations it inherits added to its root; a binary part decoded from
// its base64 as it is read). Memory holds the index, never a part that
// is not asked for whole.
class FlatPackage final : public Package {
public:
    // Indexes the file; false when it is no Flat OPC file that can be read
    // (`error` says why). Parts named twice (the first is read) and names
    // refused are said in `d`.
    bool open(const char* path, std::string& error, Diagnostics& d);
    bool has(const std::string& name) const override { return parts_.contains(name); }
    ReadStatus read(const std::string& name, EntryData& data, std::string& error,
                    std::uint64_t limit = kMaxEntrySize) const override;
    ReadStatus open(const std::string& name, std::unique_ptr<Body>& body, std::string& error,
                    std::uint64_t limit = kMaxEntrySize) const override;
    std::unique_ptr<Body> open_again(const std::string& name) const override;
    int extract(const std::string& name, const std::string& destination, Diagnostics& d) const override;
    std::size_t size() const { return parts_.size(); }
    // The parts' names, in no order.
    std::vector<std::string> names() const;

    struct Part {
        bool binary = false;
        std::uint64_t begin = 0, end = 0;  // of its data in the file
        std::uint64_t root = 0;            // of an XML part: where its root's name ends
        std::string declarations;          // namespace declarations its root inherits
    };

private:
    std::unique_ptr<Body> body_of(const Part& part) const;

    std::shared_ptr<OpenFile> file_;
    std::string head_;  // an XML declaration of the file's encoding, when it is not UTF-8
    std::unordered_map<std::string, Part> parts_;
};

// The part name a pkg:name gives ("/word/document.xml" -> "word/document.xml"),
// empty when it is refused: not starting at the root, or with an empty,
// "." or ".." segment, a backslash or a control character.
std::string flat_part_name(std::string_view name);

// Decodes base64 text arriving in pieces, under a size limit: the flat
// OpenDocument reader's office:binary-data. A picture of up to kHeldPicture
// bytes is held in memory (its caller then decides where it goes, or
// whether an equal one is there already); a larger one is written to the
// file `path` as it arrives.
class Base64File {
public:
    static constexpr std::size_t kHeldPicture = std::size_t{64} << 10;
    explicit Base64File(std::string path) : path_(std::move(path)) {}
    // False once the text does not decode, is too large or cannot be written.
    bool feed(std::string_view text);
    // Ends the picture; false (and any file removed) when any of it failed,
    // or the text was cut off.
    bool finish();
    void cut() { failed_ = true; }
    bool too_large() const { return too_large_; }
    // Whether the picture went to the file `path`; else it is held().
    bool in_file() const { return file_ != nullptr || written_ > kHeldPicture; }
    std::string_view held() const { return held_; }
    // The first bytes, which tell the picture's format.
    std::string_view head() const { return head_; }
    std::uint64_t written() const { return written_; }
    // Why the file could not be written, once it could not.
    const std::string& error() const { return error_; }

private:
    bool write(const std::string& bytes);

    std::string path_;
    File file_;
    Base64Decoder decoder_;
    std::string decoded_;
    std::string held_;
    std::string head_;
    std::string error_;
    std::uint64_t written_ = 0;
    bool failed_ = false;
    bool too_large_ = false;
};

// The file name extension for a picture whose first bytes are `head`
// ("png", "jpg", "gif", "bmp", "tiff", "webp", "pdf", "svg", "wmf", "emf"),
// else `fallback`'s subtype for a picture the media type names, else "bin".
std::string picture_extension(std::string_view head, std::string_view media_type = {});

}  // namespace skelvor
