#include "latex/escape.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cstdint>
#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "latex/unicode_map.h"

namespace skelvor {

constexpr char32_t kZeroWidthNonJoiner = 0x200C;
constexpr char32_t kZeroWidthJoiner = 0x200D;
namespace {

constexpr char32_t kNoBreakSpace = 0xA0;

// Native letters inputenc sets on a dotless i or j.
constexpr bool on_dotless(char32_t cp) {
    switch (cp) {
    case 0xEC:
    case 0xED:
    case 0xEE:
    case 0xEF:  // ì í î ï
    case 0x129:
    case 0x12B:
    case 0x12D:
    case 0x131:  // ĩ ī ĭ ı
    case 0x135:
    case 0x1D0:
    case 0x1F0:
    case 0x237:  // ĵ ǐ ǰ ȷ
        return true;
    default: return false;
    }
}

// Those T1 has a glyph of its own for (ì í î ï ı ȷ): under T1 only the
// others are set on a dotless i or j. The line that maps the dotless
// glyphs to i and j would turn a Turkish ı into an i.
constexpr bool on_dotless(char32_t cp, bool t1) {
    return on_dotless(cp) && !(t1 && ((cp >= 0xEC && cp <= 0xEF) || cp == 0x131 || cp == 0x237));
}

// For every ASCII byte: none (a null view) when it stands for itself, else
// its LaTeX.
using ByteTable = std::array<std::string_view, 128>;

constexpr ByteTable make_table(EscapeMode mode, bool t1 = false, bool quote_typed = false) {
    ByteTable t{};
    for (unsigned c = 1; c < 0x20; ++c) t[c] = "";  // control bytes print nothing
    t[0x7F] = "";                                   // nor does DEL
    t['\t'] = mode == EscapeMode::body ? " " : std::string_view();
    t['\n'] = mode == EscapeMode::body ? " " : std::string_view();
    t['\r'] = mode == EscapeMode::body ? " " : std::string_view();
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
        if (t1) {  // T1 has the glyphs: straight quote, tilde and circumflex as typed
            // The quote typed where no babel shorthand makes it a command.
            t['"'] = quote_typed ? std::string_view() : "\\textquotedbl{}";
            t['^'] = "\\textasciicircum{}";
            t['~'] = "\\textasciitilde{}";
        }
    } else {
        t['^'] = "\\hat{}";
        t['~'] = "\\sim ";
        t['\\'] = "\\backslash ";
    }
    return t;
}

constexpr ByteTable kText = make_table(EscapeMode::text);
constexpr ByteTable kMath = make_table(EscapeMode::math);
constexpr ByteTable kBody = make_table(EscapeMode::body);
constexpr ByteTable kTextT1 = make_table(EscapeMode::text, true);
constexpr ByteTable kBodyT1 = make_table(EscapeMode::body, true);
constexpr ByteTable kTextT1Quote = make_table(EscapeMode::text, true, true);
constexpr ByteTable kBodyT1Quote = make_table(EscapeMode::body, true, true);

using PlainTable = std::array<bool, 256>;

// The bytes that may join the byte before them (see joins()).
constexpr PlainTable make_ligature_tails() {
    PlainTable p{};
    p['-'] = p['\''] = p['`'] = true;
    return p;
}

constexpr PlainTable kLigatureTail = make_ligature_tails();

// For every byte: does it stand for itself? In text the ligature tails
// are looked at each time.
constexpr PlainTable make_plain(const ByteTable& t, EscapeMode mode) {
    PlainTable p{};
    for (unsigned c = 0; c < 128; ++c) {
        p[c] = t[c].data() == nullptr && (mode == EscapeMode::math || !kLigatureTail[c]);
    }
    return p;
}

constexpr PlainTable kTextPlain = make_plain(kText, EscapeMode::text);
constexpr PlainTable kMathPlain = make_plain(kMath, EscapeMode::math);
constexpr PlainTable kBodyPlain = make_plain(kBody, EscapeMode::body);
constexpr PlainTable kTextT1Plain = make_plain(kTextT1, EscapeMode::text);
constexpr PlainTable kBodyT1Plain = make_plain(kBodyT1, EscapeMode::body);
constexpr PlainTable kTextT1QuotePlain = make_plain(kTextT1Quote, EscapeMode::text);
constexpr PlainTable kBodyT1QuotePlain = make_plain(kBodyT1Quote, EscapeMode::body);

// Whether each code point below U+0800 (two-byte sequences) is read by
// inputenc as it stands: looked up once instead of searched every time.
struct NativeTwoByte {
    std::array<bool, 0x800> native{};
    std::array<bool, 0x800> in_run{};     // copied inside a run of plain bytes
    std::array<bool, 0x800> native_t1{};  // the same once T1 is the text's encoding
    std::array<bool, 0x800> in_run_t1{};
    NativeTwoByte() {
        for (char32_t cp = 0x80; cp < 0x800; ++cp) {
            native[cp] = unicode_native(cp);
            in_run[cp] = native[cp] && !on_dotless(cp) && cp != kNoBreakSpace;
            native_t1[cp] = native[cp] || t1_letter(cp);
            in_run_t1[cp] = native_t1[cp] && !on_dotless(cp, true) && cp != kNoBreakSpace;
        }
    }
};

[[gnu::always_inline]] inline const NativeTwoByte& two_byte_table() {
    static const NativeTwoByte table;
    return table;
}

// The C1 controls U+0080 to U+009F print nothing, like the C0 ones:
// pdflatex stops at them.
constexpr bool c1_control(char32_t cp) { return cp >= 0x80 && cp <= 0x9F; }

// Whether the text fonts join `before` and `c` into one glyph: -- and ---
// make dashes, `` and '' curly quotes, ?` and !` inverted marks. Text
// writes {} between them so that it prints as typed.
constexpr bool joins(char before, char c) {
    switch (c) {
    case '-': return before == '-';
    case '\'': return before == '\'';
    case '`': return before == '`' || before == '?' || before == '!';
    default: return false;
    }
}

// Writes {} when `form` would join the last byte already written.
void part_from_before(std::string& out, std::string_view form) {
    if (!out.empty() && !form.empty() && joins(out.back(), form.front())) out += "{}";
}

bool native(char32_t cp, bool t1) {
    if (cp < 0x800) return t1 ? two_byte_table().native_t1[cp] : two_byte_table().native[cp];
    return unicode_native(cp) || (t1 && t1_letter(cp));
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
    if (len == 0 || b >= 0xF8 || i + len > s.size()) return 0;
    cp = b & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    return len;
}

bool blank_before(const std::string& out) { return (!out.empty() && out.back() == ' ') || out.ends_with("\xC2\xA0"); }

bool blank_after(std::string_view text, std::size_t at) {
    if (at >= text.size()) return false;
    return is_blank_byte(text[at]) || text.substr(at).starts_with("\xC2\xA0");
}

void write_unmapped(std::string& out, Diagnostics* d) {
    if (d != nullptr) ++d->unmapped;
    out += "\\textbf{?}";
}

struct CodeRange {
    char32_t first;
    char32_t last;
};

#include "latex/cjk_coverage.inc"

template <std::size_t N>
bool covered(const CodeRange (&ranges)[N], char32_t cp) {
    const auto* it = std::lower_bound(std::begin(ranges), std::end(ranges), cp,
                                      [](const CodeRange& r, char32_t c) { return r.last < c; });
    return it != std::end(ranges) && it->first <= cp;
}

// The blocks of CJK text: within them only what a font sets is written. A
// character the fonts lack would print nothing (a block without a font
// file would stop pdflatex): it stays a mark instead.
constexpr bool cjk_block(char32_t cp) {
    return (cp >= 0x3000 && cp <= 0x32FF) ||  // punctuation, kana, bopomofo, enclosed
           (cp >= 0x4E00 && cp <= 0x9FFF) ||  // ideographs
           (cp >= 0xFE30 && cp <= 0xFE6F) ||  // compatibility and small forms
           (cp >= 0xFF01 && cp <= 0xFFEF);    // full-width and half-width forms
}

// Which font sets a CJK character: the body's GB Song, else Big5 Ming
// (traditional forms), else none.
enum class CjkFont : std::uint8_t { none, body, traditional };

CjkFont cjk_font(char32_t cp) {
    if (!cjk_block(cp)) return CjkFont::none;
    if (covered(kGbsnRanges, cp)) return CjkFont::body;
    if (covered(kBsmiRanges, cp)) return CjkFont::traditional;
    return CjkFont::none;
}

// A traditional form, in the CJK family that sets it.
void write_traditional(std::string& out, std::string_view bytes) {
    out += "{\\CJKfamily{bsmi}";
    out += bytes;
    out += '}';
}

void write_text_char(std::string& out, std::string_view bytes, char32_t cp, const EscapeContext& c) {
    Diagnostics* d = c.diagnostics;
    // Outside an Arabic stretch a joiner joins nothing, and once arabi is
    // loaded the font encoding of the text around has no glyph for it.
    if (c.arabic && (cp == kZeroWidthNonJoiner || cp == kZeroWidthJoiner)) return;
    const CjkFont cjk = c.cjk ? cjk_font(cp) : CjkFont::none;
    if (native(cp, c.t1) || cjk == CjkFont::body ||
        ((c.main_cyrillic || c.scripts_outside) && c.cyrillic && cyrillic_character(cp)) ||
        (c.scripts_outside && c.greek && greek_character(cp))) {
        out += bytes;
        if (on_dotless(cp, c.t1) && d != nullptr) d->dotless = true;
        return;
    }
    if (cjk == CjkFont::traditional) {
        write_traditional(out, bytes);
        return;
    }
    const UnicodeForm* form = unicode_form(cp);
    if (form != nullptr && form->text != nullptr) {
        std::string_view text = form->text;
        part_from_before(out, text);
        out += text;
        if (ends_with_letter(text)) out += "{}";
    } else if (form != nullptr && form->math != nullptr) {
        out += "\\ensuremath{";
        out += form->math;
        out += '}';
    } else {
        write_unmapped(out, d);
    }
}

// How cjhebrew's input names each Hebrew letter, from alef (U+05D0) to
// tav; final forms have names of their own.
constexpr std::string_view kHebrewLetters[] = {
    "'", "b", "g", "d", "h", "w", "z", ".h", ".t", "y", "K", "k",  "l", "M",
    "m", "N", "n", "s", "`", "P", "p", ".S", ".s", "q", "r", "/s", "t",
};
static_assert(std::size(kHebrewLetters) == 0x05EA - 0x05D0 + 1);

void append_hebrew(std::string& out, char32_t cp) { out += kHebrewLetters[cp - 0x05D0]; }

// Where a stretch of the character's language opens, when the preamble
// loads it; empty otherwise.
std::string_view language_open(char32_t cp, const EscapeContext& c) {
    if (c.cyrillic && !c.main_cyrillic && cyrillic_character(cp)) return kRussianOpen;
    if (c.greek && greek_character(cp)) return kGreekOpen;
    if (c.vietnamese && vietnamese_character(cp)) return kVietnameseOpen;
    return {};
}

void write_math_char(std::string& out, std::string_view bytes, char32_t cp, const EscapeContext& c) {
    Diagnostics* d = c.diagnostics;
    const CjkFont cjk = c.cjk ? cjk_font(cp) : CjkFont::none;
    const UnicodeForm* form = unicode_form(cp);
    if (form != nullptr && form->math != nullptr) {
        std::string_view math = form->math;
        out += math;
        if (ends_with_letter(math)) out += ' ';
    } else if (std::string_view open = language_open(cp, c); !open.empty()) {
        out += "\\mbox{";
        out += open;
        out += bytes;
        out += "}}";
    } else if (c.hebrew && hebrew_character(cp)) {
        out += "\\mbox{\\<";
        append_hebrew(out, cp);
        out += ">}";
    } else if (cjk == CjkFont::traditional) {
        out += "\\mbox{";
        write_traditional(out, bytes);
        out += '}';
    } else if (native(cp, c.t1) || cjk == CjkFont::body || (c.main_cyrillic && cyrillic_character(cp))) {
        out += "\\mbox{";
        out += bytes;
        out += '}';
        if (on_dotless(cp, c.t1) && d != nullptr) d->dotless = true;
    } else if (form != nullptr && form->text != nullptr) {
        out += "\\mbox{";
        out += form->text;
        if (ends_with_letter(form->text)) out += "{}";
        out += '}';
    } else {
        write_unmapped(out, d);
    }
}

#if defined(__SSE2__)
// A bit for each of the 16 bytes at `s` that may need escaping in some
// mode: control bytes, " # $ % &, ' - `, < >, [ \ ] ^ _, { | } ~ and
// everything from 0x7B up. The others stand for themselves in every mode.
[[gnu::always_inline]] inline unsigned candidates(const char* s) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const auto is = [&x](char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(0x1F)), x);   // x <= 0x1F
    const __m128i high = _mm_cmpeq_epi8(_mm_max_epu8(x, _mm_set1_epi8(0x7B)), x);  // x >= 0x7B
    const __m128i a = _mm_sub_epi8(x, _mm_set1_epi8(0x22));
    const __m128i in_a = _mm_cmpeq_epi8(_mm_min_epu8(a, _mm_set1_epi8(4)), a);  // 0x22..0x26
    const __m128i b = _mm_sub_epi8(x, _mm_set1_epi8(0x5B));
    const __m128i in_b = _mm_cmpeq_epi8(_mm_min_epu8(b, _mm_set1_epi8(4)), b);  // 0x5B..0x5F
    const __m128i angle = _mm_or_si128(is('<'), is('>'));
    const __m128i tails = _mm_or_si128(_mm_or_si128(is('\''), is('-')), is('`'));  // see joins()
    const __m128i any = _mm_or_si128(_mm_or_si128(_mm_or_si128(low, high), _mm_or_si128(in_a, in_b)),
                                     _mm_or_si128(angle, tails));
    return static_cast<unsigned>(_mm_movemask_epi8(any));
}
#endif

