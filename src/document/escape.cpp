/*
 * Turns UTF-8 document text into LaTeX, appending to a caller's string. Tables built at compile
 * time, a pair per mode, settle the ASCII bytes; anything else is decoded to a code point and
 * written as it stands, through the character map, or as a bold question mark. That last case
 * raises a counter shared by all calls until it is reset. The other entry points end in the same
 * loop and differ in where the result goes.
 */
#include "document/escape.h"

#include <array>
#include <cstdint>

#include "document/unicode_map.h"

namespace skelvor {
namespace {

std::size_t g_unmapped = 0;

// For every ASCII byte: nullptr when it stands for itself, else its LaTeX.
using ByteTable = std::array<const char*, 128>;

constexpr ByteTable make_table(EscapeMode mode) {
    ByteTable t{};
    // These entries come first because the tab, line feed and carriage return lines below
    // overwrite three of them.
    for (unsigned c = 1; c < 0x20; ++c) t[c] = "";  // control bytes print nothing
    t['\t'] = mode == EscapeMode::body ? " " : nullptr;
    t['\n'] = mode == EscapeMode::body ? " " : nullptr;
    t['\r'] = mode == EscapeMode::body ? " " : nullptr;
    t['#'] = "\\#";
    t['$'] = "\\$";
    t['%'] = "\\%";
    t['&'] = "\\&";
    t['_'] = "\\_";
    t['{'] = "\\{";
    t['}'] = "\\}";
    t['['] = "{[}";  // never read as an optional argument
    t[']'] = "{]}";
    if (mode != EscapeMode::math) {
        t['^'] = "\\^{}";  // the braces keep the accent off the next letter
        t['~'] = "\\~{}";
        t['\\'] = "\\textbackslash{}";
        t['<'] = "\\textless{}";  // OT1 prints < > | as other glyphs
        t['>'] = "\\textgreater{}";
        t['|'] = "\\textbar{}";
    } else {
        t['^'] = "\\hat{}";
        // The trailing blank ends the command name, so "~x" gives "\sim x" and not the unknown
        // "\simx"; math mode prints no space for it.
        t['~'] = "\\sim ";
        t['\\'] = "\\backslash ";
    }
    return t;
}

constexpr ByteTable kText = make_table(EscapeMode::text);
constexpr ByteTable kMath = make_table(EscapeMode::math);
constexpr ByteTable kBody = make_table(EscapeMode::body);

// For every byte: does it stand for itself?
using PlainTable = std::array<bool, 256>;

constexpr PlainTable make_plain(const ByteTable& t) {
    PlainTable p{};
    // Entries from 128 up stay false, so a run of plain bytes also stops at the first byte of a
    // non-ASCII character.
    for (unsigned c = 0; c < 128; ++c) p[c] = t[c] == nullptr;
    return p;
}

constexpr PlainTable kTextPlain = make_plain(kText);
constexpr PlainTable kMathPlain = make_plain(kMath);
constexpr PlainTable kBodyPlain = make_plain(kBody);

// Whether each code point below U+0800 (two-byte sequences) is read by
// inputenc as it stands: looked up once instead of searched every time.
struct NativeTwoByte {
    std::array<bool, 0x800> native{};
    NativeTwoByte() {
        for (char32_t cp = 0x80; cp < 0x800; ++cp) native[cp] = unicode_native(cp);
    }
};

bool native(char32_t cp) {
    // Built on the first call and kept; later calls for code points below 0x800 are one array
    // read.
    static const NativeTwoByte two_byte;
    return cp < 0x800 ? two_byte.native[cp] : unicode_native(cp);
}

bool ends_with_letter(std::string_view s) {
    if (s.empty()) return false;
    char c = s.back();
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Decodes the UTF-8 sequence at s[i]; gives its length, 0 when invalid.
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    // Turns away a stray continuation byte, a lead byte of 0xF8 or more and a sequence cut off by
    // the end of the text, before the loop reads past it.
    if (len == 0 || b >= 0xF8 || i + len > s.size()) return 0;
    // Keeps the payload bits of the lead byte. For C3 A9 the mask is 0x1F, leaving 3, and the loop
    // makes (3 << 6) | 0x29 = 0xE9.
    cp = b & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    return len;
}

void write_unmapped(std::string& out) {
    ++g_unmapped;
    out += "\\textbf{?}";
}

void write_text_char(std::string& out, std::string_view bytes, char32_t cp) {
    if (native(cp)) {
        out += bytes;
        return;
    }
    const UnicodeForm* form = unicode_form(cp);
    if (form != nullptr && form->text != nullptr) {
        std::string_view text = form->text;
        out += text;
        // Without the braces a following letter would join the command name, and a following blank
        // would be swallowed.
        if (ends_with_letter(text)) out += "{}";
    } else if (form != nullptr && form->math != nullptr) {
        out += "\\ensuremath{";
        out += form->math;
        out += '}';
    } else {
        write_unmapped(out);
    }
}

void write_math_char(std::string& out, std::string_view bytes, char32_t cp) {
    const UnicodeForm* form = unicode_form(cp);
    // The math form wins even for a character inputenc can read; text forms go into an \mbox, the
    // reverse of the order in text.
    if (form != nullptr && form->math != nullptr) {
        std::string_view math = form->math;
        out += math;
        if (ends_with_letter(math)) out += ' ';
    } else if (native(cp)) {
        out += "\\mbox{";
        out += bytes;
        out += '}';
    } else if (form != nullptr && form->text != nullptr) {
        out += "\\mbox{";
        out += form->text;
        if (ends_with_letter(form->text)) out += "{}";
        out += '}';
    } else {
        write_unmapped(out);
    }
}

}  // namespace

void escape_into(std::string& out, std::string_view text, EscapeMode mode) {
    const ByteTable& table = mode == EscapeMode::text ? kText : mode == EscapeMode::body ? kBody : kMath;
    const PlainTable& plain = mode == EscapeMode::text ? kTextPlain : mode == EscapeMode::body ? kBodyPlain : kMathPlain;
    const char* s = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = i;  // copy runs of plain bytes in one piece
        while (i < n && plain[static_cast<unsigned char>(s[i])]) ++i;
        if (i > run) out.append(s + run, i - run);
        if (i >= n) break;
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            // Never null here: the run above stops at an ASCII byte only when its table entry is
            // set.
            out += table[b];
            ++i;
            continue;
        }
        char32_t cp = 0;
        std::size_t len = decode(text, i, cp);
        if (len == 0) {
            write_unmapped(out);
            // Steps over one byte only, so E2 82 followed by "a" gives two marks and the "a" is
            // kept.
            ++i;
            continue;
        }
        std::string_view bytes = text.substr(i, len);
        if (mode == EscapeMode::math) write_math_char(out, bytes, cp);
        else write_text_char(out, bytes, cp);
        i += len;
    }
}

void write_escaped(Output& out, std::string_view text, EscapeMode mode) {
    escape_into(out.top(), text, mode);
    // The text went straight into the top layer; the empty write gives the output its chance to
    // pass it on to the file.
    out.write({});
}

void write_wrapped(Output& out, std::string_view prefix, std::string_view suffix, std::string_view text) {
    out.write(prefix);
    write_escaped(out, text);
    out.write(suffix);
}

std::string escaped(std::string_view text, EscapeMode mode) {
    std::string s;
    escape_into(s, text, mode);
    return s;
}

std::size_t unmapped_character_count() { return g_unmapped; }
void reset_unmapped_character_count() { g_unmapped = 0; }

}  // namespace skelvor
