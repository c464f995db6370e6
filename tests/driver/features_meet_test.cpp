// Where two features meet, main.tex must still compile and keep its words:
// each case is a small document, in both formats where the construct
// exists in both, that once gave LaTeX pdflatex stopped on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/package.h"

namespace skelvor::test {
namespace {

// Runs a table of small documents through the converter, pdflatex and a search of the PDF's text.
// Helpers build fragments of OpenDocument and Word XML, cases() joins them into the table, and two
// tests walk it, one for each format, packing each body and handing it to expect_compiles. Bodies
// refer to styles, lists and notes by plain strings that must agree with the constants and helpers
// here, and text goes into the XML as it is, so it must already be escaped.
const std::string kOdtStyles =
    "<style:style style:name=\"U\" style:family=\"text\"><style:text-properties "
    "style:text-underline-style=\"solid\"/></style:style>"
    "<style:style style:name=\"S\" style:family=\"text\"><style:text-properties "
    "style:text-line-through-style=\"solid\"/></style:style>"
    "<style:style style:name=\"SUB\" style:family=\"text\"><style:text-properties "
    "style:text-position=\"sub 58%\"/></style:style>"
    "<style:style style:name=\"B\" style:family=\"text\"><style:text-properties fo:font-weight=\"bold\"/>"
    "</style:style>"
    "<style:style style:name=\"I\" style:family=\"text\"><style:text-properties fo:font-style=\"italic\"/>"
    "</style:style>"
    "<style:style style:name=\"Code\" style:family=\"paragraph\" style:display-name=\"Preformatted Text\"/>"
    "<style:style style:name=\"CodeBreak\" style:family=\"paragraph\" style:parent-style-name=\"Code\">"
    "<style:paragraph-properties fo:break-before=\"page\"/></style:style>"
    "<style:style style:name=\"Table\" style:family=\"paragraph\" style:display-name=\"Table\"/>";
// Gives Word's lines of code their paragraph style, as Code does for OpenDocument. Bold, underline
// and the like need no style here, since the Word runs carry them directly.
const std::string kWordStyles =
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:style w:type=\"paragraph\" w:styleId=\"PlainText\"><w:name w:val=\"Plain Text\"/></w:style></w:styles>";

// The note's text stands in place, so a note within an underlined span is itself nested in that
// span. It holds one paragraph; the case with two writes its note out.
std::string odt_note(const std::string& text) {
    return "<text:note text:note-class=\"footnote\"><text:note-body><text:p>" + text +
           "</text:p></text:note-body></text:note>";
}
// The style must be a name from kOdtStyles. Calls can be nested: S inside SUB gives struck-through
// text within a subscript.
std::string odt_span(const std::string& style, const std::string& text) {
    return "<text:span text:style-name=\"" + style + "\">" + text + "</text:span>";
}
// A table of one row and two columns, with body as the second cell. The body must bring its own
// text:p elements.
std::string odt_cell(const std::string& body) {
    return "<table:table><table:table-column table:number-columns-repeated=\"2\"/><table:table-row>"
           "<table:table-cell><text:p>left</text:p></table:table-cell><table:table-cell>" +
           body + "</table:table-cell></table:table-row></table:table>";
}

// The prefix v is for the text boxes, written as a v:shape inside a w:pict.
const std::string kWordNamespaces = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                                    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                                    "xmlns:v=\"urn:schemas-microsoft-com:vml\"";
// A paragraph reaches its bullet in two steps: numId 1 names the w:num, which names abstractNum 0,
// whose level holds the sign. Only level 0 is defined, so list paragraphs in the cases use ilvl 0.
const std::string kWordNumbering =
    "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/><w:lvlText "
    "w:val=\"-\"/></w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
    "</w:numbering>";

std::string word_document(const std::string& body) {
    return "<w:document " + kWordNamespaces + "><w:body>" + body + "</w:body></w:document>";
}
// xml:space keeps the blank at the start of texts such as " more", which might otherwise be
// dropped and join two words. Properties are whole elements, several in one string where needed.
std::string word_run(const std::string& properties, const std::string& text) {
    return "<w:r><w:rPr>" + properties + "</w:rPr><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}
// The call is a run of its own that holds only an id; the text lies in the footnotes part. The
// caller passes the surrounding formatting, so that an underline or strike runs on through the
// call.
std::string word_note_ref(int id, const std::string& properties) {
    return "<w:r><w:rPr>" + properties + "<w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:footnoteReference w:id=\"" +
           std::to_string(id) + "\"/></w:r>";
}
std::string word_cell(const std::string& body) {
    return "<w:tbl><w:tblGrid><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid><w:tr><w:tc><w:p><w:r>"
           "<w:t>left</w:t></w:r></w:p></w:tc><w:tc>" +
           body + "</w:tc></w:tr></w:tbl>";
}
// Ids count from 1, so texts[0] belongs to word_note_ref(1, ...): of noteone and notetwo, id 2
// gives notetwo. Reordering the list would move the texts to other calls.
std::string word_footnotes(const std::vector<std::string>& texts) {
    std::string xml = "<w:footnotes " + kWordNamespaces + ">";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        xml += "<w:footnote w:id=\"" + std::to_string(i + 1) + "\"><w:p><w:r><w:t>" + texts[i] +
               "</w:t></w:r></w:p></w:footnote>";
    }
    return xml + "</w:footnotes>";
}
// One crossing of features in up to two formats. The notes serve Word alone, since an OpenDocument
// body carries its own in place, while the words are checked for both formats, so each must stand
// in every body the case gives.
struct Case {
    const char* name;
    std::string odt;                 // children of office:text; empty where the format has no such construct
    std::string word;                // children of w:body
    std::vector<std::string> notes;  // Word's footnotes, by id from 1
    // Matched as plain substrings. A list need not be complete: the case of four scripts looks for
    // its Russian and Greek words only.
    std::vector<std::string> words;  // must reach the PDF
};

// Builds the table anew on each call. A new case needs at least one body, since each test passes
// over an empty one, and without words it checks only that the result compiles.
std::vector<Case> cases() {
    // Word's direct underline, repeated on each run of the underlined stretch where OpenDocument
    // has one span around it all.
    const std::string u = "<w:u w:val=\"single\"/>";
    // The formats shape the same crossing differently. In the first case OpenDocument has one span
    // U around two texts and two notes, while Word has five runs: the first four carry u, and the
    // second and fourth call notes 1 and 2. The text box with a list is for Word only; cases with
    // an empty Word body are for OpenDocument only. Addresses write & as an entity, so the link
    // read from the XML holds a=1&b=2.
    return {
        {"a note in an underlined span",
         "<text:p>x " + odt_span("U", "under" + odt_note("noteone") + " more" + odt_note("notetwo")) + " y</text:p>",
         "<w:p>" + word_run(u, "under") + word_note_ref(1, u) + word_run(u, " more") + word_note_ref(2, u) +
             word_run("", " y") + "</w:p>",
         {"noteone", "notetwo"},
         {"under", "more", "noteone", "notetwo"}},
        {"a note in an underlined span in a cell",
         odt_cell("<text:p>x " + odt_span("U", "under" + odt_note("cellnote")) + " y</text:p>"),
         word_cell("<w:p>" + word_run(u, "under") + word_note_ref(1, u) + word_run("", " y") + "</w:p>"),
         {"cellnote"},
         {"left", "under", "cellnote"}},
        {"a note in a struck-through span inside a subscript in a cell",
         odt_cell("<text:p>x " + odt_span("SUB", odt_span("S", "low" + odt_note("subnote"))) + " y</text:p>"),
         word_cell("<w:p>" + word_run("<w:strike/><w:vertAlign w:val=\"subscript\"/>", "low") +
                   word_note_ref(1, "<w:strike/><w:vertAlign w:val=\"subscript\"/>") + word_run("", " y") + "</w:p>"),
         {"subnote"},
         {"low", "subnote"}},
        {"Russian, Greek, Hebrew and Persian in underlined and struck-through spans",
         "<text:p>x " + odt_span("U", "a Привет мир b שלום c") + " " + odt_span("S", "Ελλάδα می‌خواهم") +
             " y</text:p>",
         "<w:p>" + word_run(u, "a Привет мир b שלום c") + word_run("", " ") +
             word_run("<w:strike/>", "Ελλάδα می‌خواهم") + word_run("", " y") + "</w:p>",
         {},
         {"Привет", "мир", "Ελλάδα"}},
        {"an address with & in a link inside a note, a bold span and a spanned cell",
         "<text:p>" + odt_note("<text:a xlink:href=\"http://e.org/?a=1&amp;b=2\">noted</text:a>") + " " +
             odt_span("B", "<text:a xlink:href=\"http://e.org/?a=1&amp;b=2\">bold</text:a>") + "</text:p>" +
             "<table:table><table:table-column table:number-columns-repeated=\"2\"/><table:table-row>"
             "<table:table-cell table:number-columns-spanned=\"2\"><text:p><text:a "
             "xlink:href=\"http://e.org/?a=1&amp;b=2\">spanned</text:a></text:p><text:p>more</text:p>"
             "</table:table-cell><table:covered-table-cell/></table:table-row></table:table>",
         "",
         {},
         {"noted", "bold", "spanned", "more"}},
        {"Hebrew in a heading of a document with links",
         "<text:h text:outline-level=\"2\">a \u05E9\u05DC\u05D5\u05DD</text:h><text:p><text:a "
         "xlink:href=\"http://e.org/\">site</text:a></text:p>",
         "",
         {},
         {"site"}},
        {"a note of two paragraphs in a cell of a table inside an italic span",
         "<text:p><text:span text:style-name=\"I\">before" +
             odt_cell(std::string("<text:p>in") +
                      "<text:note "
                      "text:note-class=\"footnote\"><text:note-body><text:p>first</text:p><text:p>second</text:p>"
                      "</text:note-body></text:note></text:p>") +
             "after</text:span></text:p>",
         "",
         {},
         {"before", "first", "second", "after"}},
        {"a text box holding a list, in an italic run of a list item and in a right-aligned paragraph",
         "",
         "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>" +
             word_run("<w:i/>", "item") +
             "<w:r><w:rPr><w:i/></w:rPr><w:pict><v:shape style=\"width:150pt;height:60pt\"><v:textbox><w:txbxContent>"
             "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>" +
             word_run("", "boxed") + "</w:p><w:p>" + word_run("", "plain") +
             "</w:p></w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>"
             "<w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr><w:r><w:pict><v:shape style=\"width:150pt;height:60pt\">"
             "<v:textbox><w:txbxContent><w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>"
             "</w:pPr>" +
             word_run("", "right") + "</w:p></w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>",
         {},
         {"item", "boxed", "plain", "right"}},
        {"Hebrew and Vietnamese in a struck-through caption; Chinese in a struck-through link",
         "<text:p>\u4E2D</text:p><table:table><table:table-column/><table:table-row><table:table-cell><text:p>c</"
         "text:p>"
         "</table:table-cell></table:table-row></table:table><text:p text:style-name=\"Table\">Table <text:sequence "
         "text:name=\"Table\">1</text:sequence>: " +
             odt_span("S", "\u05E9\u05DC\u05D5\u05DD Vi\u1EC7t") + "</text:p><text:p>" +
             odt_span("S", "<text:a xlink:href=\"http://e.org/\">\u4F60\u597D</text:a>") + " end</text:p>",
         "",
         {},
         {"end"}},
        {"a page break in a line of code",
         "<text:p text:style-name=\"Code\">a</text:p><text:p text:style-name=\"Code\"><text:span "
         "text:style-name=\"B\">x</text:span></text:p><text:p text:style-name=\"CodeBreak\">y</text:p>"
         "<text:p text:style-name=\"Code\">z</text:p>",
         "<w:p><w:pPr><w:pStyle w:val=\"PlainText\"/></w:pPr>" + word_run("<w:b/>", "a") +
             "<w:r><w:br w:type=\"page\"/></w:r></w:p><w:p><w:pPr><w:pStyle w:val=\"PlainText\"/></w:pPr>" +
             word_run("", "z") + "</w:p>",
         {},
         {"z"}},
        {"a cited bookmark in an underlined link inside a subscript",
         "<text:p>" +
             odt_span("SUB", odt_span("U", "<text:a xlink:href=\"http://e.org/\">low<text:bookmark "
                                           "text:name=\"b1\"/></text:a>")) +
             " see <text:bookmark-ref text:ref-name=\"b1\" text:reference-format=\"text\">low</text:bookmark-ref>"
             "</text:p>",
         "",
         {},
         {"see"}},
        {"guillemets in an underlined span",
         "<text:p>" + odt_span("U", "af «Navn» i") + "</text:p>",
         "<w:p>" + word_run(u, "af «Navn» i") + "</w:p>",
         {},
         {"Navn"}},
        {"Persian with a zero-width non-joiner",
         "<text:p>word \u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 and a\u200Cb</text:p>",
         "<w:p>" + word_run("", "word \u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 and a\u200Cb") + "</w:p>",
         {},
         {"word", "and"}},
        {"Chinese and Arabic in one document",
         "<text:p>\u4E2D\u6587 and \u0639\u0631\u0628\u064A</text:p>",
         "<w:p>" + word_run("", "\u4E2D\u6587 and \u0639\u0631\u0628\u064A") + "</w:p>",
         {},
         {"and"}},
        {"a line of code ending in a line break, then another line and a picture",
         "<text:p text:style-name=\"Code\">int x = 1;<text:line-break/></text:p><text:p text:style-name=\"Code\">"
         "<text:line-break/>next<draw:frame draw:name=\"f\" text:anchor-type=\"as-char\" svg:width=\"1cm\">"
         "<draw:image xlink:href=\"Pictures/a.png\"/></draw:frame><text:line-break/>last</text:p>",
         "<w:p><w:pPr><w:pStyle w:val=\"PlainText\"/></w:pPr>" + word_run("", "int x = 1;") +
             "<w:r><w:br/></w:r></w:p><w:p><w:pPr><w:pStyle w:val=\"PlainText\"/></w:pPr><w:r><w:br/></w:r>" +
             word_run("<w:b/>", "next") + "<w:r><w:br/></w:r>" + word_run("", "last") + "</w:p>",
         {},
         {"int x = 1;", "next", "last"}},
        {"a heading of a label and blanks",
         "<text:h text:outline-level=\"1\">\u2022 <text:s/></text:h><text:p>after</text:p>",
         "<w:p><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>" + word_run("", "\u2022 ") +
             "<w:r><w:tab/></w:r></w:p><w:p>" + word_run("", "after") + "</w:p>",
         {},
         {"after"}},
    };
}

// Goes through converting, compiling and searching, and stops at the first stage that fails. The
// ASSERT and skip macros need a void function and return from this one alone, so the calling loop
// goes on to the next case.
void expect_compiles(const Case& c, const std::string& format, const std::string& package, TempDir& dir) {
    RunResult r = convert_package(package, dir / "out");
    // Checked before LaTeX comes in, so the conversion is tested for each case even where pdflatex
    // is not installed.
    ASSERT_EQ(r.status, 0) << c.name << " (" << format << ")\n" << r.err;
    std::string log;
    bool skipped = false;
    const bool ok = compile_latex(dir / "out", log, &skipped);
    // Has to come before the PDF is read: without pdflatex there is none to take the words from.
    if (skipped) GTEST_SKIP() << "pdflatex is not available";
    ASSERT_TRUE(ok) << c.name << " (" << format << "):\n" << log << "\n" << r.tex;
    const std::string text = pdf_text(dir / "out");
    // EXPECT lets the loop go on, so one run names each missing word, with main.tex beside it to
    // show whether the conversion lost it.
    for (const std::string& w : c.words) {
        EXPECT_NE(text.find(w), std::string::npos) << c.name << " (" << format << "): " << w << " is not in the PDF\n"
                                                   << r.tex;
    }
}

TEST(FeaturesMeet, OpenDocumentCrossingsCompileAndKeepTheirWords) {
    for (const Case& c : cases()) {
        if (c.odt.empty()) continue;
        // Each case writes d.odt and out under the same names, so a new directory keeps one case's
        // output from passing for another's.
        TempDir dir;
        // The picture is packed for each case, though only the one with a draw:frame refers to it.
        write_odt(dir / "d.odt", content_xml(c.odt, kOdtStyles), {{"Pictures/a.png", tiny_png()}});
        expect_compiles(c, "odt", dir / "d.odt", dir);
    }
}

TEST(FeaturesMeet, WordCrossingsCompileAndKeepTheirWords) {
    for (const Case& c : cases()) {
        if (c.word.empty()) continue;
        TempDir dir;
        Entries more;
        // A case without notes gets a package with no footnotes part at all, rather than an empty
        // one.
        if (!c.notes.empty()) {
            more = {{"word/footnotes.xml", word_footnotes(c.notes)}};
        }
        // Styles and numbering go into each package, used or not, so a body can name PlainText or
        // numId 1 freely.
        write_docx(dir / "d.docx", word_document(c.word), kWordStyles, kWordNumbering, more);
        expect_compiles(c, "docx", dir / "d.docx", dir);
    }
}

}  // namespace
}  // namespace skelvor::test
