// Pieces both package generators use: deterministic words, with some that
// LaTeX must escape, and a small real PNG.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace bench {

// ---- deterministic words --------------------------------------------------

struct Rng {
    // The state must never be zero, because the shifts and xors in next() would then return zero
    // for good. The fixed start makes every fresh Rng give the same sequence, so the generated
    // text is repeatable.
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    std::uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    // Gives a value from 0 to n - 1. n must not be zero, since it is the divisor.
    unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
};

constexpr std::array<std::string_view, 48> kWords{
    "the",    "report", "measured", "values",  "of",   "a",        "sample",  "and",     "results",   "show",
    "that",   "within", "each",     "section", "we",   "describe", "method",  "data",    "café",      "naïve",
    "über",   "größe",  "résumé",   "déjà",    "vu",   "analysis", "between", "groups",  "increased", "slightly",
    "over",   "time",   "table",    "figure",  "see",  "below",    "for",     "details", "model",     "is",
    "linear", "in",     "its",      "inputs",  "with", "noise",    "across",  "runs",
};

// Words that need escaping in LaTeX, written as an office suite escapes XML.
constexpr std::array<std::string_view, 10> kNeedEscape{
    "R&amp;D", "&lt;10", "50 %", "file_name", "#3", "x &gt; y", "$5", "a_b_c", "100%", "café &amp; thé",
};

// Appends n words to x, with spaces between them but none before the first or after the last. Each
// word takes two draws, one to pick the table and one to pick the entry, so adding or reordering a
// draw changes all the text that follows.
inline void words(std::string& x, Rng& r, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
        if (i > 0) x += ' ';
        if (r.below(16) == 0)
            x += kNeedEscape[r.below(kNeedEscape.size())];
        else
            x += kWords[r.below(kWords.size())];
    }
}

// ---- a small real PNG ----------------------------------------------------------

inline std::uint32_t crc32(const unsigned char* p, std::size_t n, std::uint32_t crc = 0) {
    // Undoes the inversion made on return, so passing an earlier result as crc continues that
    // checksum over more bytes.
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Most significant byte first, as PNG and the zlib checksum need: 16 becomes 00 00 00 10.
inline void put32(std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
}

// The length counts only data, while the CRC covers the type and data together. type must have at
// least four characters.
inline void chunk(std::string& png, const char* type, const std::string& data) {
    put32(png, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    put32(png, crc32(reinterpret_cast<const unsigned char*>(body.data()), body.size()));
}

// A 16x16 RGB gradient, shade varying with `seed`; zlib data in one stored
// block.
inline std::string png_picture(unsigned seed) {
    constexpr unsigned kSide = 16;
    std::string raw;
    for (unsigned y = 0; y < kSide; ++y) {
        raw += '\0';  // filter: none
        for (unsigned x = 0; x < kSide; ++x) {
            raw += static_cast<char>(x * 16);
            raw += static_cast<char>(y * 16);
            raw += static_cast<char>((seed * 37) & 0xFF);
        }
    }
    std::string z = "\x78\x01";
    z += '\x01';  // final stored block
    // 16 rows of 1 + 48 bytes make 784, or 0x0310, well under the 65535 that a stored block can
    // hold. The length goes low byte first as 10 03, then its complement as EF FC.
    auto len = static_cast<std::uint16_t>(raw.size());
    z += static_cast<char>(len & 0xFF);
    z += static_cast<char>(len >> 8);
    z += static_cast<char>(~len & 0xFF);
    z += static_cast<char>((~len >> 8) & 0xFF);
    z += raw;
    // Adler-32 over the uncompressed bytes, filter bytes included. It closes the zlib stream high
    // byte first, unlike the block length above.
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    put32(ihdr, kSide);
    put32(ihdr, kSide);
    ihdr += '\x08';  // bit depth
    ihdr += '\x02';  // RGB
    // Compression, filter and interlace methods, all zero. The count is given because a plain
    // literal of zero bytes would end at the first one.
    ihdr += std::string(3, '\0');
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    return png;
}

}  // namespace bench
