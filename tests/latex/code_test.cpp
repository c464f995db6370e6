// Blocks of code: code paragraphs, and paragraphs all of whose text is
// typewriter, become one block in running text; verbatim when nothing in
// it is formatted, else a typewriter block; inside a note or a cell each
// stays a typewriter paragraph.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "latex/writer.h"
#include "support/package.h"
#include "support/writer_events.h"

namespace skelvor::test {
namespace {

constexpr TextStyle kMono{STYLE_MONOSPACE, 0};
constexpr TextStyle kBold{STYLE_BOLD, 0};

// With `literal` true the blanks typed in the text are kept one by one; with false a run of them
// stays plain blanks, which TeX sets as one.
ParagraphStyle code_style(bool literal = true) {
    ParagraphStyle p;
    p.code = true;
    p.literal_blanks = literal;
    return p;
}

// An empty text sends no text event at all, so the paragraph opens and closes with nothing in it;
// between code lines that must still give an empty line.
void code(Writer& w, std::string_view text) {
    w.begin_paragraph(code_style());
    if (!text.empty()) w.text(text);
    w.end_paragraph();
}

// A paragraph of the body style whose text is set in a fixed-pitch font.
void mono(Writer& w, std::string_view text) {
    // `code` stays unset here, so only the span around all of the text can tell the writer that
    // this paragraph belongs in a block.
    ParagraphStyle p;
    p.literal_blanks = true;
    w.begin_paragraph(p);
    w.begin_span(kMono);
    w.text(text);
    w.end_span();
    w.end_paragraph();
}

void plain(Writer& w, std::string_view text) {
    w.begin_paragraph({});
    w.text(text);
    w.end_paragraph();
}

using Case = WriterCase;

// `needs`, when given, receives what the written body requires of the preamble; the compile check
// cannot do without it.
std::string write(const Case& c, Needs* needs = nullptr) {
    Settings settings;
    settings.t1 = true;
    return written(c.events, settings, needs);
}

TEST(CodeBlocks, KeepLinesBlanksAndCharacters) {
    const Case cases[] = {
        {"code paragraphs and typewriter paragraphs are one verbatim block; empty ones inside are empty lines, "
         "tabs four blanks",
         [](Writer& w) {
             plain(w, "Before");
             code(w, "def f(n):");
             w.begin_paragraph(code_style());
             w.blank(4);
             w.text("return n_1  # {x}");
             w.end_paragraph();
             // Two empty paragraphs, one of the code style and one of the body style, give two
             // empty lines; neither may end the block, since typewriter text follows.
             code(w, "");
             plain(w, "");
             mono(w, "  print(f(2))");
             plain(w, "After");
         },
         "Before\n\n\\begin{verbatim}\ndef f(n):\n    return n_1  # {x}\n\n\n  print(f(2))\n\\end{verbatim}\n\n"
         "After\n\n"},
        {"a line break inside a code paragraph is a line of the block",
         [](Writer& w) {
             w.begin_paragraph(code_style());
             w.text("a");
             // The first break ends the line "a", the second ends an empty one, so the block has
             // three lines: "a", "" and "  b".
             w.line_break();
             w.line_break();
             w.text("  b");
             w.end_paragraph();
         },
         "\\begin{verbatim}\na\n\n  b\n\\end{verbatim}\n\n"},
        {"formatting inside: a typewriter block keeps blanks with ties, lines with \\\\, and the formatting",
         [](Writer& w) {
             w.begin_paragraph(code_style());
             w.text("int ");
             w.begin_span(kBold);
             w.text("main");
             w.end_span();
             w.text("()  {");
             w.end_paragraph();
             code(w, "");
             mono(w, "    x_1 = 2;");
         },
         "\\begin{flushleft}\\ttfamily\nint \\textbf{main}() ~\\{\\\\\n\\mbox{}\\\\\n~~~~x\\_1 = 2;\n"
         "\\end{flushleft}\n\n"},
        {"characters verbatim cannot print make a typewriter block; blanks of a file's layout fold",
         [](Writer& w) {
             // The two ways to ask for blanks part here: blank(2) is an explicit request and comes
             // out as " ~", while the two typed blanks in "#  x" stay plain and fold.
             w.begin_paragraph(code_style(false));
             w.text("s = \"é\"");
             w.blank(2);
             w.text("#  x");
             w.end_paragraph();
         },
         "\\begin{flushleft}\\ttfamily\ns = \"é\" ~\\#  x\n\\end{flushleft}\n\n"},
        {"a paragraph with words outside the fixed-pitch font is no code, but its inline code keeps its blanks",
         [](Writer& w) {
             ParagraphStyle p;
             p.literal_blanks = true;
             w.begin_paragraph(p);
             w.text("call ");
             w.begin_span(kMono);
             w.text("f(a,  b)");
             w.end_span();
             w.end_paragraph();
             mono(w, "x");
             // An empty paragraph counts as a line of the block only if more code follows. Here
             // "y" is ordinary text, so the block ends right after "x".
             plain(w, "");
             plain(w, "y");
         },
         "call \\texttt{f(a, ~b)}\n\n\\begin{verbatim}\nx\n\\end{verbatim}\n\ny\n\n"},
        {"the block ends before a heading, a list, a table, a note's paragraph and the end",
         [](Writer& w) {
             code(w, "a");
             w.begin_heading(1);
             w.text("H");
             w.end_heading();
             code(w, "b");
             w.begin_list(ListKind::itemize);
             w.begin_item(false);
             plain(w, "i");
             w.end_list();
             code(w, "c");
         },
         "\\begin{verbatim}\n"
         "a\n"
         "\\end{verbatim}\n"
         "\n"
         "\\chapter{H}\n"
         "\\begin{verbatim}\n"
         "b\n"
         "\\end{verbatim}\n"
         "\n"
         "\\begin{itemize}\n"
         "  \\item i\n"
         "\\end{itemize}\n"
         "\n"
         "\\begin{verbatim}\n"
         "c\n"
         "\\end{verbatim}\n"
         "\n"},
        {"a note in a code line is kept in the typewriter block",
         [](Writer& w) {
             w.begin_paragraph(code_style());
             w.text("x");
             // Verbatim would print \footnote as typed instead of running it, so a note forces the
             // typewriter form even though no text here is formatted.
             w.begin_note();
             plain(w, "why");
             w.end_note();
             w.end_paragraph();
         },
         "\\begin{flushleft}\\ttfamily\nx\\footnote{why}\n\\end{flushleft}\n\n"},
        {"where no environment may stand, code is typewriter text with its blanks",
         [](Writer& w) {
             w.begin_paragraph({});
             w.text("see");
             w.begin_note();
             // A verbatim environment cannot be read inside a command's argument such as that of
             // \footnote, so the paragraph becomes \texttt, with "  a  b" turned into "~~a ~b".
             code(w, "  a  b");
             w.end_note();
             w.end_paragraph();
             w.begin_table();
             w.begin_row();
             w.begin_cell(1, false);
             code(w, "c_d");
             w.end_cell();
             w.end_row();
             w.end_table();
         },
         "see\\footnote{\\texttt{~~a ~b}}\n\n\\begin{table}[H]\n  \\centering\n  \\begin{tabular}{p{30mm}}\n"
         "\\bfseries \\texttt{c\\_d} \\\\\n  \\end{tabular}\n  % TODO: No caption\n"
         "\\end{table}\n"},
    };
    for (const Case& c : cases) {
        Needs needs;
        // This has to run before the compile check, because it fills `needs`. The check then
        // compiles the expected text, so an expectation that TeX itself rejects fails as well.
        EXPECT_EQ(write(c, &needs), c.latex) << c.what;
        std::string log;
        EXPECT_TRUE(body_compiles(c.latex, needs, log)) << c.what << "\n" << log;
    }
}

}  // namespace
}  // namespace skelvor::test
