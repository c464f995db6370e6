// What the converter writes must compile with pdflatex on the first try and
// keep the words of the document. Each case is a document as office suites
// write it, converted by the real executable and compiled.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/package.h"

namespace skelvor::test {
namespace {

// Builds small OpenDocument and Word packages from strings of markup, runs the converter on them,
// compiles the LaTeX it writes, and compares the text, links and properties read back from the
// PDF. A test writes the package into a temporary directory, checks the exit status, then looks
// for exact strings in the generated source, then compiles and reads the PDF. Reading must wait
// for compiling, and documents with references or internal links compile twice, since LaTeX
// resolves those from files of the run before. Without pdflatex a test ends as skipped. The styles
// below are the ones most bodies name.
const std::string kStyles =
    "<style:style style:name=\"T1\" style:family=\"text\"><style:text-properties fo:font-weight=\"bold\"/>"
    "</style:style><style:style style:name=\"T2\" style:family=\"text\"><style:text-properties "
    "fo:font-weight=\"bold\" fo:font-style=\"italic\"/></style:style><style:style style:name=\"U\" "
    "style:family=\"text\"><style:text-properties style:text-underline-style=\"solid\"/></style:style>"
    "<style:style style:name=\"Big\" style:family=\"paragraph\"><style:text-properties fo:font-size=\"24pt\"/>"
    "</style:style>"
    "<text:list-style style:name=\"L1\"><text:list-level-style-bullet text:level=\"1\"/></text:list-style>"
    "<text:list-style style:name=\"L2\"><text:list-level-style-number text:level=\"1\"/></text:list-style>";

// The text goes in unescaped, so callers may nest inline markup in it and must write `&amp;` or
// `&lt;` themselves. The other helpers work the same way, which lets them nest freely.
std::string para(const std::string& text) { return "<text:p>" + text + "</text:p>"; }

// The style must be a list style the document defines: with kStyles, L1 gives bullets and L2
// numbers at level 1. Items come ready wrapped by item(); a nested list belongs inside an item,
// not directly inside another list.
std::string list(const std::string& style, const std::string& items) {
    return "<text:list text:style-name=\"" + style + "\">" + items + "</text:list>";
}

// Content is block markup, usually para() and possibly further lists or tables. An empty string is
// allowed and gives an item without a paragraph, which the "text structure" case uses on purpose.
std::string item(const std::string& content) { return "<text:list-item>" + content + "</text:list-item>"; }

// Writes a cell without attributes. Where a cell spans columns, the cases spell out the element
// themselves together with the covered cell that must follow it.
std::string cell(const std::string& content) { return "<table:table-cell>" + content + "</table:table-cell>"; }

std::string row(const std::string& cells) { return "<table:table-row>" + cells + "</table:table-row>"; }

// Declares no columns, so the converter has to learn their number from the rows, and no width is
// given for them.
std::string table(const std::string& rows) { return "<table:table>" + rows + "</table:table>"; }

// The result is inline markup and belongs inside a paragraph or heading. The text is wrapped in
// one paragraph here, so a note of two paragraphs is had by closing and reopening it: `first
// paragraph</text:p><text:p>second`.
std::string note(const std::string& text) {
    return "<text:note text:note-class=\"footnote\"><text:note-citation>1</text:note-citation><text:note-body>" +
           para(text) + "</text:note-body></text:note>";
}

// A captioned picture as an office suite nests it: an outer frame with a text box, whose one
// paragraph holds the image's own frame and then the caption. The name must match an entry under
// Pictures/ in the package for the image to be found. The caption is markup, and an empty one
// gives a framed picture without words.
std::string picture(const std::string& name, const std::string& caption) {
    return "<draw:frame svg:width=\"5cm\"><draw:text-box><text:p><draw:frame svg:width=\"5cm\">"
           "<draw:image xlink:href=\"Pictures/" +
           name + "\"/></draw:frame>" + caption + "</text:p></draw:text-box></draw:frame>";
}

// Builds from the inside out: the innermost list wraps the text, and later turns wrap what is
// there so far. With depth 8 the outermost item says level7 and the innermost level0, just above
// the text. Standard LaTeX lists stop at six levels, so 8 goes past what plain nesting would
// compile. Depth 0 returns the bare paragraph.
std::string deep_list(int depth, const std::string& text) {
    std::string s = para(text);
    // Even turns number and odd ones use bullets, so neither kind of list exceeds four levels at
    // depth 8; it is the total that goes over.
    for (int i = 0; i < depth; ++i) s = list(i % 2 ? "L1" : "L2", item(para("level" + std::to_string(i)) + s));
    return s;
}

// One document and what must survive of it. The name serves failure messages, and the body is the
// markup that content_xml receives along with kStyles.
struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> words;  // must reach the PDF
};

// The words are written as the PDF's text gives them, not as the markup has them. `1--2` must come
// back with both hyphens, though TeX would join them into a dash; two typed backquotes must come
// back as two single opening quotes, not one double quote; and `con&#x7F;tr&#x85;ol` must read
// "control", its control characters gone. A new case needs words that occur nowhere else in its
// body, or finding them proves little.
std::vector<Case> cases() {
    std::string long_rows;
    // 120 rows are more than a page holds, so the table has to continue on further pages. Looking
    // for row0 and row119 shows that both its ends were printed.
    for (int i = 0; i < 120; ++i) long_rows += row(cell(para("row" + std::to_string(i))) + cell(para("value")));
    std::string wide_row;
    // Twelve columns, col0 to col11, without widths. The case looks for col11, the word that would
    // run off the right edge first.
    for (int i = 0; i < 12; ++i) wide_row += cell(para("col" + std::to_string(i)));
    std::string long_title;
    // A title of 120 words, article0 to article119, for the heading that also carries a note and a
    // line break. Its first and last words are both looked for.
    for (int i = 0; i < 120; ++i) long_title += "article" + std::to_string(i) + " ";
    std::string long_caption;
    // 400 words make a caption that fills a good part of a page by itself, under a picture.
    for (int i = 0; i < 400; ++i) long_caption += "word" + std::to_string(i) + " ";
    // A last word of its own kind, so that finding it in the PDF shows the caption was not cut off
    // before its end.
    long_caption += "captionend";
    // Braces and concatenation let a body be assembled from the helpers, with raw markup where
    // they have no parameter for it, such as spans, covered cells or reference formats. Non-ASCII
    // text is partly written as UTF-8 bytes, and the expected words use the same bytes. The two
    // cases on a target without a label differ in the link beside it, because a link brings
    // hyperref in and hyperref handles references in its own way.
    return {
        {"text structure",
         "<text:h text:outline-level=\"1\"><text:bookmark text:name=\"b\"/>Tom &amp; Jerry</text:h>" +
             para("Plain <text:span text:style-name=\"T2\">bold italic</text:span> text" + note("A footnote.") +
                  " # $ % _ { } ~ ^ \\ [ ] &lt; &gt; |") +
             para("<text:line-break/>starts with a break<text:tab/>and a tab") +
             list("L2", item(para("numbered") + list("L1", item(para("bulleted")) + item(""))) + item(para("second"))) +
             deep_list(8, "deepest") +
             list("L2", item("<text:h text:outline-level=\"1\">Numbered chapter</text:h>" + para("under it"))) +
             "<text:h text:outline-level=\"2\">Heading" + note("note in heading") + "<text:line-break/>two</text:h>" +
             para("<text:span text:style-name=\"U\">a long underlined sentence that is far wider than any line "
                  "of the page can ever hold, so that it must break somewhere</text:span>") +
             para("<text:span text:style-name=\"T1\">bold" + note("first paragraph</text:p><text:p>second") +
                  "</text:span>"),
         {"Tom", "Jerry", "footnote", "starts", "numbered", "bulleted", "deepest", "Numbered", "under", "Heading",
          "somewhere", "second"}},
        {"characters",
         para("Greek α β Ω, arrows → ⇒, maths ≤ ≠ ∞ ∑, bullets • ▪ \xef\x82\xb7, quotes “a” ‘b’ – — …, "
              "zero\xe2\x80\x8bwidth, emoji 😀, cyrillic Ж, accents àéîõü ß æ ø, € © ® ° ± × ÷ ½, así naïve 5mm×5mm") +
             para("http://en.wikipedia.org/w/index.php?title=The_Hitchhiker_Guide_to_the_Galaxy_radio_series/"
                  "and_a_few_more_words_to_run_past_the_page/endmarker") +
             table(row(cell(para("yxgchjyxcgjyxcgyxgjycxcgjxycgjxcyjgyxcgjyxcxgjcxygjycxgjzycxgjzcxygjycxgjycgjyc"
                                 "gjyxgjycxgjycxgjxcygjxcygjxcygjxcygjxcygjcyxjgxcygxcyjgcellmarker")))) +
             para("pages 1--2, 3---4 ``typed'' ?`` !`` con&#x7F;tr&#x85;ol\xc2\x9f") +
             para("<text:span text:style-name=\"U\">hyphens-broken--typed-inside-a--long-underline</text:span>"),
         {"1--2",
          "3---4",
          "\xe2\x80\x98\xe2\x80\x98typed\xe2\x80\x99\xe2\x80\x99",
          "?\xe2\x80\x98",
          "!\xe2\x80\x98",
          "control",
          "typed-inside-a--long",
          "Greek",
          "arrows",
          "bullets",
          "quotes",
          "zero",
          "width",
          "emoji",
          "accents",
          "as\xc3\xad",
          "na\xc3\xafve",
          "5mm×5mm",
          "endmarker",
          "cellmarker"}},
        {"figures",
         para(picture("a.png", "Illustration <text:sequence>1</text:sequence>: Tom &amp; "
                               "<text:span text:style-name=\"T1\">Jerry</text:span> 100%")) +
             para(picture("b.png", "")) + para(picture("c.svg", "Abbildung <text:sequence>2</text:sequence>: vector")) +
             para("<draw:frame svg:width=\"5cm\"><draw:text-box>" + para("boxed words") +
                  "</draw:text-box></draw:frame>") +
             table(
                 row(cell(para("<draw:frame svg:width=\"1cm\"><draw:image xlink:href=\"Pictures/a.png\"/></draw:frame>"
                               "in cell")))) +
             para("noted" +
                  note("<draw:frame svg:width=\"1cm\"><draw:image xlink:href=\"Pictures/a.png\"/></draw:frame>"
                       "picture in note")) +
             "<text:h text:outline-level=\"2\">Pictured <draw:frame svg:width=\"1cm\"><draw:image "
             "xlink:href=\"Pictures/a.png\"/></draw:frame> heading</text:h>" +
             list("L1", item(para("item with") +
                             para(picture("a.png", "Illustration <text:sequence>3</text:sequence>: "
                                                   "listed figure")) +
                             table(row(cell(para("listed table")))) + para("after"))),
         {"Jerry", "Abbildung", "boxed", "vector", "cell", "picture", "Pictured", "listed", "after"}},
        {"tables",
         "<text:p text:style-name=\"Table\">Table <text:sequence>1</text:sequence>: above</text:p>" +
             table(row(cell(para("h1")) + cell(para("h2"))) + row(cell(para("a_b")) + cell(para("c&amp;d")))) +
             table(row(cell(para("below1")))) +
             "<text:p text:style-name=\"Table\">Tabelle <text:sequence>2</text:sequence>: below</text:p>" +
             table(row(cell(para("nocap")))) + para("after the table") +
             table(row("<table:table-cell table:number-columns-spanned=\"2\">" + para("merged") +
                       "</table:table-cell><table:covered-table-cell/>" + cell(para("x"))) +
                   row(cell(para("1")) + cell(para("2")) + cell(para("3")))) +
             table(row(cell(para("outer") + table(row(cell(para("inner")) + cell(para("inner2"))))) +
                       cell(list("L1", item(para("listed")))))) +
             table(row(cell("<text:h text:outline-level=\"1\">cellhead</text:h>" + para("with" + note("cellnote"))))) +
             table(row(wide_row)) + table(long_rows) + "<table:table/>" + para("end"),
         {"above", "below", "Tabelle", "nocap", "after", "merged", "inner", "inner2", "listed", "cellhead", "cellnote",
          "col11", "row0", "row119", "end"}},
        // Chinese and Japanese wherever text goes; the CJK font sets it.
        {"chinese",
         "<text:h text:outline-level=\"1\">\xe6\xa0\x87\xe9\xa2\x98 Title</text:h>" +
             para("\xe7\xb9\x81\xe9\xab\x94 <text:span text:style-name=\"T1\">\xe9\xab\x94</text:span>") +
             para("Hello, \xe4\xb8\x96\xe7\x95\x8c. Caf\xc3\xa9 \xe2\x80\x9cq\xe2\x80\x9d "
                  "\xe3\x81\xb2\xe3\x82\x89\xe3\x81\x8c\xe3\x81\xaa\xef\xbc\x81" +
                  note("\xe8\x84\x9a\xe6\xb3\xa8")) +
             para(picture("a.png", "Illustration <text:sequence>1</text:sequence>: \xe5\x9b\xbe")) +
             table(row(cell(para("\xe8\xa1\xa8")))) +
             "<text:p text:style-name=\"Table\">Table <text:sequence>1</text:sequence>: "
             "\xe8\xa1\xa8\xe6\xa0\xbc</text:p>",
         {"\xe7\xb9\x81\xe9\xab\x94", "\xe6\xa0\x87", "\xe9\xa2\x98", "\xe4\xb8\x96\xe7\x95\x8c", "Caf\xc3\xa9",
          "\xe2\x80\x9cq\xe2\x80\x9d", "\xe3\x81\xb2\xe3\x82\x89\xe3\x81\x8c\xe3\x81\xaa", "\xe8\x84\x9a\xe6\xb3\xa8",
          "\xe5\x9b\xbe", "\xe8\xa1\xa8\xe6\xa0\xbc"}},
        // Russian wherever text goes, beside Chinese: T2A groups in the CJK environment.
        {"cyrillic",
         "<text:h text:outline-level=\"1\">\xd0\x9e\xd0\xb3\xd0\xbb\xd0\xb0\xd0\xb2 Title</text:h>" +
             para("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xd0\xbc\xd0\xb8\xd1\x80, "
                  "<text:span text:style-name=\"T1\">\xd0\xb6\xd0\xb8\xd1\x80</text:span> \xc2\xab\xd0\x81\xc2\xbb "
                  "\xe4\xb8\x96\xe7\x95\x8c" +
                  note("\xd1\x81\xd0\xbd\xd0\xbe\xd1\x81\xd0\xba\xd0\xb0")) +
             para(picture("a.png", "Illustration <text:sequence>1</text:sequence>: \xd1\x80\xd0\xb8\xd1\x81")) +
             table(row(cell(para("\xd1\x8f\xd1\x87\xd0\xb5\xd0\xb9\xd0\xba\xd0\xb0")))),
         {"\xd0\x9e\xd0\xb3\xd0\xbb\xd0\xb0\xd0\xb2",
          "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xd0\xbc\xd0\xb8\xd1\x80", "\xd0\xb6\xd0\xb8\xd1\x80",
          "\xd0\x81", "\xe4\xb8\x96\xe7\x95\x8c", "\xd1\x81\xd0\xbd\xd0\xbe\xd1\x81\xd0\xba\xd0\xb0",
          "\xd1\x80\xd0\xb8\xd1\x81", "\xd1\x8f\xd1\x87\xd0\xb5\xd0\xb9\xd0\xba\xd0\xb0"}},
        // Letters with diacritics, Vietnamese, Greek and Turkish read back as
        // written; so do the ASCII symbols, in body and typewriter text.
        {"scripts",
         para("Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 g\xc4\x99\xc5\x9bl\xc4\x85 ja\xc5\xba\xc5\x84") +
             para("P\xc5\x99\xc3\xadli\xc5\xa1 \xc5\xbelu\xc5\xa5ou\xc4\x8dk\xc3\xbd k\xc5\xaf\xc5\x88") +
             "<text:h text:outline-level=\"2\">Ti\xe1\xba\xbfng Vi\xe1\xbb\x87t c\xc3\xb3 d\xe1\xba\xa5u</text:h>" +
             para("\xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1 "
                  "\xce\xba\xcf\x8c\xcf\x83\xce\xbc\xce\xb5, I\xc5\x9f\xc4\xb1k "
                  "<text:span text:style-name=\"T1\">\xc4\x9f\xc3\xbc\xc5\x9f\xc3\xb6\xc3\xa7</text:span>") +
             para("&quot;quoted&quot; ~1-3 hours a_b #1 &amp; 50%") +
             para("<text:span text:style-name=\"Source_20_Text\">&quot;tt&quot; ~2-4 days c_d #2 &amp; 60% "
                  "for _ in range(n)</text:span>") +
             para("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d") +
             // Arabic and Persian, joined right to left by arabi
             "<text:h "
             "text:outline-level=\"1\">\xd8\xb9\xd9\x86\xd9\x88\xd8\xa7\xd9\x86\x20\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a</"
             "text:h>" +
             para("Hello "
                  "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7\x20\xd8\xa8\xd8\xa7\xd9\x84\xd8\xb9\xd8\xa7\xd9\x84\xd9\x85"
                  "\xd8\x8c\x20\xd9\x87\xd8\xb0\xd8\xa7\x20\xd9\x86\xd8\xb5\x20\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a\x2e "
                  "2026 "
                  "\xd8\xb3\xd8\xa7\xd9\x84\x20\xd8\xae\xd9\x88\xd8\xa8\xd8\x8c\x20\xd9\x85\xd8\xaa\xd9\x86\x20\xd9\x81"
                  "\xd8\xa7\xd8\xb1\xd8\xb3\xdb\x8c" +
                  note("\xd8\xad\xd8\xa7\xd8\xb4\xd9\x8a\xd8\xa9")) +
             table(row(cell(para("\xd8\xac\xd8\xaf\xd9\x88\xd9\x84")))),
         {"Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 g\xc4\x99\xc5\x9bl\xc4\x85 ja\xc5\xba\xc5\x84",
          "P\xc5\x99\xc3\xadli\xc5\xa1 \xc5\xbelu\xc5\xa5ou\xc4\x8dk\xc3\xbd k\xc5\xaf\xc5\x88",
          "Ti\xe1\xba\xbfng Vi\xe1\xbb\x87t c\xc3\xb3 d\xe1\xba\xa5u",
          "\xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1 \xce\xba\xcf\x8c\xcf\x83\xce\xbc\xce\xb5",
          "I\xc5\x9f\xc4\xb1k \xc4\x9f\xc3\xbc\xc5\x9f\xc3\xb6\xc3\xa7", "\"quoted\" ~1-3 hours a_b #1 & 50%",
          "\"tt\" ~2-4 days c_d #2 & 60%", "for _ in range(n)", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d",
          "\xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d", "\xd8\xb9\xd9\x86\xd9\x88\xd8\xa7\xd9\x86",
          "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7", "\xd8\xa8\xd8\xa7\xd9\x84\xd8\xb9\xd8\xa7\xd9\x84\xd9\x85",
          "\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a", "\xd8\xae\xd9\x88\xd8\xa8", "\xd9\x81\xd8\xa7\xd8\xb1\xd8\xb3\xdb\x8c",
          "\xd8\xad\xd8\xa7\xd8\xb4\xd9\x8a\xd8\xa9", "\xd8\xac\xd8\xaf\xd9\x88\xd9\x84"}},
        // Constructs nested where LaTeX forbids them, as found by random nesting.
        {"nesting",
         "<text:h text:outline-level=\"1\">Head<text:note><text:note-body>" + table(row(cell(para("headcell")))) +
             "</text:note-body></text:note></text:h>" +
             para("<draw:frame><draw:text-box><text:p><text:note><text:note-body>" +
                  table(row(cell(para("n1")) + cell(para("n2")) +
                            "<table:table-cell table:number-columns-spanned=\"2\">" + para("spanned") +
                            "</table:table-cell><table:covered-table-cell/>" + cell(para("n5")) + cell(para("n6")))) +
                  "</text:note-body></text:note></text:p></draw:text-box></draw:frame>") +
             para("<draw:frame><draw:text-box><text:p>boxtext</text:p></draw:text-box></draw:frame>  <text:line-break/>"
                  "afterbreak") +
             para(picture("a.png", "Figure <text:sequence>1</text:sequence>: " + long_caption)) +
             para("<draw:frame svg:width=\"4cm\"><draw:text-box><text:p><draw:frame svg:width=\"3cm\"><draw:image "
                  "xlink:href=\"Pictures/a.png\"/></draw:frame>boxed caption</text:p>" +
                  list("L1", item(para("boxlisted"))) + "</draw:text-box></draw:frame>"),
         {"headcell", "spanned", "n6", "boxtext", "afterbreak", "captionend", "boxlisted"}},
        // A row holding a table taller than a page never breaks: the words
        // below the page's foot would be lost.
        {"a table in a table, its row taller than a page",
         [] {
             // The lambda is called where it stands, so that the rows can be built in a loop while
             // the whole stays one initializer in the list.
             std::string rows;
             // 150 rows, counted from 1, go into a single cell of the outer table. The first,
             // middle and last are looked for, so text lost below the first page's foot would show
             // at nested75 or nested150.
             for (int i = 1; i <= 150; ++i) {
                 rows += row(cell(para("nested" + std::to_string(i))) + cell(para("value")));
             }
             // The neighbouring cell and the paragraph behind the table are checked too, since
             // whatever lets the tall row break must not drop what stands beside or after it.
             return table(row(cell(table(rows)) + cell(para("beside")))) + para("after");
         }(),
         {"nested1", "nested75", "nested150", "beside", "after"}},
        // The caption's target is never labelled (no table follows it): the
        // reference shows its value through a label the preamble defines,
        // with hyperref loaded for the link beside it and without.
        {"references to a target never labelled",
         para(
             "see <text:sequence-ref text:reference-format=\"value\" text:ref-name=\"t9\">seventeen</text:sequence-ref>"
             " now") +
             para("<text:span text:style-name=\"T1\">Table <text:sequence text:ref-name=\"t9\" "
                  "text:name=\"Table\">seventeen</text:sequence>: lonely</text:span>"),
         {"see seventeen now", "lonely"}},
        // A picture that cannot be included stands in a heading's title,
        // which hyperref also writes to the PDF's bookmarks: no box there.
        {"a placeholder in a heading, with a link",
         "<text:h text:outline-level=\"2\"><draw:frame svg:width=\"3cm\"><draw:image "
         "xlink:href=\"Pictures/gone.svm\"/></draw:frame>Relationship</text:h>" +
             para("<text:a xlink:href=\"http://example.org/\">linked</text:a>"),
         {"Relationship", "linked"}},
        // Headings set at the document's size, broken, noted and too long
        // for a title, with the contents and bookmarks that take their
        // short titles.
        {"sized and long headings",
         "<text:table-of-content><text:index-body/></text:table-of-content>"
         "<text:h text:outline-level=\"4\" text:style-name=\"Big\">Large <text:span text:style-name=\"T2\">"
         "fourth</text:span> level</text:h>" +
             para("under") +
             "<text:h text:outline-level=\"1\" text:style-name=\"Big\">Chapter [one] &amp; "
             "<text:a xlink:href=\"http://example.org/\">linked</text:a>" +
             note("headnote") + "<text:line-break/>second line</text:h>" +
             "<text:h text:outline-level=\"2\" text:style-name=\"Big\">" + long_title + note("longnote") +
             "<text:line-break/>lastword</text:h>" + para("body"),
         {"Large", "fourth", "under", "Chapter [one]", "linked", "headnote", "second line", "article0", "article119",
          "longnote", "lastword", "body"}},
        {"references to a target never labelled, with a link",
         para(
             "see <text:sequence-ref text:reference-format=\"value\" text:ref-name=\"t9\">seventeen</text:sequence-ref>"
             " <text:a xlink:href=\"http://example.org/\">now</text:a>") +
             para("Table <text:sequence text:ref-name=\"t9\" text:name=\"Table\">seventeen</text:sequence>: lonely"),
         {"see seventeen now", "lonely"}},
    };
}

// The cases run one after another, each in a directory of its own, so no auxiliary file of one
// document can influence the next. A single LaTeX run is enough, as the words looked for do not
// depend on numbers from an earlier run.
TEST(Latex, ConvertedDocumentsCompileAndKeepTheirWords) {
    for (const Case& c : cases()) {
        TempDir dir;
        // The same three pictures go into every package, whether the body uses them or not. The
        // SVG is a format pdflatex cannot include directly, yet the words of its caption must
        // still arrive. The picture gone.svm is deliberately not among the entries, which makes it
        // the one that cannot be included.
        write_odt(dir / "d.odt", content_xml(c.body, kStyles),
                  {{"Pictures/a.png", tiny_png()}, {"Pictures/b.png", tiny_png()}, {"Pictures/c.svg", "<svg/>"}});
        RunResult r = convert_package(dir / "d.odt", dir / "out");
        // ASSERT leaves the whole test, not just this case: without a converted document there is
        // nothing to compile, and the cases after it do not run.
        ASSERT_EQ(r.status, 0) << c.name << "\n" << r.err;
        std::string log;
        // compile_latex reports through this flag that it could not run pdflatex, which is a
        // matter of the machine and not of the converter.
        bool skipped = false;
        bool ok = compile_latex(dir / "out", log, &skipped);
        // Must come before the result is judged. GTEST_SKIP returns from the test function, so the
        // remaining cases are left out as well; they would need pdflatex too.
        if (skipped) GTEST_SKIP() << "pdflatex is not available";
        // EXPECT rather than ASSERT, so that one document that does not compile leaves the others
        // to be tried. The message carries the log and the source, since the temporary directory
        // is not there to look into afterwards.
        EXPECT_TRUE(ok) << c.name << ":\n" << log << "\n" << r.tex;
        std::string text = pdf_text(dir / "out");
        // A word too long for the line breaks at the margin.
        std::string joined = text;
        // With line ends removed, a word split as "endmar" and "ker" on two lines is whole again.
        // The same step glues neighbours together, turning "second" and "line" on separate lines
        // into "secondline", which is why the unjoined text is kept as well.
        std::erase(joined, '\n');
        // The words are searched one by one and the loop goes on after a failure, so a run names
        // every word that was lost and not just the first.
        for (const std::string& w : c.words) {
            // Either form will do: phrases with blanks are found in the text as it is, long
            // unbroken words in the joined one. Both are substring searches, so "note" would also
            // be found in "headnote".
            EXPECT_TRUE(text.find(w) != std::string::npos || joined.find(w) != std::string::npos)
                << c.name << ": " << w << " is not in the PDF";
        }
    }
}

}  // namespace
}  // namespace skelvor::test

