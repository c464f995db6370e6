/*
 * Turns a picture named relative to an image directory into one that can be included, or into a
 * short text saying why it cannot. prepare answers from done_ when it can; otherwise convert
 * checks the name, reads the head of the file, lets sniff pick the format and branches on it. PNG,
 * JPEG and PDF keep their bytes and at most gain a name with a fitting extension, while the rest
 * go through the function table obtained from module_. Output leaves by free_name and then
 * write_file or copy_file, which share the files_written_ count. Within convert the order matters:
 * what needs the head comes before the whole file is read, and the module is loaded before its
 * table is used.
 */
#include "package/picture_convert.h"

#include "package/picture_codecs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace skelvor {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- names

// A name made of non-empty folders and a file, none of them "." or "..",
// with no backslash (read as a folder separator by some) and no NUL.
bool acceptable_name(std::string_view name) {
    if (name.empty() || name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = name.find('/', start);
        // When no slash is left, the count passed is npos and substr takes the rest. An empty part
        // covers a leading slash, a doubled one and a trailing one: "/a", "a//b" and "a/" all
        // fail.
        std::string_view part = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

// The extension of the last part of `name`, with its dot; empty when the
// part has none or is all extension (".png").
std::string_view extension(std::string_view name) {
    std::size_t slash = name.rfind('/');
    std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
    std::size_t dot = name.rfind('.');
    // A dot before `base` belongs to a folder, as in "a.b/c", and a dot at `base` starts a hidden
    // file's name, as in "a/.png". Both give an empty extension.
    if (dot == std::string_view::npos || dot <= base) return {};
    return name.substr(dot);
}

}  // namespace

// Goes by the text after the last dot, provided that dot is in the last part of the name. Unlike
// extension(), it takes a name that is all extension, so ".png" passes here.
bool includable_by_name(std::string_view name) {
    std::size_t dot = name.rfind('.');
    std::size_t slash = name.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return false;
    std::string ext(name.substr(dot + 1));
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which bytes above 127 become where char is signed.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "pdf";
}

namespace {

std::string_view stem(std::string_view name) { return name.substr(0, name.size() - extension(name).size()); }

// ---------------------------------------------------------------- files

struct FileCloser {
    // unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
    // fclose.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// missing is kept apart from failed so that convert can tell the user the file is not there rather
// than unreadable.
enum class ReadResult { ok, missing, too_large, failed };

// Reads at most `limit` bytes of `path`; too_large when the file is longer
// and `whole` is set.
ReadResult read_file(const std::string& path, std::size_t limit, bool whole, std::string& out) {
    out.clear();
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) return errno == ENOENT ? ReadResult::missing : ReadResult::failed;
    char buf[65536];
    while (out.size() < limit) {
        // Never asks for more than is left of the limit: with a limit of 100000 the first read
        // wants 65536 bytes and the second 34464.
        std::size_t want = std::min(sizeof buf, limit - out.size());
        std::size_t got = std::fread(buf, 1, want, f.get());
        out.append(buf, got);
        // A short read means either the end of the file or an error, and only ferror tells them
        // apart. On an error, `out` still holds what was read before it.
        if (got < want) return std::ferror(f.get()) ? ReadResult::failed : ReadResult::ok;
    }
    // The loop ended because `out` holds exactly `limit` bytes, which does not tell whether the
    // file goes on. One more byte settles it, so a file of exactly the limit is still ok.
    if (whole && std::fgetc(f.get()) != EOF) return ReadResult::too_large;
    return ReadResult::ok;
}

// These four readers do not check bounds: the caller must know that the two or four bytes at `at`
// exist. The casts stop bytes above 127 from being sign-extended into the higher bits. Bytes 28 00
// (hex) read as 40 here and as 10240 in be16.
std::uint32_t le16(std::string_view s, std::size_t at) {
    return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}
std::uint32_t le32(std::string_view s, std::size_t at) { return le16(s, at) | le16(s, at + 2) << 16; }
std::uint32_t be16(std::string_view s, std::size_t at) {
    return static_cast<unsigned char>(s[at]) << 8 | static_cast<unsigned char>(s[at + 1]);
}
std::uint32_t be32(std::string_view s, std::size_t at) { return be16(s, at) << 16 | be16(s, at + 2); }

// ---------------------------------------------------------------- formats

enum class Kind { unknown, png, jpeg, pdf, gif, bmp, tiff, webp, pcx, ico, wmf, emf, svg, svm };

bool looks_like_svg(std::string_view head) {
    std::string_view s = head;
    if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
    std::size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return false;
    s.remove_prefix(first);
    // An XML prolog, comment or doctype can open any XML document, so these starts only make the
    // text a candidate; the "<svg" search below decides, within the bytes given.
    if (!s.starts_with("<?xml") && !s.starts_with("<svg") && !s.starts_with("<!--") && !s.starts_with("<!DOCTYPE"))
        return false;
    return s.find("<svg") != std::string_view::npos;
}

// The format of a file from its first bytes.
Kind sniff(std::string_view h) {
    // Compares at most as many bytes as `magic` has, so input shorter than the signature compares
    // unequal.
    auto at = [&h](std::size_t pos, std::string_view magic) { return h.substr(pos, magic.size()) == magic; };
    if (at(0, "\x89PNG\r\n\x1a\n")) return Kind::png;
    if (at(0, "\xFF\xD8\xFF")) return Kind::jpeg;
    if (at(0, "%PDF-")) return Kind::pdf;
    if (at(0, "GIF87a") || at(0, "GIF89a")) return Kind::gif;
    // The lengths are given because these signatures contain a NUL, at which a string_view made
    // from a plain literal would end.
    if (at(0, std::string_view("II*\0", 4)) || at(0, std::string_view("MM\0*", 4))) return Kind::tiff;
    if (at(0, "RIFF") && at(8, "WEBP")) return Kind::webp;
    if (at(0, "VCLMTF")) return Kind::svm;
    // Two letters are too weak a signature, so the header length at offset 14 must also be one of
    // the listed values. The size test covers that read.
    if (h.size() >= 26 && at(0, "BM")) {
        std::uint32_t header = le32(h, 14);
        if (header == 12 || header == 16 || header == 40 || header == 52 || header == 56 || header == 64 ||
            header == 108 || header == 124)
            return Kind::bmp;
    }
    // PCX has just one signature byte, so the next three must also hold plausible values, and the
    // file must be at least 128 bytes long.
    if (h.size() >= 128 && h[0] == '\x0A' && static_cast<unsigned char>(h[1]) <= 5 &&
        static_cast<unsigned char>(h[2]) <= 1) {
        unsigned bits = static_cast<unsigned char>(h[3]);
        if (bits == 1 || bits == 2 || bits == 4 || bits == 8) return Kind::pcx;
    }
    if (h.size() >= 22 && (at(0, std::string_view("\0\0\1\0", 4)) || at(0, std::string_view("\0\0\2\0", 4))) &&
        le16(h, 4) > 0)
        return Kind::ico;
    if (at(0, "\xD7\xCD\xC6\x9A")) return Kind::wmf;
    // Metafiles without the four-byte key tested above are recognised by their first three 16-bit
    // fields agreeing.
    if (h.size() >= 18 && (le16(h, 0) == 1 || le16(h, 0) == 2) && le16(h, 2) == 9 &&
        (le16(h, 4) == 0x0300 || le16(h, 4) == 0x0100))
        return Kind::wmf;
    // The constant is the text " EMF" read as a little-endian number. Requiring 88 bytes also
    // covers the reads emf_size makes later, which end at offset 24.
    if (h.size() >= 88 && le32(h, 0) == 1 && le32(h, 40) == 0x464D4520) return Kind::emf;
    // Comes last because it searches the text instead of comparing fixed positions.
    if (looks_like_svg(h)) return Kind::svg;
    return Kind::unknown;
}

// Besides naming the format, the result is passed as the `coder` argument of the picture module's
// functions. The empty string stands for an unknown format.
const char* format_name(Kind kind) {
    switch (kind) {
    case Kind::png: return "PNG";
    case Kind::jpeg: return "JPEG";
    case Kind::pdf: return "PDF";
    case Kind::gif: return "GIF";
    case Kind::bmp: return "BMP";
    case Kind::tiff: return "TIFF";
    case Kind::webp: return "WEBP";
    case Kind::pcx: return "PCX";
    case Kind::ico: return "ICO";
    case Kind::wmf: return "WMF";
    case Kind::emf: return "EMF";
    case Kind::svg: return "SVG";
    case Kind::svm: return "SVM";
    case Kind::unknown: break;
    }
    return "";
}

// ---------------------------------------------------------------- PNG and JPEG as they are

std::uint32_t crc32(std::string_view data) {
    // Built on the first call and kept: entry n is the remainder of the single byte n after eight
    // shift steps, so the loop below handles a byte with one lookup.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) crc = table[(crc ^ c) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Size of a PNG whose chunks are whole, with right checksums, from IHDR to
// IEND: pdflatex stops on a damaged one.
bool png_size(std::string_view png, int& width, int& height) {
    // Starts after the eight signature bytes, so the caller must have recognised the PNG first;
    // with fewer bytes the unsigned subtraction in the loop condition would wrap.
    std::size_t at = 8;
    bool first = true;
    // A chunk takes 12 bytes besides its data: four each for length, type and checksum.
    while (png.size() - at >= 12) {
        std::uint32_t length = be32(png, at);
        // Compares against what is left instead of adding to `length`, which comes from the file
        // and may be anything up to 32 bits. The loop condition guarantees that the subtraction
        // does not wrap.
        if (length > png.size() - at - 12) return false;
        std::string_view type = png.substr(at + 4, 4);
        // The checksum covers type and data but not the length field. For an IHDR at offset 8 with
        // 13 data bytes, it covers offsets 12 to 28, is stored at 29, and the next chunk starts at
        // 33.
        if (crc32(png.substr(at + 4, 4 + length)) != be32(png, at + 8 + length)) return false;
        if (first) {
            if (type != "IHDR" || length != 13) return false;
            std::uint32_t w = be32(png, at + 8), h = be32(png, at + 12);
            // The upper bound is the largest int, so the casts below keep the value.
            if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
            width = static_cast<int>(w);
            height = static_cast<int>(h);
            first = false;
        }
        // Reaching IEND is the only way to succeed; running out of bytes first returns false, even
        // though width and height may already be set. Bytes after IEND are not looked at.
        if (type == "IEND") return true;
        at += 12 + length;
    }
    return false;
}

// Size from a JPEG's frame header; false when none is found before the
// scan or the end of `jpeg`.
bool jpeg_size(std::string_view jpeg, int& width, int& height) {
    // Skips the two-byte start marker; the caller has already matched it through sniff.
    std::size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        if (jpeg[at] != '\xFF') return false;
        unsigned marker = static_cast<unsigned char>(jpeg[at + 1]);
        // Any number of FF fill bytes may precede a marker, so this moves one byte and looks
        // again.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // These markers stand alone, with no length field after them.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return false;
        std::uint32_t length = be16(jpeg, at + 2);
        // The length counts its own two bytes, so a smaller value is invalid.
        if (length < 2) return false;
        // C4, C8 and CC lie within the range of the frame markers but do not start a frame.
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Length, precision, height and width take 7 bytes after the marker. In FF C0 00 11 08
            // 01 E0 02 80 the height is 01E0, or 480, and the width 0280, or 640.
            if (length < 7 || at + 9 > jpeg.size()) return false;
            height = static_cast<int>(be16(jpeg, at + 5));
            width = static_cast<int>(be16(jpeg, at + 7));
            return width > 0 && height > 0;
        }
        // The length leaves out the marker, hence the extra 2. The result may lie past the end,
        // which the loop condition catches.
        at += 2 + length;
    }
    return false;
}

// ---------------------------------------------------------------- through the picture module

// libwmf writes its complaints about a damaged metafile to standard output
// and standard error itself; the caller reports one line per picture
// instead. Both point to /dev/null while this lives, and what was buffered
// meanwhile is flushed there.
class QuietConsole {
public:
    QuietConsole() {
        // Flushes what the program itself has buffered while the descriptors still point to their
        // real targets; otherwise that text would end up in /dev/null. The redirection holds for
        // the whole process, not just the calling thread.
        std::fflush(stdout);
        std::fflush(stderr);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        for (int k = 0; k < 2; ++k) {
            saved_[k] = dup(kFds[k]);
            // A descriptor that could not be saved is left alone, since the destructor would have
            // no way to restore it.
            if (saved_[k] >= 0 && null >= 0) dup2(null, kFds[k]);
        }
        if (null >= 0) close(null);
    }
    ~QuietConsole() {
        // Must come before the descriptors are restored, or text the library left in the buffers
        // would reach the console after all.
        std::fflush(stdout);
        std::fflush(stderr);
        for (int k = 0; k < 2; ++k) {
            if (saved_[k] < 0) continue;
            dup2(saved_[k], kFds[k]);
            close(saved_[k]);
        }
    }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;

private:
    static constexpr int kFds[2] = {STDOUT_FILENO, STDERR_FILENO};
    // Matches kFds by index; a negative entry means there is nothing to restore.
    int saved_[2] = {-1, -1};
};

// Bytes of a data: address's payload, base64 or percent-encoded; XML
// character references and white space inside base64 are skipped.
std::string decode_payload(std::string_view payload, bool base64) {
    std::string out;
    if (!base64) {
        for (std::size_t k = 0; k < payload.size(); ++k) {
            // "%3C" becomes "<". A percent sign without two hex digits after it is kept as an
            // ordinary character.
            if (payload[k] == '%' && k + 2 < payload.size() &&
                std::isxdigit(static_cast<unsigned char>(payload[k + 1])) &&
                std::isxdigit(static_cast<unsigned char>(payload[k + 2]))) {
                out += static_cast<char>(std::stoi(std::string(payload.substr(k + 1, 2)), nullptr, 16));
                k += 2;
            } else {
                out += payload[k];
            }
        }
        return out;
    }
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t k = 0; k < payload.size(); ++k) {
        char c = payload[k];
        int v = c >= 'A' && c <= 'Z'   ? c - 'A'
                : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '+' || c == '-' ? 62
                : c == '/' || c == '_' ? 63
                                       : -1;
        // '&' and '=' also have v == -1, so both must be handled before the line that skips
        // unknown characters. Otherwise the letters and digits of a reference such as "&#10;"
        // would be decoded as data.
        if (c == '&') {
            std::size_t end = payload.find(';', k);
            if (end == std::string_view::npos) break;
            k = end;
            continue;
        }
        if (c == '=') break;
        if (v < 0) continue;
        bits = bits << 6 | static_cast<std::uint32_t>(v);
        // Four characters of 6 bits make three bytes: "TWFu" gives 19, 22, 5 and 46, together
        // 4D616E in hex, which is "Man".
        if (++count == 4) {
            out += static_cast<char>(bits >> 16);
            out += static_cast<char>(bits >> 8);
            out += static_cast<char>(bits);
            bits = 0;
            count = 0;
        }
    }
    // Two left-over characters hold 12 bits, one byte and 4 bits of padding: "TQ" gives 1232, and
    // 1232 >> 4 is 77, "M". Three hold 18 bits, two bytes and 2 bits of padding. A single one
    // holds less than a byte and is dropped.
    if (count == 2) out += static_cast<char>(bits >> 4);
    if (count == 3) {
        out += static_cast<char>(bits >> 10);
        out += static_cast<char>(bits >> 2);
    }
    return out;
}

