// The page's records as LaTeX: the preamble's lines of paper, heads and
// feet, page numbers and the body's look, and the body's lines where the
// page changes inside the document.
#include <gtest/gtest.h>

#include <string>

#include "latex/page.h"
#include "latex/writer.h"
#include "support/writer_events.h"

namespace skelvor::test {
namespace {

// Feeds page styles and body looks to the writer and checks where they come out. The first two
// tests look for lines in the Needs, where the preamble's page lines and class options are
// gathered, and for size commands in the text; the last compares the body written when the page
// changes midway. The small builders here make the heads, feet and pages for them. A page style
// sent before any text goes to the preamble, and a later one writes its change into the body.
RunningPiece text_piece(std::string text, int style = 0) { return {RunningKind::text, std::move(text), style, 0, 0}; }
// For pieces that carry no text of their own: tabs, the page number, the page count and the
// chapter's title.
RunningPiece field(RunningKind kind) { return {kind, {}, 0, 0, 0}; }

// Makes a part of a single paragraph. With the default Align::none the text starts at the left, as
// the head "Even" below, expected in \fancyhead[L], shows.
RunningPart part(std::vector<RunningPiece> pieces, Align align = Align::none) {
    RunningPart p;
    p.paragraphs.push_back({std::move(pieces), static_cast<std::uint8_t>(align)});
    return p;
}

// Lengths are in millimetres: page(210, 297, 20) is expected as a4paper with left=20mm. One margin
// serves all four sides, and margins_given is set along with them.
PageStyle page(double width, double height, double margin) {
    PageStyle p;
    p.width = width;
    p.height = height;
    p.margins_given = true;
    p.top = p.bottom = p.left = p.right = margin;
    return p;
}

TEST(PageLines, OfThePreamble) {
    // Each string is searched for by itself, so the order of two lines is checked only where one
    // string holds both.
    const struct {
        const char* what;
        PageStyle style;
        BodyLook look;
        std::vector<std::string> lines;  // each found in the preamble's page lines
        std::vector<std::string> absent;
    } cases[] = {
        {"named paper, margins, no heads: an empty page style",
         page(210, 297, 20),
         {},
         {"\\usepackage[a4paper,left=20mm,right=20mm,top=20mm,bottom=20mm]{geometry}\n", "\\pagestyle{empty}\n"},
         {"fancyhdr"}},
        {"paper of no name, landscape letter",
         [] {
             // Points turned into millimetres at 72 to the inch: 425 * 25.4 / 72 is 149.93 and 595
             // * 25.4 / 72 is 209.90, expected with one decimal as 149.9mm and 209.9mm.
             PageStyle p = page(425 * 25.4 / 72, 595 * 25.4 / 72, 15);
             return p;
         }(),
         {},
         {"paperwidth=149.9mm,paperheight=209.9mm,left=15mm"},
         {}},
        {"landscape letter by name", page(279.4, 215.9, 25.4), {}, {"[letterpaper,landscape,left=25.4mm"}, {}},
        {"a head's tabs part it, a foot stands where it is aligned, with a page count",
         [] {
             PageStyle p = page(210, 297, 20);
             // The first tab moves on from the left field to the centre and the second to the
             // right, so the three pieces land in L, C and R.
             p.pages.head = part({text_piece("Left"), field(RunningKind::tab), text_piece("Mid", STYLE_BOLD),
                                  field(RunningKind::tab), field(RunningKind::page_number)});
             // The foot has no tabs, so its alignment picks the field, here C. The page count is a
             // \pageref to LastPage, which is why lastpage must be loaded.
             p.pages.foot = part({text_piece("Page "), field(RunningKind::page_number), text_piece(" of "),
                                  field(RunningKind::page_count)},
                                 Align::center);
             p.pages.head.rule = true;
             return p;
         }(),
         {},
         {"\\usepackage{lastpage}\n",
          "\\fancypagestyle{running}{\\fancyhf{}\\fancyhead[L]{Left}\\fancyhead[C]{\\textbf{Mid}}"
          "\\fancyhead[R]{\\thepage{}}\\fancyfoot[C]{Page \\thepage{} of \\pageref{LastPage}}"
          "\\renewcommand{\\headrulewidth}{0.4pt}\\renewcommand{\\footrulewidth}{0pt}}\n",
          "\\pagestyle{running}\n", "headheight="},
         {"\\pagestyle{empty}"}},
        {"left-hand pages and a first page of their own, the chapter's title",
         [] {
             PageStyle p = page(210, 297, 20);
             p.pages.head = part({field(RunningKind::chapter)}, Align::right);
             // Even pages replace the head, so each field tests the page number. L has text on
             // even pages alone; R has the chapter's title on odd ones and an empty \else branch,
             // since the even head puts nothing there.
             p.even = Running{part({text_piece("Even")}), {}};
             // The head is left empty and the foot centred. This becomes a page style of its own,
             // set for one page by \thispagestyle at the start of the document.
             p.first = Running{{}, part({text_piece("First")}, Align::center)};
             return p;
         }(),
         {},
         {"\\fancyhead[L]{\\ifodd\\value{page}\\else Even\\fi}",
          "\\fancyhead[R]{\\ifodd\\value{page}\\leftmark{}\\else \\fi}",
          "\\fancypagestyle{runningfirst}{\\fancyhf{}\\fancyfoot[C]{First}",
          "\\AtBeginDocument{\\thispagestyle{runningfirst}}\n", "\\renewcommand{\\chaptermark}[1]{\\markboth{#1}{}}\n"},
         {"lastpage"}},
        {"roman page numbers from 3",
         [] {
             PageStyle p = page(210, 297, 20);
             p.numbers = NumberStyle::lower_roman;
             // \pagenumbering sets the counter back to 1, so \setcounter must follow it; the
             // expected string holds both lines to keep that order.
             p.first_number = 3;
             return p;
         }(),
         {},
         {"\\pagenumbering{roman}\n\\setcounter{page}{3}\n"},
         {}},
        {"the body: 11 pt, sans serif, paragraphs set apart",
         page(210, 297, 20),
         {10.8, FontFamily::sans, 8, false, {}},
         {"\\usepackage{tgheros}\n\\renewcommand{\\familydefault}{\\sfdefault}\n", "\\usepackage[skip=8pt]{parskip}\n"},
         {"parindent"}},
        {"the body: indented paragraphs keep LaTeX's",
         page(210, 297, 20),
         {12, FontFamily::serif, 0, true, {}},
         {"\\usepackage{tgtermes}\n"},
         {"parskip", "parindent"}},
    };
    for (const auto& c : cases) {
        Needs needs;
        written(
            [&](Writer& w) {
                // The look and the page are sent before any text, so that they reach the
                // preamble's lines and not the body.
                w.body_look(c.look);
                w.page_style(c.style);
                w.begin_paragraph({});
                w.text("x");
                w.end_paragraph();
            },
            {}, &needs);
        for (const std::string& line : c.lines) {
            EXPECT_NE(needs.page_lines.find(line), std::string::npos) << c.what << ": " << line << "\n"
                                                                      << needs.page_lines;
        }
        for (const std::string& line : c.absent) {
            EXPECT_EQ(needs.page_lines.find(line), std::string::npos) << c.what << ": " << line << "\n"
                                                                      << needs.page_lines;
        }
    }
    Needs needs;
    written([](Writer& w) { w.body_look({10.8, FontFamily::sans, 8, false, {}}); }, {}, &needs);
    // 10.8 pt takes the 11pt option, the nearest of the standard classes' 10, 11 and 12. No
    // paragraph is needed for the class option to be set.
    EXPECT_EQ(needs.class_options, "11pt");
    EXPECT_TRUE(needs.t1);
}

// Sizes are the class's at its size option: 1.82 times an 11 pt body
// (20 pt) is \\huge (20.74 pt there), 1.82 times a 10 pt body (18.2 pt)
// \\LARGE (17.28 pt).
TEST(PageLines, SizesAreTheClasssAtItsSizeOption) {
    // The expected \par stands inside the group, because TeX takes the line spacing in force when
    // the paragraph ends; after the brace it would be the body's.
    for (const auto& [body, command] : {std::pair{11.0, "{\\huge x\\par}"}, std::pair{10.0, "{\\LARGE x\\par}"}}) {
        // The binding is copied into a capture of its own, since C++ before C++20 does not let a
        // lambda capture a structured binding directly.
        const std::string latex = written([body = body](Writer& w) {
            w.body_look({body, FontFamily::unknown, 0, true, {}});
            ParagraphStyle big;
            big.size = 20.0 / 11;
            w.begin_paragraph(big);
            w.text("x");
            w.end_paragraph();
        });
        EXPECT_NE(latex.find(command), std::string::npos) << body << latex;
    }
}

TEST(PageLines, WhereThePageChangesInTheBody) {
    PageStyle portrait = page(210, 297, 20);
    portrait.pages.head = part({text_piece("Head")});
    PageStyle landscape = page(297, 210, 20);
    landscape.pages.head = part({text_piece("Wide head")});
    // Copied from portrait, paper, margins and head included, so that a change between the two
    // touches nothing but the columns.
    PageStyle columns = portrait;
    columns.columns = 2;
    columns.column_gap = 10;
    const auto paragraph = [](Writer& w, const char* words) {
        w.begin_paragraph({});
        w.text(words);
        w.end_paragraph();
    };
    const WriterCase cases[] = {
        {"a landscape section: its paper, geometry and heads, then back",
         [&](Writer& w) {
             // The first style writes nothing to the body, which starts with "a". The change to
             // landscape begins with \clearpage, so that the page in progress goes out on its old
             // paper, and takes a second style, runningb, for the other head. Going back sets the
             // paper again and reuses the name running.
             w.page_style(portrait);
             paragraph(w, "a");
             w.page_style(landscape);
             paragraph(w, "b");
             w.page_style(portrait);
             paragraph(w, "c");
         },
         "a\n\n\\clearpage\n\\setlength{\\paperwidth}{297mm}\\setlength{\\paperheight}{210mm}\n"
         "\\pdfpagewidth=\\paperwidth \\pdfpageheight=\\paperheight\n"
         "\\newgeometry{layoutwidth=297mm,layoutheight=210mm,left=20mm,right=20mm,top=20mm,bottom=20mm,"
         "headheight=4.4mm}\n\\setlength{\\headwidth}{\\textwidth}\n\\pagestyle{runningb}\n"
         "b\n\n\\clearpage\n\\setlength{\\paperwidth}{210mm}\\setlength{\\paperheight}{297mm}\n"
         "\\pdfpagewidth=\\paperwidth \\pdfpageheight=\\paperheight\n"
         "\\newgeometry{layoutwidth=210mm,layoutheight=297mm,left=20mm,right=20mm,top=20mm,bottom=20mm,"
         "headheight=4.4mm}\n\\setlength{\\headwidth}{\\textwidth}\n\\pagestyle{running}\nc\n\n"},
        {"a continuous section changes the columns only",
         [&](Writer& w) {
             w.page_style(portrait);
             paragraph(w, "a");
             // A continuous start writes no \clearpage: the columns open below "a" on the same
             // page, with column_gap as the 10mm \columnsep. Returning to portrait closes the
             // multicols and needs no other line.
             w.page_style(columns, PageStart::continuous);
             paragraph(w, "b");
             w.page_style(portrait, PageStart::continuous);
             paragraph(w, "c");
         },
         "a\n\n\\setlength{\\columnsep}{10mm}\n\\setlength{\\columnseprule}{0pt}\n\\begin{multicols}{2}\nb\n\n"
         "\\end{multicols}\nc\n\n"},
        {"the same page again starts a page and changes nothing else",
         [&](Writer& w) {
             w.page_style(portrait);
             paragraph(w, "a");
             // After \clearpage an even page is filled with an empty one: if "a" ends on page 3,
             // page 4 is left blank and "b" starts on 5. \null is needed because \clearpage does
             // nothing on a page with no content.
             w.page_style(portrait, PageStart::odd_page);
             paragraph(w, "b");
         },
         "a\n\n\\clearpage\n\\ifodd\\value{page}\\else\\null\\thispagestyle{empty}\\clearpage\\fi\nb\n\n"},
        {"a section in columns of its own; none inside the page's columns",
         [&](Writer& w) {
             // Three columns, a gap of 5mm and a rule between them, written as 0.4pt.
             w.begin_columns(3, 5, true);
             paragraph(w, "a");
             w.end_columns();
             w.page_style(columns, PageStart::continuous);
             // The page already has two columns, so this request writes nothing and its
             // end_columns must not close the page's multicols. That one is closed at the end of
             // the document, with no event sent for it.
             w.begin_columns(3, 5, true);
             paragraph(w, "b");
             w.end_columns();
         },
         "\\setlength{\\columnsep}{5mm}\n\\setlength{\\columnseprule}{0.4pt}\n\\begin{multicols}{3}\na\n\n"
         "\\end{multicols}\n\n\\setlength{\\columnsep}{10mm}\n\\setlength{\\columnseprule}{0pt}\n"
         "\\begin{multicols}{2}\nb\n\n\\end{multicols}\n"},
        {"no page changes inside a table's cell",
         [&](Writer& w) {
             w.page_style(portrait);
             w.begin_table();
             w.begin_row();
             w.begin_cell(1, false);
             // Landscape differs from portrait in size, so if this change were carried out a
             // \newgeometry would show in the text.
             w.page_style(landscape);
             paragraph(w, "a");
             w.end_cell();
             w.end_row();
             w.end_table();
         },
         nullptr},
    };
    for (const WriterCase& c : cases) {
        const std::string latex = written(c.events);
        // A null latex marks the case that checks for an absence. It must not reach the
        // comparison, since comparing a std::string with a null pointer is undefined.
        if (c.latex != nullptr) {
            EXPECT_EQ(latex, c.latex) << c.what;
        } else {
            EXPECT_EQ(latex.find("geometry"), std::string::npos) << c.what << "\n" << latex;
        }
    }
}

}  // namespace
}  // namespace skelvor::test
