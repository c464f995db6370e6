// Tiny pictures, as bytes, in each format an office package may hold: for
// the picture converter's tests and for packages built by end-to-end tests.
// Each is 2x2 pixels (or a small drawing) unless said otherwise.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace skelvor::fixtures {

namespace detail {

inline void put16le(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32le(std::string& s, std::uint32_t v) {
    put16le(s, v & 0xFFFF);
    put16le(s, v >> 16);
}
inline void put32be(std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
}
inline std::string bytes(std::initializer_list<unsigned> list) {
    std::string s;
    for (unsigned b : list) s += static_cast<char>(b);
    return s;
}
inline std::uint32_t crc32(const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}
inline std::uint32_t adler32(const std::string& data) {
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}
inline void png_chunk(std::string& png, const char* type, const std::string& data) {
    put32be(png, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    put32be(png, crc32(body));
}

}  // namespace detail

// PNG, 8-bit RGB, red/blue/blue/red; the image data is one stored
// (uncompressed) deflate block. With a size given, its header claims that
// size (checksum right) over the same data.
inline std::string png(std::uint32_t width = 2, std::uint32_t height = 2) {
    using namespace detail;
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    put32be(ihdr, width);
    put32be(ihdr, height);
    ihdr += bytes({8, 2, 0, 0, 0});
    png_chunk(png, "IHDR", ihdr);
    std::string raw = bytes({0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 255, 255, 0, 0});
    std::string z = bytes({0x78, 0x01, 0x01});
    put16le(z, static_cast<unsigned>(raw.size()));
    put16le(z, static_cast<unsigned>(~raw.size() & 0xFFFF));
    z += raw;
    put32be(z, adler32(raw));
    png_chunk(png, "IDAT", z);
    png_chunk(png, "IEND", "");
    return png;
}

// Baseline JPEG, 2x2.
inline std::string jpeg() {
    return detail::bytes({
        0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x01, 0x00, 0x48, 0x00, 0x48,
        0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x03, 0x02, 0x02, 0x03, 0x02, 0x02, 0x03, 0x03, 0x03, 0x03, 0x04,
        0x03, 0x03, 0x04, 0x05, 0x08, 0x05, 0x05, 0x04, 0x04, 0x05, 0x0a, 0x07, 0x07, 0x06, 0x08, 0x0c, 0x0a, 0x0c,
        0x0c, 0x0b, 0x0a, 0x0b, 0x0b, 0x0d, 0x0e, 0x12, 0x10, 0x0d, 0x0e, 0x11, 0x0e, 0x0b, 0x0b, 0x10, 0x16, 0x10,
        0x11, 0x13, 0x14, 0x15, 0x15, 0x15, 0x0c, 0x0f, 0x17, 0x18, 0x16, 0x14, 0x18, 0x12, 0x14, 0x15, 0x14, 0xff,
        0xdb, 0x00, 0x43, 0x01, 0x03, 0x04, 0x04, 0x05, 0x04, 0x05, 0x09, 0x05, 0x05, 0x09, 0x14, 0x0d, 0x0b, 0x0d,
        0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14,
        0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14,
        0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0xff, 0xc0, 0x00, 0x11,
        0x08, 0x00, 0x02, 0x00, 0x02, 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xff, 0xc4, 0x00,
        0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x08, 0xff, 0xc4, 0x00, 0x1b, 0x10, 0x00, 0x03, 0x00, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x00, 0x05, 0x04, 0x11, 0x31, 0xff, 0xc4, 0x00, 0x15, 0x01, 0x01,
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x09, 0xff,
        0xc4, 0x00, 0x1c, 0x11, 0x01, 0x00, 0x02, 0x02, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x06, 0x00, 0x11, 0x21, 0x05, 0xff, 0xda, 0x00, 0x0c, 0x03, 0x01, 0x00,
        0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0x33, 0xd3, 0x45, 0xad, 0xb5, 0x1a, 0x94, 0xd7, 0xf1, 0x5d, 0xd8,
        0x96, 0x66, 0x68, 0xa9, 0x24, 0x9f, 0x49, 0x3d, 0x61, 0xf5, 0x1b, 0xa6, 0xcf, 0x8b, 0x4c, 0x31, 0xf1, 0xfe,
        0x9d, 0xf0, 0x84, 0x00, 0x8c, 0x4b, 0xac, 0x00, 0x0e, 0x80, 0x09, 0x74, 0x01, 0xe0, 0x1e, 0x07, 0x29, 0x45,
        0xda, 0x96, 0xbb, 0x93, 0x6c, 0xaf, 0xbf, 0xe7, 0x53, 0x29, 0xc9, 0x55, 0x6a, 0xad, 0x55, 0x7b, 0x55, 0x63,
        0xda, 0xaf, 0xaa, 0xfa, 0xbc, 0xff, 0xd9,
    });
}

// GIF89a, 2x2, two-colour palette.
inline std::string gif() {
    return detail::bytes({
        0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x02, 0x00, 0x02, 0x00, 0xf0, 0x00, 0x00, 0xff, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
        0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x02, 0x02, 0x84, 0x51, 0x00, 0x3b,
    });
}

// The GIF with a second frame (an animation); the first frame is 2x2.
inline std::string animated_gif() {
    std::string g = gif();
    g.pop_back();                    // the trailer
    g += g.substr(19, 43 - 1 - 19);  // graphic control extension and image again
    g += ';';
    return g;
}

// The GIF cut inside its image data.
inline std::string truncated_gif() { return gif().substr(0, 38); }

// The GIF whose screen and image claim 60000x60000 pixels (3.6 gigapixels)
// over the same two bytes of data.
inline std::string gif_bomb() {
    std::string g = gif();
    for (std::size_t at : {std::size_t{6}, std::size_t{8}, std::size_t{32}, std::size_t{34}}) {
        g[at] = static_cast<char>(60000 & 0xFF);
        g[at + 1] = static_cast<char>(60000 >> 8);
    }
    return g;
}

// BMP, 24-bit, bottom-up.
inline std::string bmp() {
    using namespace detail;
    std::string b = "BM";
    put32le(b, 14 + 40 + 16);
    put32le(b, 0);
    put32le(b, 14 + 40);
    put32le(b, 40);
    put32le(b, 2);
    put32le(b, 2);
    put16le(b, 1);
    put16le(b, 24);
    put32le(b, 0);   // no compression
    put32le(b, 16);  // image size
    put32le(b, 2835);
    put32le(b, 2835);
    put32le(b, 0);
    put32le(b, 0);
    // Rows of 6 bytes padded to 8, blue-green-red.
    b += bytes({255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0});
    return b;
}

// TIFF, little-endian, 8-bit grey, uncompressed, one strip.
inline std::string tiff() {
    using namespace detail;
    std::string t = "II*";
    t += '\0';
    put32le(t, 8);
    const unsigned entries = 8;
    const std::uint32_t data_at = 8 + 2 + entries * 12 + 4;
    put16le(t, entries);
    auto entry = [&t](unsigned tag, unsigned type, std::uint32_t value) {
        put16le(t, tag);
        put16le(t, type);
        put32le(t, 1);
        if (type == 3) {
            put16le(t, value);
            put16le(t, 0);
        } else {
            put32le(t, value);
        }
    };
    entry(256, 3, 2);        // width
    entry(257, 3, 2);        // height
    entry(258, 3, 8);        // bits per sample
    entry(259, 3, 1);        // no compression
    entry(262, 3, 1);        // black is zero
    entry(273, 4, data_at);  // strip offset
    entry(278, 3, 2);        // rows per strip
    entry(279, 4, 4);        // strip byte count
    put32le(t, 0);           // no further directory
    t += bytes({0, 255, 255, 0});
    return t;
}

// WebP (lossy VP8), 2x2.
inline std::string webp() {
    return detail::bytes({
        0x52, 0x49, 0x46, 0x46, 0x48, 0x00, 0x00, 0x00, 0x57, 0x45, 0x42, 0x50, 0x56, 0x50, 0x38, 0x20,
        0x3c, 0x00, 0x00, 0x00, 0x10, 0x02, 0x00, 0x9d, 0x01, 0x2a, 0x02, 0x00, 0x02, 0x00, 0x00, 0xc0,
        0x12, 0x25, 0xa0, 0x02, 0x74, 0xba, 0x00, 0x03, 0x09, 0x2c, 0xc3, 0xa4, 0x00, 0x00, 0xfe, 0xfe,
        0x91, 0x92, 0xae, 0x6c, 0x2c, 0xc3, 0xbb, 0x7f, 0xde, 0x1b, 0x14, 0x10, 0xa7, 0xe6, 0xe5, 0x56,
        0x71, 0x5f, 0xff, 0x74, 0x09, 0xff, 0xdd, 0x02, 0x7f, 0xf7, 0x40, 0x9f, 0xfb, 0x9b, 0x40, 0x00,
    });
}

// PCX version 5, 24-bit as three planes of 8 bits, run-length encoded
// (every byte below 0xC0 stands for itself).
inline std::string pcx() {
    using namespace detail;
    std::string p = bytes({0x0A, 5, 1, 8});
    put16le(p, 0);  // x min
    put16le(p, 0);  // y min
    put16le(p, 1);  // x max
    put16le(p, 1);  // y max
    put16le(p, 72);
    put16le(p, 72);
    p += std::string(48, '\0');  // 16-colour palette, unused
    p += bytes({0, 3});          // reserved, planes
    put16le(p, 2);               // bytes per plane line
    put16le(p, 1);               // colour palette
    p += std::string(58, '\0');
    // Per row: red plane, green plane, blue plane.
    p += bytes({0xBF, 0x00, 0x00, 0x00, 0x00, 0xBF});
    p += bytes({0x00, 0xBF, 0x00, 0x00, 0xBF, 0x00});
    return p;
}

// Windows icon holding one 2x2 32-bit bitmap.
inline std::string ico() {
    using namespace detail;
    std::string i;
    put16le(i, 0);
    put16le(i, 1);  // icon
    put16le(i, 1);  // one image
    i += bytes({2, 2, 0, 0});
    put16le(i, 1);   // planes
    put16le(i, 32);  // bits per pixel
    put32le(i, 40 + 16 + 8);
    put32le(i, 6 + 16);
    put32le(i, 40);
    put32le(i, 2);
    put32le(i, 4);  // colour and mask, one over the other
    put16le(i, 1);
    put16le(i, 32);
    for (int k = 0; k < 6; ++k) put32le(i, 0);
    i += bytes({255, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255, 0, 0, 0, 255});
    i += std::string(8, '\0');  // mask: all shown
    return i;
}

// Placeable Windows metafile, one inch by half an inch, drawing a filled
// rectangle; with a font name, also a line of text in that font, as an
// equation editor writes its formulas.
inline std::string wmf(const std::string& font = "") {
    using namespace detail;
    std::string records;
    auto record = [&records](unsigned function, std::initializer_list<unsigned> params, std::string bytes = "") {
        if (bytes.size() % 2 != 0) bytes += '\0';
        put32le(records, static_cast<std::uint32_t>(3 + params.size() + bytes.size() / 2));
        put16le(records, function);
        for (unsigned p : params) put16le(records, p);
        records += bytes;
    };
    record(0x020B, {0, 0});                  // window origin
    record(0x020C, {720, 1440});             // window extent (y, x)
    record(0x02FC, {0, 0x00FF, 0x0000, 0});  // solid red brush
    record(0x012D, {0});                     // select it
    record(0x041B, {600, 1300, 100, 100});   // rectangle: bottom, right, top, left
    if (!font.empty()) {
        // A font 200 units high, of weight 400, then its 32 bytes of name.
        std::string name = font;
        name.resize(32, '\0');
        record(0x02FB, {0xFF38, 0, 0, 0, 400, 0, 0, 0, 0}, name);
        record(0x012D, {1});                            // select it
        record(0x0A32, {500, 200, 9, 0}, "x = a + b");  // text at (200, 500), no options
    }
    record(0x0000, {});  // end
    std::string wmf;
    put32le(wmf, 0x9AC6CDD7);
    put16le(wmf, 0);
    for (unsigned v : {0u, 0u, 1440u, 720u}) put16le(wmf, v);  // bounds
    put16le(wmf, 1440);                                        // units per inch
    put32le(wmf, 0);
    unsigned sum = 0;
    for (std::size_t k = 0; k < 20; k += 2)
        sum ^= static_cast<unsigned char>(wmf[k]) | (static_cast<unsigned char>(wmf[k + 1]) << 8);
    put16le(wmf, sum);
    std::uint32_t words = static_cast<std::uint32_t>((18 + records.size()) / 2);
    put16le(wmf, 1);       // in memory
    put16le(wmf, 9);       // header words
    put16le(wmf, 0x0300);  // version
    put32le(wmf, words);
    put16le(wmf, font.empty() ? 1 : 2);   // objects
    put32le(wmf, font.empty() ? 7 : 28);  // largest record, in words
    put16le(wmf, 0);
    return wmf + records;
}

// Enhanced metafile, 10 mm by 5 mm (200x100 device pixels), drawing a
// rectangle; `clipped`, through a clip rectangle.
inline std::string emf(bool clipped = false) {
    using namespace detail;
    std::string body;
    auto rect = [&body](std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
        for (std::int32_t v : {l, t, r, b}) put32le(body, static_cast<std::uint32_t>(v));
    };
    if (clipped) {
        // Intersect the clip region with a rectangle (a clip path in SVG).
        put32le(body, 30);
        put32le(body, 24);
        rect(10, 10, 100, 60);
    }
    // Rectangle.
    put32le(body, 43);
    put32le(body, 24);
    rect(20, 20, 180, 80);
    // End.
    put32le(body, 14);
    put32le(body, 20);
    put32le(body, 0);
    put32le(body, 16);
    put32le(body, 20);
    std::string emf;
    put32le(emf, 1);
    put32le(emf, 88);
    std::string saved = body;
    body.clear();
    rect(0, 0, 199, 99);    // bounds, device pixels
    rect(0, 0, 1000, 500);  // frame, hundredths of a millimetre
    emf += body;
    body = saved;
    put32le(emf, 0x464D4520);  // " EMF"
    put32le(emf, 0x10000);
    put32le(emf, static_cast<std::uint32_t>(88 + body.size()));
    put32le(emf, clipped ? 4 : 3);  // records
    put16le(emf, 1);                // handles
    put16le(emf, 0);
    put32le(emf, 0);  // description
    put32le(emf, 0);
    put32le(emf, 0);  // palette entries
    put32le(emf, 1920);
    put32le(emf, 1080);  // device, pixels
    put32le(emf, 508);
    put32le(emf, 286);  // device, millimetres
    return emf + body;
}

// SVG, 40x20 pixels, a rectangle and a line of text.
inline std::string svg() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\" viewBox=\"0 0 40 20\">\n"
           "  <rect x=\"2\" y=\"2\" width=\"36\" height=\"16\" fill=\"#c00\"/>\n"
           "</svg>\n";
}

// SVG, 40x20 pixels, a line of text (drawn with the system's fonts).
inline std::string svg_with_text() {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">\n"
           "  <text x=\"2\" y=\"15\" font-family=\"Arial\" font-size=\"12\">OfferIT</text>\n"
           "</svg>\n";
}

// SVG, 10x10 pixels, showing `picture` (PNG bytes) from a data: address.
inline std::string svg_embedding(const std::string& picture) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string b64;
    for (std::size_t k = 0; k < picture.size(); k += 3) {
        std::uint32_t v = static_cast<unsigned char>(picture[k]) << 16;
        if (k + 1 < picture.size()) v |= static_cast<unsigned char>(picture[k + 1]) << 8;
        if (k + 2 < picture.size()) v |= static_cast<unsigned char>(picture[k + 2]);
        b64 += digits[v >> 18];
        b64 += digits[(v >> 12) & 63];
        b64 += k + 1 < picture.size() ? digits[(v >> 6) & 63] : '=';
        b64 += k + 2 < picture.size() ? digits[v & 63] : '=';
    }
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "width=\"10\" height=\"10\">\n  <image width=\"10\" height=\"10\" xlink:href=\"data:image/png;base64," +
           b64 + "\"/>\n</svg>\n";
}

// StarView metafile: only its signature and a version block.
inline std::string svm() { return std::string("VCLMTF") + detail::bytes({1, 0, 0x31, 0, 0, 0, 1, 0, 0, 0}); }

}  // namespace skelvor::fixtures
