// Line ends and blank lines the writer asks for, written in the form each
// place takes: newlines in running text, \endgraf in a group's argument,
// blanks in one line; a note drops them at its edges, and a reference whose
// text holds them keeps that text.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "latex/writer.h"
#include "support/package.h"
#include "support/writer_events.h"

namespace skelvor::test {
namespace {

constexpr TextStyle kBold{STYLE_BOLD, 0};
constexpr TextStyle kItalic{STYLE_ITALIC, 0};
constexpr TextStyle kUnderline{STYLE_UNDERLINE, 0};

// A paragraph holding `text` (none when empty).
void paragraph(Writer& w, std::string_view text) {
    w.begin_paragraph({});
    if (!text.empty()) w.text(text);
    w.end_paragraph();
}

// A text box of paragraphs: the first one empty, then one holding `text`.
void text_box(Writer& w, std::string_view text) {
    // The empty first paragraph asks for a blank line at the very start of the box, next to
    // whatever the text before the box has already asked for. The expected text shows these
    // requests merged into one.
    w.begin_frame(0);
    paragraph(w, "");
    paragraph(w, text);
    w.end_frame();
}

// The item is left open on purpose of no end_item() call: end_list() has to close it, and the
// paragraph in it must leave no blank line before \end{itemize}.
void one_item_list(Writer& w) {
    w.begin_list(ListKind::itemize);
    w.begin_item(false);
    paragraph(w, "x");
    w.end_list();
}

using Case = WriterCase;

// Default settings are used here, so the expected strings hold for a writer with no option
// switched on.
std::string write(const Case& c, Needs* needs = nullptr) { return written(c.events, {}, needs); }

TEST(LineEnds, TakeTheFormOfWhereTheyStand) {
    const Case cases[] = {
        {"a footnote in a bold span: its paragraphs part by \\endgraf, and none stands at its edges",
         [](Writer& w) {
             w.begin_paragraph({});
             w.begin_span(kBold);
             w.text("a");
             w.begin_note();
             // Four paragraphs go in and one \endgraf comes out. The empty first one and the last
             // one, which holds only a blank, leave nothing, and the blank before "one" goes too.
             // A real blank line would be a \par, which the argument of \textbf does not accept;
             // \endgraf does the same work under another name and passes.
             paragraph(w, "");
             paragraph(w, " one");
             paragraph(w, "two");
             w.begin_paragraph({});
             w.blank();
             w.end_paragraph();
             w.end_note();
             w.end_span();
             w.end_paragraph();
         },
         "\\textbf{a\\footnote{one\\endgraf\ntwo}}\n\n"},
        {"text boxes in a span: the blank lines between and around their paragraphs make one \\endgraf each",
         [](Writer& w) {
             w.begin_paragraph({});
             w.begin_span(kItalic);
             w.text("a");
             // Between "b" and "c" three requests meet: the end of b's paragraph, the start of the
             // second box and its empty paragraph. They give one \endgraf. The blanks before "c"
             // stay in the output, unlike those at a note's edge, and TeX skips them at the start
             // of a line.
             text_box(w, "b");
             text_box(w, "  c");
             w.end_span();
             w.end_paragraph();
         },
         "\\textit{a\\endgraf\nb\\endgraf\n  c\\endgraf\n}\n\n"},
        {"a list in a span keeps its line ends; the blank line after it is \\endgraf",
         [](Writer& w) {
             w.begin_paragraph({});
             w.begin_span(kBold);
             w.text("a");
             w.begin_frame(0);
             // The list changes how the span is written: {\bfseries ...} as a plain group in place
             // of \textbf{...}, so the environment does not stand in an argument. Its own line
             // ends stay newlines, and only the paragraph end before "b" becomes \endgraf.
             one_item_list(w);
             w.end_frame();
             w.text("b");
             w.end_span();
             w.end_paragraph();
         },
         "{\\bfseries a\n\\begin{itemize}\n  \\item x\n\\end{itemize}\\endgraf\nb}\n\n"},
        {"an underlined span ends in \\endgraf, and the span around it ends in another",
         [](Writer& w) {
             w.begin_paragraph({});
             w.begin_span(kBold);
             w.begin_frame(0);
             w.begin_paragraph({});
             w.begin_span(kUnderline);
             w.begin_frame(0);
             paragraph(w, "many words underlined one by one");
             w.end_frame();
             w.end_span();
             w.end_paragraph();
             w.end_frame();
             w.end_span();
             w.end_paragraph();
         },
         "\\textbf{\\uline{many words underlined one by one\\endgraf\n}\\endgraf\n}\n\n"},
        {"a note in a cell is a mark there, its text after the table, paragraphs and all",
         [](Writer& w) {
             w.begin_table();
             w.begin_row();
             w.begin_cell(1, false);
             w.begin_paragraph({});
             w.text("a");
             // The marks and the texts must come to the same numbers. From a counter at 0 the two
             // marks print 1 and 2, \addtocounter takes the counter back by 2 to 0, and each
             // \stepcounter before a \footnotetext raises it to 1 and then 2. The amount taken
             // back therefore has to equal the number of marks in the table.
             w.begin_note();
             paragraph(w, "one ");
             w.begin_paragraph({});
             w.begin_span(kItalic);  // the first row is bold already
             w.text("two");
             w.end_span();
             w.end_paragraph();
             // The list is the last thing in the note, so the closing brace follows \end{itemize}
             // directly, with no line end between them.
             one_item_list(w);
             w.end_note();
             w.end_paragraph();
             w.end_cell();
             w.begin_cell(1, false);
             w.begin_paragraph({});
             w.text("b");
             w.begin_note();
             paragraph(w, "three");
             w.end_note();
             w.end_paragraph();
             w.end_cell();
             w.end_row();
             w.end_table();
             paragraph(w, "after");
         },
         "\\begin{table}[H]\n"
         "  \\centering\n"
         "  \\begin{tabular}{p{30mm}p{30mm}}\n"
         "\\bfseries a\\footnotemark{} & \\bfseries b\\footnotemark{} \\\\\n"
         "  \\end{tabular}\n"
         "  % TODO: No caption\n"
         "\\end{table}\n"
         "\\addtocounter{footnote}{-2}\n"
         "\\stepcounter{footnote}\\footnotetext{one \n"
         "\n"
         "\\textit{two}\n"
         "\\begin{itemize}\n"
         "  \\item x\n"
         "\\end{itemize}}\n"
         "\\stepcounter{footnote}\\footnotetext{three}\n"
         "after\n"
         "\n"},
        {"a note where no footnote stands is one line in parentheses",
         [](Writer& w) {
             w.begin_paragraph({});
             w.text("a");
             w.begin_note();
             w.begin_paragraph({});
             w.text("b");
             // The outer note is a real \footnote; the one inside it cannot be, so its text goes
             // in parentheses after "b". Paragraph ends, the list's line ends and its indentation
             // all shrink to single blanks, and the blank typed after "one" adds no second one.
             w.begin_note();
             paragraph(w, "one ");
             w.begin_paragraph({});
             w.begin_span(kItalic);
             w.text("two");
             w.end_span();
             w.end_paragraph();
             one_item_list(w);
             w.end_note();
             w.end_paragraph();
             w.end_note();
             w.end_paragraph();
         },
         "a\\footnote{b (one \\textit{two} \\begin{itemize} \\item x \\end{itemize})}\n\n"},
        {"a heading is one line: a formula's lines in it part by blanks",
         [](Writer& w) {
             w.begin_heading(2);
             w.text("T");
             w.formula("$\\begin{array}{c}\na \\\\\nb\n\\end{array}$");
             w.end_heading();
         },
         "\\section{T$\\begin{array}{c} a \\\\ b \\end{array}$}\n"},
        {"an underline around a formula stays one group, and \\partial ends no paragraph",
         [](Writer& w) {
             w.begin_paragraph({});
             w.begin_span(kUnderline);
             w.text("x ");
             // \partial begins with the letters of \par. Taking it for a paragraph end would
             // change how the underline is written, so the whole control word has to be compared.
             w.formula("$\\partial f$");
             w.end_span();
             w.end_paragraph();
         },
         "\\uline{x $\\partial f$}\n\n"},
        {"empty paragraphs between blocks leave one blank line",
         [](Writer& w) {
             paragraph(w, "a");
             paragraph(w, "");
             w.begin_paragraph({});
             // A paragraph of blanks only counts as empty, just like the one before it, so "a" and
             // "b" are still one blank line apart.
             w.blank();
             w.end_paragraph();
             paragraph(w, "b");
         },
         "a\n\nb\n\n"},
        {"a group of blanks only is written as the blanks",
         [](Writer& w) {
             w.begin_paragraph({});
             w.text("a");
             w.begin_span(kBold);
             // Bold has no effect on a blank, so no \textbf is written around it, but the blank
             // itself must survive or "a" and "b" would run together.
             w.text(" ");
             w.end_span();
             w.text("b");
             w.end_paragraph();
         },
         "a b\n\n"},
        {"a caption above a table, then a paragraph in a caption style: the caption and the paragraph both stand",
         [](Writer& w) {
             ParagraphStyle caption;
             caption.table_caption = true;
             caption.whole_caption = true;
             caption.text.on = STYLE_ITALIC;
             w.begin_paragraph(caption);
             w.text("Table 1.1. Type the title here");
             w.end_paragraph();
             w.begin_table();
             w.begin_row();
             w.begin_cell(1, false);
             paragraph(w, "c");
             w.end_cell();
             w.end_row();
             w.end_table();
             // The style is the same as before, but no table follows to take the text. It must
             // come out as an ordinary paragraph and not be lost while waiting for one.
             w.begin_paragraph(caption);
             w.text("Type the subtitle here");
             w.end_paragraph();
         },
         "\\begin{table}[H]\n  \\centering\n  \\begin{tabular}{p{30mm}}\n\\bfseries c \\\\\n  \\end{tabular}\n"
         "  \\itshape\n  \\caption{Table 1.1. Type the title here}\n  \\label{tab:1}\n\\end{table}\n"
         "Type the subtitle here\n\n"},
        {"items end where the reader says, and a paragraph after the list stands apart",
         [](Writer& w) {
             w.begin_list(ListKind::enumerate);
             w.begin_item(false);
             paragraph(w, "one");
             w.end_item();
             // \item raises the counter before it prints, so an item numbered 5 needs enumi set to
             // 4 first.
             w.begin_item(false, 5);
             paragraph(w, "five");
             // A second paragraph in the same item gets a blank line before it but no \item of its
             // own.
             paragraph(w, "more");
             w.end_item();
             w.end_list();
             paragraph(w, "after");
         },
         "\\begin{enumerate}\n  \\item one\n  \\setcounter{enumi}{4}\n  \\item "
         "five\n\nmore\n\\end{enumerate}\n\nafter\n\n"},
        {"a reference whose text holds a page break keeps its text and the break",
         [](Writer& w) {
             w.begin_paragraph({});
             w.text("See ");
             w.begin_reference(RefForm::number, "k");
             w.text("Figure");
             // A \ref in place of the text would drop the break with it, so the words "Figure" and
             // "3" are kept as typed with \clearpage on a line between them.
             w.page_break();
             w.text("3");
             w.end_reference();
             w.end_paragraph();
         },
         "See Figure\n\\clearpage\n3\n\n"},
        {"a reference whose text holds a display formula keeps it",
         [](Writer& w) {
             w.begin_paragraph({});
             w.begin_reference(RefForm::page, "k");
             // The two arguments are the display form and the inline form of one formula. The
             // display form is expected here, and no \pageref replaces it.
             w.formula_in_text("\\[\nx\n\\]", "$x$");
             w.end_reference();
             w.end_paragraph();
         },
         "\\[\nx\n\\]\n\n"},
        {"blanks before a reference's words are part of its text",
         [](Writer& w) {
             w.begin_paragraph({});
             w.text("See");
             w.begin_reference(RefForm::word_and_number, "k");
             // The blank is asked for inside the reference yet still parts "See" from "Figure".
             // The word is kept, and the typed 3 gives way to \ref, joined by a tie so that no
             // line breaks between them.
             w.blank();
             w.text("Figure 3");
             w.end_reference();
             w.end_paragraph();
         },
         "See Figure~\\ref{ref:1}\n\n"},
    };
    for (const Case& c : cases) {
        Needs needs;
        EXPECT_EQ(write(c, &needs), c.latex) << c.what;
        std::string log;
        // Matching strings alone would not show that TeX accepts a form in its place, for instance
        // an \endgraf inside an argument, so each expected body is compiled too.
        EXPECT_TRUE(body_compiles(c.latex, needs, log)) << c.what << "\n" << log;
    }
}

// A reference whose target is never labelled shows its own text: the
// preamble defines the label, so the body holds no \makeatletter.
TEST(References, TargetsNeverLabelledAreDefinedForThePreamble) {
    // The writer is built by hand here because the test reads needs() from it after the body is
    // done.
    Output out;
    Diagnostics diagnostics;
    Writer w(out, {}, diagnostics);
    w.begin_paragraph({});
    w.begin_reference(RefForm::word_and_number, "k");
    w.text("Table 2");
    w.end_reference();
    w.begin_reference(RefForm::page, "p");
    w.text("7");
    w.end_reference();
    w.end_paragraph();
    // Whether a target is ever labelled is settled only at the end, so finish() must come before
    // needs() is read.
    w.finish();
    EXPECT_EQ(out.text(), "Table~\\ref{ref:1}\\pageref{ref:2}\n\n");
    // \ref prints the first group of r@ref:1 and \pageref the second, so the typed value fills
    // both: 2 from "Table 2", whose word stays in the body, and 7 for the page. \csname builds the
    // name, which holds @, a colon and a digit, without a change of character codes.
    EXPECT_EQ(w.needs().definitions, "\\expandafter\\def\\csname r@ref:1\\endcsname{{2}{2}{}{}{}}\n"
                                     "\\expandafter\\def\\csname r@ref:2\\endcsname{{7}{7}{}{}{}}\n");
}

}  // namespace
}  // namespace skelvor::test

namespace skelvor::test {
namespace {

// A heading's number format that ends in a control word and a blank keeps
// the control space: trimming it would turn the closing brace into \}.
TEST(Headings, NumberFormatEndingInAControlSpaceStaysClosed) {
    HeadingNumber number;
    number.label.pieces = {{"\uF06C ", -1, NumberStyle::decimal}, {"", 0, NumberStyle::decimal}, {" ", -1}};
    const std::string latex = written([&](Writer& w) {
        w.begin_heading(2, {}, number);
        w.text("Title");
        w.end_heading();
    });
    // The title has no brace of its own, so a \} found anywhere means that a closing brace was
    // swallowed. The check after it makes sure that the heading was written at all, since empty
    // output would pass this one.
    EXPECT_EQ(latex.find("\\}"), std::string::npos) << latex;
    EXPECT_NE(latex.find("\\section{Title}"), std::string::npos) << latex;
}

}  // namespace
}  // namespace skelvor::test
