// Nothing the document shows is lost or hidden in the PDF: each case is a
// document of both kinds where the construct exists in both, converted by
// the real executable, compiled, and read back with pdftotext.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "package/picture_fixtures.h"
#include "support/package.h"

namespace skelvor::test {
namespace {

// Checks the converter end to end on small packages assembled from XML strings. A table of cases
// drives the main test: a case gives a body and styles for one or both formats, together with what
// the compiled PDF must and must not show. Each package is written, converted and compiled, then
// the extracted text is compared and, where the case asks, word positions, page count and
// first-page pixels. The position and pixel helpers read main.pdf in the output directory, so they
// have to run after the compile. A second test builds its own packages for a cropped picture.
const std::string kWordNs = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                            "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                            "xmlns:w16se=\"http://schemas.microsoft.com/office/word/2015/wordml/symex\"";

// Body and styles are pasted in as raw XML, so the caller escapes its own text and uses only
// prefixes that kWordNs binds, or binds others itself. Empty styles are passed on as an empty
// string rather than as an empty w:styles element.
void write_word(const std::string& path, const std::string& body, const std::string& styles = "") {
    write_docx(path, "<w:document " + kWordNs + "><w:body>" + body + "</w:body></w:document>",
               styles.empty() ? "" : "<w:styles " + kWordNs + ">" + styles + "</w:styles>");
}

// An aggregate that shown_cases() fills by position, so the order of the fields is part of its
// use: a new field belongs at the end, with a default, or the values of the existing cases shift
// into the wrong fields. A case that needs a late field spells out those before it, as the nested
// table does with {}, 0, "neighbour" for absent, pages and rightmost.
struct Shown {
    const char* what;
    std::string odt_body;  // empty: the construct has no OpenDocument form
    std::string odt_styles;
    std::string word_body;  // empty: no Word form
    std::string word_styles;
    // Matched as exact runs of characters, so a line break in the PDF's text inside an entry makes
    // it fail. Entries are therefore short, and the caption about PAPA'S STORY is split at its
    // apostrophe, so that the check does not depend on which apostrophe is printed.
    std::vector<std::string> present;  // must be in the PDF's text
    // A match anywhere in the text fails the case, so an entry must not be part of a word that
    // belongs there. "gone" covers both the deleted row and the deleted table.
    std::vector<std::string> absent;   // must not be
    // Compared with the number of form feeds in the text, as pdftotext ends each page with one.
    int pages = 0;                     // the PDF's pages; 0: any number
    // A word every other word stands left of (a table's neighbouring cell).
    std::string rightmost = {};
    // A colour the first page shows in a stretch of pixels (0xRRGGBB; 0: none).
    std::uint32_t color = 0;
    // The search for an entry starts where the match before it ended. An entry may be "\f", which
    // demands a page break between its neighbours: the endnote case uses it to ask for the note on
    // a later page than the last paragraph.
    std::vector<std::string> in_order = {};  // in the PDF's text one after another
};

// Pixels of the first page of main.pdf of `dir` within a small distance of
// the colour `rgb` (rendered at 30 dpi).
int pixels_of(const std::string& dir, std::uint32_t rgb) {
    // The directory stands in single quotes for the shell, so its path must not hold one. At 30
    // dpi a pixel is about 0.85 mm wide, which keeps the image small and still leaves a shaded
    // cell many pixels.
    const std::string command = "cd '" + dir + "' && pdftoppm -r 30 -f 1 -l 1 main.pdf page >/dev/null 2>&1";
    // A count of -1 fails the checks that ask for more than some number of pixels, but it would
    // pass one that asks for fewer. A check for an absent colour therefore needs a check for a
    // present one beside it.
    if (std::system(command.c_str()) != 0) return -1;
    std::string ppm;
    // pdftoppm pads the page number to the digits of the document's page count: page-1 up to 9
    // pages, page-01 from 10 and page-001 from 100. An empty read is taken to mean that the file
    // has another of these names.
    for (const char* name : {"page-1.ppm", "page-01.ppm", "page-001.ppm"}) {
        ppm = read_file(dir + "/" + name);
        if (!ppm.empty()) break;
    }
    // P6, width, height, 255, then RGB bytes.
    std::size_t at = 0;
    // Each round skips blanks and then one field, so after four rounds the position is on the
    // blank that follows 255. The bounds checks end the loop on a short or empty file, and the
    // count is then 0.
    int fields = 0;
    while (fields < 4 && at < ppm.size()) {
        while (at < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[at]))) ++at;
        while (at < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[at]))) ++at;
        ++fields;
    }
    // Exactly one blank separates the header from the pixels. Skipping a run of blanks here would
    // swallow pixel bytes that happen to have the value of a space or a line feed, and shift every
    // colour after them.
    ++at;
    int count = 0;
    // The shift binds tighter than the mask, so each entry is one byte of the colour: 0x1F3864
    // gives 31, 56 and 100.
    const int want[] = {static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
                        static_cast<int>(rgb & 0xFF)};
    // Written as at + 2 < size rather than at < size - 2, since the size is unsigned and would
    // wrap around for a file shorter than two bytes. A last pixel with fewer than three bytes is
    // left out.
    for (; at + 2 < ppm.size(); at += 3) {
        bool near = true;
        // All three channels must lie less than 12 from the wanted value, so a red of 31 accepts
        // 20 to 42. The cast to unsigned char matters where char is signed: a byte of 0xFF would
        // otherwise compare as -1 and never match white or pure blue.
        for (int k = 0; k < 3; ++k)
            near = near && std::abs(static_cast<unsigned char>(ppm[at + static_cast<std::size_t>(k)]) - want[k]) < 12;
        if (near) ++count;
    }
    return count;
}

