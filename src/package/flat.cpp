/*
 * Recognises flat OpenDocument and Flat OPC files by their root element, and serves the parts of a
 * Flat OPC file as if they were entries of a package. FlatPackage::open parses the file once and
 * keeps byte ranges instead of content; a part is later read from the file again through FileBody,
 * with Base64Body on top when it is binary. The bodies share one open file but each keeps its own
 * position. FlatPackage::open has to succeed before parts are read. Base64File stands apart: it
 * decodes base64 text fed to it in pieces and holds the picture in memory until that outgrows
 * kHeldPicture, then writes it to a file.
 */
#include "package/flat.h"

#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "package/xml.h"

namespace skelvor {
namespace {

// XML 1.0 allows this character neither in names nor in attribute values, so it cannot be part of
// a URI or a local name that expat joins with it.
constexpr char kSeparator = '\x01';
constexpr std::string_view kOfficeNamespace = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kPackageNamespace = "http://schemas.microsoft.com/office/2006/xmlPackage";
constexpr std::size_t kPiece = 1 << 20;

// "URI\x01local" split.
std::pair<std::string_view, std::string_view> split_name(std::string_view name) {
    // A name in no namespace has no separator and gives an empty URI, which matches neither of the
    // namespaces above.
    const std::size_t at = name.rfind(kSeparator);
    if (at == std::string_view::npos) return {{}, name};
    return {name.substr(0, at), name.substr(at + 1)};
}

// Reads the file's bytes at `offset` into `dest`: their count, -1 on error.
std::ptrdiff_t read_at(int fd, char* dest, std::size_t room, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < room) {
        // pread takes the offset with each call and leaves the descriptor's own position alone, so
        // bodies sharing one descriptor do not disturb each other.
        const ssize_t got = ::pread(fd, dest + done, room - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        // The end of the file gives a short count, not an error; a caller that needs all the bytes
        // has to compare the count with what it asked for.
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::ptrdiff_t>(done);
}

// Makes a value fit to stand between double quotes in an attribute: a&b becomes a&amp;b. An
// apostrophe and '>' may stand there as they are.
std::string escaped(std::string_view value) {
    std::string out;
    for (char c : value) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

}  // namespace

// ---- what a file is ----------------------------------------------------------

FlatKind flat_kind(const char* path) {
    OpenFile file;
    std::string error;
    if (!file.open(path, error)) return FlatKind::none;
    ParserPtr parser(XML_ParserCreateNS(nullptr, kSeparator));
    if (!parser) return FlatKind::none;
    // The handler is a plain C callback without captures, so all it needs and all it finds travels
    // in this struct. The parser is in it so that the handler can stop the parse.
    struct Root {
        XML_Parser parser;
        FlatKind kind = FlatKind::none;
        bool seen = false;
    } root{parser.get()};
    XML_SetUserData(parser.get(), &root);
    XML_SetStartElementHandler(parser.get(), [](void* data, const XML_Char* name, const XML_Char**) {
        auto* r = static_cast<Root*>(data);
        const auto [ns, local] = split_name(name);
        if (ns == kOfficeNamespace && local == "document") r->kind = FlatKind::opendocument;
        if (ns == kPackageNamespace && local == "package") r->kind = FlatKind::opc;
        r->seen = true;
        // The first element settles the answer. Stopping here makes XML_Parse return an error,
        // which ends the loop below with the kind already set.
        XML_StopParser(r->parser, XML_FALSE);
    });
    // The root stands after the prolog: a declaration, comments, a
    // document type. A prolog longer than this is no document's.
    constexpr std::uint64_t kLongestProlog = std::uint64_t{4} << 20;
    char buffer[1 << 16];
    // At 64 KiB a piece this is at most 64 reads. The parser keeps its state between pieces, so a
    // root tag cut by a piece's end is still seen whole.
    for (std::uint64_t at = 0; at < kLongestProlog && !root.seen;) {
        const std::ptrdiff_t got = read_at(file.fd(), buffer, sizeof buffer, at);
        if (got <= 0) break;
        at += static_cast<std::uint64_t>(got);
        // A deliberate stop and malformed XML both leave the loop here; they differ in root.kind,
        // which stays none unless the start handler recognised the root.
        if (XML_Parse(parser.get(), buffer, static_cast<int>(got), XML_FALSE) != XML_STATUS_OK) break;
    }
    return root.kind;
}

// ---- files and bodies ----------------------------------------------------------

OpenFile::~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool OpenFile::open(const char* path, std::string& error) {
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat status {};
    // When fstat fails the descriptor stays in fd_, and the destructor closes it.
    if (fd_ < 0 || ::fstat(fd_, &status) != 0) {
        error = std::strerror(errno);
        return false;
    }
    // Sizes and offsets are relied on later, which a pipe, a device or a directory does not offer.
    if (!S_ISREG(status.st_mode)) {
        error = "not a file";
        return false;
    }
    size_ = static_cast<std::uint64_t>(status.st_size);
    return true;
}

// The clamps keep begin_ <= insert_at_ <= end_, so the subtractions in read cannot wrap. They use
// the members begin_ and end_, which therefore have to be declared before insert_at_.
FileBody::FileBody(std::shared_ptr<const OpenFile> file, std::uint64_t begin, std::uint64_t end, std::string head,
                   std::uint64_t insert_at, std::string insert)
    : file_(std::move(file)),
      begin_(begin),
      end_(std::max(begin, end)),
      head_(std::move(head)),
      insert_at_(std::clamp(insert_at, begin_, end_)),
      insert_(std::move(insert)) {}

bool FileBody::restart() {
    at_ = 0;
    // A body made before a file was opened has no file to read and is refused here, before read
    // would use the pointer.
    return file_ != nullptr && file_->fd() >= 0;
}

std::ptrdiff_t FileBody::read(char* dest, std::size_t room) {
    std::size_t done = 0;
    // The bytes given are head, file up to insert_at, insert, the rest.
    const std::uint64_t before = insert_at_ - begin_;
    // Where each of the four stretches ends, counted in bytes given. With a head of 10 bytes,
    // begin_ 100, insert_at_ 111 and an insert of 5, the first marks are 10, 21 and 26: position
    // 20 is file byte 110, positions 21 to 25 are the insert, and position 26 is file byte 111.
    const std::uint64_t marks[] = {head_.size(), head_.size() + before, head_.size() + before + insert_.size(), size()};
    // Each round copies from one stretch, and the loop goes on into the next, so a read that
    // crosses a mark still fills the room asked for.
    while (done < room && at_ < size()) {
        const std::size_t want = room - done;
        std::size_t n = 0;
        if (at_ < marks[0]) {
            n = static_cast<std::size_t>(std::min<std::uint64_t>(want, marks[0] - at_));
            // With an empty insert the second and third marks are equal and this branch is never
            // taken.
            std::memcpy(dest + done, head_.data() + at_, n);
        } else if (at_ < marks[2] && at_ >= marks[1]) {
            n = static_cast<std::size_t>(std::min<std::uint64_t>(want, marks[2] - at_));
            std::memcpy(dest + done, insert_.data() + (at_ - marks[1]), n);
        } else {
            const bool first = at_ < marks[1];
            // The first stretch of the file is counted from the end of the head, the second from
            // the end of the insert; the inserted bytes take up no file offsets.
            const std::uint64_t offset = first ? begin_ + (at_ - marks[0]) : insert_at_ + (at_ - marks[2]);
            const std::uint64_t stop = first ? marks[1] : marks[3];
            n = static_cast<std::size_t>(std::min<std::uint64_t>(want, stop - at_));
            const std::ptrdiff_t got = read_at(file_->fd(), dest + done, n, offset);
            if (got != static_cast<std::ptrdiff_t>(n)) return -1;  // the file shrank
        }
        done += n;
        at_ += n;
    }
    return static_cast<std::ptrdiff_t>(done);
}

bool Base64Body::restart() {
    // The decoder carries state from one piece of text to the next, so it has to start fresh along
    // with the source, or leftovers of the earlier pass would mix into the new one.
    decoder_ = Base64Decoder{};
    pending_.clear();
    taken_ = 0;
    finished_ = false;
    return source_->restart();
}

std::ptrdiff_t Base64Body::read(char* dest, std::size_t room) {
    std::size_t done = 0;
    while (done < room) {
        // New text is decoded only once everything in pending_ has been handed out; what does not
        // fit into dest waits there for the next call, with taken_ marking how far it was used.
        if (taken_ == pending_.size()) {
            pending_.clear();
            taken_ = 0;
            if (finished_) break;
            char text[1 << 16];
            const std::ptrdiff_t got = source_->read(text, sizeof text);
            if (got < 0) return -1;
            if (got == 0) {
                // The flag is set before the decoder's last bytes are handed out: the loop first
                // empties pending_ and ends only when it comes back here with nothing left.
                finished_ = true;
                if (!decoder_.finish(pending_)) return -1;
            } else if (!decoder_.feed(std::string_view(text, static_cast<std::size_t>(got)), pending_)) {
                return -1;
            }
            // A piece of text may decode to no bytes at all, for example when it is only blanks.
            // Going round again keeps that from being returned as 0, which means the end.
            continue;
        }
        const std::size_t n = std::min(room - done, pending_.size() - taken_);
        std::memcpy(dest + done, pending_.data() + taken_, n);
        done += n;
        taken_ += n;
    }
    return static_cast<std::ptrdiff_t>(done);
}

// ---- the index of a Flat OPC file ----------------------------------------------

std::string flat_part_name(std::string_view name) {
    // Names are given from the package's root: "/word/document.xml" becomes "word/document.xml".
    // An empty result means the name is refused.
    if (!name.starts_with('/')) return {};
    name.remove_prefix(1);
    if (name.empty()) return {};
    for (const char c : name) {
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20) return {};
    }
    // The comparison is <= so that a trailing slash is caught too: for "a/" the last round starts
    // at 2, the size, and finds an empty segment.
    for (std::size_t at = 0; at <= name.size();) {
        std::size_t end = name.find('/', at);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view segment = name.substr(at, end - at);
        // Empty, "." and ".." segments are refused, not resolved, so two spellings of a path
        // cannot lead to the same part and a name cannot climb out of the package.
        if (segment.empty() || segment == "." || segment == "..") return {};
        at = end + 1;
    }
    return std::string(name);
}

namespace {

// The parse that indexes the parts: the package's children at depth 2,
// their data at depth 3, an XML part's root at depth 4. Without expat's
// namespace processing, which would cost more than the rest of the parse:
// the declarations that matter stand at those depths, and are read there.
struct Indexer {
    XML_Parser parser = nullptr;
    Diagnostics* d = nullptr;
    std::unordered_map<std::string, FlatPackage::Part>* parts = nullptr;
    bool failed = false;  // out of memory
    bool root_ok = false;
    int depth = 0;
    std::string name;  // of the open part; empty: refused or none
    bool in_part = false;
    // Set by the first data element of a part and kept until the next part starts, so a second
    // data element in the same part is not taken.
    enum class Data : std::uint8_t { none, xml, binary } data = Data::none;
    // True from the start of xmlData until its first child element; later siblings of that child
    // do not move the part's begin.
    bool root_pending = false;
    FlatPackage::Part part;
    struct Declaration {
        std::string prefix;  // empty: the default namespace
        std::string uri;
        int depth;
    };
    // In the order they were made, outer before inner. Those of an element are dropped when it
    // ends, so what is here is in force at the current place.
    std::vector<Declaration> declarations;
    std::string encoding;  // as the XML declaration names it

