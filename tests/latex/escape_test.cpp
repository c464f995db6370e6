#include <gtest/gtest.h>

#include "latex/escape.h"
#include "support/writer_events.h"

#include <string>
#include <vector>

namespace skelvor {
namespace {

TEST(Escape, TextTable) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"plain text, 100 words.", "plain text, 100 words."},
        {"#$%&_{}", "\\#\\$\\%\\&\\_\\{\\}"},
        {"[x]", "{[}x{]}"},
        {"\\ a", "\\textbackslash{} a"},
        {"\\alpha", "\\textbackslash{}alpha"},
        {"^a~b", "\\^{}a\\~{}b"},
        {"<>|", "\\textless{}\\textgreater{}\\textbar{}"},
        {"line\nnext", "line\nnext"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const Case& c : cases) EXPECT_EQ(escaped(c.in), c.out) << c.in;
}

TEST(Escape, MathKeepsMathForms) {
    EXPECT_EQ(escaped("a_b%", EscapeMode::math), "a\\_b\\%");
    EXPECT_EQ(escaped("{", EscapeMode::math), "\\{");
    EXPECT_EQ(escaped("\\^~", EscapeMode::math), "\\backslash \\hat{}\\sim ");
}

// The text fonts join -- and ---, `` and '', ?` and !` into dashes, curly
// quotes and inverted marks; text prints as typed. Math fonts join nothing.
TEST(Escape, LigaturesAreBrokenInText) {
    struct Case {
        const char* in;
        const char* text;
        const char* math;
    };
    const Case cases[] = {
        {"1--2", "1-{}-2", "1--2"},
        {"3---4", "3-{}-{}-4", "3---4"},
        {"-x-", "-x-", "-x-"},
        {"``quoted''", "`{}`quoted'{}'", "``quoted''"},
        {"it's 'a'", "it's 'a'", "it's 'a'"},
        {"?`!`", "?{}`!{}`", "?`!`"},
        {"`?`", "`?{}`", "`?`"},
        {"\"-\"", "\"-\"", "\"-\""},
        {"a - - b", "a - - b", "a - - b"},
        {"\xE2\x80\x93\xE2\x80\x94", "\xE2\x80\x93\xE2\x80\x94", nullptr},  // – — as held
        {"\xCA\xBC\xCA\xBC", "'{}'", nullptr},                              // ʼʼ written as apostrophes
        {"-\x7F-", "-{}-", "--"},                                           // DEL prints nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escaped(c.in, EscapeMode::text), c.text) << c.in;
        EXPECT_EQ(escaped(c.in, EscapeMode::body), c.text) << c.in;
        if (c.math != nullptr) {
            EXPECT_EQ(escaped(c.in, EscapeMode::math), c.math) << c.in;
        }
    }
}

// Text arrives in pieces split anywhere: the first byte of a piece may join
// the last byte already written.
TEST(Escape, LigaturesAcrossPieces) {
    const struct {
        const char* before;
        const char* piece;
        const char* out;
    } cases[] = {
        {"-", "-", "-{}-"},     {"a-", "-b", "a-{}-b"}, {"'", "'", "'{}'"},
        {"?", "``", "?{}`{}`"}, {"!", "`", "!{}`"},     {"-}", "-", "-}-"},  // a group ends the ligature
        {"-", "x", "-x"},
    };
    for (const auto& c : cases) {
        std::string out = c.before;
        escape_into(out, c.piece, EscapeMode::text);
        EXPECT_EQ(out, c.out) << c.before << " + " << c.piece;
    }
}

// XML allows DEL and the C1 controls U+0080 to U+009F; pdflatex stops at
// them, so they print nothing, as the C0 controls do, in every mode.
TEST(Escape, ControlCharactersPrintNothing) {
    Diagnostics d;
    for (EscapeMode mode : {EscapeMode::text, EscapeMode::body, EscapeMode::math}) {
        std::string out;
        escape_into(out,
                    "a\x01\x7F\xC2\x80\xC2\x85\xC2\x9F"
                    "b\xC3\xA9",
                    mode, {&d});
        EXPECT_EQ(out, mode == EscapeMode::math ? "ab\\mbox{\xC3\xA9}" : "ab\xC3\xA9");
    }
    EXPECT_EQ(d.unmapped, 0u);
}