// A line of code 150 characters long, with blanks, and one without.
const std::string kLongCode = "result_value = first_function_name(argument_one, argument_two) + "
                              "second_function_name(argument_three, argument_four) * scale_factor_value;";
// With no blank in it, this can only be broken inside the token. The case looks for its start and
// its end separately, because the break and its mark may fall anywhere between them.
const std::string kLongToken = "path_to_the_file_that_never_ends_in_one_long_identifier_without_any_blank_in_it_at_"
                               "all_until_the_end";
// A word of 100 letters.
const std::string kLongWord = "Abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"
                              "abcdefghijklmnopqrstuv";

// The style named Code is not defined here: a case that uses this must define it among its styles,
// as the long-line case does with Preformatted_20_Text as the parent. The line goes in unescaped,
// so it must hold no ampersand or angle bracket.
std::string odt_code(const std::string& line) { return "<text:p text:style-name=\"Code\">" + line + "</text:p>"; }

// No style is involved here, unlike in odt_code(): the Courier New font set on the run is all that
// marks the line as code.
std::string word_code(const std::string& line) {
    return "<w:p><w:r><w:rPr><w:rFonts w:ascii=\"Courier New\"/></w:rPr><w:t>" + line + "</w:t></w:r></w:p>";
}

// Paragraphs of 2,000 words in all, numbered so that each can be found.
std::string many_words(const std::string& before, const std::string& after) {
    // The two arguments are the opening and closing markup of a paragraph, which lets the same
    // words serve both formats.
    std::string paragraphs;
    for (int p = 0; p < 40; ++p) {
        paragraphs += before;
        // Numbers run on across the 40 paragraphs of 50 words: paragraph 20 starts with w1000 and
        // the last word is w1999. The case looks for pairs at the start, the middle and the end,
        // so a table cut off at the foot of a page is noticed.
        for (int w = 0; w < 50; ++w) paragraphs += (w > 0 ? " w" : "w") + std::to_string(p * 50 + w);
        paragraphs += after;
    }
    return paragraphs;
}

// Gives word1 to word40 with single blanks between them and none at either end, so that the first
// and last pairs can be looked for by name. The count is what makes the paragraph too long for a
// title in the outline-level case.
std::string forty_words() {
    std::string words;
    for (int i = 1; i <= 40; ++i) words += (i > 1 ? " word" : "word") + std::to_string(i);
    return words;
}

// One row of two cells, with the text on the left and the fixed word "right" beside it. The text
// lands inside a text:p as raw XML. No width or style is given, and no caption either: a case that
// wants one adds the paragraph after the table.
std::string odt_table(const std::string& text) {
    return "<table:table><table:table-column table:number-columns-repeated=\"2\"/><table:table-row>"
           "<table:table-cell><text:p>" +
           text +
           "</text:p></table:table-cell><table:table-cell><text:p>right</text:p></table:table-cell>"
           "</table:table-row></table:table>";
}

// The Word counterpart of odt_table(), with the same two cells. The grid widths are twentieths of
// a point, so 3000 is 150 pt for each column.
std::string word_table(const std::string& text) {
    return "<w:tbl><w:tblGrid><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid><w:tr><w:tc><w:p><w:r>"
           "<w:t>" +
           text + "</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>right</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
}

