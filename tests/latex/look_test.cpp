// Strike-through, text colour and highlight: the usual LaTeX forms where a
// group may stand, and what is left out where one cannot.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "latex/writer.h"
#include "support/package.h"
#include "support/writer_events.h"

namespace skelvor::test {
namespace {

// Runs small event sequences through the writer and checks the LaTeX and the package flags that
// come back. Each table row pairs a function sending events to a Writer with the text, ulem and
// xcolor values expected of it. in_paragraph wraps those events in a paragraph and fills the
// Needs, which the loops compare and then hand to body_compiles with the expected text, so the
// writer must run before the compile check.
struct Case {
    const char* what;
    std::function<void(Writer&)> events;
    const char* latex;
    bool ulem;
    bool xcolor;
};

// What the writer writes for a case's events in one paragraph, less the
// line ends after it.
std::string in_paragraph(const Case& c, Needs& needs) {
    std::string latex = written(
        [&](Writer& w) {
            // The paragraph is opened and closed here, so a case sends what stands inside it and
            // must close each span, link, note or list it opens.
            w.begin_paragraph({});
            c.events(w);
            w.end_paragraph();
        },
        {}, &needs);
    while (!latex.empty() && latex.back() == '\n') latex.pop_back();
    return latex;
}

TEST(TextLook, StrikeColourAndHighlight) {
    TextStyle red;
    red.color = kColor | 0xC00000;
    TextStyle marked;
    marked.background = kColor | 0xFFFF00;
    const auto span = [](Writer& w, TextStyle style, const char* text) {
        w.begin_span(style);
        w.text(text);
        w.end_span();
    };
    // The lambdas hold red, marked and span by reference, so those locals have to outlive the loop
    // that calls them.
    const Case cases[] = {
        {"strike-through breaks at line ends",
         [&](Writer& w) {
             span(w, {STYLE_STRIKE, 0}, "gone");
         },
         "\\sout{gone}", true, false},
        {"a colour and a highlight; not set again inside text that has it",
         [&](Writer& w) {
             // Both looks are asked for inside a red span, so what is new is the highlight:
             // colorbox appears, a second textcolor does not. The extra braces keep the zero
             // fboxsep from reaching later boxes.
             TextStyle both = red;
             both.background = marked.background;
             w.begin_span(red);
             w.text("a ");
             span(w, both, "b");
             w.end_span();
         },
         "\\textcolor[HTML]{C00000}{a {\\fboxsep0pt\\colorbox[HTML]{FFFF00}{\\strut b}}}", false, true},
        {"a highlight too long for one line, or around a note, is left out; a colour holding a list is declared",
         [&](Writer& w) {
             // A colorbox is a box that cannot break across lines, so text this long would run
             // into the margin.
             span(w, marked, "a highlight that runs on far longer than one line of the page could ever hold");
             w.begin_span(marked);
             w.text("n");
             w.begin_note();
             w.begin_paragraph({});
             w.text("x");
             w.end_paragraph();
             w.end_note();
             w.end_span();
             // The declared form, \color in a group, can hold paragraphs and a list, which the
             // argument of \textcolor cannot. \endgraf ends the last paragraph before the group
             // closes.
             w.begin_span(red);
             w.begin_list(ListKind::itemize);
             w.begin_item(false);
             w.begin_paragraph({});
             w.text("i");
             w.end_paragraph();
             w.end_list();
             w.end_span();
         },
         "a highlight that runs on far longer than one line of the page could ever "
         "holdn\\footnote{x}{\\color[HTML]{C00000} \n"
         "\\begin{itemize}\n"
         "  \\item i\n"
         "\\end{itemize}\\endgraf\n"
         "}",
         false, true},
        {"a heading keeps its title plain",
         [&](Writer& w) {
             // The colour goes and so does the package: xcolor is expected false although a red
             // span was sent.
             w.begin_heading(2);
             span(w, red, "T");
             w.end_heading();
         },
         "\\section{T}\n", false, false},
    };
    for (const Case& c : cases) {
        Needs needs;
        const std::string latex = in_paragraph(c, needs);
        // in_paragraph has cut the line ends from the result, so the heading's "\section{T}\n"
        // must lose its own before the two are compared.
        std::string expected = c.latex;
        while (!expected.empty() && expected.back() == '\n') expected.pop_back();
        EXPECT_EQ(latex, expected) << c.what;
        EXPECT_EQ(needs.ulem, c.ulem) << c.what;
        EXPECT_EQ(needs.xcolor, c.xcolor) << c.what;
        std::string log;
        EXPECT_TRUE(body_compiles(c.latex, needs, log)) << c.what << "\n" << log;
    }
}

// Spans of one look in a row are one group; anything between them, or a
// change of look or language, parts them.
TEST(TextLook, SpansOfOneLookMerge) {
    const TextStyle bold{STYLE_BOLD, 0};
    TextStyle german = bold;
    german.language = "de-DE";
    const auto span = [](Writer& w, const TextStyle& style, const char* text) {
        w.begin_span(style);
        w.text(text);
        w.end_span();
    };
    const Case cases[] = {
        {"spans of one look in a row, a span of blanks among them",
         [&](Writer& w) {
             // The blank between a and b stays in the group, while the last one lands after the
             // brace: where a blank belongs depends on whether another span of that look follows.
             span(w, bold, "a");
             span(w, bold, " ");
             span(w, bold, "b");
             span(w, bold, " ");
         },
         "\\textbf{a b} ", false, false},
        {"an underlined no-break space between underlined words",
         [&](Writer& w) {
             const TextStyle under{STYLE_UNDERLINE, 0};
             span(w, under, "one");
             span(w, under, "\xC2\xA0");
             span(w, under, "two");
         },
         "\\uline{one\xC2\xA0two}", true, false},
        {"text, a formula, a link or a note between them parts them",
         [&](Writer& w) {
             span(w, bold, "a");
             // This blank is plain text and not a bold span, so it ends the group where the bold
             // blank of the first case did not.
             w.text(" ");
             span(w, bold, "b");
             w.formula_in_text("$x$", "$x$");
             span(w, bold, "c");
             w.begin_link("https://example.org/");
             span(w, bold, "d");
             w.end_link();
             span(w, bold, "e");
         },
         "\\textbf{a} \\textbf{b}$x$\\textbf{c}\\href{https://example.org/}{\\textbf{d}}\\textbf{e}", false, false},
        {"another look or a language of its own parts them; a span within one goes on",
         [&](Writer& w) {
             span(w, bold, "a");
             span(w, {STYLE_ITALIC, 0}, "b");
             span(w, german, "c");
             // The outer bold is not joined to c, whose language differs. Inside it the two italic
             // spans still merge, giving one \textit{de} within one \textbf.
             w.begin_span(bold);
             span(w, {STYLE_ITALIC, 0}, "d");
             span(w, {STYLE_ITALIC, 0}, "e");
             w.end_span();
         },
         "\\textbf{a}\\textit{b}\\foreignlanguage{ngerman}{\\textbf{c}}\\textbf{\\textit{de}}", false, false},
        {"a note in an underlined span that went on is a mark in the group, its text after it",
         [&](Writer& w) {
             const TextStyle under{STYLE_UNDERLINE, 0};
             span(w, under, "a ");
             w.begin_span(under);
             w.text("b");
             w.begin_note();
             w.begin_paragraph({});
             w.text("x");
             w.end_paragraph();
             w.end_note();
             w.end_span();
         },
         "\\uline{a b\\mbox{\\footnotemark}}\\footnotetext{x}", true, false},
        {"a span of blanks alone writes its blanks",
         [&](Writer& w) {
             // No \textbf or \textit is written around blanks alone. The expected literal is split
             // before b because b is a hex digit and would otherwise be read as part of the \xA0
             // escape.
             w.text("a");
             span(w, bold, " ");
             span(w, {STYLE_ITALIC, 0}, "\xC2\xA0");
             w.text("b");
         },
         "a \xC2\xA0"
         "b",
         false, false},
    };
    for (const Case& c : cases) {
        Needs needs;
        const std::string latex = in_paragraph(c, needs);
        EXPECT_EQ(latex, c.latex) << c.what;
        EXPECT_EQ(needs.ulem, c.ulem) << c.what;
        std::string log;
        EXPECT_TRUE(body_compiles(c.latex, needs, log)) << c.what << "\n" << log;
    }
}

}  // namespace
}  // namespace skelvor::test