// Index of the first byte at or after `i` that does not stand for itself;
// with `in_run`, two-byte characters inputenc reads as they are stand for
// themselves too, and with `ligatures` the bytes of joins() stand for
// themselves unless they join the byte before them (`prev` before s[i]).
// Jumps from one byte that may need escaping to the next.
std::size_t run_end(const char* s, std::size_t i, std::size_t n, const PlainTable& plain,
                    const std::array<bool, 0x800>* in_run, bool ligatures, char prev) {
    const std::size_t start = i;
    // Where the character at `j` ends when it stands for itself; 0 when it
    // must be escaped.
    auto passes = [&](std::size_t j) -> std::size_t {
        const auto b = static_cast<unsigned char>(s[j]);
        if (plain[b]) return j + 1;
        if (ligatures && kLigatureTail[b]) return joins(j > start ? s[j - 1] : prev, s[j]) ? 0 : j + 1;
        if (in_run != nullptr && b >= 0xC2 && b < 0xE0 && j + 1 < n &&
            (static_cast<unsigned char>(s[j + 1]) & 0xC0) == 0x80 &&
            (*in_run)[((b & 0x1F) << 6) | (static_cast<unsigned char>(s[j + 1]) & 0x3F)]) {
            return j + 2;
        }
        return 0;
    };
#if defined(__SSE2__)
    while (i + 16 <= n) {
        const std::size_t base = i;
        unsigned mask = candidates(s + base);
        std::size_t next = base + 16;
        while (mask != 0) {
            const std::size_t j = base + static_cast<std::size_t>(__builtin_ctz(mask));
            const std::size_t after = passes(j);
            if (after == 0) return j;
            const std::size_t done = after - base;  // bytes of the block behind us
            if (done >= 16) {
                next = after;
                break;
            }
            mask &= ~((1u << done) - 1);
        }
        i = next;
    }
    if (i < n && n >= 16) {
        // The last bytes: in the block that ends with the text, less the
        // bytes behind us.
        const std::size_t base = n - 16;
        for (unsigned mask = candidates(s + base) & ~((1u << (i - base)) - 1); mask != 0;) {
            const std::size_t j = base + static_cast<std::size_t>(__builtin_ctz(mask));
            const std::size_t after = passes(j);
            if (after == 0) return j;
            mask &= ~((1u << (after - base)) - 1);
        }
        return n;
    }
#endif
    while (i < n) {
        const std::size_t after = passes(i);
        if (after == 0) return i;
        i = after;
    }
    return n;
}

}  // namespace