// Each entry pairs two spellings of the same content where both formats have one, so that a single
// list of expectations holds for both: the small run, for instance, is 7pt in OpenDocument and
// w:sz 14, in half points, in Word. Where the two bodies differ in words, only what they share can
// be asked for. An empty body drops that format, and the case then runs on the other one alone.
// The list is built afresh on each call and handed over by value.
std::vector<Shown> shown_cases() {
    // Some cases depend on their measures. In the nested table, three inner columns of 8 cm ask
    // for 24 cm inside a 6 cm cell, and in Word 3 x 4500 stands against 3400, so unscaled columns
    // would run over the neighbouring cell. The case of the 40-word paragraph asks for exactly one
    // page, so a paragraph or heading that starts a new page fails it even when no word is lost.
    return {
        {"a table without a caption prints no caption",
         odt_table("left") + "<text:p>after</text:p>",
         "",
         word_table("left") + "<w:p><w:r><w:t>after</w:t></w:r></w:p>",
         "",
         {"left", "right", "after"},
         {"TODO", "Table 1"}},
        // Word writes emoji and symbols for its newer versions with a
        // fallback for every other reader; a choice needing what this
        // reader does not know gives way to its fallback, in a drawing too.
        {"a choice this reader does not know gives its fallback",
         "",
         "",
         "<w:p><w:r><w:t>ab</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires=\"w16se\"><w16se:symEx "
         "w16se:font=\"Segoe UI Emoji\" w16se:char=\"00A7\"/></mc:Choice><mc:Fallback><w:t>\u00a7</w:t>"
         "</mc:Fallback></mc:AlternateContent></w:r><w:r><w:t>cd</w:t></w:r></w:p><w:p><w:r><mc:AlternateContent>"
         "<mc:Choice Requires=\"cx1\"><w:t>chart</w:t></mc:Choice><mc:Fallback><w:t>drawn</w:t></mc:Fallback>"
         "</mc:AlternateContent></w:r></w:p>",
         "",
         {"ab\u00a7cd", "drawn"},
         {"chart"}},
        // LaTeX prints the number and its colon: the caption's text loses
        // the separator after the document's number, and never a letter.
        {"captions with and without numbers keep every letter",
         "<draw:frame svg:width=\"2cm\"><draw:text-box><text:p><draw:frame svg:width=\"2cm\"><draw:image "
         "xlink:href=\"Pictures/a.png\"/></draw:frame>Sun</text:p></draw:text-box></draw:frame>" +
             odt_table("one") + "<text:p text:style-name=\"Table\">Source: F. Coppin</text:p>" + odt_table("two") +
             "<text:p text:style-name=\"Table\">Table <text:sequence text:name=\"Table\">2</text:sequence>: "
             "Results</text:p>",
         "",
         "",
         "",
         {"Sun", "Source: F. Coppin", "2: Results"},
         {": :"}},
        {"Word captions with and without numbers keep every letter",
         "",
         "",
         word_table("one") +
             "<w:p><w:pPr><w:pStyle w:val=\"Caption\"/></w:pPr><w:r><w:t>WAITING FOR PAPA'S "
             "STORY.</w:t></w:r></w:p>" +
             word_table("two") +
             "<w:p><w:pPr><w:pStyle w:val=\"Caption\"/></w:pPr><w:r><w:t xml:space=\"preserve\">Table </w:t>"
             "</w:r><w:fldSimple w:instr=\" SEQ Table \\* ARABIC \"><w:r><w:t>2</w:t></w:r></w:fldSimple><w:r>"
             "<w:t xml:space=\"preserve\">: Results</w:t></w:r></w:p>",
         "<w:style w:type=\"paragraph\" w:styleId=\"Caption\"><w:name w:val=\"caption\"/></w:style>",
         {"WAITING FOR PAPA", "S STORY.", "2: Results"},
         {": :"}},
        // TeX skips the blanks after a size switch, and the colour command
        // those after its argument: a run's first blank stands before it.
        {"blanks before a sized and a coloured run",
         "<text:p>Phase 1<text:span text:style-name=\"Small\"> (Macro-Level)</text:span> and tools<text:span "
         "text:style-name=\"Red\"> that</text:span> work</text:p>",
         "<style:style style:name=\"Small\" style:family=\"text\"><style:text-properties fo:font-size=\"7pt\"/>"
         "</style:style><style:style style:name=\"Red\" style:family=\"text\"><style:text-properties "
         "fo:color=\"#c00000\"/></style:style>",
         "<w:p><w:r><w:t>Clauses 11</w:t></w:r><w:r><w:rPr><w:sz w:val=\"14\"/></w:rPr><w:t xml:space=\"preserve\"> "
         "and 12</w:t></w:r><w:r><w:t xml:space=\"preserve\"> and tools</w:t></w:r><w:r><w:rPr><w:color "
         "w:val=\"C00000\"/></w:rPr><w:t xml:space=\"preserve\"> that</w:t></w:r><w:r><w:t xml:space=\"preserve\">"
         " work</w:t></w:r></w:p>",
         "",
         {"tools that work"},
         {"toolsthat", "1(Macro", "11and"}},
        {"a blank before a link's words",
         "<text:p>titi<text:a xlink:href=\"http://example.org/\"> tutu</text:a> toto</text:p>",
         "",
         "",
         "",
         {"titi tutu toto"},
         {"tititutu"}},
        // A paragraph too long for a title is a paragraph, on the page of
        // the text around it; a short heading stays one.
        {"a 40-word paragraph with an outline level",
         "<text:p>Before it.</text:p><text:h text:outline-level=\"1\">" + forty_words() +
             "</text:h><text:h text:outline-level=\"2\">Short heading</text:h><text:p>After it.</text:p>",
         "",
         "<w:p><w:r><w:t>Before it.</w:t></w:r></w:p><w:p><w:pPr><w:pStyle w:val=\"Clause\"/></w:pPr><w:r><w:t>" +
             forty_words() +
             "</w:t></w:r></w:p><w:p><w:pPr><w:pStyle w:val=\"Sub\"/></w:pPr><w:r><w:t>Short heading</w:t></w:r>"
             "</w:p><w:p><w:r><w:t>After it.</w:t></w:r></w:p>",
         "<w:style w:type=\"paragraph\" w:styleId=\"Clause\"><w:name w:val=\"Clause\"/><w:pPr><w:outlineLvl "
         "w:val=\"0\"/></w:pPr></w:style><w:style w:type=\"paragraph\" w:styleId=\"Sub\"><w:name w:val=\"Sub\"/>"
         "<w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr></w:style>",
         {"Before it.", "word1 word2", "word39 word40", "Short heading", "After it."},
         {},
         1},
        // Nothing runs off the page: a long line of code breaks at the
        // margin with a mark, and so does a word longer than the line.
        {"a 150-character code line and a 100-letter word",
         "<text:p>Before the code.</text:p>" + odt_code(kLongCode) + odt_code(kLongToken) + "<text:p>A word " +
             kLongWord.substr(0, 50) + "<text:span text:style-name=\"B\">" + kLongWord.substr(50) +
             "</text:span> in a paragraph.</text:p>",
         "<style:style style:name=\"Code\" style:family=\"paragraph\" "
         "style:parent-style-name=\"Preformatted_20_Text\"/><style:style style:name=\"B\" "
         "style:family=\"text\"><style:text-properties fo:font-weight=\"bold\"/></style:style>",
         "<w:p><w:r><w:t>Before the code.</w:t></w:r></w:p>" + word_code(kLongCode) + word_code(kLongToken) +
             "<w:p><w:r><w:t xml:space=\"preserve\">A word " + kLongWord.substr(0, 50) +
             "</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>" + kLongWord.substr(50) +
             "</w:t></w:r><w:r><w:t xml:space=\"preserve\"> in a paragraph.</w:t></w:r></w:p>",
         "",
         {"result_value = first_function_name", "scale_factor_value;", "path_to_the_file", "until_the_end",
          kLongWord.substr(0, 30), "stuv in a paragraph."},
         {}},
        // A page laid out as one table cell: a row never breaks, so the
        // table is its content, which breaks across pages.
        {"a 2,000-word one-cell layout table",
         "<table:table table:style-name=\"Tb\"><table:table-column table:number-columns-repeated=\"2\"/>"
         "<table:table-row><table:table-cell table:style-name=\"Boxed\" table:number-columns-spanned=\"2\">" +
             many_words("<text:p>", "</text:p>") +
             "</table:table-cell><table:covered-table-cell/></table:table-row></table:table><text:p>after</text:p>",
         "<style:style style:name=\"Boxed\" style:family=\"table-cell\"><style:table-cell-properties "
         "fo:border=\"0.5pt solid #000000\"/></style:style>",
         "<w:tbl><w:tblPr><w:tblBorders><w:top w:val=\"single\"/><w:left w:val=\"single\"/><w:bottom "
         "w:val=\"single\"/><w:right w:val=\"single\"/></w:tblBorders></w:tblPr><w:tblGrid><w:gridCol "
         "w:w=\"4000\"/><w:gridCol w:w=\"4000\"/></w:tblGrid><w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/>"
         "</w:tcPr>" +
             many_words("<w:p><w:r><w:t>", "</w:t></w:r></w:p>") +
             "</w:tc></w:tr></w:tbl><w:p><w:r><w:t>after</w:t></w:r></w:p>",
         "",
         {"w0 w1", "w1000 w1001", "w1998 w1999", "after"},
         {}},
        // A table in a cell, wider than the cell as the document gives
        // it, is scaled to the cell: it stays inside it and the page.
        {"a nested table inside its cell",
         "<table:table><table:table-column table:style-name=\"C4\" table:number-columns-repeated=\"2\"/>"
         "<table:table-row><table:table-cell><text:p>outer</text:p><table:table><table:table-column "
         "table:style-name=\"C9\" table:number-columns-repeated=\"3\"/><table:table-row><table:table-cell>"
         "<text:p>first inner words that fill a column</text:p></table:table-cell><table:table-cell><text:p>second "
         "inner words that fill a column</text:p></table:table-cell><table:table-cell><text:p>third inner words "
         "that fill a column</text:p></table:table-cell></table:table-row></table:table></table:table-cell>"
         "<table:table-cell><text:p>neighbour</text:p></table:table-cell></table:table-row></table:table>",
         "<style:style style:name=\"C4\" style:family=\"table-column\"><style:table-column-properties "
         "style:column-width=\"6cm\"/></style:style><style:style style:name=\"C9\" style:family=\"table-column\">"
         "<style:table-column-properties style:column-width=\"8cm\"/></style:style>",
         "<w:tbl><w:tblGrid><w:gridCol w:w=\"3400\"/><w:gridCol w:w=\"3400\"/></w:tblGrid><w:tr><w:tc><w:p><w:r>"
         "<w:t>outer</w:t></w:r></w:p><w:tbl><w:tblGrid><w:gridCol w:w=\"4500\"/><w:gridCol w:w=\"4500\"/>"
         "<w:gridCol w:w=\"4500\"/></w:tblGrid><w:tr><w:tc><w:p><w:r><w:t>first inner words that fill a column</w:t>"
         "</w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>second inner words that fill a column</w:t></w:r></w:p></w:tc><w:tc>"
         "<w:p><w:r><w:t>third inner words that fill a "
         "column</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/></w:tc><w:tc>"
         "<w:p><w:r><w:t>neighbour</w:t></w:r></w:p></w:tc></w:tr></w:tbl>",
         "",
         {"outer", "first", "third", "neighbour"},
         {},
         0,
         "neighbour"},
        // White text on a dark cell stands on its shading: the cell's own,
        // or the one its table style gives its first row.
        {"white text on a dark cell is readable",
         "<table:table><table:table-column table:number-columns-repeated=\"2\"/><table:table-row><table:table-cell "
         "table:style-name=\"Dark\"><text:p><text:span text:style-name=\"White\">White words</text:span>"
         "</text:p></table:table-cell><table:table-cell><text:p>plain</text:p></table:table-cell>"
         "</table:table-row></table:table>",
         "<style:style style:name=\"Dark\" style:family=\"table-cell\"><style:table-cell-properties "
         "fo:background-color=\"#1f3864\"/></style:style><style:style style:name=\"White\" style:family=\"text\">"
         "<style:text-properties fo:color=\"#ffffff\"/></style:style>",
         "<w:tbl><w:tblPr><w:tblStyle w:val=\"Grid\"/><w:tblLook w:val=\"0020\"/></w:tblPr><w:tblGrid><w:gridCol "
         "w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid><w:tr><w:tc><w:p><w:r><w:rPr><w:color "
         "w:val=\"FFFFFF\"/></w:rPr><w:t>White words</w:t></w:r></w:p></w:tc><w:tc><w:tcPr><w:shd w:val=\"clear\" "
         "w:fill=\"1F3864\"/></w:tcPr><w:p><w:r><w:rPr><w:color w:val=\"FFFFFF\"/></w:rPr><w:t>own</w:t></w:r>"
         "</w:p></w:tc></w:tr><w:tr><w:tc><w:p><w:r><w:t>plain</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>more"
         "</w:t></w:r></w:p></w:tc></w:tr></w:tbl>",
         "<w:style w:type=\"table\" w:styleId=\"Grid\"><w:name w:val=\"Grid\"/><w:tblStylePr w:type=\"firstRow\">"
         "<w:tcPr><w:shd w:val=\"clear\" w:fill=\"1F3864\"/></w:tcPr></w:tblStylePr></w:style>",
         {"White words", "plain"},
         {},
         0,
         "",
         0x1F3864},
        // A row a tracked change deleted is no row, and a table all of
        // whose rows it deleted is no table.
        {"a deleted row gone",
         "",
         "",
         "<w:tbl><w:tblGrid><w:gridCol w:w=\"3000\"/></w:tblGrid><w:tr><w:tc><w:p><w:r><w:t>kept row</w:t></w:r>"
         "</w:p></w:tc></w:tr><w:tr><w:trPr><w:del w:id=\"1\" w:author=\"A\" w:date=\"2024-01-01T00:00:00Z\"/>"
         "</w:trPr><w:tc><w:p><w:r><w:t>gone row</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p><w:r><w:t>between"
         "</w:t></w:r></w:p><w:tbl><w:tblGrid><w:gridCol w:w=\"3000\"/></w:tblGrid><w:tr><w:trPr><w:del "
         "w:id=\"2\" w:author=\"A\" w:date=\"2024-01-01T00:00:00Z\"/></w:trPr><w:tc><w:p><w:r><w:t>gone table"
         "</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p><w:r><w:t>after</w:t></w:r></w:p>",
         "",
         {"kept row", "between", "after"},
         {"gone"}},
        // Endnotes are gathered at the end, where the document gathers
        // them, after its last words; a footnote stays a footnote.
        {"endnotes at the end of the document",
         "<text:p>Body<text:note text:note-class=\"endnote\"><text:note-citation>i</text:note-citation>"
         "<text:note-body><text:p>The endnote's words.</text:p></text:note-body></text:note> text.</text:p>"
         "<text:p>Last paragraph.</text:p>",
         "",
         "",
         "",
         {"Body"},
         {},
         0,
         "",
         0,
         {"Last paragraph.", "\f", "endnote", "words."}},
        // White text on a dark paragraph stands on its shading, a block
        // that breaks across pages; a framed paragraph keeps its frame.
        {"white text on a dark paragraph is readable",
         "<text:p text:style-name=\"Dark\"><text:span text:style-name=\"White\">White paragraph words</text:span>"
         "</text:p><text:p text:style-name=\"Boxed\">Framed words</text:p><text:p>After.</text:p>",
         "<style:style style:name=\"Dark\" style:family=\"paragraph\"><style:paragraph-properties "
         "fo:background-color=\"#1f3864\"/></style:style><style:style style:name=\"Boxed\" "
         "style:family=\"paragraph\"><style:paragraph-properties fo:border=\"0.5pt solid #000000\"/>"
         "</style:style><style:style style:name=\"White\" style:family=\"text\"><style:text-properties "
         "fo:color=\"#ffffff\"/></style:style>",
         "<w:p><w:pPr><w:shd w:val=\"clear\" w:fill=\"1F3864\"/></w:pPr><w:r><w:rPr><w:color w:val=\"FFFFFF\"/>"
         "</w:rPr><w:t>White paragraph words</w:t></w:r></w:p><w:p><w:pPr><w:pStyle w:val=\"Boxed\"/></w:pPr><w:r>"
         "<w:t>Framed words</w:t></w:r></w:p><w:p><w:r><w:t>After.</w:t></w:r></w:p>",
         "<w:style w:type=\"paragraph\" w:styleId=\"Boxed\"><w:name w:val=\"Boxed\"/><w:pPr><w:pBdr><w:top "
         "w:val=\"single\" w:sz=\"4\"/><w:bottom w:val=\"single\" w:sz=\"4\"/></w:pBdr></w:pPr></w:style>",
         {"White paragraph words", "Framed words", "After."},
         {},
         0,
         "",
         0x1F3864},
    };
}