// Under the CJK package the characters its fonts set are written as they
// are, traditional forms in the Big5 font; without it, or where no font has
// a glyph (Hangul, Japanese forms), they stay marks: a font would print
// nothing.
TEST(Escape, ChineseAndJapaneseNeedTheCjkPackage) {
    const struct {
        const char* text;
        EscapeMode mode;
        bool cjk;
        const char* out;
    } cases[] = {
        {"\xe4\xb8\x96\xe7\x95\x8c\xe3\x80\x82", EscapeMode::text, true, "\xe4\xb8\x96\xe7\x95\x8c\xe3\x80\x82"},
        {"\xe3\x81\x8b\xef\xbc\x81", EscapeMode::body, true, "\xe3\x81\x8b\xef\xbc\x81"},
        {"\xe4\xb8\x96", EscapeMode::math, true, "\\mbox{\xe4\xb8\x96}"},
        {"\xe4\xb8\x96", EscapeMode::text, false, "\\textbf{?}"},
        {"\xea\xb0\x80", EscapeMode::text, true, "\\textbf{?}"},  // Hangul
        {"\xe9\xab\x94\xe5\xad\xb8", EscapeMode::text, true,      // traditional forms, in the Big5 font
         "{\\CJKfamily{bsmi}\xe9\xab\x94}{\\CJKfamily{bsmi}\xe5\xad\xb8}"},
        {"\xe9\xab\x94", EscapeMode::math, true, "\\mbox{{\\CJKfamily{bsmi}\xe9\xab\x94}}"},
        {"\xe8\xbe\xbc", EscapeMode::text, true, "\\textbf{?}"},     // a Japanese form neither font sets
        {"\xe2\x82\xac", EscapeMode::text, true, "\xe2\x82\xac"},    // inputenc's own stay as they were
        {"\xe3\x80\x80", EscapeMode::text, false, "\\hspace{1em}"},  // the map still serves without it
    };
    for (const auto& c : cases) {
        Diagnostics d;
        std::string out;
        escape_into(out, c.text, c.mode, {&d, c.cjk});
        EXPECT_EQ(out, c.out) << c.text << (c.cjk ? " with" : " without") << " CJK";
        std::size_t marks = 0;
        for (std::size_t at = 0; (at = std::string_view(c.out).find("\\textbf{?}", at)) != std::string_view::npos;
             ++at) {
            ++marks;
        }
        EXPECT_EQ(d.unmapped, marks) << c.text;
    }
}

