// LaTeX escaping of document text, byte by byte with a table for ASCII and a
// character map for everything pdflatex cannot read as it stands.
#pragma once

#include <string>
#include <string_view>

#include "document/output.h"

namespace skelvor {

enum class EscapeMode {
    text,  // body text, headings, cells, captions
    math,  // inside a formula
    body,  // as text, and tabs and line ends of the document become blanks
};

// Blank, tab, line feed and carriage return: the bytes body text writes as
// a blank.
constexpr bool is_blank_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Appends `text` escaped for LaTeX to `out`.
void escape_into(std::string& out, std::string_view text, EscapeMode mode = EscapeMode::text);
void write_escaped(Output& out, std::string_view text, EscapeMode mode = EscapeMode::text);
void write_wrapped(Output& out, std::string_view prefix, std::string_view suffix, std::string_view text);
std::string escaped(std::string_view text, EscapeMode mode = EscapeMode::text);

// Number of characters met so far that had no LaTeX form and were replaced.
std::size_t unmapped_character_count();
void reset_unmapped_character_count();  // also forgets dotless letters

// Whether a letter set on a dotless i or j (í, ï, ĵ, ...) has been written.
// PDF readers read those glyphs as ı and ȷ unless the document maps them to
// i and j: `kDotlessLettersReadBack` does that and belongs before the end.
bool dotless_letters_written();
inline constexpr std::string_view kDotlessLettersReadBack =
    "\\pdfglyphtounicode{dotlessi}{0069}\\pdfglyphtounicode{dotlessj}{006A}\\pdfgentounicode=1\n";

}  // namespace skelvor