// The left edge of `word` in main.pdf of `dir`, and the right edge of the
// other words on the lines it stands on or below (pdftotext -bbox).
std::pair<double, double> word_edges(const std::string& dir, const std::string& word) {
    // Writes a list of words with their boxes, measured in points from the top left of the page,
    // so a larger y is further down.
    const std::string command = "cd '" + dir + "' && pdftotext -bbox -enc UTF-8 main.pdf edges.html >/dev/null 2>&1";
    // The pair is chosen to fail the caller's check, which wants the second value below the first:
    // 1 is not less than 0.
    if (std::system(command.c_str()) != 0) return {0, 1};
    const std::string html = read_file(dir + "/edges.html");
    struct Box {
        double x_min, y_min, x_max;
        std::string text;
    };
    std::vector<Box> boxes;
    // The step of one character moves past the start of the tag just read, so the next search
    // finds the next word instead of the same one.
    for (std::size_t at = 0; (at = html.find("<word ", at)) != std::string::npos; ++at) {
        // The key includes the opening quote, so the pointer lands on the first digit and atof
        // stops at the closing quote. The search starts at the current tag, which makes the first
        // match that word's own attribute.
        const auto value = [&](const char* key) {
            return std::atof(html.c_str() + html.find(key, at) + std::strlen(key));
        };
        // The first closing bracket after the tag's start ends the opening tag, and the text runs
        // from there to the next tag. Entities in it are not decoded, so the word to look for
        // should be plain letters.
        const std::size_t open = html.find('>', at) + 1;
        boxes.push_back(
            {value("xMin=\""), value("yMin=\""), value("xMax=\""), html.substr(open, html.find('<', open) - open)});
    }
    // If the word occurs more than once, the last box counts. If it is not found, both values stay
    // 0; the right edge returned with them is never below 0, so the caller's strict comparison
    // fails instead of passing unnoticed.
    double x_min = 0;
    double y_min = 0;
    for (const Box& b : boxes) {
        if (b.text == word) {
            x_min = b.x_min;
            y_min = b.y_min;
        }
    }
    double others = 0;
    // The margin of one point lets words count as being on the same line when their boxes start at
    // slightly different heights. Lines further up are left out, since text above the table may
    // run the full width of the page.
    for (const Box& b : boxes) {
        if (b.text != word && b.y_min >= y_min - 1) others = std::max(others, b.x_max);
    }
    return {x_min, others};
}