// Only `text` is folded to lower case, so `prefix` must be given in lower case.
bool iequals_prefix(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t k = 0; k < prefix.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(text[k])) != prefix[k]) return false;
    return true;
}

// Pixels of the pictures an SVG embeds as data:image/ addresses, which
// librsvg hands whole to its image loaders; -1 when one of them cannot be
// measured or nesting is too deep.
long long embedded_pixels(const PictureCodecs& codecs, std::string_view svg, int depth) {
    long long total = 0;
    for (std::size_t at = 0; (at = svg.find("data:", at)) != std::string_view::npos; at += 5) {
        // Skips "data:" at the end of a longer word, such as "metadata:".
        if (at > 0 && std::isalnum(static_cast<unsigned char>(svg[at - 1]))) continue;
        std::string_view rest = svg.substr(at + 5);
        if (!iequals_prefix(rest, "image/")) continue;
        std::size_t comma = rest.find(',');
        // The payload ends at the quote, bracket or tag that closes the address. If none follows,
        // `end` is npos and the substr below takes everything to the end of the text.
        std::size_t end = rest.find_first_of("\"')<", comma == std::string_view::npos ? 0 : comma);
        if (comma == std::string_view::npos || end < comma) return -1;
        std::string_view header = rest.substr(0, comma);
        bool base64 = header.size() >= 7 && iequals_prefix(header.substr(header.size() - 7), ";base64");
        std::string bytes = decode_payload(rest.substr(comma + 1, end - comma - 1), base64);
        long long w = 0, h = 0;
        Kind kind = sniff(bytes);
        if (kind == Kind::png && bytes.size() >= 24) {
            // Offsets 16 and 20 are the width and height in IHDR, after the signature and the
            // chunk's length and type. No checksum is verified here, unlike in png_size.
            w = be32(bytes, 16);
            h = be32(bytes, 20);
        } else if (kind == Kind::jpeg) {
            int jw = 0, jh = 0;
            if (!jpeg_size(bytes, jw, jh)) return -1;
            w = jw;
            h = jh;
        } else if (kind == Kind::svg) {
            // The outermost SVG has depth 0, so SVGs may be nested three deep inside it; one found
            // at depth 3 is refused. This bounds the recursion.
            if (depth >= 3) return -1;
            long long inner = embedded_pixels(codecs, bytes, depth + 1);
            if (inner < 0) return -1;
            // w and h stay 0 for an embedded SVG, so it adds only the pixels of the pictures
            // within it.
            total += inner;
        } else if (kind == Kind::gif || kind == Kind::bmp || kind == Kind::tiff || kind == Kind::webp ||
                   kind == Kind::ico) {
            if (!codecs.ping(bytes, format_name(kind), 0, w, h)) return -1;
            if (kind == Kind::gif) {  // the loader allocates the whole screen
                w = std::max<long long>(w, le16(bytes, 6));
                h = std::max<long long>(h, le16(bytes, 8));
            }
        } else {
            return -1;
        }
        total += w * h;
        // The limit applies to the running sum, so many small pictures can exceed it together just
        // as one large picture can.
        if (total > PictureConverter::kMaxPixels) return -1;
    }
    return total;
}