    // The namespace `prefix` stands for where the parser is.
    std::string_view uri_of(std::string_view prefix) const {
        // Searched from the back, so that the innermost declaration of a prefix hides the outer
        // ones. An undeclared prefix gives an empty URI.
        for (auto it = declarations.rbegin(); it != declarations.rend(); ++it) {
            if (it->prefix == prefix) return it->uri;
        }
        return {};
    }
    // Whether `qname` is the package's `local`; an attribute without a
    // prefix is in no namespace.
    bool is_package_name(std::string_view qname, std::string_view local, bool attribute = false) const {
        const std::size_t colon = qname.find(':');
        if (colon == std::string_view::npos && attribute) return false;
        const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
        // Without a colon, colon is npos and npos + 1 wraps to 0, so the whole name is compared.
        return qname.substr(colon + 1) == local && uri_of(prefix) == kPackageNamespace;
    }

    void start(const char* qname, const char** attrs) {
        // Declarations below a part's root are not recorded: they stand in the part's own bytes
        // and are read with them.
        if (++depth > 4) return;  // inside a part
        // This has to come before any name is looked up, since an element's own declarations
        // already apply to its own name: <pkg:package xmlns:pkg="..."> is recognised only because
        // of it.
        for (const char** a = attrs; *a != nullptr; a += 2) {
            const std::string_view attribute = a[0];
            if (attribute == "xmlns") {
                declarations.push_back({"", a[1], depth});
            } else if (attribute.starts_with("xmlns:")) {
                declarations.push_back({std::string(attribute.substr(6)), a[1], depth});
            }
        }
        if (depth == 1) {
            root_ok = is_package_name(qname, "package");
            if (!root_ok) XML_StopParser(parser, XML_FALSE);
            return;
        }
        if (depth == 2 && is_package_name(qname, "part")) {
            in_part = true;
            name.clear();
            part = {};
            data = Data::none;
            const char* given = nullptr;
            for (const char** a = attrs; *a != nullptr; a += 2) {
                if (is_package_name(a[0], "name", true)) given = a[1];
            }
            if (given == nullptr) {
                d->problem("  !! A part without a name is skipped");
                // With name left empty the part's data is still followed to its end, but end()
                // stores nothing for it. The same holds for a refused name below.
                return;
            }
            name = flat_part_name(given);
            if (name.empty()) d->problem("  !! Refusing part name " + std::string(given));
            return;
        }
        if (depth == 3 && in_part && data == Data::none) {
            // The parser is fed from the file's first byte without gaps, so its byte index is the
            // offset in the file.
            const XML_Index at = XML_GetCurrentByteIndex(parser);
            if (is_package_name(qname, "xmlData")) {
                data = Data::xml;
                root_pending = true;
                part.binary = false;
                // Index plus length of the start tag is the first byte of the content. It also
                // stands for the root until one is found.
                part.begin = part.end = part.root = static_cast<std::uint64_t>(at + XML_GetCurrentByteCount(parser));
            } else if (is_package_name(qname, "binaryData")) {
                data = Data::binary;
                part.binary = true;
                part.begin = part.end = static_cast<std::uint64_t>(at + XML_GetCurrentByteCount(parser));
            }
            return;
        }
        if (depth == 4 && data == Data::xml && root_pending) {
            root_pending = false;
            const XML_Index at = XML_GetCurrentByteIndex(parser);
            // The range starts at the root itself, so blanks or comments between xmlData's tag and
            // the root are left out.
            part.begin = static_cast<std::uint64_t>(at);
            // The root's name, as written, ends at a blank, '/' or '>'.
            int offset = 0;
            int size = 0;
            const char* context = XML_GetInputContext(parser, &offset, &size);
            // Starts at 1 for the '<'. For "<w:document " it grows to 11, so the missing
            // declarations go in right behind the name, before the blank.
            std::size_t length = 1;
            if (context != nullptr) {
                while (offset + static_cast<int>(length) < size &&
                       std::strchr(" \t\r\n/>", context[offset + static_cast<int>(length)]) == nullptr) {
                    ++length;
                }
            }
            part.root = part.begin + length;
            // Declarations of the elements around the part that its root
            // does not make itself, the innermost of each prefix.
            std::vector<const Declaration*> inherited;
            for (const Declaration& decl : declarations) {
                // No part's own XML is in the package's vocabulary.
                if (decl.depth >= depth || decl.uri == kPackageNamespace) continue;
                bool own = false;
                for (const Declaration& other : declarations) {
                    // An attribute may not stand twice in a tag, so a prefix the root declares
                    // itself must not be inserted again.
                    if (other.depth == depth && other.prefix == decl.prefix) own = true;
                }
                if (own) continue;
                // Declarations come outer first, so removing an earlier one of the same prefix
                // leaves the innermost.
                std::erase_if(inherited, [&](const Declaration* p) { return p->prefix == decl.prefix; });
                inherited.push_back(&decl);
            }
            for (const Declaration* decl : inherited) {
                // The leading blank separates each declaration from the root's name or from the
                // one before it.
                part.declarations += decl->prefix.empty() ? " xmlns" : " xmlns:" + decl->prefix;
                part.declarations += "=\"" + escaped(decl->uri) + "\"";
            }
        }
    }
    void end(const char* /*name*/) {
        // Deeper elements only lower the count. For the others the decrement is undone, because
        // the steps below need the depth of the element that ends; it is lowered at the very end.
        if (depth-- > 4) return;
        ++depth;
        if (depth == 3 && data != Data::none) {
            // The index is that of the end tag, so the range stops right before it. The maximum
            // keeps the end from standing before the begin.
            part.end = std::max(part.begin, static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser)));
            if (data == Data::xml && root_pending) part.begin = part.root = part.end;  // no root: an empty part
            if (!name.empty()) {
                // try_emplace leaves an existing entry alone, so with a duplicate name the first
                // part wins.
                if (!parts->try_emplace(name, part).second) {
                    d->problem("  !! Part " + name + " stands twice in the file: the first is read");
                }
                // Cleared so that a further child of the same part, ending with data still set,
                // does not store the part a second time.
                name.clear();
            }
        }
        if (depth == 2) in_part = false;
        std::erase_if(declarations, [this](const Declaration& decl) { return decl.depth == depth; });
        --depth;
    }
};

}  // namespace