bool cjk_character(char32_t cp) { return cjk_font(cp) != CjkFont::none; }

bool cyrillic_character(char32_t cp) {
    // The code points t2aenc.dfu declares.
    static constexpr std::pair<char32_t, char32_t> kRanges[] = {
        {0x0400, 0x045F}, {0x0490, 0x0493}, {0x0496, 0x049D}, {0x04A0, 0x04A5}, {0x04AA, 0x04AB}, {0x04AE, 0x04B3},
        {0x04B6, 0x04BB}, {0x04C0, 0x04C2}, {0x04D0, 0x04DF}, {0x04E2, 0x04E9}, {0x04EC, 0x04F5}, {0x04F8, 0x04F9},
    };
    if (cp < 0x0400 || cp > 0x04F9) return false;
    for (const auto& [first, last] : kRanges) {
        if (cp >= first && cp <= last) return true;
    }
    return false;
}

bool t1_letter(char32_t cp) {
    // The letters t1enc.dfu declares.
    static constexpr std::pair<char32_t, char32_t> kRanges[] = {
        {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x0125}, {0x0128, 0x0137}, {0x0139, 0x013E}, {0x0141, 0x0148},
        {0x014A, 0x0165}, {0x0168, 0x017E}, {0x01C4, 0x01D4}, {0x01E2, 0x01E3}, {0x01E6, 0x01EB}, {0x01F0, 0x01F0},
        {0x01F4, 0x01F5}, {0x0218, 0x021B}, {0x0232, 0x0233}, {0x0237, 0x0237}, {0x1E02, 0x1E03}, {0x1E0D, 0x1E0D},
        {0x1E1E, 0x1E21}, {0x1E25, 0x1E25}, {0x1E30, 0x1E31}, {0x1E37, 0x1E37}, {0x1E43, 0x1E43}, {0x1E45, 0x1E47},
        {0x1E5B, 0x1E5B}, {0x1E63, 0x1E63}, {0x1E6D, 0x1E6D}, {0x1E8E, 0x1E91}, {0x1E9E, 0x1E9E}, {0x1EF2, 0x1EF3},
    };
    if (cp < 0x00C0 || cp > 0x1EF3) return false;
    for (const auto& [first, last] : kRanges) {
        if (cp >= first && cp <= last) return true;
    }
    return false;
}