// Failures are recorded with EXPECT and the work goes on, because the fatal ASSERT macros need a
// function that returns void. The caller gets the PDF's text, and through the pointer the LaTeX
// source for its messages.
std::string run_and_read(const std::string& package, const std::string& out, const char* what, std::string* tex) {
    RunResult r = convert_package(package, out);
    EXPECT_EQ(r.status, 0) << what << "\n" << r.err;
    *tex = r.tex;
    // The skip is tested before the compile result, so a machine without LaTeX does not count as a
    // failure. The one-character string "\x01" tells the caller about it, which must compare
    // against it before it looks for words.
    std::string log;
    bool skipped = false;
    const bool ok = compile_latex(out, log, &skipped);
    if (skipped) return "\x01";
    EXPECT_TRUE(ok) << what << ":\n" << log << "\n" << r.tex;
    return pdf_text(out);
}

TEST(Shown, WhatTheDocumentShowsReachesThePdf) {
    for (const Shown& c : shown_cases()) {
        // A fresh directory for each case, since each case uses the same names d.odt and d.docx.
        TempDir dir;
        std::vector<std::pair<std::string, std::string>> packages;
        if (!c.odt_body.empty()) {
            // The picture goes into every OpenDocument package, though only the caption case
            // refers to it.
            write_odt(dir / "d.odt", content_xml(c.odt_body, c.odt_styles), {{"Pictures/a.png", tiny_png()}});
            packages.emplace_back("d.odt", "OpenDocument");
        }
        if (!c.word_body.empty()) {
            write_word(dir / "d.docx", c.word_body, c.word_styles);
            packages.emplace_back("d.docx", "Word");
        }
        // Each package gets an output directory of its own, d.odt.out or d.docx.out, so a main.pdf
        // left by the other format cannot be read by mistake.
        for (const auto& [name, kind] : packages) {
            std::string tex;
            const std::string text = run_and_read(dir / name, dir / (name + ".out"), c.what, &tex);
            // This returns from the whole test and not just from the case: without LaTeX no later
            // case could be checked either.
            if (text == "\x01") GTEST_SKIP() << "pdflatex is not available";
            for (const std::string& w : c.present) {
                EXPECT_NE(text.find(w), std::string::npos)
                    << kind << ", " << c.what << ": \"" << w << "\" is not in the PDF\n"
                    << text << "\n"
                    << tex;
            }
            // Asked of every case and not only of those about width, so a long line or wide table
            // is caught wherever it turns up.
            EXPECT_LE(pdf_overhang(dir / (name + ".out")), 0) << kind << ", " << c.what << ": off the page\n" << tex;
            // The rightmost word's left edge must lie strictly right of where the other words end,
            // on its line and below. In the nested table this keeps the inner columns out of the
            // neighbour's cell.
            if (!c.rightmost.empty()) {
                const auto [x_min, others_x_max] = word_edges(dir / (name + ".out"), c.rightmost);
                EXPECT_LT(others_x_max, x_min) << kind << ", " << c.what << ": words over " << c.rightmost << "\n"
                                               << tex;
            }
            // Zero stands for no check, so black cannot be asked for. More than 20 pixels is a
            // patch of some 14 square millimetres at 30 dpi, which a shaded cell or paragraph
            // exceeds easily while a few blended edge pixels do not.
            if (c.color != 0) {
                EXPECT_GT(pixels_of(dir / (name + ".out"), c.color), 20)
                    << kind << ", " << c.what << ": the page shows no colour " << std::hex << c.color << "\n"
                    << tex;
            }
            // Moves forward only past a match. When an entry is missing the position stays, so the
            // entries after it are still looked for and reported on their own.
            std::size_t after = 0;
            for (const std::string& w : c.in_order) {
                const std::size_t at = text.find(w, after);
                EXPECT_NE(at, std::string::npos)
                    << kind << ", " << c.what << ": \"" << w << "\" is not where it stands\n"
                    << text;
                after = at == std::string::npos ? after : at + w.size();
            }
            if (c.pages > 0) {
                EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), c.pages) << kind << ", " << c.what << "\n"
                                                                               << text << "\n"
                                                                               << tex;
            }
            for (const std::string& w : c.absent) {
                EXPECT_EQ(text.find(w), std::string::npos)
                    << kind << ", " << c.what << ": \"" << w << "\" is in the PDF\n"
                    << text << "\n"
                    << tex;
            }
        }
    }
}

