// Writes the single-file form of a package that make_odt or make_docx made:
// a flat OpenDocument file (office:document: the meta, the styles and the
// content in one file, each picture and formula object inline where the
// body cites it), or Word's Flat OPC (one pkg:part per part, binary parts
// in base64).
//
//   make_flat IN.odt OUT.fodt
//   make_flat IN.docx OUT.xml
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

namespace {

// Prints one line to stderr and ends the program with status 1. It does not return, so callers go
// on to use the handle or data without another check.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "make_flat: %s\n", what.c_str());
    std::exit(1);
}

// Each round packs three bytes into a 24-bit number and writes it as four characters of six bits,
// highest first. A short last group is filled up with zero bits. The single byte 0x4D gives bits =
// 0x4D0000, indexes 19 and 16, and so TQ==. Empty input gives an empty string.
std::string base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(bytes.size() / 3 * 4 + bytes.size() / 57 + 8);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned bits = 0;
        for (std::size_t k = 0; k < 3; ++k) bits = bits << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        // n input bytes reach into n + 1 characters, so k <= n picks the ones that carry data and
        // the rest become '='.
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[bits >> (18 - 6 * k) & 63] : '=';
        // i steps by three, so this is true at each nineteenth group: 57 input bytes make one line
        // of 76 characters.
        if (i % 57 == 54) out += '\n';
    }
    return out;
}