bool accented_latin(char32_t cp) {
    switch (cp) {
    case 0xC6:
    case 0xD8:
    case 0xDF:
    case 0xE6:
    case 0xF8:  // Æ Ø ß æ ø
    case 0x152:
    case 0x153:        // Œ œ
        return false;  // glyphs of OT1 that read back as they are
    default: return t1_letter(cp) || (cp >= 0x100 && cp <= 0x24F) || (cp >= 0x1E00 && cp <= 0x1EFF);
    }
}

bool t1_character(char32_t cp) { return cp == 0xAB || cp == 0xBB || accented_latin(cp); }

bool vietnamese_character(char32_t cp) {
    switch (cp) {
    case 0x128:
    case 0x129:
    case 0x168:
    case 0x169:  // Ĩ ĩ Ũ ũ
    case 0x1A0:
    case 0x1A1:
    case 0x1AF:
    case 0x1B0:  // Ơ ơ Ư ư
        return true;
    default: return cp >= 0x1EA0 && cp <= 0x1EF9;
    }
}

bool t5_letter(char32_t cp) {
    // The letters t5enc.dfu declares.
    static constexpr std::pair<char32_t, char32_t> kRanges[] = {
        {'A', 'Z'},       {'a', 'z'},       {0x00C0, 0x00C3}, {0x00C8, 0x00CA}, {0x00CC, 0x00CD}, {0x00D2, 0x00D5},
        {0x00D9, 0x00DA}, {0x00DD, 0x00DD}, {0x00E0, 0x00E3}, {0x00E8, 0x00EA}, {0x00EC, 0x00ED}, {0x00F2, 0x00F5},
        {0x00F9, 0x00FA}, {0x00FD, 0x00FD}, {0x0102, 0x0103}, {0x0110, 0x0111}, {0x0128, 0x0129}, {0x0168, 0x0169},
        {0x01A0, 0x01A1}, {0x01AF, 0x01B0}, {0x1EA0, 0x1EF9},
    };
    for (const auto& [first, last] : kRanges) {
        if (cp >= first && cp <= last) return true;
    }
    return false;
}

