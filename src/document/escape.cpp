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
    for (unsigned c = 1; c < 0x20; ++c) t[c] = "";  // control bytes print nothing
    t['\t'] = nullptr;
    t['\n'] = nullptr;
    t['\r'] = nullptr;
    t['#'] = "\\#";
    t['$'] = "\\$";
    t['%'] = "\\%";
    t['&'] = "\\&";
    t['_'] = "\\_";
    t['{'] = "\\{";
    t['}'] = "\\}";
    t['['] = "{[}";  // never read as an optional argument
    t[']'] = "{]}";
    if (mode == EscapeMode::text) {
        t['^'] = "\\^{}";  // the braces keep the accent off the next letter
        t['~'] = "\\~{}";
        t['\\'] = "\\textbackslash{}";
        t['<'] = "\\textless{}";  // OT1 prints < > | as other glyphs
        t['>'] = "\\textgreater{}";
        t['|'] = "\\textbar{}";
    } else {
        t['^'] = "\\hat{}";
        t['~'] = "\\sim ";
        t['\\'] = "\\backslash ";
    }
    return t;
}

constexpr ByteTable kText = make_table(EscapeMode::text);
constexpr ByteTable kMath = make_table(EscapeMode::math);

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

void write_unmapped(std::string& out) {
    ++g_unmapped;
    out += "\\textbf{?}";
}

void write_text_char(std::string& out, std::string_view bytes, char32_t cp) {
    if (unicode_native(cp)) {
        out += bytes;
        return;
    }
    const UnicodeForm* form = unicode_form(cp);
    if (form != nullptr && form->text != nullptr) {
        std::string_view text = form->text;
        out += text;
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
    if (form != nullptr && form->math != nullptr) {
        std::string_view math = form->math;
        out += math;
        if (ends_with_letter(math)) out += ' ';
    } else if (unicode_native(cp)) {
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
    const ByteTable& table = mode == EscapeMode::text ? kText : kMath;
    std::size_t plain = 0;  // start of the run of bytes copied as they are
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80 && table[b] == nullptr) {
            ++i;
            continue;
        }
        out.append(text.data() + plain, i - plain);
        if (b < 0x80) {
            out += table[b];
            ++i;
        } else {
            char32_t cp = 0;
            std::size_t len = decode(text, i, cp);
            if (len == 0) {
                write_unmapped(out);
                ++i;
            } else {
                std::string_view bytes = text.substr(i, len);
                if (mode == EscapeMode::text) write_text_char(out, bytes, cp);
                else write_math_char(out, bytes, cp);
                i += len;
            }
        }
        plain = i;
    }
    out.append(text.data() + plain, text.size() - plain);
}

void write_escaped(Output& out, std::string_view text, EscapeMode mode) {
    escape_into(out.top(), text, mode);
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