// The SVG as a one-page PDF; a problem text when it cannot be drawn.
std::string svg_to_pdf(const PictureCodecs& codecs, std::string_view svg, std::string& pdf, double& width_px,
                       double& height_px) {
    // The measuring comes first because drawing is what makes librsvg load the embedded pictures.
    // An empty return value means success, here as in the helpers of convert.
    if (embedded_pixels(codecs, svg, 0) < 0) return "embeds a picture that is too large or cannot be read";
    if (!codecs.svg_to_pdf(svg, pdf, width_px, height_px)) return "cannot be decoded";
    return {};
}

// ---------------------------------------------------------------- EMF

// Size in device pixels from an EMF header's bounds (inclusive).
void emf_size(std::string_view emf, int& width, int& height) {
    auto value = [&emf](std::size_t at) { return static_cast<std::int32_t>(le32(emf, at)); };
    // Widened before subtracting, since the difference of two 32-bit values may not fit in 32
    // bits. Both edges count: left 0 and right 99 make a width of 100.
    long long w = static_cast<long long>(value(16)) - value(8) + 1;
    long long h = static_cast<long long>(value(20)) - value(12) + 1;
    // Bounds that are empty, reversed or larger than 1 << 24 leave width and height as the caller
    // set them; convert passes zeros, meaning unknown.
    if (w > 0 && h > 0 && w <= 1 << 24 && h <= 1 << 24) {
        width = static_cast<int>(w);
        height = static_cast<int>(h);
    }
}