bool greek_character(char32_t cp) {
    // The letters of lgrenc.dfu, less the variant forms formulas use.
    if (cp >= 0x0386 && cp <= 0x03CE) return cp != 0x0387 && cp != 0x038B && cp != 0x038D && cp != 0x03A2;
    return cp >= 0x1F00 && cp <= 0x1FFC && cp != 0x1FBD && cp != 0x1FBF && cp != 0x1FC0 && cp != 0x1FC1 &&
           cp != 0x1FCD && cp != 0x1FCE && cp != 0x1FCF && cp != 0x1FDD && cp != 0x1FDE && cp != 0x1FDF &&
           cp != 0x1FED && cp != 0x1FEE && cp != 0x1FEF;
}

bool hebrew_character(char32_t cp) { return cp >= 0x05D0 && cp <= 0x05EA; }

bool arabic_character(char32_t cp) {
    if (cp < 0x060C || cp > 0x06D5) return false;
    // Letters and marks of the Arabic alphabet, the Persian letters, and
    // Arabic comma, semicolon, question mark and tatweel.
    return cp == 0x060C || cp == 0x061B || cp == 0x061F || (cp >= 0x0621 && cp <= 0x063A) ||
           (cp >= 0x0640 && cp <= 0x0652) || cp == 0x067E || cp == 0x0686 || cp == 0x0698 || cp == 0x06A9 ||
           cp == 0x06AF || cp == 0x06CC;
}

namespace {

// Letters Persian writes and Arabic does not: پ چ ژ ک گ ی.
bool persian_letter(char32_t cp) {
    return cp == 0x067E || cp == 0x0686 || cp == 0x0698 || cp == 0x06A9 || cp == 0x06AF || cp == 0x06CC;
}

}  // namespace