bool FlatPackage::open(const char* path, std::string& error, Diagnostics& d) {
    // Shared with every body made later: a body keeps the file open even when it outlives this
    // object.
    auto file = std::make_shared<OpenFile>();
    if (!file->open(path, error)) return false;
    ParserPtr parser(XML_ParserCreate(nullptr));
    if (!parser) {
        error = "out of memory";
        return false;
    }
    Indexer indexer;
    indexer.parser = parser.get();
    indexer.d = &d;
    indexer.parts = &parts_;
    set_handler(parser.get(), indexer);
    XML_SetXmlDeclHandler(parser.get(), [](void* p, const XML_Char*, const XML_Char* encoding, int) {
        auto* idx = static_cast<Indexer*>(XML_GetUserData(static_cast<XML_Parser>(p)));
        if (encoding == nullptr) return;
        // An exception must not pass through expat's C frames. It is turned into a flag and a
        // stopped parse, and reported as out of memory below.
        try {
            idx->encoding = encoding;
        } catch (...) {
            idx->failed = true;
            XML_StopParser(static_cast<XML_Parser>(p), XML_FALSE);
        }
    });
    for (std::uint64_t at = 0;;) {
        void* buffer = XML_GetBuffer(parser.get(), static_cast<int>(kPiece));
        if (buffer == nullptr) {
            error = "out of memory";
            return false;
        }
        // Read straight into the parser's own buffer, without a copy. read_at fills the piece
        // unless the file ends, so 0 means the end and becomes the final call, in which expat
        // reports elements left open.
        const std::ptrdiff_t got = read_at(file->fd(), static_cast<char*>(buffer), kPiece, at);
        if (got < 0) {
            error = std::strerror(errno);
            return false;
        }
        at += static_cast<std::uint64_t>(got);
        if (XML_ParseBuffer(parser.get(), static_cast<int>(got), got == 0 ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
            // A stopped parse and a malformed file both arrive here. The root is asked about
            // first, so a file that breaks off before its root is reported as no Flat OPC file.
            if (!indexer.root_ok) {
                error = "no Flat OPC file";
            } else if (indexer.failed) {
                error = "out of memory";
            } else {
                error = "the file is not well-formed XML: line " +
                        std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": " +
                        XML_ErrorString(XML_GetErrorCode(parser.get()));
            }
            return false;
        }
        if (got == 0) break;
    }
    const std::string& declared = indexer.encoding;
    std::string lower = declared;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Parts are read as the bytes they are in the file, which must then be
    // in an encoding whose markup is ASCII's.
    char first[2] = {1, 1};
    // In UTF-16 the first '<' has a zero byte beside it, and a byte order mark is FF FE or FE FF;
    // this finds such files even when they declare no encoding.
    const bool wide = read_at(file->fd(), first, 2, 0) == 2 &&
                      (first[0] == 0 || first[1] == 0 || (first[0] == '\xFF' && first[1] == '\xFE') ||
                       (first[0] == '\xFE' && first[1] == '\xFF'));
    if (wide || lower.starts_with("utf-16") || lower.starts_with("ucs") || lower.starts_with("utf-32")) {
        error = "a Flat OPC file in UTF-16 is not read (UTF-8 and one-byte encodings are)";
        return false;
    }
    // A part cut out of the file no longer has the file's XML declaration, and without one a
    // parser takes it for UTF-8. Any other encoding is therefore declared again in front of each
    // XML part.
    if (!lower.empty() && lower != "utf-8" && lower != "utf8") {
        head_ = "<?xml version=\"1.0\" encoding=\"" + escaped(declared) + "\"?>";
    }
    // Set last, once the whole file has passed: bodies made without it refuse to restart.
    file_ = std::move(file);
    return true;
}

std::vector<std::string> FlatPackage::names() const {
    std::vector<std::string> names;
    names.reserve(parts_.size());
    // The parts are in a hash map, so the names come in no particular order, not that of the file.
    for (const auto& [name, part] : parts_) names.push_back(name);
    return names;
}

std::unique_ptr<Body> FlatPackage::body_of(const Part& part) const {
    // A binary part gets neither head nor declarations, as its range holds base64 text and not
    // XML.
    if (part.binary) return std::make_unique<Base64Body>(std::make_unique<FileBody>(file_, part.begin, part.end));
    return std::make_unique<FileBody>(file_, part.begin, part.end, head_, part.root, part.declarations);
}

ReadStatus FlatPackage::read(const std::string& name, EntryData& data, std::string& error, std::uint64_t limit) const {
    const auto it = parts_.find(name);
    if (it == parts_.end()) {
        error = "No such file";
        return ReadStatus::cannot_open;
    }
    std::unique_ptr<Body> body = body_of(it->second);
    data = EntryData{};
    data.claimed = body->left();
    // For a binary part the claimed size is only an upper bound of what decodes, so it is not
    // refused on that; the loop below counts the real bytes.
    if (!it->second.binary && data.claimed > limit) return ReadStatus::too_large;
    try {
        const std::uint64_t room = std::min<std::uint64_t>(data.claimed, limit);
        // Two bytes more than needed: one to notice a part that is too large, one for the closing
        // zero. With a limit of 100 and a larger claim, 102 bytes are allocated and up to 101
        // read; a size of 101 leaves no room and is too_large, while at 100 the next read gives 0
        // and the part is accepted.
        data.bytes = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(room) + 2);
        data.capacity = static_cast<std::size_t>(room) + 2;
    } catch (const std::bad_alloc&) {
        return ReadStatus::no_memory;
    }
    if (!body->restart()) return ReadStatus::cannot_open;
    for (;;) {
        // One byte more than the limit tells a part that is larger.
        const std::size_t room = data.capacity - 1 - data.size;
        if (room == 0) {
            data.claimed = data.size;
            return ReadStatus::too_large;
        }
        const std::ptrdiff_t got = body->read(data.bytes.get() + data.size, room);
        if (got < 0) {
            error = "the part does not decode";
            return ReadStatus::short_read;
        }
        if (got == 0) break;
        data.size += static_cast<std::size_t>(got);
    }
    // The claim was an estimate for a binary part; from here on it is the size really read.
    data.claimed = data.size;
    data.bytes[data.size] = '\0';
    return ReadStatus::ok;
}