// ---------------------------------------------------------------- answers

PreparedPicture failure(std::string problem, int width = 0, int height = 0) {
    PreparedPicture p;
    p.problem = std::move(problem);
    p.width_px = width;
    p.height_px = height;
    return p;
}

// The counterpart of failure(): ok is set together with `file`, and `problem` stays empty.
PreparedPicture success(std::string file, int width, int height) {
    PreparedPicture p;
    p.ok = true;
    p.file = std::move(file);
    p.width_px = width;
    p.height_px = height;
    return p;
}

std::string too_large(long long width, long long height) {
    return "is too large (" + std::to_string(width) + " x " + std::to_string(height) + " pixels)";
}

// Size of what is read to recognise a picture and find its size.
constexpr std::size_t kHeadSize = 1 << 20;

// Metafiles drawn as pixels: dots per inch, largest size.
constexpr double kMetafileDpi = 300;
// Half of PictureConverter::kMaxPixels. A metafile above it is drawn at a lower density instead of
// being refused.
constexpr double kMaxMetafilePixels = 50e6;
// Used when the caller gives no width and the metafile's own width is not between 1 and 1000 mm.
constexpr double kDefaultWidthMm = 150;

}  // namespace

PictureConverter::PictureConverter(std::string image_dir, std::vector<std::string> modules)
    : dir_(std::move(image_dir)), module_(std::move(modules)) {}

