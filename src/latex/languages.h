// Stretches of text in a language other than the main one: each is
// written once, as \foreignlanguage{name}{...}, so that its words
// hyphenate by its rules. Only the writer includes this, and the driver
// for the names of languages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skelvor {

// babel's name for a language tag ("de-DE", "pt_BR", "fr"), for the
// languages whose letters the text's own fonts set; empty for any other
// tag (unknown languages, and those of scripts set by packages of their
// own: Greek, Hebrew, Arabic, Chinese...).
std::string_view babel_language(std::string_view tag);
// The language a babel name stands for, as babel_language names it
// ("american" and "british" are "english"); empty for names it has none
// for.
std::string_view babel_canonical(std::string_view name);

// The language of the text of one paragraph.
struct ParagraphLanguage {
    // Stretches are written in it: a paragraph of running text, a cell or
    // a note, not a heading, a caption or a line of code.
    bool managed = false;
    std::size_t depth = 0;  // the output depth its text is written at
    std::size_t spans = 0;  // spans open when it began
    std::string language;   // babel's name for its own text; empty: the main language
    std::string open;       // the stretch open, empty for none
    // Words were written inside a group (a span's) that is not yet in the
    // paragraph's text, in this language.
    bool inner_words = false;
    std::string inner_language;
};

struct Languages {
    std::string main;                           // babel's name of the main language, as babel_language names it
    std::string main_name;                      // the same as the preamble names it
    bool fixed = false;                         // the settings name it, not the document
    std::string document;                       // the tag of the language text takes where it says none
    std::vector<ParagraphLanguage> paragraphs;  // of the open paragraphs
    // Open spans that say their language: the spans open before each, and
    // babel's name of its language (empty: the main one).
    std::vector<std::pair<std::size_t, std::string>> spans;
};

}  // namespace skelvor

namespace skelvor {

struct State;
struct ParagraphStyle;

// A paragraph began (its formatting written): `managed` says whether its
// text takes stretches.
void begin_paragraph_language(State& s, const ParagraphStyle& style, bool managed);
// Before a paragraph's own groups close: its stretch ends.
void end_paragraph_language(State& s);
// A span that may say its language, around its opening and closing.
void begin_span_language(State& s, std::string_view tag);
void end_span_language(State& s);
// Words (`run`) are about to be written where the text now stands.
void language_words(State& s, std::string_view run);
// A span's groups are about to be written into the layer below them.
void language_span_closing(State& s);
// A block comes (a frame, a table, a displayed formula): the stretch ends
// before it, and the words after it open a new one.
void language_break(State& s);

}  // namespace skelvor