// Once the preamble loads their language, Cyrillic, Greek and Vietnamese
// are written as they are, one language switch per stretch with the
// blanks between its words inside; Vietnamese words are switched whole,
// their other letters too. Letters the encoding lacks, and every letter
// without the language, stay marks; Greek in formulas stays math.
TEST(Escape, ScriptsStandInLanguageStretches) {
    struct Scripts {
        bool cyrillic = false;
        bool greek = false;
        bool vietnamese = false;
        bool hebrew = false;
        bool arabic = false;
    };
    const struct {
        const char* text;
        EscapeMode mode;
        Scripts scripts;
        const char* out;
    } cases[] = {
        {"\xd0\x9c\xd0\xb8\xd1\x80 \xd0\xb4\xd0\xbe",
         EscapeMode::text,
         {true},
         "\\foreignlanguage{russian}{\xd0\x9c\xd0\xb8\xd1\x80 \xd0\xb4\xd0\xbe}"},
        {"a \xd0\x9c, \xd0\x96  b",
         EscapeMode::body,
         {true},
         "a \\foreignlanguage{russian}{\xd0\x9c}, \\foreignlanguage{russian}{\xd0\x96}  b"},
        {"\xd0\x9c", EscapeMode::math, {true}, "\\mbox{\\foreignlanguage{russian}{\xd0\x9c}}"},
        {"\xd0\x9c", EscapeMode::text, {}, "\\textbf{?}"},
        {"\xd3\xba", EscapeMode::text, {true}, "\\textbf{?}"},  // U+04FA, not in T2A
        {"\xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1 \xce\xba\xcf\x8c\xcf\x83\xce\xbc\xce\xb5!",
         EscapeMode::body,
         {false, true},
         "\\foreignlanguage{greek}{\xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1 "
         "\xce\xba\xcf\x8c\xcf\x83\xce\xbc\xce\xb5}!"},
        {"\xe1\xbc\x80", EscapeMode::text, {false, true}, "\\foreignlanguage{greek}{\xe1\xbc\x80}"},  // polytonic
        {"\xce\xb1", EscapeMode::math, {false, true}, "\\alpha "},
        {"\xce\xb1", EscapeMode::text, {}, "\\ensuremath{\\alpha}"},
        {"Ti\xe1\xba\xbfng Vi\xe1\xbb\x87t c\xc3\xb3 d\xe1\xba\xa5u and more",
         EscapeMode::body,
         {false, false, true},
         "\\foreignlanguage{vietnamese}{Ti\xe1\xba\xbfng Vi\xe1\xbb\x87t c\xc3\xb3 d\xe1\xba\xa5u} and more"},
        {"x_Vi\xe1\xbb\x87t, n\xc6\xb0\xe1\xbb\x9b\x63",
         EscapeMode::body,
         {false, false, true},
         "x\\_\\foreignlanguage{vietnamese}{Vi\xe1\xbb\x87t}, "
         "\\foreignlanguage{vietnamese}{n\xc6\xb0\xe1\xbb\x9b\x63}"},
        {"\xe1\xbb\x87", EscapeMode::math, {false, false, true}, "\\mbox{\\foreignlanguage{vietnamese}{\xe1\xbb\x87}}"},
        // Hebrew in cjhebrew's letters, final forms as written
        {"a \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d  \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d!",
         EscapeMode::body,
         {false, false, false, true},
         "a \\</slwM  `wlM>!"},
        {"\xd7\x90\xd7\x9b\xd7\x9a\xd7\xaa", EscapeMode::text, {false, false, false, true}, "\\<'kKt>"},
        {"\xd7\x90", EscapeMode::math, {false, false, false, true}, "\\mbox{\\<'>}"},
        {"\xd7\x90", EscapeMode::text, {}, "\\textbf{?}"},
        // Arabic and Persian in arabi's stretches, Persian by its letters;
        // digits stay outside, where they read left to right
        {"a \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7  \xd8\xa8\xd8\xa7\xd9\x84\xd8\xb9\xd8\xa7\xd9\x84\xd9\x85\xd8\x8c "
         "12 \xd8\xb3\xd9\x86\xd8\xa9.",
         EscapeMode::body,
         {false, false, false, false, true},
         "a \\textAR{\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7  "
         "\xd8\xa8\xd8\xa7\xd9\x84\xd8\xb9\xd8\xa7\xd9\x84\xd9\x85\xd8\x8c} 12 \\textAR{\xd8\xb3\xd9\x86\xd8\xa9}."},
        {"\xd8\xa7\xdb\x8c\xd9\x86\x20\xd9\x85\xd8\xaa\xd9\x86",
         EscapeMode::text,
         {false, false, false, false, true},
         "\\textFR{\xd8\xa7\xdb\x8c\xd9\x86\x20\xd9\x85\xd8\xaa\xd9\x86}"},
        {"\xd8\xb9", EscapeMode::text, {}, "\\textbf{?}"},
    };
    for (const auto& c : cases) {
        Diagnostics d;
        std::string out;
        EscapeContext context{&d};
        context.cyrillic = c.scripts.cyrillic;
        context.greek = c.scripts.greek;
        context.vietnamese = c.scripts.vietnamese;
        context.hebrew = c.scripts.hebrew;
        context.arabic = c.scripts.arabic;
        escape_into(out, c.text, c.mode, context);
        EXPECT_EQ(out, c.out) << c.text;
    }
}

// Once T1 is the text's encoding, its letters are written as they are
// (an ogonek is not a cedilla), the ASCII symbols OT1 draws as other
// glyphs print as typed, and only letters set on a dotless i or j that
// T1 has no glyph for ask for the line that maps them back.
TEST(Escape, T1LettersAndSymbols) {
    const struct {
        const char* text;
        bool t1;
        const char* out;
        bool dotless;
    } cases[] = {
        {"g\xc4\x99\xc5\x9bl\xc4\x85", true, "g\xc4\x99\xc5\x9bl\xc4\x85", false},
        {"g\xc4\x99\xc5\x9bl\xc4\x85", false, "g\\c{e}\xc5\x9bl\\c{a}", false},
        {"\"q\" ~1 a^b a_b #1 & 50%", true,
         "\\textquotedbl{}q\\textquotedbl{} \\textasciitilde{}1 a\\textasciicircum{}b a\\_b \\#1 \\& 50\\%", false},
        {"\"q\" ~1", false, "\"q\" \\~{}1", false},
        {"I\xc5\x9f\xc4\xb1k as\xc3\xad", true, "I\xc5\x9f\xc4\xb1k as\xc3\xad", false},
        {"as\xc3\xad", false, "as\xc3\xad", true},
        {"\xc4\xab", true, "\xc4\xab", true},  // ī: a macron over a dotless i
        {"\xc3\xbe\xc5\x8b", true, "\xc3\xbe\xc5\x8b", false},
    };
    for (const auto& c : cases) {
        Diagnostics d;
        std::string out;
        EscapeContext context{&d};
        context.t1 = c.t1;
        escape_into(out, c.text, EscapeMode::body, context);
        EXPECT_EQ(out, c.out) << c.text << (c.t1 ? " in T1" : " in OT1");
        EXPECT_EQ(d.dotless, c.dotless) << c.text;
        // A long text is copied a block at a time: the same forms.
        std::string padded;
        escape_into(padded, std::string(40, 'x') + c.text, EscapeMode::body, context);
        EXPECT_EQ(padded, std::string(40, 'x') + c.out) << c.text;
    }
}

