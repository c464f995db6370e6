/*
 * Turns an embedded formula object of a zip package into LaTeX on the current output. The href
 * becomes an entry path, the path is checked, and the formula cache is asked before the archive is
 * read. On a miss the whole entry is loaded and translated in one form, display or inline,
 * depending on where the output stands, then cached and written. A refused path, a failed read or
 * a failed translation prints a line to stderr and writes no formula.
 */
#include <zip.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "document/context.h"
#include "formula/formula.h"
#include "lists/attributes.h"
#include "lists/path_segments.h"

namespace skelvor {
namespace {

// Closes the entry on each return path of read_object. unique_ptr skips the call for a null
// handle, so a failed zip_fopen needs no special case.
struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileClose>;

// The limit itself is still accepted: 4294967295 bytes pass, one more is refused before any
// reading.
constexpr std::uint64_t kLargestEntry = UINT32_MAX;

// Entry names that climb out of the object's directory or start at the
// root of the package are refused.
bool entry_name_safe(std::string_view entry) {
    return !entry.starts_with('/') && !has_parent_segment(entry);
}

void report_open_failure(zip_t* archive, const std::string& entry, const char* href) {
    int zip_code = 0;
    int system_code = 0;
    // The archive holds only its latest error, so it is fetched before anything else is done with
    // the archive.
    zip_error_get(archive, &zip_code, &system_code);
    std::array<char, 4096> text{};
    zip_error_to_str(text.data(), text.size(), zip_code, system_code);
    std::fprintf(stderr, "  !! Unable to open %s (%s): %s\n", entry.c_str(), href, text.data());
}

std::optional<std::uint64_t> entry_size(zip_t* archive, const std::string& entry) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // A successful call may still leave fields unset; stat.size means something only when its bit
    // is in stat.valid. The flag matches the one given to zip_fopen, so both look at the same
    // data.
    if (zip_stat(archive, entry.c_str(), ZIP_FL_UNCHANGED, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
        std::fprintf(stderr, "  !! Unable to read the size of %s\n", entry.c_str());
        return std::nullopt;
    }
    return stat.size;
}

// Reads the entry; memory grows with the bytes that really arrive, never
// past what the archive claims, so a false size costs nothing.
std::optional<std::string> read_whole(zip_file_t* file, const std::string& entry, std::uint64_t size) {
    std::string buffer;
    std::array<char, 1 << 16> piece;
    try {
        while (buffer.size() < size) {
            // Never asks for more than is left, so the buffer cannot grow past size: 70000 bytes
            // are read as 65536 and then 4464.
            zip_uint64_t want = std::min<std::uint64_t>(piece.size(), size - buffer.size());
            zip_int64_t got = zip_fread(file, piece.data(), want);
            // Zero is the end of the data and a negative value an error; both just stop the loop
            // and leave the verdict to the length check.
            if (got <= 0) break;
            buffer.append(piece.data(), static_cast<std::size_t>(got));
        }
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "  !! Out of memory reading %s (%" PRIu64 " bytes)\n", entry.c_str(), size);
        return std::nullopt;
    }
    // Catches a short read. An entry of size 0 skips the loop and passes as an empty string.
    if (buffer.size() != size) {
        std::fputs("  !! Content fragmented\n", stderr);
        return std::nullopt;
    }
    return buffer;
}

// The object's content document, or nothing after a problem line.
std::optional<std::string> read_object(zip_t* archive, const std::string& entry, const char* href) {
    ZipFilePtr file(zip_fopen(archive, entry.c_str(), ZIP_FL_UNCHANGED));
    if (!file) {
        report_open_failure(archive, entry, href);
        return std::nullopt;
    }
    std::optional<std::uint64_t> size = entry_size(archive, entry);
    if (!size) return std::nullopt;
    if (*size > kLargestEntry) {
        std::fprintf(stderr, "  !! Formula object %s is too large (%" PRIu64 " bytes)\n", entry.c_str(), *size);
        return std::nullopt;
    }
    std::printf("  >> Ecountered draw:object %s of size %ld\n", entry.c_str(), static_cast<long>(*size));
    return read_whole(file.get(), entry, *size);
}

std::optional<std::string> translated(const std::string& xml, const std::string& entry, bool in_line) {
    // Collected locally, so text appended before an exception is dropped with it.
    std::string latex;
    try {
        FormulaFlavour flavour = in_line ? translate_mathml_inline(xml, latex) : translate_mathml(xml, latex);
        if (flavour == FormulaFlavour::undetected) {
            std::fputs("  !! ERROR: Math flavour not detected\n", stderr);
            return std::nullopt;
        }
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "  !! Out of memory translating %s\n", entry.c_str());
        return std::nullopt;
    }
    return latex;
}

}  // namespace