namespace skelvor::test {
namespace {

TEST(Latex, TheBundledExampleConvertsCleanly) {
    TempDir dir;
    // SKELVOR_SOURCE_DIR has to be a string literal, because it is joined to the path by placing
    // the two side by side. The example is read where it lies in the source tree, while the output
    // goes to the temporary directory.
    RunResult r = convert_package(SKELVOR_SOURCE_DIR "/examples/report.odt", dir / "out");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no problem line, no replaced character
    // The first row must follow directly on the opening of the environment. Its three columns are
    // the left side, the relation and the right side, hence the two `&` around the equals sign. A
    // change to the example's first equation has to be repeated here.
    EXPECT_NE(r.tex.find("\\begin{IEEEeqnarray}{rCl}\nx_{1} & = & \\frac{a + b}{\\sqrt{c}}"), std::string::npos)
        << r.tex;
    std::string log;
    bool skipped = false;
    // That the source compiles is all that is asked of LaTeX here; the PDF is not read.
    bool ok = compile_latex(dir / "out", log, &skipped);
    if (skipped) GTEST_SKIP() << "pdflatex is not available";
    EXPECT_TRUE(ok) << log;
}

}  // namespace
}  // namespace skelvor::test

namespace skelvor::test {
namespace {

// References before and after their targets, and one whose caption never
// becomes a float: after two runs LaTeX prints every number (the report
// class numbers floats by chapter), never "??". The chapter's style
// breaks the page before it.
TEST(Latex, CrossReferencesResolveAfterTwoRuns) {
    // Two columns of 9 cm are wider together than the text of a page, so the widths cannot be
    // taken over as they are. The Break style is for the first chapter, which moves the targets to
    // page 2.
    const std::string styles =
        "<style:style style:name=\"co1\" style:family=\"table-column\"><style:table-column-properties "
        "style:column-width=\"9cm\"/></style:style><style:style style:name=\"Break\" style:family=\"paragraph\">"
        "<style:paragraph-properties fo:break-before=\"page\"/></style:style>";
    // The numbers stored in the document differ from those LaTeX will count: the figure is stored
    // as 1 and printed as 1.1, and the page is stored as 1 and printed as 2. Text copied from the
    // document would therefore show. The caption of refTable9 has no table before or after it, so
    // its stored 7 is the one value that must be kept.
    const std::string body =
        "<text:p>See <text:sequence-ref text:reference-format=\"category-and-value\" "
        "text:ref-name=\"refIllustration0\">Abbildung 1</text:sequence-ref>, section <text:bookmark-ref "
        "text:reference-format=\"number\" text:ref-name=\"method\">1.1</text:bookmark-ref> on page <text:bookmark-ref "
        "text:reference-format=\"page\" text:ref-name=\"method\">1</text:bookmark-ref> and number <text:sequence-ref "
        "text:reference-format=\"value\" text:ref-name=\"refTable9\">7</text:sequence-ref>.</text:p>"
        "<text:h text:outline-level=\"1\" text:style-name=\"Break\">Intro</text:h>"
        "<text:h text:outline-level=\"2\"><text:bookmark text:name=\"method\"/>Method</text:h>"
        "<text:p><draw:frame svg:width=\"10mm\"><draw:text-box><text:p>Abbildung <text:sequence "
        "text:ref-name=\"refIllustration0\" text:name=\"Illustration\">1</text:sequence>: A chair<draw:frame "
        "svg:width=\"10mm\"><draw:image xlink:href=\"Pictures/a.png\"/></draw:frame></text:p></draw:text-box>"
        "</draw:frame></text:p>"
        "<table:table><table:table-column table:style-name=\"co1\" table:number-columns-repeated=\"2\"/>"
        "<table:table-row><table:table-cell><text:p>left</text:p></table:table-cell><table:table-cell><text:p>right"
        "</text:p></table:table-cell></table:table-row></table:table>"
        "<text:p text:style-name=\"Table\">Table <text:sequence text:ref-name=\"refTable0\" text:name=\"Table\">1"
        "</text:sequence>: Costs</text:p>"
        "<text:p>Again <text:sequence-ref text:reference-format=\"category-and-value\" text:ref-name=\"refTable0\">"
        "Table 1</text:sequence-ref>.</text:p>"
        "<text:p text:style-name=\"Table\">Table <text:sequence text:ref-name=\"refTable9\" text:name=\"Table\">7"
        "</text:sequence>: no table follows</text:p><text:p>End</text:p>";
    TempDir dir;
    write_odt(dir / "d.odt", content_xml(body, styles), {{"Pictures/a.png", tiny_png()}});
    RunResult r = convert_package(dir / "d.odt", dir / "out");
    ASSERT_EQ(r.status, 0) << r.err;
    // The two 90 mm columns, 180 mm together, come out as 55.8 mm each. They are scaled down by
    // the same factor, so equal columns stay equal.
    EXPECT_NE(r.tex.find("\\begin{tabular}{p{55.8mm}p{55.8mm}}"), std::string::npos) << r.tex;
    std::string log;
    bool skipped = false;
    // The first run meets the references before it knows their targets and only writes the labels
    // to the auxiliary file. The assertion stands before the skip, so the skip is reached on
    // condition that compile_latex returns true when it sets the flag.
    ASSERT_TRUE(compile_latex(dir / "out", log, &skipped)) << log << r.tex;
    if (skipped) GTEST_SKIP() << "pdflatex is not available";
    // The second run reads the labels the first one wrote and puts the numbers in. No flag is
    // passed, since pdflatex is known to be there by now.
    ASSERT_TRUE(compile_latex(dir / "out", log)) << log << r.tex;
    std::string text = pdf_text(dir / "out");
    // The figure and the table are both the first of chapter 1, hence 1.1 twice, each with the
    // label word of its caption. "Method" is section 1.1 and stands on page 2 because of the break
    // before the chapter. The phrases must each stand on one line of the PDF's text, as line ends
    // are not removed here.
    for (const char* words : {"See Abbildung 1.1, section 1.1 on page 2 and number 7.", "Again Table 1.1."}) {
        EXPECT_NE(text.find(words), std::string::npos) << words << "\n" << text;
    }
    // LaTeX prints two question marks where a label is unknown, so one unresolved reference
    // anywhere in the document is enough to fail.
    EXPECT_EQ(text.find("??"), std::string::npos) << text;
    // A pdflatex run replaces the log of the run before, so this is the second run's. In the
    // first, warnings about undefined references are normal.
    EXPECT_EQ(read_file(dir / "out/main.log").find("undefined"), std::string::npos);
}

}  // namespace
}  // namespace skelvor::test