// Where no babel shorthand makes it a command, T1's straight quote is
// written as typed.
TEST(Escape, TheStraightQuoteIsTypedWhereNoShorthandTakesIt) {
    EscapeContext context;
    context.t1 = true;
    context.quote_typed = true;
    std::string out;
    escape_into(out, "say \"q\" ~1", EscapeMode::body, context);
    EXPECT_EQ(out, "say \"q\" \\textasciitilde{}1");
}

TEST(Escape, BrokenUtf8IsReplacedAndCounted) {
    Diagnostics d;
    std::string out;
    escape_into(out,
                "a\xff"
                "b",
                EscapeMode::text, {&d});
    escape_into(out, "a\xc3", EscapeMode::text, {&d});
    EXPECT_EQ(out, "a\\textbf{?}ba\\textbf{?}");
    EXPECT_EQ(d.unmapped, 2u);
}

}  // namespace
}  // namespace skelvor

namespace skelvor {
namespace {

// Long runs are scanned a block at a time; every byte, and every kind of
// character, must come out the same wherever it falls in a block, in every
// mode, as it does alone.
TEST(Escape, EveryByteAtEveryBlockPosition) {
    std::vector<std::string> pieces;
    for (int byte = 1; byte < 256; ++byte) pieces.emplace_back(1, static_cast<char>(byte));
    for (const char* c : {"é", "ß", "\xC2\xA0", "€", "→", "😀", "\xC3", "\xE2\x82", "é&", "_é"}) pieces.emplace_back(c);
    for (EscapeMode mode : {EscapeMode::text, EscapeMode::body, EscapeMode::math}) {
        for (const std::string& piece : pieces) {
            const std::string alone = escaped(piece, mode);
            for (std::size_t pos : {0u, 1u, 14u, 15u, 16u, 17u, 31u, 32u, 40u}) {
                const std::string text = std::string(pos, 'a') + piece + std::string(40 - pos, 'a');
                const std::string expected = std::string(pos, 'a') + alone + std::string(40 - pos, 'a');
                ASSERT_EQ(escaped(text, mode), expected) << "piece " << piece << " at " << pos;
            }
        }
    }
}

// Joined pairs are found a block at a time too: at every place in a block,
// across the edge of one, and at the start of a piece against what is
// already written.
TEST(Escape, LigaturesAtEveryBlockPosition) {
    for (const char* pair : {"--", "''", "``", "?`", "!`"}) {
        const std::string broken = std::string(1, pair[0]) + "{}" + pair[1];
        for (std::size_t pos = 0; pos <= 40; ++pos) {
            const std::string text = std::string(pos, 'a') + pair + std::string(40 - pos, 'a');
            const std::string expected = std::string(pos, 'a') + broken + std::string(40 - pos, 'a');
            ASSERT_EQ(escaped(text, EscapeMode::text), expected) << pair << " at " << pos;
            ASSERT_EQ(escaped(text, EscapeMode::math), text) << pair << " at " << pos;
            std::string out = std::string(pos, 'a') + pair[0];
            escape_into(out, std::string(1, pair[1]) + std::string(40 - pos, 'a'), EscapeMode::body);
            ASSERT_EQ(out, expected) << pair << " split at " << pos;
        }
    }
}

// Body text gets places to break in blank-free stretches of 32 bytes and
// more (here after a slash), wherever the stretch stands in the run: in a
// block of 16 bytes, across two, in the last bytes, after any blank.
TEST(Escape, LongStretchesBreakWhereverTheyStand) {
    for (std::size_t length : {31u, 32u, 33u, 47u}) {
        const std::string stretch = "a/" + std::string(length - 2, 'b');
        for (std::size_t before = 0; before < 36; ++before) {
            for (std::size_t after : {0u, 1u, 2u, 15u, 16u, 17u}) {
                for (char blank : {' ', '\t', '\n'}) {
                    std::string run;
                    for (std::size_t i = 0; i < before; ++i) run += i % 2 == 0 ? 'w' : blank;
                    if (!run.empty()) run.back() = blank;
                    run += stretch;
                    for (std::size_t i = 0; i < after; ++i) run += i % 2 == 0 ? blank : 'z';
                    const std::string latex = test::written([&](Writer& w) {
                        w.begin_paragraph({});
                        w.text(run);
                        w.end_paragraph();
                    });
                    EXPECT_EQ(latex.find("a\\slash{}b") != std::string::npos, length >= 32)
                        << "length " << length << " after " << before << " bytes, before " << after << ": " << latex;
                }
            }
        }
    }
}

}  // namespace
}  // namespace skelvor
