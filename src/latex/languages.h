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

#include "latex/escape.h"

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
    // Where it began in main.tex when it may stand in an otherlanguage
    // environment with the paragraphs around it (npos: it may not).
    std::size_t start = static_cast<std::size_t>(-1);
    int stretches = 0;        // stretches opened in it
    bool main_words = false;  // it holds words in the main language
    // Where its first stretch opened: the output depth and the offset in
    // that layer.
    std::size_t open_depth = 0;
    std::size_t open_at = 0;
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
    // Paragraphs wholly in one language other than the main one, in a row,
    // stand in one otherlanguage environment: its language (empty: none
    // is open) and where in main.tex its last paragraph ended, where its
    // \end goes once what follows is known.
    std::string environment;
    std::size_t environment_end = 0;
    // The paragraph that just ended was wholly in this language, and began
    // at `whole_start`.
    std::string whole;
    std::size_t whole_start = 0;
    // Where the paragraph about to begin starts, when it may stand in one.
    std::size_t next_start = static_cast<std::size_t>(-1);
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
// Before a paragraph's own groups close: its stretch ends, unless it
// was wholly in that language and may stand in an environment.
void end_paragraph_language(State& s);
// A paragraph of running text in main.tex is about to begin: it may
// stand in an otherlanguage environment (called before it writes
// anything).
void paragraph_may_stand_apart(State& s);
// The text of the paragraph that just ended is about to be written into
// main.tex, after what waited for it (a block of code).
void paragraph_text_starts(State& s);
// A paragraph's text is written: one wholly in another language joins
// the environment before it or begins one.
void paragraph_language_written(State& s);
// Ends the environment open, where its last paragraph ended; with
// `far`, only once that lies far behind (memory is kept for it).
void close_language_environment(State& s, bool far = false);
// A span that may say its language, around its opening and closing.
void begin_span_language(State& s, std::string_view tag);
void end_span_language(State& s);
// Whether the text written now takes stretches of its languages (the
// writer parts it by script for them).
bool language_managed(State& s);
// Whether text written now stands in a Greek stretch.
bool in_greek_stretch(State& s);
// Words (`run`, letters of `script`) are about to be written where the
// text now stands. Gives the language they must switch to on their own
// (words of another language in a span whose words took the stretch
// around it), else nothing.
std::string language_words(State& s, std::string_view run, Script script = Script::latin);
// A span's groups are about to be written into the layer below them.
void language_span_closing(State& s);
// A block comes (a frame, a table, a displayed formula): the stretch ends
// before it, and the words after it open a new one.
void language_break(State& s);

}  // namespace skelvor
