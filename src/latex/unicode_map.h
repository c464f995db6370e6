// What to write for a Unicode character outside ASCII under the fixed
// preamble (inputenc utf8, textcomp, OT1 text fonts). Generated from
// data/unicode.tsv by tools/gen_unicode.py into unicode_table.inc.
#pragma once

namespace skelvor {

struct UnicodeForm {
    // Text-mode LaTeX for the character, or nullptr. An empty string means
    // the character is written as nothing (zero-width and control characters).
    const char* text;
    // Math-mode LaTeX for the character, or nullptr.
    const char* math;
};

// True when inputenc's utf8 reads the character as it stands in text.
bool unicode_native(char32_t cp);
// The mapped forms of the character; nullptr when the map has no entry.
const UnicodeForm* unicode_form(char32_t cp);

}  // namespace skelvor