PreparedPicture PictureConverter::prepare(const std::string& name, double width_mm) {
    auto found = done_.find(name);
    if (found != done_.end()) return found->second;
    PreparedPicture result = convert(name, width_mm);
    // Failures are stored too, so a picture that could not be prepared is not tried again under
    // the same name.
    done_.emplace(name, result);
    return result;
}

std::string PictureConverter::free_name(const std::string& name, const std::string& ext) const {
    std::string base(stem(name));
    if (base.empty() || base.back() == '/') base += "picture";
    // For "fig.gif" and ".png" this tries "fig.png", then "fig-1.png", "fig-2.png" and so on.
    for (int n = 0;; ++n) {
        std::string candidate = base;
        if (n > 0) candidate.append("-").append(std::to_string(n));
        candidate += ext;
        std::error_code ec;
        // symlink_status does not follow links, so a link whose target is gone still counts as a
        // taken name.
        if (!fs::exists(fs::symlink_status(dir_ + "/" + candidate, ec))) return candidate;
    }
}

bool PictureConverter::write_file(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    // "x": never replaces a file or follows a link left in the way.
    File f(std::fopen(path.c_str(), "wbx"));
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
    // release() hands the file over so that it is closed just once, here, where the result can be
    // checked: buffered data may fail to reach the disk only at this point. fclose stands left of
    // && so that it runs even after a failed write.
    ok = std::fclose(f.release()) == 0 && ok;
    // A partly written file is removed so that it cannot be mistaken for a finished picture.
    if (!ok) std::remove(path.c_str());
    if (ok) ++files_written_;
    return ok;
}