ReadStatus FlatPackage::open(const std::string& name, std::unique_ptr<Body>& body, std::string& error,
                             std::uint64_t limit) const {
    const auto it = parts_.find(name);
    if (it == parts_.end()) {
        error = "No such file";
        return ReadStatus::cannot_open;
    }
    std::unique_ptr<Body> opened = body_of(it->second);
    // Here the bound itself is compared with the limit, since nothing is decoded yet. On failure
    // the caller's body is left as it was.
    if (opened->left() > limit) return ReadStatus::too_large;
    body = std::move(opened);
    return ReadStatus::ok;
}

std::unique_ptr<Body> FlatPackage::open_again(const std::string& name) const {
    const auto it = parts_.find(name);
    // Null when there is no such part; no limit is applied here.
    return it == parts_.end() ? nullptr : body_of(it->second);
}

int FlatPackage::extract(const std::string& name, const std::string& destination, Diagnostics& d) const {
    d.progress("  >> Extracting " + name + " to " + destination);
    const auto it = parts_.find(name);
    if (it == parts_.end()) {
        d.problem("  !! Unable to open " + name + ": No such file");
        return -1;
    }
    std::unique_ptr<Body> body = body_of(it->second);
    File out = open_for_writing(destination);
    if (!out || !body->restart()) {
        d.problem("  !! Unable to open output file: " + std::string(std::strerror(errno)));
        return -1;
    }
    const auto buffer = std::make_unique_for_overwrite<char[]>(kPiece);
    std::uint64_t written = 0;
    const char* problem = nullptr;
    for (;;) {
        const std::ptrdiff_t got = body->read(buffer.get(), kPiece);
        if (got < 0) {
            problem = "does not decode";
            break;
        }
        if (got == 0) break;
        written += static_cast<std::uint64_t>(got);
        // Checked before the piece is written, so the output never grows beyond the limit.
        if (written > kMaxPictureSize) {
            problem = "is too large";
            break;
        }
        if (std::fwrite(buffer.get(), 1, static_cast<std::size_t>(got), out.get()) != static_cast<std::size_t>(got)) {
            problem = "cannot be written";
            break;
        }
    }
    // fwrite may leave bytes in the stream's buffer; flushing brings out a full disk while the
    // file can still be removed and the failure reported.
    if (problem == nullptr && std::fflush(out.get()) != 0) problem = "cannot be written";
    if (problem != nullptr) {
        // Closed before it is removed, so no incomplete file is left at the destination.
        out.reset();
        std::remove(destination.c_str());
        d.problem("  !! Part " + name + " " + problem);
        return -1;
    }
    d.progress("    >> " + std::to_string(static_cast<long>(written / 1024)) + "K written");
    return 0;
}

