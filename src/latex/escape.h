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
    // The preamble declares T2A and babel loads russian: each stretch of
    // the letters of cyrillic_character() is written as it is, as Russian.
    bool cyrillic = false;
    // T1 is the text's encoding: the letters of t1_letter() are written as
    // they are, and " ~ ^ _ print as themselves.
    bool t1 = false;
    // The preamble declares LGR and babel loads greek: each stretch of the
    // letters of greek_character() is written as it is, as Greek.
    bool greek = false;
    // The preamble declares T5 and babel loads vietnamese: each stretch of
    // words that hold letters of vietnamese_character() is written as it
    // is, as Vietnamese.
    bool vietnamese = false;
    // The preamble loads cjhebrew: each stretch of the letters of
    // hebrew_character() is written in its transliteration, right to left.
    bool hebrew = false;
};

// The Cyrillic letters inputenc reads once the T2A font encoding is
// declared (Russian, Ukrainian, Belarusian, Bulgarian, Serbian,
// Macedonian and more).
bool cyrillic_character(char32_t cp);

// Latin letters with diacritics (and the other letters of Latin-1 and
// Latin Extended) that inputenc reads once T1 is declared.
bool t1_letter(char32_t cp);
// Those of them that the fixed preamble's OT1 fonts do not set as a glyph
// of their own: letters with diacritics, thorn, eth, eng. Text holding
// one makes T1 the text's encoding.
bool accented_latin(char32_t cp);

// The letters of Vietnamese that T1 lacks and T5 has (ơ ư ĩ ũ and the
// letters with two diacritics).
bool vietnamese_character(char32_t cp);
// The letters T5 sets: ASCII letters, Vietnamese vowels with their
// diacritics, đ.
bool t5_letter(char32_t cp);

// Greek letters, monotonic and polytonic, that inputenc reads once LGR is
// declared.
bool greek_character(char32_t cp);

// The Hebrew letters (U+05D0 to U+05EA) cjhebrew sets; points and
// cantillation marks are not among them.
bool hebrew_character(char32_t cp);

// Where a stretch of text in another language opens; a brace closes it.
inline constexpr std::string_view kRussianOpen = "\\foreignlanguage{russian}{";
inline constexpr std::string_view kGreekOpen = "\\foreignlanguage{greek}{";
inline constexpr std::string_view kVietnameseOpen = "\\foreignlanguage{vietnamese}{";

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

// `text` as a string hyperref writes into the PDF (a document property
// such as pdftitle), inside braces: the PDF holds exactly `text`, with its
// blanks, tabs and line ends as single blanks. TeX's special characters take
// hyperref's commands (\#, \textasciitilde{}, ...), pairs that TeX or
// hyperref would join (--, ?`) are kept apart, characters outside ASCII are
// \unichar{"XXXX}, which reads the same in every input encoding and in a
// CJK environment; control characters and bytes that are not UTF-8 are
// dropped. At most `limit` bytes of `text` are read.
std::string pdf_string(std::string_view text, std::size_t limit = 4096);

// PDF readers read the glyphs of letters set on a dotless i or j (í, ï, ĵ,
// ...) as ı and ȷ unless the document maps them to i and j: this line
// does that and belongs before the end of a document that writes them.
inline constexpr std::string_view kDotlessLettersReadBack =
    "\\pdfglyphtounicode{dotlessi}{0069}\\pdfglyphtounicode{dotlessj}{006A}\\pdfgentounicode=1\n";

// cjhebrew's font names its glyphs alef ... tav, and its final forms
// kaffinal and the like, which PDF readers do not know: this line maps
// each to its letter and belongs before the end of a document that
// writes Hebrew.
inline constexpr std::string_view kHebrewLettersReadBack =
    "\\pdfglyphtounicode{alef}{05D0}\\pdfglyphtounicode{bet}{05D1}"
    "\\pdfglyphtounicode{gimel}{05D2}\\pdfglyphtounicode{dalet}{05D3}"
    "\\pdfglyphtounicode{he}{05D4}\\pdfglyphtounicode{vav}{05D5}"
    "\\pdfglyphtounicode{zayin}{05D6}\\pdfglyphtounicode{het}{05D7}"
    "\\pdfglyphtounicode{tet}{05D8}\\pdfglyphtounicode{yod}{05D9}"
    "\\pdfglyphtounicode{kaffinal}{05DA}\\pdfglyphtounicode{kaf}{05DB}"
    "\\pdfglyphtounicode{lamed}{05DC}\\pdfglyphtounicode{memfinal}{05DD}"
    "\\pdfglyphtounicode{mem}{05DE}\\pdfglyphtounicode{nunfinal}{05DF}"
    "\\pdfglyphtounicode{nun}{05E0}\\pdfglyphtounicode{samekh}{05E1}"
    "\\pdfglyphtounicode{ayin}{05E2}\\pdfglyphtounicode{pefinal}{05E3}"
    "\\pdfglyphtounicode{pe}{05E4}\\pdfglyphtounicode{tsadifinal}{05E5}"
    "\\pdfglyphtounicode{tsadi}{05E6}\\pdfglyphtounicode{qof}{05E7}"
    "\\pdfglyphtounicode{resh}{05E8}\\pdfglyphtounicode{shin}{05E9}"
    "\\pdfglyphtounicode{tav}{05EA}\\pdfgentounicode=1\n";

}  // namespace skelvor
