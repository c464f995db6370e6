// LaTeX escaping of document text, byte by byte with a table for ASCII and a
// character map for everything pdflatex cannot read as it stands.
#pragma once

#include <string>
#include <string_view>

#include "latex/diagnostics.h"

namespace skelvor {

enum class EscapeMode {
    text,  // body text, headings, cells, captions
    math,  // inside a formula
    body,  // as text, and tabs and line ends of the document become blanks
};

// Blank, tab, line feed and carriage return: the bytes body text writes as
// a blank.
constexpr bool is_blank_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where escaping counts what it could not write, and what the document's
// preamble sets up beyond the fixed packages.
struct EscapeContext {
    Diagnostics* diagnostics = nullptr;
    // The body stands in a CJK environment (CJKutf8, font gbsn): the
    // characters of cjk_character() are written as they are.
    bool cjk = false;
    // The preamble declares the T2A encoding: the letters of
    // cyrillic_character() are written as they are, in a T2A group.
    bool cyrillic = false;
};

// The Cyrillic letters inputenc reads once the T2A font encoding is
// declared (Russian, Ukrainian, Belarusian, Bulgarian, Serbian,
// Macedonian and more).
bool cyrillic_character(char32_t cp);

// What sets a stretch of Cyrillic in the T2A encoding; a group closes it.
inline constexpr std::string_view kCyrillicGroup = "{\\fontencoding{T2A}\\selectfont ";

// Chinese and Japanese characters the CJK font sets: CJK punctuation,
// kana, the unified ideographs, compatibility and full-width forms.
bool cjk_character(char32_t cp);

// Appends `text` escaped for LaTeX to `out`; counts characters with no
// LaTeX form, and letters set on a dotless i or j, in the context's
// diagnostics when given.
void escape_into(std::string& out, std::string_view text, EscapeMode mode = EscapeMode::text,
                 const EscapeContext& context = {});
std::string escaped(std::string_view text, EscapeMode mode = EscapeMode::text);

// A link's address as the first argument of \href or \url, so that the
// PDF's link holds exactly `target`: `#` and `%` take a backslash and a
// backslash is `\\` (hyperref's forms), `^^` is kept from TeX's reading of
// it as a character code; blanks, control characters and braces that do
// not pair are percent-encoded (a brace that does not pair would end the
// argument). Characters outside ASCII stay as they are unless
// `ascii_only` (in a CJK environment, whose active characters hyperref
// cannot read): then their UTF-8 bytes are percent-encoded, as a browser
// sends them.
std::string link_target(std::string_view target, bool ascii_only);

// PDF readers read the glyphs of letters set on a dotless i or j (í, ï, ĵ,
// ...) as ı and ȷ unless the document maps them to i and j: this line
// does that and belongs before the end of a document that writes them.
inline constexpr std::string_view kDotlessLettersReadBack =
    "\\pdfglyphtounicode{dotlessi}{0069}\\pdfglyphtounicode{dotlessj}{006A}\\pdfgentounicode=1\n";

}  // namespace skelvor