// ---- pictures decoded from office:binary-data ------------------------------------

bool Base64File::write(const std::string& bytes) {
    if (bytes.empty()) return true;
    // The first 64 bytes are kept apart, because the rest may already have gone to the file when
    // the format is looked at; the signatures in picture_extension reach no further than byte 44.
    if (head_.size() < 64) head_.append(bytes, 0, std::min<std::size_t>(64 - head_.size(), bytes.size()));
    written_ += bytes.size();
    // Counts decoded bytes over all calls, including the present ones, before any of them is
    // stored.
    if (written_ > kMaxPictureSize) {
        too_large_ = true;
        return false;
    }
    // Small pictures never touch the disk. Once a file is open, later bytes go straight to it.
    if (!file_ && written_ <= kHeldPicture) {
        held_ += bytes;
        return true;
    }
    if (!file_) {
        file_ = open_for_writing(path_);
        if (!file_) {
            error_ = std::strerror(errno);
            return false;
        }
        // What was held comes before the new bytes, so it has to be written first to keep the
        // order.
        if (std::fwrite(held_.data(), 1, held_.size(), file_.get()) != held_.size()) return false;
        held_.clear();
        held_.shrink_to_fit();
    }
    return std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) == bytes.size();
}

bool Base64File::feed(std::string_view text) {
    // A failure is final: later text is ignored, and finish reports it and clears up.
    if (failed_) return false;
    decoded_.clear();
    if (!decoder_.feed(text, decoded_) || !write(decoded_)) failed_ = true;
    return !failed_;
}