namespace {

// The character at text[at] when `wanted` accepts it: its length, else 0.
std::size_t wanted_at(std::string_view text, std::size_t at, bool (*wanted)(char32_t)) {
    if (at >= text.size()) return 0;
    char32_t cp = static_cast<unsigned char>(text[at]);
    const std::size_t len = cp < 0x80 ? 1 : decode(text, at, cp);
    return len != 0 && wanted(cp) ? len : 0;
}

// Writes the letters `wanted` accepts from text[i] on, with the blanks
// between them, as one stretch in their language; gives where they end.
std::size_t write_stretch(std::string& out, std::string_view text, std::size_t i, bool (*wanted)(char32_t),
                          std::string_view open) {
    std::size_t end = i;
    for (std::size_t at = i; at < text.size();) {
        std::size_t after_blanks = at;
        while (after_blanks < text.size() && text[after_blanks] == ' ') ++after_blanks;
        const std::size_t len = wanted_at(text, after_blanks, wanted);
        if (len == 0) break;
        at = after_blanks + len;
        end = at;
    }
    out += open;
    out.append(text, i, end - i);
    out += '}';
    return end;
}

// Writes the Hebrew letters from text[i] on, with the blanks between them,
// as one right-to-left stretch of cjhebrew; gives where they end.
std::size_t write_hebrew(std::string& out, std::string_view text, std::size_t i) {
    out += "\\<";
    for (std::size_t at = i; at < text.size();) {
        std::size_t after_blanks = at;
        while (after_blanks < text.size() && text[after_blanks] == ' ') ++after_blanks;
        char32_t cp = 0;
        const std::size_t len = after_blanks < text.size() ? decode(text, after_blanks, cp) : 0;
        if (len == 0 || !hebrew_character(cp)) break;
        out.append(after_blanks - at, ' ');
        append_hebrew(out, cp);
        at = after_blanks + len;
        i = at;
    }
    out += '>';
    return i;
}

// Writes the Arabic-script letters from text[i] on, with the blanks
// between them, as one stretch of arabi's Arabic or, when it holds a
// Persian letter, Persian; gives where they end.
std::size_t write_arabic(std::string& out, std::string_view text, std::size_t i) {
    std::size_t end = i;
    bool persian = false;
    for (std::size_t at = i; at < text.size();) {
        std::size_t after_blanks = at;
        while (after_blanks < text.size() && text[after_blanks] == ' ') ++after_blanks;
        char32_t cp = 0;
        std::size_t len = after_blanks < text.size() ? decode(text, after_blanks, cp) : 0;
        // A zero-width joiner or non-joiner between two letters belongs
        // to the stretch: arabi's encodings alone define it.
        if (len != 0 && (cp == kZeroWidthNonJoiner || cp == kZeroWidthJoiner) && after_blanks == at) {
            char32_t next = 0;
            const std::size_t next_len = after_blanks + len < text.size() ? decode(text, after_blanks + len, next) : 0;
            if (next_len == 0 || !arabic_character(next)) break;
            len += next_len;
            cp = next;
        }
        if (len == 0 || !arabic_character(cp)) break;
        persian = persian || persian_letter(cp);
        at = after_blanks + len;
        end = at;
    }
    out += persian ? "\\textFR{" : "\\textAR{";
    out.append(text, i, end - i);
    out += '}';
    return end;
}

// Writes the stretch `write` writes from text[i] on; in a group that
// sets its text word by word, each of its words in a box of its own, so
// that the group still breaks at its blanks. Gives where it ends.
// A right-to-left stretch is boxed whole: boxes of its words would set
// them left to right.
template <class Write>
std::size_t write_stretch_in(std::string& out, std::string_view text, std::size_t i, bool boxed, Write write,
                             bool right_to_left = false) {
    if (!boxed) return write(out, text, i);
    if (right_to_left) {
        out += "\\mbox{";
        const std::size_t end = write(out, text, i);
        out += '}';
        return end;
    }
    std::string whole;
    const std::size_t end = write(whole, text, i);
    for (std::size_t at = i; at < end;) {
        while (at < end && text[at] == ' ') out += text[at++];
        if (at >= end) break;
        std::size_t word_end = text.find(' ', at);
        if (word_end == std::string_view::npos || word_end > end) word_end = end;
        out += "\\mbox{";
        const std::size_t written = write(out, text.substr(0, word_end), at);
        out += '}';
        at = written > at ? written : word_end;
    }
    return end;
}

// The next stretch of Vietnamese from `from` on: words of T5 letters
// joined by blanks, the first and the last holding a letter T1 lacks.
struct Stretch {
    std::size_t begin = std::string_view::npos;
    std::size_t end = std::string_view::npos;
};

Stretch vietnamese_stretch(std::string_view text, std::size_t from) {
    // A letter T1 lacks: its lead byte is 0xC4 to 0xC6 or 0xE1.
    std::size_t at = from;
    char32_t cp = 0;
    for (;; ++at) {
        if (at >= text.size()) return {};
        const auto b = static_cast<unsigned char>(text[at]);
        if ((b >= 0xC4 && b <= 0xC6) || b == 0xE1) {
            if (decode(text, at, cp) != 0 && vietnamese_character(cp)) break;
        }
    }
    // Back to the start of its word: T5 letters, ASCII or two bytes long.
    std::size_t begin = at;
    while (begin > from) {
        std::size_t prev = begin - 1;
        while (prev > from && (static_cast<unsigned char>(text[prev]) & 0xC0) == 0x80) --prev;
        if (wanted_at(text, prev, t5_letter) != begin - prev) break;
        begin = prev;
    }
    // On to the end of the last word that holds such a letter.
    std::size_t end = at;
    bool holds = false;
    for (std::size_t pos = at;;) {
        std::size_t len = wanted_at(text, pos, t5_letter);
        if (len == 0) {
            if (holds) end = pos;
            holds = false;
            std::size_t next = pos;
            while (next < text.size() && text[next] == ' ') ++next;
            if (next == pos || wanted_at(text, next, t5_letter) == 0) break;
            pos = next;
            continue;
        }
        decode(text, pos, cp);
        if (len > 1 && vietnamese_character(cp)) holds = true;
        pos += len;
    }
    return {begin, end};
}

void escape_span(std::string& out, std::string_view text, EscapeMode mode, const EscapeContext& context) {
    Diagnostics* d = context.diagnostics;
    const bool t1 = context.t1;
    const bool quote = context.quote_typed;
    const ByteTable& table = mode == EscapeMode::math   ? kMath
                             : mode == EscapeMode::text ? (t1 ? (quote ? kTextT1Quote : kTextT1) : kText)
                                                        : (t1 ? (quote ? kBodyT1Quote : kBodyT1) : kBody);
    const PlainTable& plain = mode == EscapeMode::math ? kMathPlain
                              : mode == EscapeMode::text
                                  ? (t1 ? (quote ? kTextT1QuotePlain : kTextT1Plain) : kTextPlain)
                                  : (t1 ? (quote ? kBodyT1QuotePlain : kBodyT1Plain) : kBodyPlain);
    const char* s = text.data();
    const std::size_t n = text.size();
    // Two-byte characters inputenc reads as they are stay inside a run;
    // math writes \mbox{} around them. Math fonts make no ligatures.
    const bool math = mode == EscapeMode::math;
    const std::array<bool, 0x800>* in_run = math ? nullptr
                                            : t1 ? &two_byte_table().in_run_t1
                                                 : &two_byte_table().in_run;
    std::size_t i = 0;
    while (i < n) {
        // Runs of bytes that stand for themselves are copied in one piece.
        std::size_t run = i;
        i = run_end(s, i, n, plain, in_run, !math, out.empty() ? '\0' : out.back());
        if (i > run) out.append(s + run, i - run);
        if (i >= n) break;
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            if (table[b].data() != nullptr) {
                out += table[b];
            } else {  // a byte that joins the one before it
                out += "{}";
                out += static_cast<char>(b);
            }
            ++i;
            continue;
        }
        char32_t cp = 0;
        std::size_t len = decode(text, i, cp);
        if (len == 0) {
            write_unmapped(out, d);
            ++i;
            continue;
        }
        std::string_view bytes = text.substr(i, len);
        const bool boxed = context.word_boxes;
        if (!math && context.cyrillic && !context.main_cyrillic && !context.scripts_outside && cyrillic_character(cp)) {
            i = write_stretch_in(out, text, i, boxed, [](std::string& o, std::string_view t, std::size_t at) {
                return write_stretch(o, t, at, cyrillic_character, kRussianOpen);
            });
            continue;
        }
        if (!math && context.hebrew && hebrew_character(cp)) {
            i = write_stretch_in(out, text, i, boxed, write_hebrew, true);
            continue;
        }
        if (!math && context.arabic && arabic_character(cp)) {
            i = write_stretch_in(out, text, i, boxed, write_arabic, true);
            continue;
        }
        if (!math && context.greek && !context.scripts_outside && greek_character(cp)) {
            i = write_stretch_in(out, text, i, boxed, [](std::string& o, std::string_view t, std::size_t at) {
                return write_stretch(o, t, at, greek_character, kGreekOpen);
            });
            continue;
        }
        if (!math && boxed && context.cjk && cjk_font(cp) != CjkFont::none) {
            // CJKutf8's characters in a word-by-word group: boxed as a run.
            out += "\\mbox{";
            for (std::size_t at = i;;) {
                write_text_char(out, text.substr(at, len), cp, context);
                at += len;
                i = at;
                if (at >= n) break;
                len = decode(text, at, cp);
                if (len == 0 || cjk_font(cp) == CjkFont::none) break;
            }
            out += '}';
            continue;
        }
        if (c1_control(cp)) {
            // nothing, like the other control characters
        } else if (math) {
            write_math_char(out, bytes, cp, context);
        } else if (cp == kNoBreakSpace && (blank_before(out) || blank_after(text, i + len))) {
            // No-break spaces mixed with blanks only lay out space; together
            // they would make one unbreakable stretch of the line.
            out += ' ';
        } else {
            write_text_char(out, bytes, cp, context);
        }
        i += len;
    }
}

}  // namespace