// A picture the document crops shows only what the crop keeps: of the
// fixture's red and blue squares, the blue one at the top right.
TEST(Shown, ACroppedPictureShowsWhatItsCropKeeps) {
    // Built apart from the table of cases because write_word() takes only a body and styles, while
    // an embedded picture needs relationships and a media part as well.
    TempDir dir;
    // The common start of the relationship types, completed below with "officeDocument" for the
    // main part and "image" for the picture.
    const std::string rel_type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // Starts with a blank because it is appended to kWordNs, which ends in a closing quote, and
    // attributes must be separated.
    const std::string ns = " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
                           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                           "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    // The extent is in EMU, 360000 to a centimetre, so 1080000 is 3 cm, the size of the
    // OpenDocument frame too. The crop is in thousandths of a percent: 50000 takes half off the
    // left and half off the bottom, which leaves the top right quarter.
    const std::string body =
        "<w:p><w:r><w:t>Before the picture.</w:t></w:r></w:p><w:p><w:r><w:drawing><wp:inline><wp:extent "
        "cx=\"1080000\" cy=\"1080000\"/><wp:docPr id=\"1\" name=\"p\"/><a:graphic><a:graphicData><pic:pic>"
        "<pic:blipFill><a:blip r:embed=\"rIdP\"/><a:srcRect l=\"50000\" b=\"50000\"/><a:stretch/></pic:blipFill>"
        "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
    // The parts are linked by name: the package relationships lead to word/document.xml, whose own
    // relationships turn the rIdP of the blip into media/a.png, a path relative to word/. Renaming
    // one end alone breaks the picture's link.
    write_package(
        dir / "c.docx",
        {{"_rels/.rels", "<Relationships><Relationship Id=\"r\" Type=\"" + rel_type +
                             "officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
         {"word/_rels/document.xml.rels", "<Relationships><Relationship Id=\"rIdP\" Type=\"" + rel_type +
                                              "image\" Target=\"media/a.png\"/></Relationships>"},
         {"word/media/a.png", fixtures::png()},
         {"word/document.xml", "<w:document " + kWordNs + ns + "><w:body>" + body + "</w:body></w:document>"}});
    // The same cut as lengths of the picture's own size (two pixels at 96
    // an inch: half of it is 0.2646 mm).
    write_odt(dir / "c.odt",
              content_xml("<text:p>Before the picture.</text:p><text:p><draw:frame draw:style-name=\"fr1\" "
                          "svg:width=\"3cm\" svg:height=\"3cm\"><draw:image xlink:href=\"Pictures/a.png\"/>"
                          "</draw:frame></text:p>",
                          "<style:style style:name=\"fr1\" style:family=\"graphic\"><style:graphic-properties "
                          "fo:clip=\"rect(0mm, 0mm, 0.2646mm, 0.2646mm)\"/></style:style>"),
              {{"Pictures/a.png", fixtures::png()}});
    // ASSERT can be used here, as the test body returns void. A failed conversion or compile ends
    // the test at once, since there would be no page to count pixels on.
    for (const char* name : {"c.docx", "c.odt"}) {
        const std::string out = dir / (std::string(name) + ".out");
        RunResult r = convert_package(dir / name, out);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string log;
        bool skipped = false;
        ASSERT_TRUE(compile_latex(out, log, &skipped)) << log << r.tex;
        if (skipped) GTEST_SKIP() << "pdflatex is not available";
        // Cropped and drawn 3 cm wide, the blue square covers about 35 x 35 pixels, some 1200, so
        // 50 leaves ample room. This check shows that the picture is there at all; the red one
        // shows that the crop took effect, as an uncropped picture would still have its red part.
        // Both are needed, since a blank page or a failed rendering would satisfy the red check
        // alone.
        EXPECT_GT(pixels_of(out, 0x0000FF), 50) << name << "\n" << r.tex;
        EXPECT_LT(pixels_of(out, 0xFF0000), 5) << name << "\n" << r.tex;
    }
}

}  // namespace
}  // namespace skelvor::test