bool Base64File::finish() {
    decoded_.clear();
    // The decoder may still hold bytes that end the picture, so write is called once more and can
    // also open the file here.
    if (!failed_ && (!decoder_.finish(decoded_) || !write(decoded_))) failed_ = true;
    if (!failed_ && file_ && std::fflush(file_.get()) != 0) failed_ = true;
    // Remembered before the file is closed, since only a file opened here may be removed. After
    // success without a file the picture is in held_.
    const bool had_file = file_ != nullptr;
    file_.reset();
    if (failed_ && had_file) std::remove(path_.c_str());
    if (failed_) held_.clear();
    return !failed_;
}

std::string picture_extension(std::string_view head, std::string_view media_type) {
    const auto starts = [head](std::string_view magic) { return head.starts_with(magic); };
    if (starts("\x89PNG")) return "png";
    if (starts("\xFF\xD8\xFF")) return "jpg";
    if (starts("GIF8")) return "gif";
    if (starts("BM")) return "bmp";
    // The length is given because these signatures contain zero bytes, at which a plain literal
    // would be cut off.
    if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) return "tiff";
    // RIFF is a container for other formats too; the type stands at byte 8.
    if (starts("RIFF") && head.size() >= 12 && head.substr(8, 4) == "WEBP") return "webp";
    if (starts("%PDF")) return "pdf";
    if (starts("\xD7\xCD\xC6\x9A") || starts(std::string_view("\x01\x00\x09\x00", 4)) ||
        starts(std::string_view("\x02\x00\x09\x00", 4)))
        return "wmf";
    // The first four bytes alone are too common to decide, so the mark at byte 40 is asked for as
    // well.
    if (starts(std::string_view("\x01\x00\x00\x00", 4)) && head.size() >= 44 && head.substr(40, 4) == " EMF")
        return "emf";
    std::string_view text = head;
    while (!text.empty() && std::strchr(" \t\r\n", text.front()) != nullptr) text.remove_prefix(1);
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // No other picture is XML: an XML prolog starts an SVG document.
    if (text.starts_with("<svg") || text.starts_with("<?xml") || text.starts_with("<!--")) return "svg";
    // Only a subtype of letters and digits makes a name.
    if (media_type.starts_with("image/")) {
        std::string_view subtype = media_type.substr(6);
        // The subtype comes from the document and becomes part of a file name. "image/jp2" gives
        // "jp2", while "image/x-foo" is turned down for its hyphen and ends as "bin".
        if (!subtype.empty() && subtype.size() <= 8 && std::all_of(subtype.begin(), subtype.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c));
            }))
            return std::string(subtype);
    }
    return "bin";
}

}  // namespace skelvor