// Owns a read-only libzip handle. The constructor either opens it or ends the program, so the
// other methods can rely on zip_. Copying is deleted because two owners would discard the same
// handle twice.
class Archive {
public:
    explicit Archive(const char* path) {
        int error = 0;
        zip_ = zip_open(path, ZIP_RDONLY, &error);
        if (zip_ == nullptr) fail(std::string("cannot open ") + path);
    }
    ~Archive() { zip_discard(zip_); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    bool has(const std::string& name) const { return zip_name_locate(zip_, name.c_str(), 0) >= 0; }
    // Returns the whole inflated entry. A missing name ends the program, so ask has() first for a
    // part that may be absent.
    std::string read(const std::string& name) const {
        zip_stat_t st;
        zip_file_t* f = zip_stat(zip_, name.c_str(), 0, &st) == 0 ? zip_fopen(zip_, name.c_str(), 0) : nullptr;
        if (f == nullptr) fail("cannot read " + name);
        std::string bytes(st.size, '\0');
        const zip_int64_t got = zip_fread(f, bytes.data(), st.size);
        zip_fclose(f);
        if (got != static_cast<zip_int64_t>(st.size)) fail("short " + name);
        return bytes;
    }
    zip_t* get() const { return zip_; }

private:
    zip_t* zip_;
};

// The text between the root's start tag and its end tag.
std::string_view inside_root(std::string_view xml) {
    std::size_t start = xml.find('<');
    // Steps over the XML declaration and a DOCTYPE, to the '<' that opens the root.
    while (start != std::string_view::npos && (xml[start + 1] == '?' || xml[start + 1] == '!'))
        start = xml.find('<', start + 1);
    const std::size_t open_end = xml.find('>', start);
    // The last end tag of a document is the root's, so nesting need not be tracked.
    const std::size_t close = xml.rfind("</");
    if (open_end == std::string_view::npos || close == std::string_view::npos || close < open_end) return {};
    return xml.substr(open_end + 1, close - open_end - 1);
}

// The root's start tag without its '>' and the name it ends with.
std::string_view root_tag(std::string_view xml) {
    std::size_t start = xml.find('<');
    while (start != std::string_view::npos && (xml[start + 1] == '?' || xml[start + 1] == '!'))
        start = xml.find('<', start + 1);
    return xml.substr(start, xml.find('>', start) - start);
}

// The value of attribute `name` in a tag.
std::string attribute(std::string_view tag, std::string_view name) {
    // This is a plain text match, so callers pass the name with its prefix. For xlink:href the
    // value starts 12 characters on: ten for the name and two for the equals sign and quote.
    // Entities in the value stay escaped.
    const std::size_t at = tag.find(std::string(name) + "=\"");
    if (at == std::string_view::npos) return {};
    const std::size_t from = at + name.size() + 2;
    return std::string(tag.substr(from, tag.find('"', from) - from));
}

std::string without_prefix(std::string href) {
    // A reference may read ./Object 1, while the archive's entry names have no leading dot.
    if (href.starts_with("./")) href.erase(0, 2);
    return href;
}

// A formula object's document as it stands inline: from its root on.
std::string_view from_root(std::string_view xml) {
    std::size_t start = xml.find('<');
    while (start != std::string_view::npos && (xml[start + 1] == '?' || xml[start + 1] == '!'))
        start = xml.find('<', start + 1);
    return start == std::string_view::npos ? std::string_view() : xml.substr(start);
}

// content.xml's body with each cited picture and object inline.
std::string inline_everything(std::string_view body, const Archive& odt) {
    // Keyed by entry name, so a picture cited by many figures is read and encoded once. References
    // handed out stay valid, as std::map does not move its elements on insertion.
    std::map<std::string, std::string> cache;
    const auto cached = [&](const std::string& name, bool picture) -> const std::string& {
        auto it = cache.find(name);
        if (it == cache.end()) {
            const std::string bytes = odt.read(name);
            // from_root returns a view into bytes, which ends with this block, so the text is
            // copied. The prolog is cut off because it may not stand inside another document.
            it = cache.emplace(name, picture ? base64(bytes) : std::string(from_root(bytes))).first;
        }
        return it->second;
    };
    std::string out;
    out.reserve(body.size() + body.size() / 8);
    for (std::size_t at = 0;;) {
        // Both searches need xlink:href to be the first attribute, after exactly one space, which
        // is how make_odt writes these tags.
        const std::size_t image = body.find("<draw:image xlink:href=\"", at);
        const std::size_t object = body.find("<draw:object xlink:href=\"", at);
        // npos is the largest value, so the minimum is the nearer match, and is npos only when
        // neither kind is left.
        const std::size_t next = std::min(image, object);
        if (next == std::string_view::npos) {
            out += body.substr(at);
            return out;
        }
        out += body.substr(at, next - at);
        const std::size_t tag_end = body.find('>', next);
        const std::string_view tag = body.substr(next, tag_end - next);
        const std::string href = without_prefix(attribute(tag, "xlink:href"));
        if (next == image) {
            const std::string type = attribute(tag, "draw:mime-type");
            out += "<draw:image" + (type.empty() ? std::string() : " draw:mime-type=\"" + type + "\"") +
                   "><office:binary-data>" + cached(href, true) + "</office:binary-data></draw:image>";
            at = tag_end + 1;  // an empty element: <draw:image .../>
        } else {
            out += "<draw:object>" + cached(href + "/content.xml", false) + "</draw:object>";
            // Unlike the image, the object has content and an end tag; all of it is replaced by
            // the formula document.
            at = body.find("</draw:object>", tag_end) + std::strlen("</draw:object>");
        }
    }
}

// office:document: the meta, the styles (shared, then automatic), the body.
std::string flat_opendocument(const Archive& odt) {
    const std::string content = odt.read("content.xml");
    const std::string styles = odt.read("styles.xml");
    const std::string meta = odt.has("meta.xml") ? odt.read("meta.xml") : std::string();
    std::string tag(root_tag(content));
    // Only the element name changes. The namespace declarations and office:version after it are
    // kept, and they must also cover the prefixes used in styles.xml, whose own root is dropped.
    tag.replace(0, std::strlen("<office:document-content"), "<office:document");
    // Added only when absent, since a repeated attribute would make the file ill-formed. The meta
    // prefix below is needed because meta.xml's root, which declared it, is dropped.
    if (tag.find("xmlns:math=") == std::string::npos) tag += " xmlns:math=\"http://www.w3.org/1998/Math/MathML\"";
    if (tag.find("xmlns:meta=") == std::string::npos)
        tag += " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\"";
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + tag +
                      " office:mimetype=\"application/vnd.oasis.opendocument.text\">\n";
    if (!meta.empty()) out += std::string(inside_root(meta)) + "\n";
    // styles.xml's children but its font faces, which content.xml has too.
    std::string_view shared = inside_root(styles);
    const std::size_t faces = shared.find("<office:font-face-decls>");
    if (faces != std::string_view::npos) {
        const std::size_t end = shared.find("</office:font-face-decls>") + std::strlen("</office:font-face-decls>");
        out += std::string(shared.substr(0, faces)) + std::string(shared.substr(end));
    } else {
        out += shared;
    }
    out += "\n" + inline_everything(inside_root(content), odt) + "\n</office:document>\n";
    return out;
}

std::string flat_opc(const Archive& docx) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<?mso-application progid=\"Word.Document\"?>\n"
                      "<pkg:package xmlns:pkg=\"http://schemas.microsoft.com/office/2006/xmlPackage\">\n";
    const zip_int64_t count = zip_get_num_entries(docx.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const std::string name = zip_get_name(docx.get(), static_cast<zip_uint64_t>(i), 0);
        // Directory entries hold no data, and the content type list is replaced by the
        // pkg:contentType attribute on each part.
        if (name.ends_with('/') || name == "[Content_Types].xml") continue;
        const std::string bytes = docx.read(name);
        if (name.ends_with(".xml") || name.ends_with(".rels")) {
            // Part names start with a slash, which ZIP entry names lack: word/document.xml becomes
            // /word/document.xml.
            out += "<pkg:part pkg:name=\"/" + name + "\" pkg:contentType=\"application/xml\"><pkg:xmlData>";
            out += from_root(bytes);
            out += "</pkg:xmlData></pkg:part>\n";
        } else {
            out += "<pkg:part pkg:name=\"/" + name +
                   "\" pkg:contentType=\"application/octet-stream\" pkg:compression=\"store\"><pkg:binaryData>";
            out += base64(bytes);
            out += "</pkg:binaryData></pkg:part>\n";
        }
    }
    return out + "</pkg:package>\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_flat IN.odt OUT.fodt | make_flat IN.docx OUT.xml\n");
        return 2;
    }
    const Archive in(argv[1]);
    // A content.xml at the top of the archive marks an OpenDocument package; anything else is
    // treated as a Word package.
    const std::string flat = in.has("content.xml") ? flat_opendocument(in) : flat_opc(in);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(flat.data(), static_cast<std::streamsize>(flat.size()));
    if (!out) fail(std::string("cannot write ") + argv[2]);
    std::printf("%s: %.1f MB\n", argv[2], static_cast<double>(flat.size()) / (1 << 20));
    return 0;
}