// "./Object 1" becomes "Object 1/content.xml". An empty href becomes "/content.xml", which
// entry_name_safe refuses for its leading slash.
std::string formula_entry_path(std::string_view href) {
    if (href.starts_with("./")) href.remove_prefix(2);
    std::string entry(href);
    if (!entry.ends_with('/')) entry.push_back('/');
    entry += "content.xml";
    return entry;
}

bool formula_is_inline(const ConversionContext& ctx) {
    return ctx.heading_depth > 0 || ctx.caption_depth > 0 || ctx.cell_depth > 0 || ctx.open_braces > 0;
}

namespace {

// Writes an object translated before, with the same console lines.
bool replay(ConversionContext& ctx, const std::string& key, const std::string& entry) {
    // True means the object has been dealt with, even when the stored result is a failure, so the
    // caller does not read the archive again.
    auto it = ctx.formula_cache.find(key);
    if (it == ctx.formula_cache.end()) return false;
    std::printf("  >> Ecountered draw:object %s of size %ld\n", entry.c_str(), it->second.size);
    if (!it->second.translated) {
        std::fputs("  !! ERROR: Math flavour not detected\n", stderr);
        return true;
    }
    ctx.out->write(it->second.latex);
    return true;
}

}  // namespace

void translate_formula_object(ConversionContext& ctx, const char** attrs) {
    // Set before the checks, so the mode changes even when the object is skipped.
    ctx.mode = MODE_OBJECT;
    const char* href = attr_value(attrs, "xlink:href");
    if (href == nullptr) {
        std::fputs("  !! draw:object without xlink:href skipped\n", stderr);
        return;
    }
    std::string entry = formula_entry_path(href);
    if (!entry_name_safe(entry)) {
        std::fprintf(stderr, "  !! Refusing object path %s (%s)\n", entry.c_str(), href);
        return;
    }
    // Has to come before replay, which writes through ctx.out without testing it.
    if (ctx.archive == nullptr || ctx.out == nullptr) {
        std::fprintf(stderr, "  !! Unable to open %s (%s): no package open\n", entry.c_str(), href);
        return;
    }
    bool in_line = formula_is_inline(ctx);
    // The two forms differ in their LaTeX, so an object used both in a heading and in the body
    // gets two cache entries.
    std::string key = entry + (in_line ? "\n$" : "\n");
    if (replay(ctx, key, entry)) return;
    std::optional<std::string> xml = read_object(ctx.archive, entry, href);
    // A failed read is not cached; the next reference to the object tries again.
    if (!xml) return;
    std::optional<std::string> latex = translated(*xml, entry, in_line);
    // Reached after a failed translation too, so that failure is remembered and replayed.
    ConversionContext::FormulaResult& cached = ctx.formula_cache[key];
    cached.size = static_cast<long>(xml->size());
    cached.translated = latex.has_value();
    if (latex) {
        // Written before the move, which leaves the string without a dependable value.
        ctx.out->write(*latex);
        cached.latex = std::move(*latex);
    }
}

}  // namespace skelvor