namespace skelvor::test {
namespace {

// Russian is a language, not a font: one switch for the stretch, no
// encoding switch in the body, and its words hyphenate by Russian rules so
// that they fit a narrow column instead of running over it.
TEST(Latex, RussianIsHyphenatedAsRussian) {
    // A one-letter word followed by two long ones. The length matters: without a break inside them
    // they are hard to fit into a line, and Russian patterns are what allow that break.
    const std::string words =
        "\xd0\xb8 \xd0\xbf\xd1\x80\xd0\xb5\xd0\xb4\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbd\xd0\xb8\xd0\xbc\xd0\xb0"
        "\xd1\x82\xd0\xb5\xd0\xbb\xd1\x8c\xd1\x81\xd0\xba\xd0\xb0\xd1\x8f "
        "\xd0\xb4\xd0\xb5\xd1\x8f\xd1\x82\xd0\xb5\xd0\xbb\xd1\x8c\xd0\xbd\xd0\xbe\xd1\x81\xd1\x82\xd1\x8c";
    TempDir dir;
    // The same words stand in a cell and in a paragraph, so both the narrow and the wide setting
    // are tried in one document.
    write_odt(dir / "d.odt", content_xml(table(row(cell(para(words)))) + para(words), kStyles));
    RunResult r = convert_package(dir / "d.odt", dir / "out");
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole source is searched, preamble included. The switch of language has to bring the
    // right encoding with it.
    EXPECT_EQ(r.tex.find("\\fontencoding"), std::string::npos) << r.tex;
    // The closing brace right after the last word shows that one switch covers the blanks too,
    // instead of a switch for each word.
    EXPECT_NE(r.tex.find("\\foreignlanguage{russian}{" + words + "}"), std::string::npos) << r.tex;
    std::string log;
    bool skipped = false;
    bool ok = compile_latex(dir / "out", log, &skipped);
    if (skipped) GTEST_SKIP() << "pdflatex is not available";
    ASSERT_TRUE(ok) << log << "\n" << r.tex;
    // TeX logs an overfull box when a line sticks out of its column, so the absence of the word
    // shows that the long words were broken or fitted.
    EXPECT_EQ(read_file(dir / "out/main.log").find("Overfull"), std::string::npos);
}

// The main language is the document's own (its default paragraph style's,
// Word's Normal style's over its document defaults) unless `babel` or
// `lang` names one, `babel` winning; a document that names none stays
// English. Text in the main language takes no switch, and the document
// compiles and reads back as typed (its chapters take the document's look,
// without LaTeX's "Chapter" word, whatever the language).
TEST(Latex, TheDocumentsOwnLanguageIsTheMainOne) {
    // The namespace declaration of WordprocessingML, put on the root of both the document and the
    // styles part.
    const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    // The default style of the paragraph family is where an OpenDocument file states its own
    // language; language and country are separate attributes, such as `de` and `DE`.
    const auto odf_default = [](const char* lang, const char* country) {
        return std::string("<style:default-style style:family=\"paragraph\"><style:text-properties fo:language=\"") +
               lang + "\" fo:country=\"" + country + "\"/></style:default-style>";
    };
    // The first argument is the language of the document defaults, the second that of the Normal
    // style. An empty second one leaves the style without run properties, so that the defaults
    // decide. The languages for East Asian and right-to-left text are set to en-US and ar-SA in
    // both Word cases and must not be taken for the main one: de-DE in the defaults still has to
    // give ngerman.
    const auto word_styles = [&w](const std::string& defaults, const std::string& normal) {
        return "<w:styles " + w + "><w:docDefaults><w:rPrDefault><w:rPr><w:lang w:val=\"" + defaults +
               "\" w:eastAsia=\"en-US\" w:bidi=\"ar-SA\"/></w:rPr></w:rPrDefault></w:docDefaults>" +
               "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>" +
               (normal.empty() ? "" : "<w:rPr><w:lang w:val=\"" + normal + "\"/></w:rPr>") +
               "</w:style><w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
               "</w:style></w:styles>";
    };
    // Digits, guillemets and a Latin word in brackets stand among the Cyrillic, and none of them
    // may cause a switch of language in a Russian document.
    const std::string russian =
        "\xd0\x9d\xd0\xbe\xd0\xb2\xd0\xbe\xd0\xb5 \xd0\xb2 \xd0\xb2\xd0\xb5\xd1\x80\xd1\x81\xd0\xb8"
        "\xd0\xb8 3, \xc2\xab\xd0\xb5\xd1\x89\xd1\x91\xc2\xbb (text).";
    // The literal is split after \x9f because a hexadecimal escape takes in as many hex digits as
    // follow, and the `e` of the next word is one. The straight quotes are there since German
    // babel would make a shorthand of that character.
    const std::string german = "Stra\xc3\x9f"
                               "e und Gr\xc3\xbc\xc3\x9f"
                               "e \"hier\".";
    // A row holds one document, its options and the babel line they must lead to. The last
    // language in that line is the main one for babel, so `french,german` means German with French
    // at hand for the text the document itself declares French. Given as `babel=french`, the value
    // is the whole option list, without the `shorthands=off` found in the other non-English rows.
    const struct {
        const char* what;
        // Chooses the format: true writes a Word package with the styles as a part of its own,
        // false an OpenDocument one.
        bool word;
        std::string styles;
        std::string text;
        // Options added to the command line after the input and output; an empty list leaves the
        // language to the document.
        std::vector<std::string> args;
        std::string babel;    // the babel line's options
        std::string chapter;  // LaTeX's name of a chapter in the language, which the PDF no longer shows
    } cases[] = {
        {"OpenDocument, Russian",
         false,
         odf_default("ru", "RU"),
         russian,
         {},
         "shorthands=off,russian",
         "\xd0\x93\xd0\xbb\xd0\xb0\xd0\xb2\xd0\xb0 1"},
        {"OpenDocument, German", false, odf_default("de", "DE"), german, {}, "shorthands=off,ngerman", "Kapitel 1"},
        {"OpenDocument, none said", false, "", german, {}, "english", "Chapter 1"},
        {"OpenDocument, a language babel lacks", false, odf_default("ja", "JP"), german, {}, "english", "Chapter 1"},
        {"OpenDocument, lang as a tag", false, "", german, {"lang=de-AT"}, "shorthands=off,ngerman", "Kapitel 1"},
        {"OpenDocument, lang as a babel name",
         false,
         odf_default("fr", "FR"),
         german,
         {"lang=german"},
         "shorthands=off,french,german",
         "Kapitel 1"},
        {"OpenDocument, babel wins over lang", false, "", german, {"lang=de", "babel=french"}, "french", "Chapitre 1"},
        // Word numbers no heading here: its chapters are not named.
        {"Word, document defaults", true, word_styles("de-DE", ""), german, {}, "shorthands=off,ngerman", ""},
        {"Word, the Normal style over the defaults",
         true,
         word_styles("en-US", "fr-FR"),
         german,
         {},
         "shorthands=off,french",
         ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // The extension follows the format of the package that is written to this path.
        const std::string in = dir / (c.word ? "a.docx" : "a.odt");
        if (c.word) {
            // The first paragraph is made a heading through the style id Heading1, which the
            // styles part names "heading 1". The text is kept with its blanks by `xml:space`.
            write_docx(in,
                       "<w:document " + w +
                           "><w:body><w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>"
                           "<w:r><w:t>One</w:t></w:r></w:p><w:p><w:r><w:t xml:space=\"preserve\">" +
                           c.text + "</w:t></w:r></w:p></w:body></w:document>",
                       c.styles);
        } else {
            write_odt(in, content_xml("<text:h text:outline-level=\"1\">One</text:h>" + para(c.text), c.styles));
        }
        // The command line is built by hand here, because convert_package as used elsewhere takes
        // just the two paths and these cases need `lang` and `babel` as well.
        std::vector<std::string> args{"in=" + in, "out=" + (dir / "o")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = run_skelvor(args, dir / "o");
        ASSERT_EQ(r.status, 0) << c.what << r.err;
        // The closing bracket and the line end are part of the search, so an additional language
        // in the list, or a different order, fails.
        EXPECT_NE(r.tex.find("\\usepackage[" + c.babel + "]{babel}\n"), std::string::npos) << c.what << "\n" << r.tex;
        // Only the text of the French document converted in German switches.
        if (c.babel.find("french,german") == std::string::npos) {
            // babel has two ways to change language, a command for text inside a paragraph and an
            // environment for longer passages. Both must be absent where the text is in the main
            // language.
            EXPECT_EQ(r.tex.find("\\foreignlanguage"), std::string::npos) << c.what << "\n" << r.tex;
            EXPECT_EQ(r.tex.find("otherlanguage"), std::string::npos) << c.what << "\n" << r.tex;
        }
        std::string log;
        bool skipped = false;
        const bool ok = compile_latex(dir / "o", log, &skipped);
        if (skipped) GTEST_SKIP() << "pdflatex is not available";
        ASSERT_TRUE(ok) << c.what << "\n" << log << "\n" << r.tex;
        const std::string text = pdf_text(dir / "o");
        // An empty name stands for the Word rows, whose headings carry no number, and find() would
        // match an empty string at position 0 and fail them.
        if (!c.chapter.empty()) {
            // The default chapter heading would print the word and number above the title, such as
            // "Kapitel 1" in German. Its absence shows that the title stands alone, and the next
            // check that it is still there.
            EXPECT_EQ(text.find(c.chapter), std::string::npos) << c.what << "\n" << text;
        }
        EXPECT_NE(text.find("One"), std::string::npos) << c.what << "\n" << text;
        // The sentence is compared as typed, straight quotes included, so a quote turned into a
        // curly one or swallowed as a shorthand fails here.
        EXPECT_NE(text.find(c.text), std::string::npos) << c.what << "\n" << text;
    }
}

// Another language's passage is one stretch across its blanks, signs,
// digits and changes of look, the scripts that need fonts of their own as
// much as text the document tags: a Greek passage with its punctuation and
// a bold word, a Russian one in an English text, an English phrase in bold
// in a German document. Signs LGR would set as others (; ? ') are set in
// the Latin encoding, and everything reads back as typed.
TEST(Latex, APassageInAnotherLanguageIsOneStretch) {
    // The default style makes the document German. EB carries both bold and British English, so
    // that one span changes look and language at once.
    const std::string styles =
        kStyles + "<style:default-style style:family=\"paragraph\"><style:text-properties fo:language=\"de\" "
                  "fo:country=\"DE\"/></style:default-style><style:style style:name=\"EB\" style:family=\"text\">"
                  "<style:text-properties fo:font-weight=\"bold\" fo:language=\"en\" fo:country=\"GB\"/></style:style>";
    // The passage ends in a blank, and the bold word follows directly behind it in the body. It
    // holds a semicolon, a comma, brackets and digits, which by themselves belong to no language
    // and must not end the stretch.
    const std::string greek = "\xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1 "
                              "\xce\xba\xcf\x8c\xcf\x83\xce\xbc\xce\xb5, \xcf\x86\xce\xaf\xce\xbb\xce\xb5; (12) ";
    const std::string bold_greek = "\xce\xba\xce\xb1\xce\xbb\xce\xac";
    const std::string russian =
        "\xd0\x9d\xd0\xbe\xd0\xb2\xd0\xbe\xd0\xb5 \xd0\xb2 \xd0\xb2\xd0\xb5\xd1\x80\xd1\x81\xd0\xb8"
        "\xd0\xb8 3, \xd0\xb8 ";
    const std::string bold_russian = "\xd0\xbc\xd0\xbd\xd0\xbe\xd0\xb3\xd0\xbe";
    // The three paragraphs share a plan: German words, the foreign passage, German words again.
    // "Ende" and "darin" mark where the stretch has to be over.
    const std::string body =
        para("Griechisch: " + greek + "<text:span text:style-name=\"T1\">" + bold_greek + "</text:span>? Ende") +
        para("Russisch: " + russian + "<text:span text:style-name=\"T1\">" + bold_russian + "</text:span>. Ende") +
        para("Ein Satz mit <text:span text:style-name=\"EB\">a bold English phrase, with 2 commas,</text:span> darin.");
    TempDir dir;
    write_odt(dir / "d.odt", content_xml(body, styles));
    RunResult r = convert_package(dir / "d.odt", dir / "out");
    ASSERT_EQ(r.status, 0) << r.err;
    // The body is searched apart from the preamble, so that nothing the preamble defines is
    // counted as a stretch.
    const std::string tex = body_of(r.tex);
    // The three foreign languages are loaded before ngerman, because babel takes the last one for
    // the document's main language.
    EXPECT_NE(r.tex.find("\\usepackage[shorthands=off,english,russian,greek,ngerman]{babel}"), std::string::npos)
        << r.tex;
    // The Greek text up to its semicolon is taken over unchanged, the semicolon and the question
    // mark each get `\textlatin`, and `(12)` stays as it is. The bold word and the sign after it
    // lie inside the switch, and " Ende" behind the closing brace. The third entry is made a
    // std::string explicitly since the elements of such a list must share one type.
    for (const std::string& stretch :
         {"\\foreignlanguage{greek}{" + greek.substr(0, greek.find(';')) + "\\textlatin{;} (12) \\textbf{" +
              bold_greek + "}\\textlatin{?}} Ende",
          "\\foreignlanguage{russian}{" + russian + "\\textbf{" + bold_russian + "}.} Ende",
          std::string("\\foreignlanguage{english}{\\textbf{a bold English phrase, with 2 commas,}} darin.")}) {
        EXPECT_NE(tex.find(stretch), std::string::npos) << stretch << "\n" << tex;
    }
    for (const char* language : {"greek", "russian", "english"}) {
        const std::string open = std::string("\\foreignlanguage{") + language + "}";
        // Searches again from one place behind the first find; a second switch to the same
        // language means the passage was cut up. Were the first not found, npos + 1 wraps to 0 and
        // this search finds nothing either, but then the loop above has already failed.
        EXPECT_EQ(tex.find(open, tex.find(open) + 1), std::string::npos) << "one stretch in " << language << "\n"
                                                                         << tex;
    }
    std::string log;
    bool skipped = false;
    const bool ok = compile_latex(dir / "out", log, &skipped);
    if (skipped) GTEST_SKIP() << "pdflatex is not available";
    ASSERT_TRUE(ok) << log << "\n" << r.tex;
    const std::string text = pdf_text(dir / "out");
    // The same passages as typed, without markup: where the look or the encoding changes, neither
    // a blank may be lost nor one added, as in the bold word followed at once by its question
    // mark.
    for (const std::string& typed : {greek + bold_greek + "? Ende", russian + bold_russian + ". Ende",
                                     std::string("a bold English phrase, with 2 commas, darin.")}) {
        EXPECT_NE(text.find(typed), std::string::npos) << typed << "\n" << text;
    }
}

// How deep LaTeX numbers headings is said once: by the preamble, where
// the first heading the document numbers or not decides; after it a
// heading the document leaves unnumbered at a level LaTeX numbers is
// starred with its line in the contents, no switch around it.
TEST(Latex, HeadingNumberingIsDecidedOnce) {
    const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    // A heading followed by a line of text, so that the chapters are not empty. It refers to the
    // style Heading1, which carries no numbering.
    const auto heading = [](const char* text) {
        return std::string("<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>") + text +
               "</w:t></w:r></w:p><w:p><w:r><w:t>Text.</w:t></w:r></w:p>";
    };
    TempDir dir;
    // The field with the TOC instruction asks for a table of contents, which has to list the
    // chapters although they bear no numbers. The three headings are all unnumbered, so the first
    // decides and the others must not need anything further.
    write_docx(dir / "a.docx",
               "<w:document " + w +
                   "><w:body><w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r>"
                   "<w:instrText>TOC \\o</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>" +
                   heading("One") + heading("Two") + heading("Three") + "</w:body></w:document>",
               "<w:styles " + w +
                   "><w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
                   "</w:style></w:styles>");
    RunResult r = run_skelvor({"in=" + (dir / "a.docx"), "out=" + (dir / "o")}, dir / "o");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string body = body_of(r.tex);
    // Chapters are level 0 in the report class and sections come below them with higher numbers. A
    // depth of -1 therefore numbers none of them.
    EXPECT_NE(r.tex.find("\\setcounter{secnumdepth}{-1}\n"), std::string::npos) << r.tex;
    // A counter set again in the body would mean the decision was made more than once.
    EXPECT_EQ(body.find("secnumdepth"), std::string::npos) << body;
    // The third heading is an ordinary chapter. A starred one, `\chapter*{Three}`, would not
    // match, and would need a contents line of its own.
    EXPECT_NE(body.find("\\chapter{Three}"), std::string::npos) << body;
    std::string log;
    bool skipped = false;
    const bool ok = compile_latex(dir / "o", log, &skipped);
    if (skipped) GTEST_SKIP() << "pdflatex is not available";
    ASSERT_TRUE(ok) << log << "\n" << r.tex;
    const std::string text = pdf_text(dir / "o");
    // Without a number the class has no reason to print its word for a chapter; it would appear in
    // front of the titles otherwise.
    EXPECT_EQ(text.find("Chapter"), std::string::npos) << text;
    EXPECT_NE(text.find("Two"), std::string::npos) << text;
}

// Links in the look the document gives them (a colour, underlined) carry
// none of it in the body: the preamble sets their colour once, and the
// document compiles with its link.
TEST(Latex, TheLinksLookIsSaidOnce) {
    // A blue, underlined text style, as office suites give to links. It sits on a span inside the
    // link, not on the link itself.
    const std::string styles =
        "<style:style style:name=\"IL\" style:family=\"text\"><style:text-properties fo:color=\"#0000FF\" "
        "style:text-underline-style=\"solid\"/></style:style>";
    std::string body;
    // Three links with the same look. One look shared by them all is what allows the colour to
    // move to the preamble.
    for (const char* site : {"a", "b", "c"}) {
        body += para(std::string("<text:a xlink:href=\"http://") + site +
                     ".org/\"><text:span text:style-name=\"IL\">site " + site + "</text:span></text:a>");
    }
    TempDir dir;
    write_odt(dir / "d.odt", content_xml(body, styles));
    RunResult r = convert_package(dir / "d.odt", dir / "out");
    ASSERT_EQ(r.status, 0) << r.err;
    // The order within the lines counts: xcolor must be loaded before the colour is defined, and
    // the colour defined before hyperref is told to use it. `hidelinks` removes the default frames
    // and `colorlinks` then turns colour on. The value 0000FF is the document's #0000FF without
    // its sign.
    EXPECT_NE(r.tex.find("\\usepackage{xcolor}\n\\definecolor{link}{HTML}{0000FF}\n\\usepackage[hidelinks]{hyperref}\n"
                         "\\hypersetup{colorlinks,allcolors=link}\n"),
              std::string::npos)
        << r.tex;
    // The words stand plain in the link's argument, with no trace of the span around them.
    EXPECT_NE(r.tex.find("\\href{http://b.org/}{site b}"), std::string::npos) << r.tex;
    // Searched in the whole source. A colour or underline command left on one link would show that
    // its look was not taken out.
    EXPECT_EQ(r.tex.find("\\textcolor"), std::string::npos) << r.tex;
    EXPECT_EQ(r.tex.find("\\uline"), std::string::npos) << r.tex;
    std::string log;
    bool skipped = false;
    const bool ok = compile_latex(dir / "out", log, &skipped);
    if (skipped) GTEST_SKIP() << "pdflatex is not available";
    ASSERT_TRUE(ok) << log << "\n" << r.tex;
    EXPECT_NE(pdf_text(dir / "out").find("site c"), std::string::npos);
    // The links are read from the PDF and not from the source, so this shows that taking the look
    // away left all three working.
    const std::vector<std::string> links = pdf_links(dir / "out");
    EXPECT_EQ(links.size(), 3u);
}

// Text tagged German, French, Polish and Spanish is written in those
// languages, once per stretch, with their hyphenation patterns; the
// characters their shorthands would take (`"`, `:;!?`, `.`, `<>`) print
// and read back as typed.
TEST(Latex, TaggedLanguagesReadBackAsTyped) {
    // Makes a text style that does nothing but state a language; the style's name and the language
    // code are separate, though the calls below use the same letters for both.
    auto language = [](const char* name, const char* lang, const char* country) {
        return std::string("<style:style style:name=\"") + name +
               "\" style:family=\"text\"><style:text-properties fo:language=\"" + lang + "\" fo:country=\"" + country +
               "\"/></style:style>";
    };
    // The style "deb" is bold and German. Next to "de" it changes the look within a passage while
    // the language stays.
    const std::string styles = kStyles + language("de", "de", "DE") + language("fr", "fr", "FR") +
                               language("pl", "pl", "PL") + language("es", "es", "ES") +
                               "<style:style style:name=\"deb\" style:family=\"text\"><style:text-properties "
                               "fo:font-weight=\"bold\" fo:language=\"de\" fo:country=\"DE\"/></style:style>";
    // Written as markup, with the quotes as entities, including one in the middle of `a"b`. The
    // long first word leaves TeX hardly a choice but to hyphenate by German rules.
    const std::string german = "Donaudampfschifffahrtsgesellschaftskapit\xc3\xa4n sagte &quot;ja&quot; a&quot;b";
    // The literal is split before `bien` for the same reason as elsewhere: `b` is a hex digit and
    // would be read into the escape. French babel usually adds space before `:`, `;`, `!` and `?`,
    // and none is wanted here.
    const std::string french = "Vraiment: oui; non! Pourquoi? \xc2\xab"
                               "bien\xc2\xbb";
    const std::string polish = "Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 g\xc4\x99\xc5\x9bl\xc4\x85 ja\xc5\xba\xc5\x84";
    // The point in `1.5` and the angle brackets are characters that Spanish babel can make active;
    // the brackets are entities here because they would otherwise open a tag.
    const std::string spanish = "1.5 &lt;a&gt; b.c \xc2\xbfqu\xc3\xa9?";
    // The German text is cut at its first blank, the blank staying with the first part:
    // "Donaudampfschifffahrtsgesellschaftskapitän " is plain and the rest bold. Two spans of one
    // language side by side must still share a switch. Polish stands in a table cell, so a cell is
    // tried too.
    const std::string body = para("English <text:span text:style-name=\"de\">" +
                                  german.substr(0, german.find(' ') + 1) +
                                  "</text:span><text:span text:style-name=\"deb\">" +
                                  german.substr(german.find(' ') + 1) +
                                  "</text:span> and <text:span text:style-name=\"fr\">" + french + "</text:span>.") +
                             table(row(cell(para("<text:span text:style-name=\"pl\">" + polish + "</text:span>")))) +
                             para("<text:span text:style-name=\"es\">" + spanish + "</text:span>");
    TempDir dir;
    write_odt(dir / "d.odt", content_xml(body, styles));
    RunResult r = convert_package(dir / "d.odt", dir / "out");
    ASSERT_EQ(r.status, 0) << r.err;
    // English comes last and is thus the main language, as the document states none of its own.
    // `shorthands=off` is what keeps the quotes and signs below from being taken as commands.
    EXPECT_NE(r.tex.find("\\usepackage[shorthands=off,ngerman,french,polish,spanish,english]{babel}\n"),
              std::string::npos)
        << r.tex;
    for (const char* stretch : {"\\foreignlanguage{ngerman}{Donau", "\\foreignlanguage{french}{Vraiment",
                                "\\foreignlanguage{polish}{Za", "\\foreignlanguage{spanish}{1.5"}) {
        std::string::size_type at = r.tex.find(stretch);
        EXPECT_NE(at, std::string::npos) << stretch << "\n" << r.tex;
        // Cuts the stretch after its first closing brace, giving for example
        // `\foreignlanguage{ngerman}`, and looks for that behind the first find. A further one
        // would mean a new switch at the change to bold.
        EXPECT_EQ(r.tex.find(std::string(stretch).substr(0, std::string(stretch).find('}') + 1), at + 1),
                  std::string::npos)
            << "one stretch: " << stretch << "\n"
            << r.tex;
    }
    std::string log;
    bool skipped = false;
    const bool ok = compile_latex(dir / "out", log, &skipped);
    if (skipped) GTEST_SKIP() << "pdflatex is not available";
    ASSERT_TRUE(ok) << log << "\n" << r.tex;
    // babel writes this warning when a language is loaded without its patterns. The document would
    // still compile, but the words would break by the wrong rules or not at all, so the log has to
    // be asked.
    EXPECT_EQ(read_file(dir / "out/main.log").find("No hyphenation patterns"), std::string::npos);
    const std::string text = pdf_text(dir / "out");
    // The German sentence is looked for from its second word on, since the first may be divided at
    // a line end. German and Spanish are written out again with their entities resolved, while
    // French and Polish contain none and are used as they are.
    for (const std::string& words :
         {std::string("sagte \"ja\" a\"b"), french, polish, std::string("1.5 <a> b.c \xc2\xbfqu\xc3\xa9?")}) {
        EXPECT_NE(text.find(words), std::string::npos) << words << "\n" << text;
    }
}

// Every character an address may hold reaches the PDF's link as it is, in
// running text, a bold span, a heading, a cell, a list and a note; a link
// to a bookmark resolves after two runs. In a CJK document characters
// outside ASCII are percent-encoded, as a browser sends them.
TEST(Latex, LinksLeadToTheirExactAddresses) {
    const std::string styles =
        "<style:style style:name=\"T1\" style:family=\"text\"><style:text-properties fo:font-weight=\"bold\"/>"
        "</style:style><text:list-style style:name=\"L1\"><text:list-level-style-bullet text:level=\"1\"/>"
        "</text:list-style>";
    // The addresses hold the characters TeX treats specially: `#`, `%`, `&`, `_`, `~`, braces and
    // a backslash. One link shows its own address as its text, one is a mail address, and one
    // points to the bookmark "There", which stands further down.
    const std::string body =
        "<text:h text:outline-level=\"1\">About <text:a xlink:href=\"https://h.org/#top\">home</text:a></text:h>"
        "<text:p>See <text:a xlink:href=\"http://e.com/a#b%c&amp;d_e~f\">the manual</text:a>, "
        "<text:span text:style-name=\"T1\">bold <text:a xlink:href=\"http://e.com/x_y#z\">http://e.com/x_y#z</text:a>"
        "</text:span>, <text:a xlink:href=\"" +
        std::string("http://e.com/p_a~th/{x}\\y?q=1&amp;r=%41#frag ment") +
        "\">odd</text:a>, <text:a xlink:href=\"http://e.com/caf\xC3\xA9\">caf\xC3\xA9</text:a>"
        "<text:note text:note-class=\"footnote\"><text:note-body><text:p>Noted <text:a "
        "xlink:href=\"mailto:me@e.com\">me@e.com</text:a></text:p></text:note-body></text:note> and "
        "<text:a xlink:href=\"#There\">there</text:a>.</text:p>"
        "<table:table><table:table-row><table:table-cell><text:p><text:a xlink:href=\"ftp://f.org/a%20b\">cell"
        "</text:a></text:p></table:table-cell></table:table-row></table:table>"
        "<text:list text:style-name=\"L1\"><text:list-item><text:p><text:a xlink:href=\"http://l.org/~u\">item"
        "</text:a></text:p></text:list-item></text:list>"
        "<text:p><text:bookmark text:name=\"There\"/>The end.</text:p>";
    TempDir dir;
    write_odt(dir / "d.odt", content_xml(body, styles));
    RunResult r = convert_package(dir / "d.odt", dir / "out");
    ASSERT_EQ(r.status, 0) << r.err;
    // The url package comes before hyperref, which would otherwise load it without the option;
    // `hyphens` lets addresses break after a hyphen. As `\begin{document}` follows after an empty
    // line, nothing else is written for links without a look.
    EXPECT_NE(r.tex.find("\\usepackage[hyphens]{url}\n\\usepackage[hidelinks]{hyperref}\n\n\\begin{document}"),
              std::string::npos);
    std::string log;
    bool skipped = false;
    ASSERT_TRUE(compile_latex(dir / "out", log, &skipped)) << log << r.tex;
    if (skipped) GTEST_SKIP() << "pdflatex is not available";
    // The link to the bookmark is a reference forward in the document, so it has its place after
    // the second run.
    ASSERT_TRUE(compile_latex(dir / "out", log)) << log << r.tex;
    // Addresses as the PDF must hold them, with `&amp;` resolved. What is already encoded stays:
    // `%41` does not become A, and `%20` is not encoded again. The blank in "frag ment" is the one
    // character that changes, to `%20`, since an address cannot contain it.
    const std::vector<std::string> expected = {
        "https://h.org/#top",       "http://e.com/a#b%c&d_e~f",
        "http://e.com/x_y#z",       "http://e.com/p_a~th/{x}\\y?q=1&r=%41#frag%20ment",
        "http://e.com/caf\xC3\xA9", "ftp://f.org/a%20b",
        "http://l.org/~u",          "mailto:me@e.com"};
    std::vector<std::string> links = pdf_links(dir / "out");
    // The internal link is no address: pdfinfo lists it as it finds it.
    std::erase_if(links,
                  [](const std::string& l) { return l.find("://") == std::string::npos && !l.starts_with("mailto:"); });
    // The order in which the links are listed is of no interest; a note's link, for one, stands at
    // the foot of the page. Both lists are sorted so that they can be compared as wholes, and an
    // address too many fails as much as one too few.
    std::sort(links.begin(), links.end());
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(links, sorted) << r.tex;
    const std::string text = pdf_text(dir / "out");
    // The sentence is looked for in two pieces because the note's mark is printed between "café"
    // and " and there.". The text of a link must run on with the words around it without
    // additional blanks.
    for (const char* words : {"About home", "See the manual, bold http://e.com/x_y#z, odd, caf", "cell", "item",
                              "Noted me@e.com", " and there."}) {
        EXPECT_NE(text.find(words), std::string::npos) << words << "\n" << text;
    }
    // An internal link whose target was not found is logged as undefined, although the PDF is
    // written all the same.
    EXPECT_EQ(read_file(dir / "out/main.log").find("undefined"), std::string::npos);

    // A second document in a directory of its own, with Chinese in the text and in the address. It
    // has no internal link, so one run suffices.
    TempDir cjk;
    write_odt(cjk / "d.odt", content_xml("<text:p>\xE4\xB8\xAD <text:a xlink:href=\"http://e.com/\xE4\xB8\xAD#a_b\">"
                                         "\xE4\xB8\xAD</text:a></text:p>"));
    r = convert_package(cjk / "d.odt", cjk / "out");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(compile_latex(cjk / "out", log)) << log << r.tex;
    // The character's three UTF-8 bytes E4 B8 AD become `%E4%B8%AD`, while `#` and `_` in the same
    // address stay as they are. Comparing the whole vector also demands that there is exactly one
    // link.
    EXPECT_EQ(pdf_links(cjk / "out"), std::vector<std::string>{"http://e.com/%E4%B8%AD#a_b"}) << r.tex;
}

// A link in a figure's caption, a table's caption, a text box or inside
// another link leads to its address; a caption's entry in the lists of
// figures and tables keeps its words without the link, so that each
// address is in the PDF once and the entries compile.
TEST(Latex, LinksInCaptionsAndTextBoxesReachThePdf) {
    // Within this test the name hides the helper table(), which therefore cannot be called below.
    // The caption is a paragraph in the style "Table" directly behind the table, and the `%25` in
    // its address must not be decoded.
    const std::string table =
        "<table:table><table:table-row><table:table-cell><text:p>left</text:p></table:table-cell>"
        "</table:table-row></table:table><text:p text:style-name=\"Table\">Table <text:sequence "
        "text:name=\"Table\">1</text:sequence>: Costs at <text:a xlink:href=\"https://t.org/a_b#c%25d\">the "
        "shop</text:a></text:p>";
    // Four places for a link: a picture's caption, a text box, a table's caption and another link.
    // The caption's address includes `~`, `#`, `%` and `&`, which are harder to pass on from
    // inside an argument such as a caption's.
    const std::string links =
        "<text:p>" +
        picture("a.png", "Illustration <text:sequence text:name=\"Illustration\">1</text:sequence>: "
                         "Map of <text:a xlink:href=\"http://e.com/m_a~p#x%y&amp;z\">the town</text:a>") +
        "</text:p><text:p><draw:frame svg:width=\"3cm\"><draw:text-box><text:p>Box <text:a "
        "xlink:href=\"http://box.org/~b\">boxed</text:a></text:p></draw:text-box></draw:frame></text:p>" +
        table +
        "<text:p><text:a xlink:href=\"http://o.org/\">out <text:a xlink:href=\"http://i.org/\">in</text:a>"
        "</text:a></text:p>";
    // The two lists as the document stored them. They stand at the start of the body, ahead of the
    // captions they refer to.
    const std::string lists =
        "<text:illustration-index><text:index-body><text:p>Illustration 1: Map 1</text:p></text:index-body>"
        "</text:illustration-index><text:table-index><text:index-body><text:p>Table 1: Costs 1</text:p>"
        "</text:index-body></text:table-index>";
    // Written in sorted order, so that just the links found need sorting: `:` comes before `s`,
    // which puts the https address last. A new address has to go in at its place.
    const std::vector<std::string> expected = {"http://box.org/~b", "http://e.com/m_a~p#x%y&z", "http://i.org/",
                                               "http://o.org/", "https://t.org/a_b#c%25d"};
    // Captions are written differently when they must also supply an entry for a list, so the same
    // links are tried both ways.
    for (const bool with_lists : {false, true}) {
        SCOPED_TRACE(with_lists ? "with lists of figures and tables" : "without lists");
        TempDir dir;
        write_odt(dir / "d.odt", content_xml((with_lists ? lists : "") + links), {{"Pictures/a.png", tiny_png()}});
        RunResult r = convert_package(dir / "d.odt", dir / "out");
        ASSERT_EQ(r.status, 0) << r.err;
        std::string log;
        bool skipped = false;
        ASSERT_TRUE(compile_latex(dir / "out", log, &skipped)) << log << r.tex;
        if (skipped) GTEST_SKIP() << "pdflatex is not available";
        // LaTeX gathers the entries of the lists in the first run and prints them in the second.
        // An entry that does not compile would therefore show up here and not earlier.
        ASSERT_TRUE(compile_latex(dir / "out", log)) << log << r.tex;
        std::vector<std::string> found = pdf_links(dir / "out");
        // Keeps full addresses. Entries in the lists lead to places in the document itself, and
        // such links are not what is counted here.
        std::erase_if(found, [](const std::string& l) { return l.find("://") == std::string::npos; });
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << r.tex;
        const std::string text = pdf_text(dir / "out");
        for (const char* words : {"Map of the town", "Box boxed", "Costs at the shop", "out in"}) {
            const std::size_t first = text.find(words);
            EXPECT_NE(first, std::string::npos) << words << "\n" << text;
            // In a list's entry too, when there is a list.
            const bool listed = with_lists && std::string_view(words).find(" the ") != std::string_view::npos;
            // Looks for a second place behind the first. With lists a caption's words must be
            // there again in its entry; without them, and for the other two phrases, a repetition
            // is as wrong as an absence.
            EXPECT_EQ(text.find(words, first + 1) != std::string::npos, listed) << words << "\n" << text;
        }
    }
}

}  // namespace
}  // namespace skelvor::test

namespace skelvor::test {
namespace {

// Lists labelled as the document labels them reach the PDF with those
// labels: formats and suffixes of three levels, Roman and letter lists, a
// label showing the levels above, a list starting at 6, and a list that a
// table interrupts and that goes on counting after it.
TEST(Latex, ListLabelsReachThePdf) {
    // One level of a list style. The last argument is further attributes as raw markup, such as a
    // suffix, a start value or the number of levels shown.
    auto level = [](int n, const char* format, const char* more) {
        return "<text:list-level-style-number text:level=\"" + std::to_string(n) + "\" style:num-format=\"" + format +
               "\" " + more + "/>";
    };
    // P labels its levels 1), a) and i). R counts in Roman capitals. A uses letters and starts at
    // 6. In D the second level shows two numbers and ends in a dot, and the third shows three and
    // has no suffix, so its label ends in a digit.
    const std::string styles = "<text:list-style style:name=\"P\">" + level(1, "1", "style:num-suffix=\")\"") +
                               level(2, "a", "style:num-suffix=\")\"") + level(3, "i", "style:num-suffix=\")\"") +
                               "</text:list-style>"
                               "<text:list-style style:name=\"R\">" +
                               level(1, "I", "style:num-suffix=\".\"") +
                               "</text:list-style>"
                               "<text:list-style style:name=\"A\">" +
                               level(1, "A", "style:num-suffix=\".\" text:start-value=\"6\"") +
                               "</text:list-style><text:list-style style:name=\"D\">" +
                               level(1, "1", "style:num-suffix=\".\"") +
                               level(2, "1", "style:num-suffix=\".\" text:display-levels=\"2\"") +
                               level(3, "1", "text:display-levels=\"3\"") + "</text:list-style>";
    // Like list(), with room for further attributes on the list element, which the continued list
    // needs.
    auto styled = [](const char* style, const std::string& items, const char* more = "") {
        return std::string("<text:list text:style-name=\"") + style + "\" " + more + ">" + items + "</text:list>";
    };
    // The nested lists name the same style as the list around them, and their depth picks the
    // level within it. The sublist of D hangs on its second item, so the number above it is 2 and
    // not 1. The second list in style P starts anew, and the third, behind the table, is told to
    // continue it.
    const std::string body = styled("P", item(para("Pone") +
                                              styled("P", item(para("Pa") + styled("P", item(para("Pi"))))))) +
                             styled("R", item(para("Rone")) + item(para("Rtwo"))) + styled("A", item(para("Fsix"))) +
                             styled("D", item(para("Done")) +
                                             item(para("Dtwo") +
                                                  styled("D", item(para("Dsub") + styled("D", item(para("Ddeep"))))))) +
                             styled("P", item(para("Cone")) + item(para("Ctwo"))) + table(row(cell(para("cell")))) +
                             styled("P", item(para("Cthree")), "text:continue-numbering=\"true\"");
    TempDir dir;
    write_odt(dir / "d.odt", content_xml(body, styles));
    RunResult r = convert_package(dir / "d.odt", dir / "out");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string log;
    bool skipped = false;
    ASSERT_TRUE(compile_latex(dir / "out", log, &skipped)) << log << r.tex;
    if (skipped) GTEST_SKIP() << "pdflatex is not available";
    std::string text = pdf_text(dir / "out");
    // F is the sixth letter, for the start at 6. "2.1. Dsub" and "2.1.1 Ddeep" differ in the last
    // dot, as their levels do. "2) Ctwo" shows that the list did not count on from Pone, which
    // would make it 3, and "3) Cthree" that the one after the table did.
    for (const char* shown : {"1) Pone", "a) Pa", "i) Pi", "I. Rone", "II. Rtwo", "F. Fsix", "1. Done", "2.1. Dsub",
                              "2.1.1 Ddeep", "2) Ctwo", "3) Cthree"}) {
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text << r.tex;
    }
}

// The document's title, author, subject and keywords become the PDF's, as
// written: TeX's special characters, pairs TeX would join, non-ASCII and
// blanks; OpenDocument's initial creator is the author, its keywords are
// joined. Headings give the PDF its outline. Without a link hyperref is
// not loaded and nothing of this is written.
TEST(Latex, DocumentPropertiesBecomeThePdfs) {
    // The title as markup. Its three hyphens and the pair of question mark and backquote are
    // sequences that TeX joins into one sign, and the Polish, Greek and Chinese letters need more
    // than ASCII in the PDF's properties.
    const std::string odd = "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 &amp; 50% #1 a_b ~x ^y {z} \\w $v \"q\" --- ?` "
                            "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7 \xE4\xB8\xAD\xE6\x96\x87";
    // The same title as the PDF must show it. It differs from the markup in the resolved `&amp;`
    // alone, so the two have to be changed together.
    const std::string shown = "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 & 50% #1 a_b ~x ^y {z} \\w $v \"q\" --- ?` "
                              "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7 \xE4\xB8\xAD\xE6\x96\x87";
    // Holds what the converter has to choose between or tidy: the last person to save is not the
    // author, the doubled blank in the author's name and the line break in the subject each shrink
    // to one blank, and the two keyword elements become "one, two, three".
    const std::string meta =
        "<office:document-meta xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
        "<office:meta><dc:title>" +
        odd +
        "</dc:title><dc:creator>Last Saver</dc:creator><meta:initial-creator>J\xC3\xB6rg  M\xC3\xBCller"
        "</meta:initial-creator><dc:subject>On\n  links</dc:subject><meta:keyword>one</meta:keyword>"
        "<meta:keyword>two, three</meta:keyword></office:meta></office:document-meta>";
    const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    const std::string rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // Gives no subject, for which the PDF is expected to report an empty value.
    const std::string core =
        "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Word &amp; 100%</dc:title><dc:creator>Ann"
        "</dc:creator><cp:keywords>a; b</cp:keywords></cp:coreProperties>";
    // The link is needed for the properties to be written, the headings for the outline.
    const std::string heading_and_link =
        "<text:h text:outline-level=\"1\">First</text:h><text:h text:outline-level=\"2\">Second</text:h>"
        "<text:p><text:a xlink:href=\"http://e.com/\">e</text:a></text:p>";
    // The packages are listed part by part, as these cases need parts for metadata and
    // relationships that the simpler writers are not given elsewhere.
    const struct {
        const char* what;
        std::string in;  // a.odt or a.docx
        Entries entries;
        std::vector<std::pair<std::string, std::string>> expected;  // pdfinfo's key and value
    } cases[] = {
        {"OpenDocument",
         "a.odt",
         {{"mimetype", "application/vnd.oasis.opendocument.text"},
          {"content.xml", content_xml(heading_and_link)},
          {"meta.xml", meta}},
         {{"Title", shown},
          {"Author", "J\xC3\xB6rg M\xC3\xBC"
                     "ller"},
          {"Subject", "On links"},
          {"Keywords", "one, two, three"}}},
        {"Word",
         "a.docx",
         {{"_rels/.rels", "<Relationships><Relationship Id=\"r\" Type=\"" + rels +
                              "officeDocument\" Target=\"word/document.xml\"/><Relationship Id=\"c\" Type=\"" +
                              "http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
                              "core-properties\" Target=\"docProps/core.xml\"/></Relationships>"},
          {"word/_rels/document.xml.rels", "<Relationships><Relationship Id=\"h\" Type=\"" + rels +
                                               "hyperlink\" Target=\"http://e.com/\" TargetMode=\"External\"/>"
                                               "<Relationship Id=\"s\" Type=\"" +
                                               rels + "styles\" Target=\"styles.xml\"/></Relationships>"},
          {"word/styles.xml", "<w:styles " + w +
                                  "><w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name "
                                  "w:val=\"heading 1\"/></w:style></w:styles>"},
          {"word/document.xml", "<w:document " + w +
                                    "><w:body><w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>First"
                                    "</w:t></w:r></w:p><w:p><w:hyperlink r:id=\"h\"><w:r><w:t>e</w:t></w:r>"
                                    "</w:hyperlink></w:p></w:body></w:document>"},
          {"docProps/core.xml", core}},
         {{"Title", "Word & 100%"}, {"Author", "Ann"}, {"Subject", ""}, {"Keywords", "a; b"}}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_package(dir / c.in, c.entries);
        RunResult r = convert_package(dir / c.in, dir / "out");
        ASSERT_EQ(r.status, 0) << c.what << r.err;
        // The properties must follow straight after hyperref is loaded, with the title first, as
        // `\hypersetup` is that package's command.
        EXPECT_NE(r.tex.find("{hyperref}\n\\hypersetup{pdftitle={"), std::string::npos) << c.what << r.tex;
        std::string log;
        bool skipped = false;
        ASSERT_TRUE(compile_latex(dir / "out", log, &skipped)) << c.what << log << r.tex;
        if (skipped) GTEST_SKIP() << "pdflatex is not available";
        for (const auto& [key, value] : c.expected) {
            // The value is compared as a whole, so an additional blank or a character left in its
            // TeX form fails.
            EXPECT_EQ(pdf_property(dir / "out", key), value) << c.what << " " << key << "\n" << r.tex;
        }
        // hyperref writes the outline from the headings into main.out, the
        // titles in UTF-16.
        const std::string outline = read_file(dir / "out/main.out");
        // The 0 is the level of a chapter in the outline, and `[-]` stands in the place of a
        // parent, which a top entry does not have.
        EXPECT_NE(outline.find("\\BOOKMARK [0][-]{chapter"), std::string::npos) << c.what << outline;
        // The title "First" in UTF-16: each letter is two bytes, and the high one, being zero, is
        // written as `\000` before the letter. The closing brace shows that the title ends there.
        EXPECT_NE(outline.find("\\000F\\000i\\000r\\000s\\000t}"), std::string::npos) << c.what << outline;
    }

    // The metadata is the same as above and the heading is there too; just the link is left out. A
    // search for "hyper" covers the package and its setup command at once.
    TempDir plain;
    write_odt(plain / "a.odt", content_xml("<text:h text:outline-level=\"1\">First</text:h>"), {{"meta.xml", meta}});
    RunResult r = convert_package(plain / "a.odt", plain / "out");
    EXPECT_EQ(r.tex.find("hyper"), std::string::npos) << r.tex;
}

// Code keeps its shape on the page: every line, its indentation and its
// underscores read back from the PDF, from both readers' code: an
// OpenDocument code paragraph style, Word paragraphs set in Courier New,
// and a line with a bold word (a typewriter block, not verbatim).
TEST(Latex, CodeReadsBackWithItsIndentationAndUnderscores) {
    // The first line has no indentation and so serves as the measure for the others, which stand
    // 4, 4, 8 and 4 blanks further in. A first line with leading blanks would upset the comparison
    // below.
    const char* lines[] = {"def fib(n):", "    a, b = 0, 1", "    for _ in range(n):", "        a, b = b, a + b",
                           "    return a_1"};
    std::string odt_body = para("Before the code.");
    std::string word_body = "<w:p><w:r><w:t>Before the code.</w:t></w:r></w:p>";
    for (const char* line : lines) {
        std::string text(line);
        // The number of leading blanks. It is a valid position because none of the lines is empty
        // or blank throughout.
        const std::size_t indent = text.find_first_not_of(' ');
        // OpenDocument drops blanks at the start of a paragraph, so they are written as an element
        // with a count: four for "    a, b = 0, 1". A line without indentation gets no such
        // element.
        odt_body += "<text:p text:style-name=\"Code\">" +
                    (indent > 0 ? "<text:s text:c=\"" + std::to_string(indent) + "\"/>" : std::string()) +
                    text.substr(indent) + "</text:p>";
        // In Word the blanks stay in the text, kept by `xml:space`, and the font alone marks the
        // paragraph as code.
        word_body += "<w:p><w:r><w:rPr><w:rFonts w:ascii=\"Courier New\"/></w:rPr><w:t xml:space=\"preserve\">" + text +
                     "</w:t></w:r></w:p>";
    }
    // A formatted line makes the Word block a typewriter block.
    word_body += "<w:p><w:r><w:rPr><w:rFonts w:ascii=\"Courier New\"/><w:b/></w:rPr><w:t xml:space=\"preserve\">"
                 "  bold_line</w:t></w:r></w:p>";
    // The style says nothing itself and inherits from the preformatted text style, whose name has
    // `_20_` for its blank. Code has to be recognised through the parent.
    const std::string code_style = "<style:style style:name=\"Code\" style:family=\"paragraph\" "
                                   "style:parent-style-name=\"Preformatted_20_Text\"/>";
    const std::string rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    TempDir dir;
    write_odt(dir / "code.odt", content_xml(odt_body, code_style));
    // A package of just the relationships and the document: no styles part exists that could mark
    // the paragraphs as code.
    write_package(dir / "code.docx",
                  {{"_rels/.rels", "<Relationships><Relationship Id=\"r\" Type=\"" + rels +
                                       "officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
                   {"word/document.xml",
                    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                        word_body + "</w:body></w:document>"}});
    for (const char* name : {"code.odt", "code.docx"}) {
        // An output directory for each package, as both are converted within one temporary
        // directory.
        const std::string out = dir / (std::string(name) + ".out");
        RunResult r = convert_package(dir / name, out);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string log;
        bool skipped = false;
        ASSERT_TRUE(compile_latex(out, log, &skipped)) << log << r.tex;
        if (skipped) GTEST_SKIP() << "pdflatex is not available";
        // The layout-keeping form of the text is needed here, since indentation is what is being
        // checked.
        const std::string text = pdf_layout_text(out);
        // Each line stands in the column of the first line plus its indentation.
        const std::size_t first = text.find(lines[0]);
        // ASSERT, because the column of the other lines is computed from this position.
        ASSERT_NE(first, std::string::npos) << name << "\n" << text << r.tex;
        // The distance from the start of its line. If the code began on the very first line, rfind
        // gives npos, which wraps to 0 with the 1 added, and the result is still right.
        const std::size_t column = first - (text.rfind('\n', first) + 1);
        for (const char* line : lines) {
            // Built as a whole line between two line ends, so nothing may stand before or after
            // the code. With the first line in column 5, "    a, b = 0, 1" must have nine blanks
            // in front.
            std::string expected = "\n";
            expected.append(column, ' ');
            expected += line;
            expected += '\n';
            EXPECT_NE(text.find(expected), std::string::npos) << name << ": " << line << "\n" << text << r.tex;
        }
        // The bold line exists in the Word document alone. Its own two blanks come on top of the
        // common column, just as for the plain lines.
        if (std::string(name) == "code.docx") {
            std::string expected = "\n";
            expected.append(column + 2, ' ');
            expected += "bold_line\n";
            EXPECT_NE(text.find(expected), std::string::npos) << text << r.tex;
        }
    }
}

}  // namespace
}  // namespace skelvor::test
