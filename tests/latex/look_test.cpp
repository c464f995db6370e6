// Strike-through, text colour and highlight: the usual LaTeX forms where a
// group may stand, and what is left out where one cannot.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "latex/output.h"
#include "latex/writer.h"

namespace skelvor::test {
namespace {

struct Case {
    const char* what;
    std::function<void(Writer&)> events;
    const char* latex;
    bool ulem;
    bool xcolor;
};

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
    const Case cases[] = {
        {"strike-through breaks at line ends",
         [&](Writer& w) {
             span(w, {STYLE_STRIKE, 0}, "gone");
         },
         "\\sout{gone}", true, false},
        {"a colour and a highlight; not set again inside text that has it",
         [&](Writer& w) {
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
             span(w, marked, "a highlight that runs on far longer than one line of the page could ever hold");
             w.begin_span(marked);
             w.text("n");
             w.begin_note();
             w.begin_paragraph({});
             w.text("x");
             w.end_paragraph();
             w.end_note();
             w.end_span();
             w.begin_span(red);
             w.begin_list(ListKind::itemize);
             w.begin_item(false);
             w.begin_paragraph({});
             w.text("i");
             w.end_paragraph();
             w.end_list();
             w.end_span();
         },
         "a highlight that runs on far longer than one line of the page could ever holdn\\footnote{x}"
         "{\\color[HTML]{C00000} \\begin{itemize}\n\\item i\\end{itemize}\\endgraf\n}",
         false, true},
        {"a heading keeps its title plain",
         [&](Writer& w) {
             w.begin_heading(2);
             span(w, red, "T");
             w.end_heading();
         },
         "\\section{T}\n", false, false},
    };
    for (const Case& c : cases) {
        Output out;
        Diagnostics diagnostics;
        Writer w(out, {}, diagnostics);
        w.begin_paragraph({});
        c.events(w);
        w.end_paragraph();
        w.finish();
        std::string latex = out.text();
        while (!latex.empty() && latex.back() == '\n') latex.pop_back();
        std::string expected = c.latex;
        while (!expected.empty() && expected.back() == '\n') expected.pop_back();
        EXPECT_EQ(latex, expected) << c.what;
        EXPECT_EQ(w.needs().ulem, c.ulem) << c.what;
        EXPECT_EQ(w.needs().xcolor, c.xcolor) << c.what;
    }
}

}  // namespace
}  // namespace skelvor::test