void escape_into(std::string& out, std::string_view text, EscapeMode mode, const EscapeContext& context) {
    if (mode == EscapeMode::math || !context.vietnamese) {
        escape_span(out, text, mode, context);
        return;
    }
    // Vietnamese words are set in T5 whole, their T1 letters too.
    std::size_t from = 0;
    for (Stretch v = vietnamese_stretch(text, 0); v.begin != std::string_view::npos;
         v = vietnamese_stretch(text, from)) {
        escape_span(out, text.substr(from, v.begin - from), mode, context);
        const std::string_view stretch = text.substr(0, v.end);
        write_stretch_in(out, stretch, v.begin, context.word_boxes,
                         [](std::string& o, std::string_view t, std::size_t at) {
                             o += kVietnameseOpen;
                             o += t.substr(at);
                             o += '}';
                             return t.size();
                         });
        from = v.end;
    }
    escape_span(out, text.substr(from), mode, context);
}

std::string escaped(std::string_view text, EscapeMode mode) {
    std::string s;
    escape_into(s, text, mode);
    return s;
}

}  // namespace skelvor

namespace skelvor {

namespace {

void percent_encode(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\%";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
}

// Whether the braces of `text` pair, none closing before it opened.
bool braces_pair(std::string_view text) {
    long depth = 0;
    for (char c : text) {
        if (c == '{')
            ++depth;
        else if (c == '}' && --depth < 0)
            return false;
    }
    return depth == 0;
}

}  // namespace

std::string link_target(std::string_view target, bool ascii_only) {
    std::string out;
    out.reserve(target.size() + 8);
    const bool keep_braces = braces_pair(target);
    for (std::size_t i = 0; i < target.size(); ++i) {
        const auto c = static_cast<unsigned char>(target[i]);
        switch (c) {
        case '#': out += "\\#"; continue;
        // Inside another command's argument hyperref cannot read & as
        // the address's own; \& it reads as & everywhere.
        case '&': out += "\\&"; continue;
        case '%': out += "\\%"; continue;
        case '\\': out += "\\\\"; continue;
        case '{':
        case '}':
            if (keep_braces)
                out += static_cast<char>(c);
            else
                percent_encode(out, c);
            continue;
        case '^':
            // TeX reads ^^ and what follows as one character.
            if (i + 1 < target.size() && target[i + 1] == '^')
                percent_encode(out, c);
            else
                out += '^';
            continue;
        default: break;
        }
        if (c <= 0x20 || c == 0x7F || (c >= 0x80 && ascii_only))
            percent_encode(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

std::string pdf_string(std::string_view text, std::size_t limit) {
    if (text.size() > limit) text = text.substr(0, limit);
    std::string out;
    out.reserve(text.size() + 16);
    bool blank = false;  // a blank waits: written before the next character
    char last = 0;       // the last ASCII character written
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            if (is_blank_byte(static_cast<char>(c))) {
                blank = !out.empty();
                continue;
            }
            if (c < 0x20 || c == 0x7F) continue;
            if (blank) out += ' ';
            blank = false;
            // hyperref joins -- into a dash and ?` !` into inverted marks.
            if ((c == '-' && last == '-') || (c == '`' && (last == '?' || last == '!'))) out += "{}";
            switch (c) {
            case '#':
            case '$':
            case '%':
            case '&':
            case '_':
            case '{':
            case '}':
                out += '\\';
                out += static_cast<char>(c);
                break;
            case '\\': out += "\\textbackslash{}"; break;
            case '~': out += "\\textasciitilde{}"; break;
            case '^': out += "\\textasciicircum{}"; break;
            // babel's shorthands make " active in some languages.
            case '"': out += "\\textquotedbl{}"; break;
            default: out += static_cast<char>(c);
            }
            last = static_cast<char>(c);
            continue;
        }
        char32_t cp = 0;
        const std::size_t len = decode(text, i, cp);
        if (len == 0) {
            ++i;
            continue;
        }
        i += len;
        if (cp == 0xA0 || cp == 0x2028 || cp == 0x2029) {
            blank = !out.empty();
            continue;
        }
        if (cp < 0xA0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) continue;
        if (blank) out += ' ';
        blank = false;
        char hex[16];
        std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(cp));
        out += "\\unichar{\"";
        out += hex;
        out += '}';
        last = 0;
    }
    return out;
}

}  // namespace skelvor