bool PictureConverter::copy_file(const std::string& from, const std::string& to) {
    std::error_code ec;
    // A link costs no copying, but both names then share the same contents. It fails if `to`
    // exists, and the fallback through write_file does not replace a file either.
    fs::create_hard_link(dir_ + "/" + from, dir_ + "/" + to, ec);
    if (!ec) {
        ++files_written_;
        return true;
    }
    std::string bytes;
    // npos means no size limit, so the fallback holds the entire file in memory. The count is then
    // raised by write_file, once per copy either way.
    if (read_file(dir_ + "/" + from, std::string::npos, true, bytes) != ReadResult::ok) return false;
    return write_file(to, bytes);
}

PreparedPicture PictureConverter::convert(const std::string& name, double width_mm) {
    if (!acceptable_name(name)) return failure("has a name outside the image directory");
    const std::string path = dir_ + "/" + name;
    std::string head;
    switch (read_file(path, kHeadSize, false, head)) {
    case ReadResult::ok: break;
    case ReadResult::missing: return failure("is missing");
    default: return failure("cannot be read");
    }
    if (head.empty()) return failure("is empty");
    const Kind kind = sniff(head);
    // A head of exactly kHeadSize bytes may have been cut short, so it does not count as whole and
    // the file is read again.
    const bool whole_in_head = head.size() < kHeadSize;
    std::string ext(extension(name));

    // Reads the whole file into `bytes`; a problem text when that fails.
    std::string bytes;
    auto read_whole = [&]() -> std::string {
        if (whole_in_head) {
            // Saves a second read but leaves `head` moved from, so nothing may use `head` after
            // read_whole has been called.
            bytes = std::move(head);
            return {};
        }
        switch (read_file(path, kMaxFileSize, true, bytes)) {
        case ReadResult::ok: return {};
        case ReadResult::too_large: return "is too large to convert (over 256 MiB)";
        default: return "cannot be read";
        }
    };
    // The picture as it is, or a copy under `wanted` when its extension is
    // another.
    auto as_is = [&](const std::string& wanted, int w, int h) {
        // The comparison is case-sensitive: "a.PNG" holding a PNG gets a copy named "a.png", and
        // "b.png" holding a JPEG gets "b.jpg".
        if (ext == wanted) return success(name, w, h);
        std::string copy = free_name(name, wanted);
        if (!copy_file(name, copy)) return failure("cannot be copied to " + copy, w, h);
        return success(copy, w, h);
    };
    auto store = [&](const std::string& out_ext, const std::string& data, int w, int h) {
        std::string out = free_name(name, out_ext);
        if (!write_file(out, data)) return failure("cannot be written as " + out, w, h);
        return success(out, w, h);
    };

    // The picture module, for the formats that need it.
    const PictureCodecs* codecs = nullptr;
    auto load_module = [&]() -> std::string {
        // `codecs` is null until this has run, so each branch must call load_module and return on
        // its problem text before using the table.
        codecs = module_.codecs();
        return codecs != nullptr ? std::string() : "cannot be converted without the picture module";
    };

    int width = 0, height = 0;
    switch (kind) {
    case Kind::png: {
        // A PNG is read whole even though it is not converted, because png_size checks every chunk
        // up to IEND.
        if (std::string problem = read_whole(); !problem.empty()) return failure(problem);
        if (!png_size(bytes, width, height)) return failure("is a damaged PNG");
        if (static_cast<long long>(width) * height > kMaxPixels)
            return failure(too_large(width, height), width, height);
        return as_is(".png", width, height);
    }
    case Kind::jpeg: {
        if (!jpeg_size(head, width, height)) {
            if (whole_in_head) return failure("is a damaged JPEG");
            // The frame header may lie beyond the part that was read, so a long JPEG is accepted
            // with its size unknown. The reset clears a value jpeg_size may have stored before
            // giving up. The zeros also pass the pixel limit below.
            width = height = 0;
        }
        if (static_cast<long long>(width) * height > kMaxPixels)
            return failure(too_large(width, height), width, height);
        // Both JPEG extensions are kept as they are; any other, including ".JPG", leads to a copy
        // ending in ".jpg".
        return as_is(ext == ".jpeg" ? ".jpeg" : ".jpg", width, height);
    }
    case Kind::pdf: return as_is(".pdf", 0, 0);
    case Kind::gif:
    case Kind::bmp:
    case Kind::tiff:
    case Kind::webp:
    case Kind::pcx:
    case Kind::ico: {
        const char* coder = kind == Kind::ico ? "ICO" : format_name(kind);
        if (std::string problem = read_whole(); !problem.empty()) return failure(problem);
        if (std::string problem = load_module(); !problem.empty()) return failure(problem);
        long long w = 0, h = 0;
        // The size is asked for before to_png, so a picture over the limit is refused without
        // being decoded.
        if (!codecs->ping(bytes, coder, 0, w, h)) return failure("cannot be decoded");
        if (w * h > kMaxPixels)
            return failure(too_large(w, h), static_cast<int>(std::min(w, 1LL << 30)),
                           static_cast<int>(std::min(h, 1LL << 30)));
        std::string png;
        if (!codecs->to_png(bytes, coder, 0, png, width, height))
            return failure("cannot be decoded", static_cast<int>(w), static_cast<int>(h));
        return store(".png", png, width, height);
    }
    case Kind::wmf: {
        if (std::string problem = read_whole(); !problem.empty()) return failure(problem);
        if (std::string problem = load_module(); !problem.empty()) return failure(problem);
        // Created only after reading and loading have succeeded, and lives until this case
        // returns, so it covers both calls into the module.
        QuietConsole quiet;
        long long w72 = 0, h72 = 0;
        // At 72 dots per inch the size comes back in points, which the next line turns into
        // millimetres: 360 points are 5 inches, or 127 mm.
        if (!codecs->ping(bytes, "WMF", 72, w72, h72)) return failure("cannot be decoded");
        double natural_mm = static_cast<double>(w72) / 72 * 25.4;
        double target_mm = width_mm > 0                              ? width_mm
                           : (natural_mm >= 1 && natural_mm <= 1000) ? natural_mm
                                                                     : kDefaultWidthMm;
        // Picks the density at which the drawing is as many pixels wide as the target needs at 300
        // dpi. With w72 = 360 and a target of 63.5 mm, 750 pixels are wanted and the density is 72
        // * 750 / 360 = 150.
        double density = 72 * (target_mm / 25.4 * kMetafileDpi) / static_cast<double>(w72);
        double pixels = static_cast<double>(w72) * static_cast<double>(h72) * (density / 72) * (density / 72);
        // The pixel count grows with the square of the density, hence the root: 200 million pixels
        // are four times the cap, so the density is halved.
        if (pixels > kMaxMetafilePixels) density *= std::sqrt(kMaxMetafilePixels / pixels);
        // The module reads a density of 0 as not set, so the value is kept at 1 or more.
        density = std::max(density, 1.0);
        std::string png;
        if (!codecs->to_png(bytes, "WMF", density, png, width, height)) return failure("cannot be decoded");
        return store(".png", png, width, height);
    }
    case Kind::svg: {
        if (std::string problem = read_whole(); !problem.empty()) return failure(problem);
        if (std::string problem = load_module(); !problem.empty()) return failure(problem);
        std::string pdf;
        double w = 0, h = 0;
        if (std::string problem = svg_to_pdf(*codecs, bytes, pdf, w, h); !problem.empty()) return failure(problem);
        // The clamp to 1e9 keeps the rounded size within the range of int.
        return store(".pdf", pdf, static_cast<int>(std::lround(std::min(w, 1e9))),
                     static_cast<int>(std::lround(std::min(h, 1e9))));
    }
    case Kind::emf: {
        // Must run before read_whole, which may move `head` away. This size, in device pixels, is
        // the one reported with the result, not the one svg_to_pdf returns.
        emf_size(head, width, height);
        if (std::string problem = read_whole(); !problem.empty()) return failure(problem, width, height);
        if (std::string problem = load_module(); !problem.empty()) return failure(problem, width, height);
        std::string svg, pdf;
        double w = 0, h = 0;
        // The second step runs only if the first has filled `svg`. Its own problem text is
        // dropped, because it would speak of an SVG the user never supplied.
        if (!codecs->emf_to_svg(bytes, svg) || !svg_to_pdf(*codecs, svg, pdf, w, h).empty())
            return failure("is an EMF drawing that cannot be converted", width, height);
        return store(".pdf", pdf, width, height);
    }
    case Kind::svm: return failure("is a StarView metafile, which cannot be converted");
    case Kind::unknown: break;
    }
    return failure("has a format that is not recognised");
}

}  // namespace skelvor

// libemf2svg loses a few bytes on every call (Debian 12's 1.1.0), and
// fontconfig, loaded by librsvg to draw text, keeps its caches until the
// process ends; the sanitizer builds are told so, quietly, and find every
// other leak.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:libemf2svg.so\nleak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
