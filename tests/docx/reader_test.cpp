// The Word reader: fragments of a document part and the LaTeX they give,
// and whole packages converted and compiled.
#include <gtest/gtest.h>

#include <string>

#include "docx/reader.h"
#include "latex/output.h"
#include "latex/writer.h"
#include "support/package.h"

namespace skelvor::test {
namespace {

// The transitional namespace, the one bound to w: unless a test asks otherwise. The style,
// numbering and footnote parts below spell the same address out in their own literals, so changing
// this constant alone would leave them in the old namespace.
constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Wraps block markup in a complete main part and declares the prefixes the fragments use: w, r,
// wp, a, v, mc, dgm and m. A fragment with another prefix has to declare it itself, or the part is
// no longer well-formed with regard to namespaces. `body` goes in unescaped, before the section
// properties that close w:body.
std::string document(const std::string& body, const char* w = kW) {
    // Other tests edit this text by plain string search, so its spelling matters: "xmlns:w=" is
    // swapped to rename the prefix, and the first "<w:sectPr" is where the broken document is cut.
    // Keeping each attribute after a single blank lets a search for " w:" find them. Just the
    // address of w: varies; the other namespaces stay the same even when a test passes the Strict
    // one.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"") + w +
           "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
           " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
           " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
           " xmlns:v=\"urn:schemas-microsoft-com:vml\""
           " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
           " xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\""
           " xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"><w:body>" +
           body + "<w:sectPr><w:pgSz w:w=\"12240\"/></w:sectPr></w:body></w:document>";
}

// Styles shared by most cases. Sizes are in half points, so the default of 22 is 11 pt, and
// expected commands follow from the distance to it: 56 gives \Huge, 44 \huge, 36 and 32 \LARGE, 18
// \footnotesize, 16 \scriptsize and 12 \tiny, while 24 and 20 are too near and write nothing.
// Headings are known by name ("berschrift1" is "heading 1") or by outline level counted from 0, so
// level 2 of H3 gives \subsection. QuoteUp, CaptionIt and Light test inheritance; changing a
// parent changes their cases too.
const std::string kStyles =
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"22\"/></w:rPr></w:rPrDefault></w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Title\"><w:name w:val=\"Title\"/><w:pPr><w:jc w:val=\"center\"/>"
    "</w:pPr><w:rPr><w:sz w:val=\"56\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Code\"><w:name w:val=\"Code\"/><w:rPr>"
    "<w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"HTMLPreformatted\"><w:name w:val=\"HTML Preformatted\"/>"
    "</w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"berschrift1\"><w:name w:val=\"heading 1\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"H3\"><w:name w:val=\"My Heading\"/>"
    "<w:pPr><w:outlineLvl w:val=\"2\"/></w:pPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Quote\"><w:name w:val=\"Quote\"/><w:rPr><w:i/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"QuoteUp\"><w:basedOn w:val=\"Quote\"/><w:rPr><w:i w:val=\"0\"/>"
    "</w:rPr></w:style>"
    "<w:style w:type=\"character\" w:styleId=\"Strong\"><w:rPr><w:b/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Beschriftung\"><w:name w:val=\"caption\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"CaptionIt\"><w:name w:val=\"Caption Italic\"/>"
    "<w:basedOn w:val=\"Beschriftung\"/><w:rPr><w:i/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading4\"><w:name w:val=\"heading 4\"/><w:rPr><w:b/><w:i/>"
    "</w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Inhaltsverzeichnisberschrift\"><w:name w:val=\"TOC Heading\"/>"
    "<w:rPr><w:sz w:val=\"32\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"TOC1\"><w:name w:val=\"toc 1\"/><w:rPr><w:sz w:val=\"32\"/>"
    "</w:rPr></w:style>"
    "<w:style w:type=\"table\" w:styleId=\"Grid\"><w:tblPr><w:tblBorders><w:top w:val=\"single\"/>"
    "<w:left w:val=\"single\"/><w:bottom w:val=\"single\"/><w:right w:val=\"single\"/>"
    "<w:insideH w:val=\"single\"/><w:insideV w:val=\"single\"/></w:tblBorders></w:tblPr></w:style>"
    "<w:style w:type=\"table\" w:styleId=\"Rules\"><w:tblPr><w:tblBorders><w:top w:val=\"single\"/>"
    "<w:bottom w:val=\"single\"/></w:tblBorders></w:tblPr></w:style>"
    "<w:style w:type=\"table\" w:styleId=\"Light\"><w:basedOn w:val=\"Rules\"/>"
    "<w:tblStylePr w:type=\"firstRow\"><w:rPr><w:b/></w:rPr><w:tcPr><w:tcBorders><w:bottom w:val=\"single\"/>"
    "</w:tcBorders></w:tcPr></w:tblStylePr><w:tblStylePr w:type=\"firstCol\"><w:rPr><w:b/></w:rPr></w:tblStylePr>"
    "<w:tblStylePr w:type=\"band1Horz\"><w:rPr><w:i/></w:rPr></w:tblStylePr></w:style>"
    "<w:style w:type=\"table\" w:styleId=\"Ends\"><w:tblStylePr w:type=\"firstRow\"><w:rPr><w:sz w:val=\"40\"/>"
    "</w:rPr></w:tblStylePr><w:tblStylePr w:type=\"lastRow\"><w:rPr><w:b/></w:rPr><w:tcPr><w:tcBorders>"
    "<w:top w:val=\"single\"/></w:tcBorders></w:tcPr></w:tblStylePr><w:tblStylePr w:type=\"nwCell\"><w:rPr>"
    "<w:i/></w:rPr></w:tblStylePr><w:tblStylePr w:type=\"seCell\"><w:rPr><w:b w:val=\"0\"/><w:smallCaps/>"
    "</w:rPr></w:tblStylePr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Small\"><w:rPr><w:sz w:val=\"18\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"TableText\"><w:rPr><w:sz w:val=\"16\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Subtitle\"><w:name w:val=\"Subtitle\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"ListBullet\"><w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr>"
    "</w:pPr></w:style>"
    "</w:styles>";

// Instance 1 uses the abstract list as it is: bullets on level 0, decimals on level 1. Instance 2
// shares it but replaces level 0 by letters, so num(2, 0) opens an enumerate where num(1, 0) opens
// an itemize. The levels have no w:lvlText, and the expected lists therefore redefine no label.
// There is no instance 9, and the case that cites it expects a plain paragraph.
const std::string kNumbering =
    "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/></w:lvl>"
    "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"decimal\"/></w:lvl></w:abstractNum>"
    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
    "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"0\"/><w:lvlOverride w:ilvl=\"0\"><w:lvl w:ilvl=\"0\">"
    "<w:numFmt w:val=\"lowerLetter\"/></w:lvl></w:lvlOverride></w:num>"
    "</w:numbering>";

// The separator with id -1 is no note of the author's and must not show. Note 1 starts with its
// own mark and a blank, both expected to vanish: "\footnote{A note.}". Note 2 mixes direct bold,
// an escaped ampersand and a character style. Note 3 has 9 pt text, which is expected without a
// command inside a footnote, and 5 pt text, which still becomes \tiny. Id 7 is left undefined on
// purpose for the case of a missing note.
const std::string kFootnotes =
    "<w:footnotes xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>"
    "<w:footnote w:id=\"1\"><w:p><w:r><w:footnoteRef/></w:r><w:r><w:t xml:space=\"preserve\"> A note.</w:t>"
    "</w:r></w:p></w:footnote>"
    "<w:footnote w:id=\"2\"><w:p><w:r><w:rPr><w:b/></w:rPr><w:t>R&amp;D</w:t></w:r><w:r><w:t xml:space=\"preserve\">"
    " and </w:t></w:r><w:r><w:rPr><w:rStyle w:val=\"Strong\"/></w:rPr><w:t>more</w:t></w:r></w:p></w:footnote>"
    "<w:footnote w:id=\"3\"><w:p><w:r><w:rPr><w:sz w:val=\"18\"/></w:rPr><w:t xml:space=\"preserve\">small "
    "</w:t></w:r><w:r><w:rPr><w:sz w:val=\"10\"/></w:rPr><w:t>tiny</w:t></w:r></w:p></w:footnote>"
    "</w:footnotes>";

// A diagram's data part: the document point and the transitions hold no
// text of the diagram's own; nodes hold paragraphs.
const std::string kDiagramData =
    "<dgm:dataModel xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><dgm:ptLst>"
    "<dgm:pt modelId=\"0\" type=\"doc\"><dgm:t><a:p><a:r><a:t>doc</a:t></a:r></a:p></dgm:t></dgm:pt>"
    "<dgm:pt modelId=\"1\"><dgm:t><a:bodyPr/><a:p><a:r><a:t>to</a:t></a:r><a:r><a:t>p</a:t></a:r></a:p>"
    "<a:p><a:r><a:t>second line</a:t></a:r></a:p></dgm:t></dgm:pt>"
    "<dgm:pt modelId=\"2\" type=\"parTrans\"><dgm:t><a:p><a:r><a:t>transition</a:t></a:r></a:p></dgm:t></dgm:pt>"
    "<dgm:pt modelId=\"3\" type=\"node\"><dgm:t><a:p><a:r><a:t>middle &amp; more</a:t></a:r></a:p>"
    "<a:p><a:endParaRPr/></a:p></dgm:t></dgm:pt>"
    "<dgm:pt modelId=\"4\" type=\"pres\"/></dgm:ptLst></dgm:dataModel>";

// Converts one body fragment with a fresh writer and reader and returns the LaTeX. Because nothing
// survives a call, labels and list counters begin again each time: the first picture is fig1 in
// every case. The parse result is dropped, so a parse that fails shows up just as text that
// differs from the expected one. `chunk` is 0 for the whole text at once, a number of bytes for
// pieces, or kInParserBuffer for the route the program takes.
std::string translate_docx(const std::string& body, std::size_t chunk = 0, const char* w = kW,
                           const std::string& numbering = kNumbering, const std::string& styles = kStyles) {
    // The writer puts its text into `out`, which is read again at the end, and the reader works
    // through the writer. The order of these declarations follows from that, and on return the
    // reader goes first and `out` last.
    Output out;
    Diagnostics diagnostics;
    Writer writer(out, {}, diagnostics);
    // Everything the reader needs beside the main part has to be in place before the reader is
    // built, since the sources are moved into it and this variable must not be used afterwards.
    docx::Sources sources;
    sources.styles_xml = styles;
    sources.numbering_xml = numbering;
    sources.footnotes_xml = kFootnotes;
    // Four identifiers for four outcomes: a PNG that can be included, an EMF that becomes a framed
    // placeholder, a picture outside the package (the last member is true) that writes nothing,
    // and a diagram. The case with rId99 depends on that identifier staying undefined.
    sources.relationships["rId5"] = {"image", "word/media/image1.png", false};
    sources.relationships["rId6"] = {"image", "word/media/image2.emf", false};
    sources.relationships["rId7"] = {"image", "http://example.com/x.png", true};
    // The diagram's text is extracted here by the real function, so the diagram case checks
    // extraction and placement together. Of its five points, nodes 1 and 3 are expected to give
    // "top", "second line" and "middle \& more"; the document point, the transition and the empty
    // last paragraph give nothing.
    sources.diagrams["rId8"] = docx::diagram_paragraphs(kDiagramData);
    docx::Reader reader(writer, diagnostics, std::move(sources));
    const std::string xml = document(body, w);
    // kInParserBuffer is a marker and not a size, so it has to be caught before `chunk` is handed
    // on as a number of bytes.
    if (chunk == kInParserBuffer) {
        // This route makes the parser through Reader::make_parser and feeds it from a TextBody,
        // where the other branch hands the text to the reader directly. Both must give the same
        // LaTeX, which is why most tables of cases below run through both.
        read_as_body(reader, xml);
    } else {
        reader.read(xml, chunk);
    }
    return out.text();
}

// Paragraph properties come first, and with an empty `ppr` no w:pPr is written at all, so the
// plain paragraph is tested without one. A case that wants the properties after a run, as the one
// about a late paragraph style does, has to write w:pPr into `inner` itself.
std::string p(const std::string& inner, const std::string& ppr = "") {
    return "<w:p>" + (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") + inner + "</w:p>";
}
// `text` is put in as XML, so a caller writes "&lt;" for an angle bracket. xml:space="preserve"
// keeps blanks at the ends of a run, and many expectations rest on them: r("Hello ") followed by
// r("Guten ") must not run together.
std::string r(const std::string& text, const std::string& rpr = "") {
    return "<w:r>" + (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") + "<w:t xml:space=\"preserve\">" + text +
           "</w:t></w:r>";
}
// Gives a piece of w:pPr, not a whole one: it is meant for the second argument of p(), where it
// can be joined with others, as in style("Quote") + "<w:jc .../>". The argument is the style's id,
// not its name, so heading 1 is asked for as "berschrift1".
std::string style(const char* id) { return std::string("<w:pStyle w:val=\"") + id + "\"/>"; }
// Also a piece of w:pPr. `id` is the w:num instance, not the abstract list behind it, and `level`
// counts from 0: num(1, 1) is the second level of instance 1, which kNumbering gives decimal
// numbers.
std::string num(int id, int level) {
    return "<w:numPr><w:ilvl w:val=\"" + std::to_string(level) + "\"/><w:numId w:val=\"" + std::to_string(id) +
           "\"/></w:numPr>";
}
// An inline picture whose width is 3600000 EMU. At 360000 EMU to the centimetre that is 10 cm,
// hence "width=100.000000mm" in the expectations. The height plays no part in them, and the
// alternative text is there to show that it is not written. Pass "r:link" as `attr` for a picture
// that is linked and not embedded.
std::string drawing(const char* id, const char* attr = "r:embed") {
    return std::string("<w:r><w:drawing><wp:inline><wp:extent cx=\"3600000\" cy=\"100\"/><wp:docPr id=\"1\" "
                       "descr=\"alt words\"/><a:graphic><a:graphicData><a:blip ") +
           attr + "=\"" + id + "\"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}
// The long form of a field: begin, instruction, separator, result and end, each in a run of its
// own. The reader must tell instruction from result by these marks alone. The short form,
// w:fldSimple, is written out in the cases that need it, and there quotes in the instruction must
// be escaped because it is an attribute.
std::string field(const std::string& instruction, const std::string& result) {
    return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>" + instruction +
           "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + r(result) +
           "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}
// A cell with a single plain paragraph. Cells whose text is formatted or styled are put together
// by hand in the cases, since `tcpr` reaches the cell's properties and not those of its paragraph
// or run.
std::string cell(const std::string& text, const std::string& tcpr = "") {
    return "<w:tc>" + (tcpr.empty() ? "" : "<w:tcPr>" + tcpr + "</w:tcPr>") + p(r(text)) + "</w:tc>";
}

// This helper writes both w:tblPr and w:tblGrid even when their content is empty. Cases about a
// table that lacks a grid therefore build the w:tbl by hand, because an empty grid and no grid are
// different input.
std::string table(const std::string& tblpr, const std::string& grid, const std::string& rows) {
    return "<w:tbl><w:tblPr>" + tblpr + "</w:tblPr><w:tblGrid>" + grid + "</w:tblGrid>" + rows + "</w:tbl>";
}

// One row of a table-driven test. Adding a behaviour means adding a row; the loop after the table
// runs it through the available ways of reading.
struct Case {
    // Printed when the comparison fails, and the one thing that tells which row it was, as the
    // loop reports the same source line for each.
    const char* what;
    // Markup for the inside of w:body, without the document around it, which document() adds.
    std::string body;
    // The whole output, compared exactly: indentation, empty lines and the final line breaks
    // count. A change in the writer's layout therefore shows in many rows at once, even if the
    // reader is unchanged.
    std::string latex;
};

// Numbers in the labels follow the pictures of one case, counting those set in the line as well:
// in the case with two pictures among words, one anchored and one alone, the anchored one is fig3
// and the last fig4. Inserting a picture into a body thus shifts the labels after it.
TEST(DocxReader, Fragments) {
    // The head of a two-column table with no usable widths, where each column is expected to be 30
    // mm. A cell across both is 64.2 mm: 30 + 30 plus 4.2 mm for the column space that disappears
    // between them, LaTeX's 2 x 6 pt. Tables with other columns write their head out in full.
    const std::string table_head = "\\begin{table}[H]\n  \\centering\n  \\begin{tabular}{p{30mm}p{30mm}}\n";
    // Widths in the source are twentieths of a point: 1440 is 72 pt, or 25.4 mm. Where a table is
    // too wide, the expectations share out a line of 120 mm less 4.2 mm for each column: two
    // columns leave 111.6 mm, and a grid of 2880 to 5760 divides that into 37.2 and 74.4. Shares
    // work alike: three columns leave about 107.3 mm, of which 500 fiftieths of a percent, that is
    // 10%, are 10.7 mm. In w:tblLook, 04A0 turns on first row and first column, and 01E0 the last
    // row and last column too.
    const Case cases[] = {
        {"paragraphs stay apart", p(r("One")) + p(r("Two")), "One\n\nTwo\n\n"},
        {"headings by name and outline level",
         p(r("Title"), style("berschrift1")) + p(r("Sub"), style("H3")) + p(r("Body")),
         "\\chapter{Title}\n"
         "\\subsection{Sub}\n"
         "Body\n"
         "\n"},
        {"run formatting, on and off",
         p(r("b", "<w:b/>") + r("i", "<w:i w:val=\"true\"/>") + r("n", "<w:b w:val=\"0\"/>") +
           r("u", "<w:u w:val=\"single\"/>") + r("x", "<w:u w:val=\"none\"/>") + r("c", "<w:smallCaps/>")),
         "\\textbf{b}\\textit{i}n\\uline{u}x\\textsc{c}\n\n"},
        {"runs formatted alike share a group", p(r("Th", "<w:b/>") + r("ese", "<w:b/>")), "\\textbf{These}\n\n"},
        {"character and paragraph styles, direct formatting wins",
         p(r("s", "<w:rStyle w:val=\"Strong\"/>")) + p(r("q"), style("Quote")) + p(r("q"), style("QuoteUp")) +
             p(r("d", "<w:i w:val=\"off\"/>"), style("Quote")),
         "\\textbf{s}\n\n\\textit{q}\n\nq\n\n\\textit{\\textup{d}}\n\n"},
        {"a paragraph style said after a run formats the runs after it",
         p(r("a") + "<w:pPr>" + style("Quote") + "</w:pPr>" + r("b")), "a\\textit{b}\n\n"},
        {"hidden runs and deleted text are not written",
         p(r("seen ") + r("hidden", "<w:vanish/>") + "<w:del><w:r><w:delText>gone</w:delText></w:r></w:del>" +
           "<w:ins>" + r("new") + "</w:ins>"),
         "seen new\n\n"},
        {"tabs, breaks, symbols and hyphens",
         p("<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t><w:noBreakHyphen/><w:t>d</w:t>"
           "<w:softHyphen/><w:sym w:font=\"Symbol\" w:char=\"F061\"/></w:r>"),
         "a b\\newline c-d\\ensuremath{\\alpha}\n\n"},
        {"fields show their result, never their instruction",
         p(r("see ") + field(" HYPERLINK \"http://x\" ", "the site") + r(" and ") + "<w:fldSimple w:instr=\" PAGE \">" +
           r("3") + "</w:fldSimple>"),
         "see \\href{http://x}{the site} and 3\n\n"},
        {"lists by numbering format, nested by level",
         p(r("a"), num(1, 0)) + p(r("b"), num(1, 1)) + p(r("c"), num(1, 0)) + p(r("after")),
         "\\begin{itemize}\n"
         "  \\item a\n"
         "  \\begin{enumerate}\n"
         "    \\item b\n"
         "  \\end{enumerate}\n"
         "\n"
         "  \\item c\n"
         "\\end{itemize}\n"
         "\n"
         "after\n"
         "\n"},
        {"lists from the paragraph style, overridden levels",
         p(r("s"), style("ListBullet")) + p(r("o"), num(2, 0)) + p(r("x"), num(9, 0)),
         "\\begin{itemize}\n  \\item s\n\\end{itemize}\n\n\\begin{enumerate}\n  \\item o\n\\end{enumerate}\n\nx\n\n"},
        {"footnotes where they are cited, the mark is not text",
         p(r("Text") + "<w:r><w:footnoteReference w:id=\"1\"/></w:r>" + r(" more")),
         "Text\\footnote{A note.} more\n\n"},
        {"a note keeps its formatting, its styles and its escaped characters",
         p(r("T") + "<w:r><w:footnoteReference w:id=\"2\"/></w:r>"),
         "T\\footnote{\\textbf{R\\&D} and \\textbf{more}}\n\n"},
        {"a note that does not exist is nothing", p(r("T") + "<w:r><w:footnoteReference w:id=\"7\"/></w:r>"), "T\n\n"},
        {"tables with spans and vertical merges",
         "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid><w:tr>" +
             cell("a", "<w:gridSpan w:val=\"2\"/>") + "</w:tr><w:tr>" + cell("b", "<w:vMerge w:val=\"restart\"/>") +
             cell("c") + "</w:tr><w:tr>" + cell("hidden", "<w:vMerge/>") + cell("d") + "</w:tr></w:tbl>",
         table_head + "\\multicolumn{2}{p{64.2mm}}{\\bfseries a} \\\\\nb & c \\\\\n & d \\\\\n"
                      "  \\end{tabular}\n  % TODO: No caption\n\\end{table}\n"},
        {"a table caption above it",
         p(r("Table ") + field(" SEQ Table \\* ARABIC ", "1") + r(": Costs"), style("Beschriftung")) + "<w:tbl><w:tr>" +
             cell("a") + cell("b") + "</w:tr></w:tbl>",
         table_head + "\\bfseries a & \\bfseries b \\\\\n  \\end{tabular}\n  \\caption{Costs}\n"
                      "  \\label{tab:1}\n\\end{table}\n"},
        {"captions typed without a number field keep their label and number",
         p(r("Table 5.1"), style("Beschriftung")) + "<w:tbl><w:tr>" + cell("a") + cell("b") + "</w:tr></w:tbl>" +
             p(drawing("rId5")) + p(r("Figure 4 ") + r("Stool", "<w:b/>"), style("Beschriftung")),
         table_head + "\\bfseries a & \\bfseries b \\\\\n  \\end{tabular}\n  \\caption{Table 5.1}\n"
                      "  \\label{tab:1}\n\\end{table}\n"
                      "\\begin{figure}[H]\n\\centering\n  \\includegraphics[width=100.000000mm]{img/image1.png}\n"
                      "  \\caption{Figure 4 \\textbf{Stool}}\n  \\label{fig1}\n\\end{figure}\n\n"},
        {"a deleted or hidden paragraph mark, or a drop cap, runs the paragraph into the next",
         p(r("D"), "<w:framePr w:dropCap=\"drop\" w:lines=\"3\"/>") + p(r("rop cap.")) +
             p(r("one"), "<w:rPr><w:del w:id=\"1\" w:author=\"A\"/></w:rPr>") +
             p(r(" two"), "<w:rPr><w:vanish/></w:rPr>") + p(r(" three")) +
             p("<w:del><w:r><w:delText>gone</w:delText></w:r></w:del>",
               "<w:rPr><w:del w:id=\"2\" w:author=\"A\"/></w:rPr>") +
             p(r("kept"), "<w:rPr><w:vanish w:val=\"0\"/><w:ins w:id=\"3\" w:author=\"A\"/></w:rPr>") + p(r("apart")),
         "Drop cap.\n\none two three\n\nkept\n\napart\n\n"},
        {"a paragraph run into a heading, a list item, a table or the end of its cell ends first",
         p(r("a"), "<w:rPr><w:del w:id=\"1\" w:author=\"A\"/></w:rPr>") + p(r("H"), style("berschrift1")) +
             p(r("b"), "<w:rPr><w:del w:id=\"1\" w:author=\"A\"/></w:rPr>") + p(r("item"), num(1, 0)) +
             p(r("c"), "<w:rPr><w:del w:id=\"1\" w:author=\"A\"/></w:rPr>") + "<w:tbl><w:tr><w:tc>" +
             p(r("d"), "<w:rPr><w:del w:id=\"1\" w:author=\"A\"/></w:rPr>") + "</w:tc>" + cell("e") +
             "</w:tr></w:tbl>" + p(r("end"), "<w:rPr><w:del w:id=\"1\" w:author=\"A\"/></w:rPr>"),
         "a\n\n\\chapter{H}\nb\n\n\\begin{itemize}\n  \\item "
         "item\n\\end{itemize}\n\nc\n\n" +
             table_head +
             "\\bfseries d & \\bfseries e \\\\\n  \\end{tabular}\n  % TODO: No caption\n"
             "\\end{table}\nend\n\n"},
        {"pictures with their width, and the caption below them",
         p(drawing("rId5")) + p(r("Figure ") + field(" SEQ Figure ", "1") + r(": A chair"), style("Beschriftung")),
         "\\begin{figure}[H]\n\\centering\n  \\includegraphics[width=100.000000mm]{img/image1.png}\n"
         "  \\caption{A chair}\n  \\label{fig1}\n\\end{figure}\n\n"},
        {"a picture without caption, alt text not written", p(drawing("rId5")) + p(r("Next")),
         "\\begin{figure}[H]\n\\centering\n  \\includegraphics[width=100.000000mm]{img/image1.png}\n"
         "  \\label{fig1}\n\\end{figure}\n\nNext\n\n"},
        {"pictures pdflatex cannot read, and linked ones", p(drawing("rId6") + r(" x")) + p(drawing("rId7", "r:link")),
         "\\begin{figure}[H]\n\\centering\n  \\fbox{Picture: image2.emf (100 mm wide)}\n  \\label{fig1}\n"
         "\\end{figure}\n\n x\n\n"},
        {"a placeholder keeps the caption below it",
         p(drawing("rId6")) + p(r("Figure ") + field(" SEQ Figure ", "1") + r(": Old drawing"), style("Beschriftung")),
         "\\begin{figure}[H]\n\\centering\n  \\fbox{Picture: image2.emf (100 mm wide)}\n"
         "  \\caption{Old drawing}\n  \\label{fig1}\n\\end{figure}\n\n"},
        {"a caption above the picture's paragraph, centred or not",
         p(r("Figure ") + field(" SEQ Figure ", "1") + r(": A chair"), style("Beschriftung")) + p(drawing("rId5")) +
             p(r("Abbildung ") + field(" SEQ Abbildung ", "2") + r(": A desk"), style("Beschriftung")) +
             p(drawing("rId5"), "<w:jc w:val=\"center\"/>") + p(r("Next")),
         "\\begin{figure}[H]\n\\centering\n  \\includegraphics[width=100.000000mm]{img/image1.png}\n"
         "  \\caption{A chair}\n  \\label{fig1}\n\\end{figure}\n\n"
         "{\\centering \\begin{figure}[H]\n\\centering\n  \\includegraphics[width=100.000000mm]{img/image1.png}\n"
         "  \\renewcommand{\\figurename}{Abbildung}\n  \\caption{A desk}\n  \\label{fig2}\n\\end{figure}\n\n\\par}\n\n"
         "Next\n\n"},
        {"a caption above, then an italic centred paragraph: the caption stays before the paragraph's groups",
         p(r("Table ") + field(" SEQ Table ", "1") + r(". The title"),
           style("Beschriftung") + "<w:jc w:val=\"center\"/>") +
             p(r("The subtitle"), style("Quote") + "<w:jc w:val=\"center\"/>") + p(r("Next")),
         "Table 1. The title\n\n{\\centering \\textit{The subtitle}\\par}\n\nNext\n\n"},
        {"a caption above takes the picture before one below, which stays a paragraph; words or a text box first "
         "leave it a paragraph",
         p(r("Figure ") + field(" SEQ Figure ", "1") + r(": Above"), style("Beschriftung")) + p(drawing("rId5")) +
             p(r("Figure ") + field(" SEQ Figure ", "2") + r(": Below"), style("Beschriftung")) +
             p(r("Figure ") + field(" SEQ Figure ", "3") + r(": Lead"), style("Beschriftung")) +
             p(r("words ") + drawing("rId5")) +
             p(r("Figure ") + field(" SEQ Figure ", "4") + r(": Boxed"), style("Beschriftung")) +
             p("<w:r><w:pict><v:shape style=\"width:100pt\"><v:textbox><w:txbxContent>" + p(r("boxed")) +
               "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>"),
         "\\begin{figure}[H]\n\\centering\n  \\includegraphics[width=100.000000mm]{img/image1.png}\n"
         "  \\caption{Above}\n  \\label{fig1}\n\\end{figure}\n\nFigure 2: Below\n\n"
         "Figure 3: Lead\n\nwords \\includegraphics[width=100.000000mm]{img/image1.png}\n\n"
         "Figure 4: Boxed\n\nboxed\n\n"},
        {"a picture in the line among words stays there at its size; one anchored, or alone, is a figure",
         p(drawing("rId5") + r(" icon, then ") + drawing("rId5") + r(" and ")) +
             p(r("anchored ") + "<w:r><w:drawing><wp:anchor><wp:extent cx=\"360000\" cy=\"100\"/><a:graphic>"
                                "<a:graphicData><a:blip r:embed=\"rId5\"/></a:graphicData></a:graphic></wp:anchor>"
                                "</w:drawing></w:r>") +
             p(drawing("rId5") + r(" ")),
         "\\includegraphics[width=100.000000mm]{img/image1.png} icon, then "
         "\\includegraphics[width=100.000000mm]{img/image1.png} and \n\n"
         "anchored \\begin{figure}[H]\n\\centering\n  \\includegraphics[width=10.000000mm]{img/image1.png}\n"
         "  \\label{fig3}\n\\end{figure}\n\n"
         "\\begin{figure}[H]\n\\centering\n  \\includegraphics[width=100.000000mm]{img/image1.png}\n"
         "  \\label{fig4}\n\\end{figure}\n\n"},
        {"strike-through, text colour and highlight; black, automatic and white write nothing",
         p(r("s", "<w:strike/>") + r("d", "<w:dstrike/>") + r("c", "<w:color w:val=\"FF0000\"/>") +
           r("k", "<w:color w:val=\"000000\"/>") + r("a", "<w:color w:val=\"auto\"/>") +
           r("h", "<w:highlight w:val=\"yellow\"/>") + r("f", "<w:shd w:val=\"clear\" w:fill=\"00FF00\"/>") +
           r("w", "<w:shd w:val=\"clear\" w:fill=\"FFFFFF\"/>")),
         "\\sout{sd}\\textcolor[HTML]{FF0000}{c}ka{\\fboxsep0pt\\colorbox[HTML]{FFFF00}{\\strut hf}}w\n\n"},
        {"a highlight that changes inside a word goes on in the group before it, which no box or italic "
         "correction parts; after a blank, or at a run that begins with one, a group of its own begins",
         p(r("the ") + r("t", "<w:b/><w:i/><w:highlight w:val=\"green\"/>") +
           r("h", "<w:b/><w:i/><w:highlight w:val=\"cyan\"/>") + r("i", "<w:b/><w:i/>") +
           r("rd", "<w:b/><w:i/><w:highlight w:val=\"blue\"/>") + r(" next", "<w:b/><w:i/>") +
           r("w ", "<w:highlight w:val=\"yellow\"/>") + r("x", "<w:highlight w:val=\"red\"/>") +
           r("y", "<w:highlight w:val=\"green\"/>") + r(" z", "<w:highlight w:val=\"blue\"/>")),
         "the {\\fboxsep0pt\\colorbox[HTML]{00FF00}{\\strut \\textbf{\\textit{third}}}} \\textbf{\\textit{next}}"
         "{\\fboxsep0pt\\colorbox[HTML]{FFFF00}{\\strut w}} {\\fboxsep0pt\\colorbox[HTML]{FF0000}{\\strut xy}}"
         " {\\fboxsep0pt\\colorbox[HTML]{0000FF}{\\strut z}}\n\n"},
        {"a relationship that names nothing", p(r("a") + drawing("rId99") + r("b")), "a b\n\n"},
        {"a diagram's nodes are paragraphs in its place; deleted, it writes nothing",
         p(r("Before")) +
             p("<w:r><w:drawing><wp:inline><wp:extent cx=\"3600000\" cy=\"100\"/><a:graphic><a:graphicData "
               "uri=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\"><dgm:relIds r:dm=\"rId8\" "
               "r:lo=\"rId9\"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>") +
             p("<w:del w:id=\"1\" w:author=\"A\"><w:r><w:drawing><wp:inline><a:graphic><a:graphicData><dgm:relIds "
               "r:dm=\"rId8\"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:del>" +
               r("After")),
         "Before\n\ntop\n\nsecond line\n\nmiddle \\& more\n\nAfter\n\n"},
        {"alternate content: the choice or the fallback, never both",
         p("<mc:AlternateContent><mc:Choice Requires=\"wps\">" + r("choice") + "</mc:Choice><mc:Fallback>" +
           r("fallback") + "</mc:Fallback></mc:AlternateContent>" +
           "<mc:AlternateContent><mc:Choice Requires=\"cx1\">" + r("chart") + "</mc:Choice><mc:Fallback>" +
           r(" picture") + "</mc:Fallback></mc:AlternateContent>"),
         "choice picture\n\n"},
        {"content controls and hyperlinks show their content",
         "<w:sdt><w:sdtPr><w:alias w:val=\"A\"/><w:placeholder><w:docPart w:val=\"x\"/></w:placeholder></w:sdtPr>"
         "<w:sdtContent>" +
             p("<w:hyperlink r:id=\"rId1\">" + r("link") + "</w:hyperlink>") + "</w:sdtContent></w:sdt>",
         "link\n\n"},
        {"comments are never written",
         p("<w:commentRangeStart w:id=\"0\"/>" + r("text") +
           "<w:commentRangeEnd w:id=\"0\"/>"
           "<w:r><w:commentReference w:id=\"0\"/></w:r>"),
         "text\n\n"},
        {"equations among words are inline, alone they are displays",
         p(r("so ") + "<m:oMath><m:r><m:t>x=1</m:t></m:r></m:oMath>" + r(" then")) +
             p("<m:oMathPara><m:oMath><m:f><m:num><m:r><m:t>a</m:t></m:r></m:num><m:den><m:r><m:t>b</m:t></m:r>"
               "</m:den></m:f><m:r><m:t>=c</m:t></m:r></m:oMath></m:oMathPara>"),
         "so $x = 1$ then\n\n\\begin{IEEEeqnarray}{rCl}\n\\frac{a}{b} & = & c\n\\end{IEEEeqnarray}\n\n"},
        {"superscript, subscript and typewriter runs",
         p(r("mc") + r("2", "<w:vertAlign w:val=\"superscript\"/>") + r(" H") +
           r("2", "<w:vertAlign w:val=\"subscript\"/>") + r("O ") + r("f(x)", "<w:rFonts w:ascii=\"Courier New\"/>")),
         "mc\\textsuperscript{2} H\\textsubscript{2}O \\texttt{f(x)}\n\n"},
        {"titles larger and centred, alignment, page breaks",
         p(r("Report"), style("Title")) + p(r("right"), "<w:jc w:val=\"right\"/>") +
             p(r("new page"), "<w:pageBreakBefore/>") + p(r("a") + "<w:r><w:br w:type=\"page\"/></w:r>" + r("b")),
         "{\\centering\\Huge Report\\par}\n\n{\\raggedleft right\\par}\n\n\\clearpage\nnew page\n\n"
         "a\n\\clearpage\nb\n\n"},
        {"code paragraphs and paragraphs all in a fixed-pitch font are one block that keeps every blank",
         p(r("if x:") + "<w:r><w:br/><w:t xml:space=\"preserve\">    go  now</w:t></w:r>", style("Code")) +
             p(r("    for _ in s:", "<w:rFonts w:ascii=\"Courier New\"/>")) + p("") +
             p("<w:r><w:rPr><w:rFonts w:ascii=\"Consolas\"/></w:rPr><w:tab/><w:t>pass</w:t></w:r>") +
             p(r("text ") + r("a  b", "<w:rFonts w:ascii=\"Courier New\"/>")),
         "\\begin{verbatim}\nif x:\n    go  now\n    for _ in s:\n\n    pass\n\\end{verbatim}\n\n"
         "text \\texttt{a ~b}\n\n"},
        {"code styles by name, and a formatted line: a typewriter block",
         p(r("&lt;b&gt;&amp;") + r("x", "<w:b/>"), style("HTMLPreformatted")) +
             p(r("  y_1"), style("HTMLPreformatted")),
         "\\begin{flushleft}\\ttfamily\n\\textless{}b\\textgreater{}\\&\\textbf{x}\\\\\n~~y\\_1\n"
         "\\end{flushleft}\n\n"},
        {"a content control showing its placeholder shows nothing",
         p(r("a ") + "<w:sdt><w:sdtPr><w:showingPlcHdr/></w:sdtPr><w:sdtContent>" + r("Click here") +
           "</w:sdtContent></w:sdt>" + r("b")),
         "a b\n\n"},
        {"column widths from the grid, in twentieths of a point, scaled to the line",
         "<w:tbl><w:tblGrid><w:gridCol w:w=\"2880\"/><w:gridCol w:w=\"5760\"/><w:tblGridChange><w:tblGrid>"
         "<w:gridCol w:w=\"99\"/></w:tblGrid></w:tblGridChange></w:tblGrid><w:tr>" +
             cell("a", "<w:gridSpan w:val=\"2\"/>") + "</w:tr><w:tr>" + cell("b") + cell("c") + "</w:tr></w:tbl>",
         "\\begin{table}[H]\n  \\centering\n  \\begin{tabular}{p{37.2mm}p{74.4mm}}\n"
         "\\multicolumn{2}{p{115.8mm}}{\\bfseries a} \\\\\nb & c \\\\\n"
         "  \\end{tabular}\n  % TODO: No caption\n\\end{table}\n"},
        {"REF and PAGEREF to bookmarks of headings and captions, before them; others, and a caption's whole text, keep "
         "their result",
         p(r("See ") + field(" REF _Ref1 \\r \\h ", "1") + r(", ") + "<w:fldSimple w:instr=\" PAGEREF _Ref1 \\h \">" +
           r("2") + "</w:fldSimple>" + r(", ") + field(" REF _Ref1 \\h ", "Intro") + r(", ") +
           field(" REF _Ref2 \\h ", "Table 1") + r(", ") + field(" REF gone \\r ", "9") + r(", ") +
           field(" REF plain \\r ", "8") + r(", ") + field(" REF _Ref2 \\h ", "Table 1: Costs")) +
             p("<w:bookmarkStart w:id=\"0\" w:name=\"_Ref1\"/>" + r("Intro") + "<w:bookmarkEnd w:id=\"0\"/>",
               style("berschrift1")) +
             p("<w:bookmarkStart w:id=\"1\" w:name=\"_Ref2\"/>" + r("Table ") + field(" SEQ Table \\* ARABIC ", "1") +
                   "<w:bookmarkEnd w:id=\"1\"/>" + r(": Costs"),
               style("Beschriftung")) +
             "<w:tbl><w:tr>" + cell("a") + cell("b") + "</w:tr></w:tbl>" +
             p("<w:bookmarkStart w:id=\"2\" w:name=\"plain\"/>" + r("Body")),
         "See \\ref{ref:1}, \\pageref{ref:1}, Intro, Table~\\ref{ref:2}, 9, 8, Table 1: "
         "Costs\n\n\\chapter{Intro}\n\\label{ref:1}\n" +
             table_head +
             "\\bfseries a & \\bfseries b \\\\\n  \\end{tabular}\n  \\caption{Costs}\n"
             "  \\label{tab:1}\n  \\label{ref:2}\n\\end{table}\nBody\n\n"},
        {"a heading's style adds what sectioning does not show; bold is not set twice",
         p(r("Four ") + r("more", "<w:b/><w:i/>") + r(" x", "<w:smallCaps/>"), style("Heading4")),
         "\\subsubsection{\\textit{Four more \\textsc{x}}}\n"},
        {"an italic caption style sets the whole caption, label and number too, below a picture or above a table",
         p(drawing("rId5")) + p(r("Figure ") + field(" SEQ Figure ", "1") + r(": A chair"), style("CaptionIt")) +
             p(r("Table ") + field(" SEQ Table ", "1") + r(": Costs"), style("CaptionIt")) + "<w:tbl><w:tr>" +
             cell("a") + "</w:tr></w:tbl>",
         "\\begin{figure}[H]\n\\centering\n  \\includegraphics[width=100.000000mm]{img/image1.png}\n"
         "  \\itshape\n  \\caption{A chair}\n  \\label{fig1}\n\\end{figure}\n\n"
         "\\begin{table}[H]\n  \\centering\n  \\begin{tabular}{p{30mm}}\n\\bfseries a \\\\\n"
         "  \\end{tabular}\n  \\itshape\n  \\caption{Costs}\n  \\label{tab:1}\n\\end{table}\n"},
        {"the first row is bold: bold inside it is not set again",
         "<w:tbl><w:tr><w:tc>" + p(r("a", "<w:b/>")) + "</w:tc></w:tr><w:tr><w:tc>" + p(r("b", "<w:b/>")) +
             "</w:tc></w:tr></w:tbl>",
         "\\begin{table}[H]\n  \\centering\n  \\begin{tabular}{p{30mm}}\n\\bfseries a \\\\\n"
         "\\textbf{b} \\\\\n  \\end{tabular}\n  % TODO: No caption\n\\end{table}\n"},
        {"run sizes well above body text are set larger, runs alike in one group, never twice; a heading's too",
         p(r("a ") + r("big", "<w:sz w:val=\"44\"/>") + r("ger", "<w:sz w:val=\"44\"/>") +
           r(" near ", "<w:sz w:val=\"24\"/>") + r("x", "<w:sz w:val=\"36\"/><w:b/>")) +
             p(r("Report", "<w:sz w:val=\"56\"/>"), style("Title")) +
             p(r("Head", "<w:sz w:val=\"44\"/>"), style("berschrift1")),
         "a {\\huge bigger} near {\\LARGE \\textbf{x}}\n\n{\\centering\\Huge "
         "Report\\par}\n\n\\chapter{Head}\n"},
        {"run and paragraph sizes well below body text are set smaller: a paragraph once, a cell's paragraph as a "
         "group, a note's text at LaTeX's note size not again; a Subtitle is larger, where its style says",
         p(r("a ") + r("small", "<w:sz w:val=\"18\"/>") + r("er", "<w:sz w:val=\"18\"/>") +
           r(" near ", "<w:sz w:val=\"20\"/>") + r("tiny", "<w:sz w:val=\"12\"/>") +
           "<w:r><w:footnoteReference w:id=\"3\"/></w:r>") +
             p(r("all ") + r("of it", "<w:sz w:val=\"18\"/>"), style("Small")) + p(r("Then"), style("Subtitle")) +
             "<w:tbl><w:tr><w:tc>" + p(r("head")) + "</w:tc></w:tr><w:tr><w:tc>" + p(r("cell"), style("TableText")) +
             "</w:tc></w:tr></w:tbl>",
         "a {\\footnotesize smaller} near {\\tiny tiny}\\footnote{small {\\tiny tiny}}\n\n{\\footnotesize all of "
         "it\\par}\n\n{\\Large Then\\par}\n\n\\begin{table}[H]\n  \\centering\n  \\begin{tabular}{p{30mm}}\n"
         "\\bfseries head \\\\\n{\\scriptsize cell} \\\\\n  \\end{tabular}\n  % TODO: No caption\n"
         "\\end{table}\n"},
        {"lines: a table style's grid, the table's own rules, a cell's own line, none",
         table("<w:tblStyle w:val=\"Grid\"/>", "<w:gridCol w:w=\"1440\"/><w:gridCol w:w=\"1440\"/>",
               "<w:tr>" + cell("a") + cell("b") + "</w:tr><w:tr>" + cell("c") + cell("d") + "</w:tr>") +
             table("<w:tblBorders><w:top w:val=\"single\"/><w:bottom w:val=\"single\"/><w:insideH w:val=\"nil\"/>"
                   "</w:tblBorders>",
                   "<w:gridCol w:w=\"1440\"/><w:gridCol w:w=\"1440\"/>",
                   "<w:tr>" + cell("a", "<w:tcBorders><w:bottom w:val=\"single\"/></w:tcBorders>") + cell("b") +
                       "</w:tr><w:tr>" + cell("c") + cell("d") + "</w:tr>") +
             table("<w:tblStyle w:val=\"Grid\"/><w:tblBorders><w:top w:val=\"nil\"/><w:left w:val=\"none\"/>"
                   "<w:bottom w:val=\"nil\"/><w:right w:val=\"nil\"/><w:insideH w:val=\"nil\"/>"
                   "<w:insideV w:val=\"nil\"/></w:tblBorders>",
                   "<w:gridCol w:w=\"1440\"/><w:gridCol w:w=\"1440\"/>", "<w:tr>" + cell("a") + cell("b") + "</w:tr>"),
         std::string("\\begin{table}[H]\n  \\centering\n  \\begin{tabular}{|p{25.4mm}|p{25.4mm}|}\n\\hline\n"
                     "\\bfseries a & \\bfseries b \\\\\n\\hline\nc & d \\\\\n\\hline\n  \\end{tabular}\n") +
             "  % TODO: No caption\n\\end{table}\n"
             "\\begin{table}[H]\n  \\centering\n  \\begin{tabular}{p{25.4mm}p{25.4mm}}\n\\hline\n"
             "\\bfseries a & \\bfseries b \\\\\n\\cline{1-1}\nc & d \\\\\n\\hline\n  \\end{tabular}\n"
             "  % TODO: No caption\n\\end{table}\n"
             "\\begin{table}[H]\n  \\centering\n  \\begin{tabular}{p{25.4mm}p{25.4mm}}\n"
             "\\bfseries a & \\bfseries b \\\\\n  \\end{tabular}\n"
             "  % TODO: No caption\n\\end{table}\n"},
        {"a table style's parts as w:tblLook turns them on; direct formatting wins, bold is never set twice",
         table("<w:tblStyle w:val=\"Light\"/><w:tblLook w:val=\"04A0\"/>",
               "<w:gridCol w:w=\"1440\"/><w:gridCol w:w=\"1440\"/>",
               "<w:tr>" + cell("h") + "<w:tc>" + p(r("b", "<w:b/>")) + "</w:tc></w:tr><w:tr>" + cell("x") + cell("y") +
                   "</w:tr><w:tr><w:tc>" + p(r("n", "<w:b w:val=\"0\"/>")) + "</w:tc>" + cell("z") + "</w:tr>") +
             table("<w:tblStyle w:val=\"Light\"/><w:tblLook w:firstRow=\"0\" w:firstColumn=\"0\" w:noHBand=\"1\"/>",
                   "<w:gridCol w:w=\"1440\"/>", "<w:tr>" + cell("u") + "</w:tr><w:tr>" + cell("v") + "</w:tr>"),
         "\\begin{table}[H]\n  \\centering\n  \\begin{tabular}{p{25.4mm}p{25.4mm}}\n\\hline\n"
         "\\bfseries h & \\bfseries b \\\\\n\\hline\n\\textbf{\\textit{x}} & \\textit{y} \\\\\n"
         "\\textbf{\\textmd{n}} & z \\\\\n\\hline\n  \\end{tabular}\n  % TODO: No caption\n"
         "\\end{table}\n"
         "\\begin{table}[H]\n  \\centering\n  \\begin{tabular}{p{25.4mm}}\n\\hline\nu \\\\\nv \\\\\n"
         "\\hline\n  \\end{tabular}\n  % TODO: No caption\n\\end{table}\n"},
        {"grid columns a row skips before its first cell and after its last are empty cells without lines",
         table("<w:tblStyle w:val=\"Grid\"/>",
               "<w:gridCol w:w=\"720\"/><w:gridCol w:w=\"1440\"/><w:gridCol w:w=\"1440\"/>",
               "<w:tr><w:trPr><w:gridBefore w:val=\"1\"/><w:wBefore w:w=\"720\" w:type=\"dxa\"/></w:trPr>" + cell("a") +
                   cell("b") + "</w:tr><w:tr><w:trPr><w:gridAfter w:val=\"2\"/></w:trPr>" + cell("c") +
                   "</w:tr><w:tr>" + cell("d") + cell("e", "<w:gridSpan w:val=\"2\"/>") + "</w:tr>"),
         "\\begin{table}[H]\n  \\centering\n  \\begin{tabular}{|p{12.7mm}|p{25.4mm}|p{25.4mm}|}\n\\cline{2-3}\n"
         "\\multicolumn{1}{p{12.7mm}|}{\\bfseries } & \\bfseries a & \\bfseries b \\\\\n"
         "c & \\multicolumn{2}{p{55mm}}{} \\\\\n\\cline{1-1}\nd & \\multicolumn{2}{p{55mm}|}{e} \\\\\n\\hline\n"
         "  \\end{tabular}\n  % TODO: No caption\n\\end{table}\n"},
        {"without a grid, the first row's cell widths: lengths, shares (fiftieths of a percent, or \"%\"), a row's "
         "skipped columns; a table as wide as the line takes its grid as shares",
         "<w:tbl><w:tr>" + cell("a", "<w:tcW w:w=\"720\" w:type=\"dxa\"/>") +
             cell("b", "<w:tcW w:w=\"3600\" w:type=\"dxa\"/>") + "</w:tr></w:tbl>" +
             "<w:tbl><w:tblGrid><w:gridCol w:w=\"0\"/><w:gridCol w:w=\"0\"/><w:gridCol w:w=\"0\"/></w:tblGrid><w:tr>"
             "<w:trPr><w:gridBefore w:val=\"1\"/><w:wBefore w:w=\"10%\" w:type=\"pct\"/></w:trPr>" +
             cell("a", "<w:tcW w:w=\"500\" w:type=\"pct\"/>") + cell("b", "<w:tcW w:w=\"80%\" w:type=\"pct\"/>") +
             "</w:tr></w:tbl>" +
             table("<w:tblW w:w=\"5000\" w:type=\"pct\"/>", "<w:gridCol w:w=\"720\"/><w:gridCol w:w=\"2160\"/>",
                   "<w:tr>" + cell("a") + cell("b") + "</w:tr>") +
             "<w:tbl><w:tr>" + cell("a", "<w:tcW w:w=\"720\" w:type=\"dxa\"/>") +
             cell("b", "<w:tcW w:w=\"0\" w:type=\"auto\"/>") + "</w:tr></w:tbl>",
         "\\begin{table}[H]\n  \\centering\n  \\begin{tabular}{p{12.7mm}p{63.5mm}}\n\\bfseries a & \\bfseries b \\\\\n"
         "  \\end{tabular}\n  % TODO: No caption\n\\end{table}\n"
         "\\begin{table}[H]\n  \\centering\n  \\begin{tabular}{p{10.7mm}p{10.7mm}p{85.9mm}}\n"
         "\\bfseries  & \\bfseries a & \\bfseries b \\\\\n"
         "  \\end{tabular}\n  % TODO: No caption\n\\end{table}\n"
         "\\begin{table}[H]\n  \\centering\n  \\begin{tabular}{p{27.9mm}p{83.7mm}}\n\\bfseries a & \\bfseries b \\\\\n"
         "  \\end{tabular}\n  % TODO: No caption\n\\end{table}\n"
         "\\begin{table}[H]\n  \\centering\n  \\begin{tabular}{p{30mm}p{30mm}}\n\\bfseries a & \\bfseries b \\\\\n"
         "  \\end{tabular}\n  % TODO: No caption\n\\end{table}\n"},
        {"the last row and the corners of a table's style where w:cnfStyle puts a row or cell in them and w:tblLook "
         "turns them on; the first row's size",
         table("<w:tblStyle w:val=\"Ends\"/><w:tblLook w:val=\"01E0\"/>",
               "<w:gridCol w:w=\"1440\"/><w:gridCol w:w=\"1440\"/>",
               "<w:tr>" + cell("h") + cell("i") + "</w:tr><w:tr>" + cell("x") + cell("y") +
                   "</w:tr><w:tr><w:trPr><w:cnfStyle w:val=\"010000000000\"/></w:trPr>" + cell("s") +
                   cell("t", "<w:cnfStyle w:val=\"010000000001\"/>") + "</w:tr>") +
             table("<w:tblStyle w:val=\"Ends\"/><w:tblLook w:val=\"0000\"/>",
                   "<w:gridCol w:w=\"1440\"/><w:gridCol w:w=\"1440\"/>",
                   "<w:tr>" + cell("h") + cell("i") + "</w:tr><w:tr><w:trPr><w:cnfStyle w:lastRow=\"1\"/></w:trPr>" +
                       cell("s") + cell("t") + "</w:tr>"),
         "\\begin{table}[H]\n  \\centering\n  \\begin{tabular}{p{25.4mm}p{25.4mm}}\n"
         "\\bfseries \\textit{{\\huge h}} & \\bfseries {\\huge i} \\\\\nx & y \\\\\n\\hline\n"
         "\\textbf{s} & \\textsc{t} \\\\\n  \\end{tabular}\n  % TODO: No caption\n"
         "\\end{table}\n\\begin{table}[H]\n  \\centering\n  \\begin{tabular}{p{25.4mm}p{25.4mm}}\n"
         "\\bfseries h & \\bfseries i \\\\\ns & t \\\\\n  \\end{tabular}\n  % TODO: No caption\n"
         "\\end{table}\n"},
        {"text boxes are body text once",
         p("<w:r><w:pict><v:shape style=\"width:100pt\"><v:textbox><w:txbxContent>" + p(r("boxed")) +
           "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>"),
         "boxed\n\n"},
    };
    // Each row is read in three ways against one expected text, so a difference between them
    // points at the feeding of the parser and not at the translation.
    for (const Case& c : cases) {
        // The plain case first: the text arrives in one piece. If this fails too, the fault lies
        // in the translation and the two lines below add nothing.
        EXPECT_EQ(translate_docx(c.body), c.latex) << c.what;
        // Pieces of three bytes cut tags, names, entities and text almost everywhere. Expat then
        // reports one stretch of character data in several calls, so this fails when the reader
        // takes a single text event for the whole text of a run.
        EXPECT_EQ(translate_docx(c.body, 3), c.latex) << c.what << " (in pieces)";
        // The same body through the parser's own input buffer, with a parser the reader's class
        // makes. This is the route that takes a body as a Body object and may look through it
        // before it parses.
        EXPECT_EQ(translate_docx(c.body, kInParserBuffer), c.latex) << c.what << " (in the parser's buffer)";
    }
}

// Language tags (w:lang) of runs, paragraph styles and the document's
// defaults, and paragraphs written right to left (w:bidi).
TEST(DocxReader, LanguagesAndDirection) {
    // kStyles names no language, so these cases bring their own styles. The document's main
    // language is en-US from w:val; the East Asian and right-to-left languages stand beside it in
    // the same element and must not be taken for it, as no case expects a trace of them.
    const std::string styles =
        "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:docDefaults><w:rPrDefault><w:rPr><w:lang w:val=\"en-US\" w:eastAsia=\"zh-CN\" w:bidi=\"ar-SA\"/>"
        "</w:rPr></w:rPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:styleId=\"German\"><w:name w:val=\"German\"/><w:rPr>"
        "<w:lang w:val=\"de-DE\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Rtl\"><w:name w:val=\"Rtl\"/><w:pPr><w:bidi/></w:pPr></w:style>"
        "<w:style w:type=\"character\" w:styleId=\"Fr\"><w:rPr><w:lang w:val=\"fr-FR\"/></w:rPr></w:style>"
        "</w:styles>";
    // A piece of run properties, so that it can stand alone or be joined with others such as bold.
    const std::string de = "<w:lang w:val=\"de-DE\"/>";
    // Regions of one language fall together: de-DE and de-AT both give ngerman, while en-GB and
    // en-AU count as the main language en-US and write nothing. The blank after "Ein " is expected
    // outside the group. For w:jc in a right-to-left paragraph, "right" means the line's end,
    // which is the left side: "b" has no \raggedleft, whereas "e", with w:bidi switched off, has
    // it.
    const Case cases[] = {
        {"runs of one language, bold or not, are one stretch",
         p(r("Hello ") + r("Guten ", de) + r("Tag", "<w:b/>" + de) + r(" world")),
         "Hello \\foreignlanguage{ngerman}{Guten \\textbf{Tag}} world\n\n"},
        {"a paragraph style's language; runs in the document's language leave its stretch",
         p(r("Ein ") + r("word", "<w:lang w:val=\"en-GB\"/>") + r(" hier", "<w:lang w:val=\"de-AT\"/>"),
           style("German")),
         "\\foreignlanguage{ngerman}{Ein} word \\foreignlanguage{ngerman}{hier}\n"
         "\n"},
        {"a character style's language; unknown and main languages write nothing",
         p(r("oui", "<w:rStyle w:val=\"Fr\"/>") + r(" x", "<w:lang w:val=\"x-none\"/>") +
           r(" y", "<w:lang w:val=\"en-AU\"/>")),
         "\\foreignlanguage{french}{oui} x y\n\n"},
        {"right to left, a paragraph stands at the right unless set at its end (w:jc right)",
         p(r("a"), "<w:bidi/>") + p(r("b"), "<w:bidi/><w:jc w:val=\"right\"/>") +
             p(r("c"), "<w:bidi/><w:jc w:val=\"center\"/>") + p(r("d"), style("Rtl") + "<w:jc w:val=\"both\"/>") +
             p(r("e"), "<w:bidi w:val=\"0\"/><w:jc w:val=\"right\"/>"),
         "{\\raggedleft a\\par}\n\nb\n\n{\\centering c\\par}\n\n{\\raggedleft d\\par}\n\n"
         "{\\raggedleft e\\par}\n\n"},
    };
    // Two ways of reading here; the parser's buffer is left to the other tests.
    for (const Case& c : cases) {
        // The default arguments have to be spelled out up to `styles`, which is the last
        // parameter. kNumbering is passed unchanged and plays no part in these cases.
        EXPECT_EQ(translate_docx(c.body, 0, kW, kNumbering, styles), c.latex) << c.what;
        EXPECT_EQ(translate_docx(c.body, 3, kW, kNumbering, styles), c.latex) << c.what << " (in pieces)";
    }
}

// The program parses a body in pieces of a mebibyte and looks for
// citations before: a REF field cut between two pieces is found, wherever
// the cut falls in its name.
TEST(DocxReader, AReferenceCutBetweenPiecesIsFound) {
    // The citation stands before its bookmark in the body. When the reader comes to it, the
    // bookmark has not been parsed, so "\ref{ref:1}" can be written just if the looks before the
    // parse have found both.
    const std::string citing = p(r("See ") + field(" REF _Ref1 \\r \\h ", "1"));
    // The bookmark wraps a heading's text, which is what a REF with \r can refer to by number. In
    // the case table above, a REF with \r to the bookmark "plain" on body text keeps its frozen
    // result.
    const std::string target = p(
        "<w:bookmarkStart w:id=\"0\" w:name=\"_Ref1\"/>" + r("Intro") + "<w:bookmarkEnd w:id=\"0\"/>",
        style("berschrift1"));
    // `cut` is the number of bytes of " REF " that stay in the first piece: 1 leaves the blank
    // there and the name whole in the second, 2 splits it as " R" and "EF", 3 as " RE" and "F".
    for (std::size_t cut : {1, 2, 3}) {  // " REF": the name whole in the second piece, or cut in it
        // The same document with an empty first run, built to measure where " REF " falls without
        // padding. It must match the body below in everything except that run's text, or the
        // measured place would not carry over.
        const std::string start = document(p(r("")) + citing + target, kW);
        // Each added byte moves " REF " by one, so this many put its start at kBodyPiece - cut.
        // With pieces of 1048576 bytes and a cut of 2, the start is at 1048574 and the piece ends
        // after " R". The subtraction is unsigned: the unpadded offset plus `cut` must not exceed
        // kBodyPiece. A run of x cannot hold " REF " itself, so the search still finds the field.
        const std::string padding(kBodyPiece - start.find(" REF ") - cut, 'x');
        const std::string body = p(r(padding)) + citing + target;
        // Checks the arithmetic before the result: if the helpers' markup changed so that the cut
        // fell elsewhere, the expectations below could pass without testing a cut at all.
        ASSERT_EQ(document(body, kW).find(" REF ") + cut, kBodyPiece);
        // The route through the parser's buffer is the one that reads in pieces of kBodyPiece
        // bytes; three-byte pieces would not put the cut at a chosen place.
        const std::string latex = translate_docx(body, kInParserBuffer);
        // A reference that was missed would leave the field's frozen result, "See 1", so the
        // presence of \ref shows that it was found.
        EXPECT_NE(latex.find("See \\ref{ref:1}"), std::string::npos) << "cut " << cut;
        // Compared with the same body read whole, which has no cut. This catches damage elsewhere,
        // such as padding lost or doubled where the pieces meet, without spelling out a mebibyte
        // of expected text.
        EXPECT_EQ(latex, translate_docx(body)) << "cut " << cut;
    }
}

// Links, as the program writes them.
std::string translate_links(const std::string& body, std::size_t chunk = 0) {
    // Like translate_docx, but with relationships that lead to addresses and a notes part with
    // relationships of its own. No numbering is set, so list cases do not belong here.
    Output out;
    Diagnostics diagnostics;
    Settings settings;
    Writer writer(out, settings, diagnostics);
    docx::Sources sources;
    sources.styles_xml = kStyles;
    // The note's link uses rId1, an identifier the main part uses as well but for something else.
    // That is what lets a test tell which table the reader looked in.
    sources.footnotes_xml =
        "<w:footnotes xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:footnote w:id=\"1\">"
        "<w:p><w:hyperlink r:id=\"rId1\"><w:r><w:t>noted</w:t></w:r></w:hyperlink></w:p></w:footnote></w:footnotes>";
    sources.relationships["rId1"] = {"image", "word/media/image1.png", false};
    // An address with the characters that trouble LaTeX. In the expected \href the #, % and & are
    // escaped, while _ and ~ stay as they are.
    sources.relationships["rId9"] = {"hyperlink", "https://x.org/a#b%c&d_e~f", true};
    sources.relationships["rId10"] = {"hyperlink", "http://y.org/", true};
    // Identifiers are local to a part, so the notes have their own map. Were the two merged, one
    // of the rId1 entries would hide the other and either the note's link or the picture case
    // would fail.
    sources.footnote_relationships["rId1"] = {"hyperlink", "http://note.org/", true};
    // As in translate_docx, the sources are given away here; maps filled after this line would not
    // reach the reader.
    docx::Reader reader(writer, diagnostics, std::move(sources));
    const std::string xml = document(body);
    // The same marker as in translate_docx, kept in step with it so that the loops can treat both
    // functions alike.
    if (chunk == kInParserBuffer) {
        read_as_body(reader, xml);
    } else {
        reader.read(xml, chunk);
    }
    return out.text();
}

// `attributes` goes into the start tag as it stands, so one helper serves r:id, w:anchor and the
// two together. `runs` is markup, not text, and may hold several runs or whole fields.
std::string hyperlink(const std::string& attributes, const std::string& runs) {
    return "<w:hyperlink " + attributes + ">" + runs + "</w:hyperlink>";
}

// Covers both ways a document writes a link, the w:hyperlink element and the HYPERLINK field, and
// what happens when one has no address, crosses a paragraph's end, or lies inside another.
TEST(DocxReader, Links) {
    // Labels are numbered in the order their bookmarks are first cited: "later" becomes ref:1 and
    // "gone" ref:2, although no bookmark "gone" follows. The bookmark "unlinked" is cited by
    // nothing and gets no label. A target in running text needs \phantomsection before its \label,
    // while a heading carries the label on the line after it. In field instructions "\\\\" in this
    // source is two backslashes in the XML.
    const Case cases[] = {
        {"a hyperlink leads to its relationship's address; its text keeps its look",
         p(r("See ") + hyperlink("r:id=\"rId9\"", r("the ") + r("site", "<w:rStyle w:val=\"Strong\"/>")) + r(".")),
         "See \\href{https://x.org/a\\#b\\%c\\&d_e~f}{the \\textbf{site}}.\n\n"},
        {"a hyperlink showing its address is the address, set as one",
         p(hyperlink("r:id=\"rId10\"", r("http://y.org/", "<w:u w:val=\"single\"/>"))), "\\url{http://y.org/}\n\n"},
        {"w:anchor beside the relationship is the place in the target",
         p(hyperlink("r:id=\"rId10\" w:anchor=\"top\"", r("y"))), "\\href{http://y.org/\\#top}{y}\n\n"},
        {"w:anchor alone leads to the bookmark, labelled where it stands, before or after",
         p(hyperlink("w:anchor=\"later\"", r("down")) + r(" and ") + hyperlink("w:anchor=\"gone\"", r("nowhere"))) +
             p("<w:bookmarkStart w:id=\"0\" w:name=\"later\"/>" + r("here") + "<w:bookmarkEnd w:id=\"0\"/>" +
               "<w:bookmarkStart w:id=\"1\" w:name=\"unlinked\"/>"),
         "\\hyperref[ref:1]{down} and \\hyperref[ref:2]{nowhere}\n\n\\phantomsection\\label{ref:1}here\n\n"},
        {"a bookmark between paragraphs marks the heading or the text after it",
         p(hyperlink("w:anchor=\"h\"", r("to heading")) + hyperlink("w:anchor=\"t\"", r("to text"))) +
             "<w:bookmarkStart w:id=\"0\" w:name=\"h\"/>" + p(r("Head"), style("berschrift1")) +
             "<w:bookmarkStart w:id=\"1\" w:name=\"t\"/>" + p(r("Body")),
         "\\hyperref[ref:1]{to heading}\\hyperref[ref:2]{to text}\n"
         "\n"
         "\\chapter{Head}\n"
         "\\label{ref:1}\n"
         "\\phantomsection\\label{ref:2}Body\n"
         "\n"},
        {"a relationship that is no address, or none, keeps the text",
         p(hyperlink("r:id=\"rId1\"", r("picture")) + r(" ") + hyperlink("r:id=\"rId99\"", r("missing"))),
         "picture missing\n\n"},
        {"HYPERLINK fields: quoted or bare address, switches, a bookmark in the target",
         p(field("HYPERLINK \"http://a.org/x_y\" \\o \"a tip\"", "words") + r(" ") +
           field("HYPERLINK http://b.org/ \\l \"part\"", "b") + r(" ") +
           field("HYPERLINK \"C:\\\\dir\\\\f.doc\"", "file")),
         "\\href{http://a.org/x_y}{words} \\href{http://b.org/\\#part}{b} \\href{C:\\\\dir\\\\f.doc}{file}\n\n"},
        {"a HYPERLINK field in another field's result, and a simple field",
         p("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>QUOTE x</w:instrText></w:r>"
           "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
           field("HYPERLINK \\l \"_Toc1\"", "Intro") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>") +
             p("<w:fldSimple w:instr=\" HYPERLINK &quot;mailto:a@b.org&quot; \">" + r("a@b.org") + "</w:fldSimple>") +
             p("<w:bookmarkStart w:id=\"0\" w:name=\"_Toc1\"/>" + r("Intro")),
         "\\hyperref[ref:1]{Intro}\n\n\\href{mailto:a@b.org}{\\nolinkurl{a@b.org}}\n\n"
         "\\phantomsection\\label{ref:1}Intro\n\n"},
        {"a link field running past its paragraph ends with it",
         p("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>HYPERLINK \"http://c.org/\"</w:instrText>"
           "</w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
           r("one")) +
             p(r("two") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"),
         "\\href{http://c.org/}{one}\n\ntwo\n\n"},
        {"a note's links lead to the addresses of the notes part",
         p(r("text") + "<w:r><w:footnoteReference w:id=\"1\"/></w:r>"),
         "text\\footnote{\\href{http://note.org/}{noted}}\n\n"},
        {"a hyperlink in a caption leads there; the caption's entry in the list of tables keeps its words",
         p(r("Table ") + field(" SEQ Table ", "1") + r(": Costs at ") + hyperlink("r:id=\"rId9\"", r("the shop")),
           style("CaptionIt")) +
             "<w:tbl><w:tr>" + cell("a") + "</w:tr></w:tbl>",
         "\\begin{table}[H]\n  \\centering\n  \\begin{tabular}{p{30mm}}\n\\bfseries a \\\\\n  \\end{tabular}\n"
         "  \\itshape\n  \\caption[{Costs at the shop}]{Costs at \\href{https://x.org/a\\#b\\%c\\&d_e~f}{the shop}}\n"
         "  \\label{tab:1}\n\\end{table}\n"},
        {"a hyperlink in a text box, and a link field inside a hyperlink, lead to their addresses",
         p("<w:r><w:pict><v:shape style=\"width:100pt\"><v:textbox><w:txbxContent>" +
           p(r("Box ") + hyperlink("r:id=\"rId10\"", r("boxed"))) +
           "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>") +
             p(hyperlink("r:id=\"rId10\"", r("out ") + field("HYPERLINK \"http://a.org/\"", "in"))),
         "Box \\href{http://y.org/}{boxed}\n\n\\href{http://y.org/}{out \\href{http://a.org/}{in}}\n\n"},
    };
    // All three ways of reading again. Links are sensitive to them because a link to a later
    // bookmark depends on what was found before the parse.
    for (const Case& c : cases) {
        EXPECT_EQ(translate_links(c.body), c.latex) << c.what;
        // Three-byte pieces also cut the instruction text of HYPERLINK fields, so an address has
        // to be put together from several text events before it is used.
        EXPECT_EQ(translate_links(c.body, 3), c.latex) << c.what << " (in pieces)";
        EXPECT_EQ(translate_links(c.body, kInParserBuffer), c.latex) << c.what << " (in the parser's buffer)";
    }
}

// Word's indexes are LaTeX's: a TOC field's result, the entries the office
// suite froze with its page numbers, is not written, and the index stands
// where the field's first paragraph ends; text after the field's end stays.
TEST(DocxReader, IndexesAreLatexs) {
    // The marks of a field one by one. field() closes in the paragraph it was opened in, but a
    // table of contents begins in one paragraph and ends in a later one, so these cases place the
    // marks themselves.
    const std::string begin = "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>";
    const std::string separate = "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>";
    const std::string end = "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
    // Takes the instruction as markup text. Quotes may stand unescaped, since this is element
    // content and not an attribute.
    auto instruction = [](const std::string& text) { return "<w:r><w:instrText>" + text + "</w:instrText></w:r>"; };
    // One entry as Word freezes it: a link around the title, a tab and a PAGEREF field with the
    // page number. The inner field has an end mark of its own, which must not be taken for the end
    // of the TOC field around it; otherwise later entries would show as text. Both the anchor and
    // the PAGEREF cite _Toc1, and the heading is expected to carry ref:1 and ref:2 though no entry
    // is written.
    const std::string entry = "<w:hyperlink w:anchor=\"_Toc1\">" + r("Intro") + r("\t") +
                              field(" PAGEREF _Toc1 \\h ", "3") + "</w:hyperlink>";
    // The caption sequence named after \c decides the index: "Figure" gives \listoffigures and the
    // German "Tabelle" \listoftables. LaTeX has no list for "Equation", so that field's frozen
    // text stays, its tab turned into a blank. "After" is \LARGE because the TOC1 style is 16 pt,
    // and a title inside the contents control is moved into \contentsname.
    const Case cases[] = {
        {"a table of contents over several paragraphs, its entries linked, sized by their style",
         p(r("Before")) + p(begin + instruction(" TOC \\o \"1-3\" \\h \\z \\u ") + separate + entry, style("TOC1")) +
             p(entry, style("TOC1")) + p(end + r("After"), style("TOC1")) +
             p("<w:bookmarkStart w:id=\"0\" w:name=\"_Toc1\"/>" + r("Intro"), style("berschrift1")),
         // The field's first paragraph was begun before its instruction was
         // known, and is left empty: it writes nothing. The heading keeps
         // the labels the entries would have used.
         "Before\n\n\\tableofcontents\n\n{\\LARGE After\\par}\n\n"
         "\\chapter{Intro}\n\\label{ref:1}\n\\label{ref:2}\n"},
        {"lists of figures and tables by the captions' sequence; another sequence keeps its text",
         p(begin + instruction("TOC \\h \\c \"Figure\"") + separate + r("Figure 1 A\t2")) + p(end) +
             p(begin + instruction("TOC \\c \"Tabelle\"") + separate + r("Tabelle 1 B\t2") + end) +
             p(begin + instruction("TOC \\c \"Equation\"") + separate + r("Equation 1\t4") + end),
         "\\listoffigures\n\n\\listoftables\n\nEquation 1 4\n\n"},
        {"a table of contents control: its title is LaTeX's, its frozen field result goes",
         "<w:sdt><w:sdtPr><w:docPartObj><w:docPartGallery w:val=\"Table of Contents\"/><w:docPartUnique/>"
         "</w:docPartObj></w:sdtPr><w:sdtContent>" +
             p(r("Inhalt"), style("Inhaltsverzeichnisberschrift")) +
             p(begin + instruction(" TOC \\o ") + separate + entry, style("TOC1")) + p(end) +
             "</w:sdtContent></w:sdt>" + p(r("Text")),
         "\\renewcommand{\\contentsname}{Inhalt}\n\\tableofcontents\n\nText\n\n"},
        {"a control from another gallery keeps its content",
         "<w:sdt><w:sdtPr><w:docPartObj><w:docPartGallery w:val=\"Cover Pages\"/></w:docPartObj></w:sdtPr>"
         "<w:sdtContent>" +
             p(r("Cover")) + "</w:sdtContent></w:sdt>",
         "Cover\n\n"},
    };
    // translate_links serves here too, because the entries are links; the index itself needs none
    // of its relationships.
    for (const Case& c : cases) {
        EXPECT_EQ(translate_links(c.body), c.latex) << c.what;
        EXPECT_EQ(translate_links(c.body, 3), c.latex) << c.what << " (in pieces)";
    }
}

// Levels of numbering.xml: w:numFmt, w:lvlText, w:start, w:isLgl, w:lvlRestart.
std::string level(int ilvl, const char* format, const char* text, const std::string& more = "") {
    // `ilvl` counts from 0, but the marks in `text` count from 1: "%2" is the number of level 1.
    // `more` goes in front of the format and holds what a case adds, such as a start value,
    // w:isLgl or w:lvlRestart. For example, level(0, "decimal", "%1)") labels its items 1), 2) and
    // so on.
    return "<w:lvl w:ilvl=\"" + std::to_string(ilvl) + "\">" + more + "<w:numFmt w:val=\"" + format +
           "\"/><w:lvlText w:val=\"" + text + "\"/></w:lvl>";
}

// Checks how Word's level definitions become redefinitions of LaTeX's labels and counters, and
// when a count goes on or starts again. The same labels are read back from a finished PDF in
// ListLabelsReachThePdf.
TEST(DocxReader, ListLabelsAndCounting) {
    // Instances 1, 4 and 5 share abstract list 1: 4 goes on with the count of 1, while 5 overrides
    // the start of level 0 and begins again at 1. Instance 2 starts at VI and shows upper levels
    // as plain digits through w:isLgl. Instance 3 is bullets with a last level that has no mark.
    // Instance 6 has the word "Article" before its number and, on level 1, a restart value of 0,
    // which means that its count never starts over.
    const std::string numbering =
        "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:abstractNum w:abstractNumId=\"1\">" +
        level(0, "decimal", "%1)") + level(1, "lowerLetter", "%2)") + level(2, "lowerRoman", "%3)") +
        "</w:abstractNum>"
        "<w:abstractNum w:abstractNumId=\"2\">" +
        level(0, "upperRoman", "%1.", "<w:start w:val=\"6\"/>") + level(1, "upperLetter", "%1.%2", "<w:isLgl/>") +
        level(2, "decimal", "%1.%2.%3", "<w:isLgl/>") +
        "</w:abstractNum>"
        "<w:abstractNum w:abstractNumId=\"3\">" +
        level(0, "bullet", "\xEF\x82\xB7") + level(1, "bullet", "o") + level(2, "bullet", "\xEF\x82\xA7") +
        level(3, "none", "") +
        "</w:abstractNum>"
        "<w:abstractNum w:abstractNumId=\"4\">" +
        level(0, "decimal", "Article %1.") + level(1, "decimal", "%2.", "<w:lvlRestart w:val=\"0\"/>") +
        "</w:abstractNum>"
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/></w:num>"
        "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"2\"/></w:num>"
        "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"3\"/></w:num>"
        "<w:num w:numId=\"4\"><w:abstractNumId w:val=\"1\"/></w:num>"
        "<w:num w:numId=\"5\"><w:abstractNumId w:val=\"1\"/><w:lvlOverride w:ilvl=\"0\">"
        "<w:startOverride w:val=\"1\"/></w:lvlOverride></w:num>"
        "<w:num w:numId=\"6\"><w:abstractNumId w:val=\"4\"/></w:num>"
        "</w:numbering>";
    // A string that hides the helper function table() within this test. It puts a table between
    // two items so that the list around them has to be closed and opened again.
    const std::string table = "<w:tbl><w:tr>" + cell("t") + "</w:tr></w:tbl>";
    // What that table becomes: one column without a width, so 30 mm, and a first row in bold. It
    // is kept apart because the case is about the lists around it.
    const std::string table_latex = "\\begin{table}[H]\n  \\centering\n  \\begin{tabular}{p{30mm}}\n"
                                    "\\bfseries t \\\\\n  \\end{tabular}\n  % TODO: No caption\n"
                                    "\\end{table}\n";
    // \item steps the counter before it prints, so the expected \setcounter is one less than the
    // number shown: a start at 6 sets 5, and item 3 after the table sets 2. The formats of list 1
    // equal LaTeX's own for three levels, so just the suffix is redefined; upper Roman needs
    // \theenumi as well. For a level that was skipped, an empty \item[] opens the list between, so
    // that "deep" keeps its depth.
    const Case cases[] = {
        {"1), a), i): formats and suffixes of each level",
         p(r("one"), num(1, 0)) + p(r("a"), num(1, 1)) + p(r("i"), num(1, 2)),
         "\\begin{enumerate}\n"
         "  \\renewcommand{\\labelenumi}{\\theenumi)}\n"
         "  \\item one\n"
         "  \\begin{enumerate}\n"
         "    \\renewcommand{\\labelenumii}{\\theenumii)}\n"
         "    \\item a\n"
         "    \\begin{enumerate}\n"
         "      \\renewcommand{\\labelenumiii}{\\theenumiii)}\n"
         "      \\item i\n"
         "    \\end{enumerate}\n"
         "\n"
         "  \\end{enumerate}\n"
         "\n"
         "\\end{enumerate}\n"
         "\n"},
        {"VI., then legal numbering of the levels above: 6.1, 6.1.1",
         p(r("six"), num(2, 0)) + p(r("x"), num(2, 1)) + p(r("y"), num(2, 2)),
         "\\begin{enumerate}\n"
         "  \\renewcommand{\\theenumi}{\\Roman{enumi}}\\setcounter{enumi}{5}\n"
         "  \\item six\n"
         "  \\begin{enumerate}\n"
         "    \\renewcommand{\\theenumii}{\\arabic{enumii}}\\renewcommand{\\labelenumii}{\\arabic{enumi}.\\theenumii}\n"
         "    \\item x\n"
         "    \\begin{enumerate}\n"
         "      "
         "\\renewcommand{\\theenumiii}{\\arabic{enumiii}}\\renewcommand{\\labelenumiii}{\\arabic{enumi}.\\arabic{"
         "enumii}.\\theenumiii}\n"
         "      \\item y\n"
         "    \\end{enumerate}\n"
         "\n"
         "  \\end{enumerate}\n"
         "\n"
         "\\end{enumerate}\n"
         "\n"},
        {"bullets in Symbol and Wingdings, and a level without a mark",
         p(r("a"), num(3, 0)) + p(r("b"), num(3, 1)) + p(r("c"), num(3, 2)) + p(r("d"), num(3, 3)),
         "\\begin{itemize}\n"
         "  \\item a\n"
         "  \\begin{itemize}\n"
         "    \\renewcommand{\\labelitemii}{$\\circ$}\n"
         "    \\item b\n"
         "    \\begin{itemize}\n"
         "      \\renewcommand{\\labelitemiii}{\\rule[.3ex]{.7ex}{.7ex}}\n"
         "      \\item c\n"
         "      \\begin{itemize}\n"
         "        \\renewcommand{\\labelitemiv}{{}}\n"
         "        \\item d\n"
         "      \\end{itemize}\n"
         "\n"
         "    \\end{itemize}\n"
         "\n"
         "  \\end{itemize}\n"
         "\n"
         "\\end{itemize}\n"
         "\n"},
        {"a list goes on counting after a table and a paragraph, also under another instance; an override "
         "starts over",
         p(r("1"), num(1, 0)) + p(r("2"), num(1, 0)) + table + p(r("3"), num(1, 0)) + p(r("text")) +
             p(r("4"), num(4, 0)) + p(r("1 again"), num(5, 0)),
         "\\begin{enumerate}\n  \\renewcommand{\\labelenumi}{\\theenumi)}\n  \\item 1\n  \\item "
         "2\n\\end{enumerate}\n\n" +
             table_latex +
             "\\begin{enumerate}\n  \\renewcommand{\\labelenumi}{\\theenumi)}\\setcounter{enumi}{2}\n"
             "  \\item 3\n\\end{enumerate}\n\ntext\n\n\\begin{enumerate}\n"
             "  \\renewcommand{\\labelenumi}{\\theenumi)}\\setcounter{enumi}{3}\n  \\item 4\n\\end{enumerate}\n\n"
             "\\begin{enumerate}\n  \\renewcommand{\\labelenumi}{\\theenumi)}\n  \\item 1 again\n\\end{enumerate}\n\n"},
        {"sub-levels start over at each upper item unless told not to",
         p(r("1"), num(1, 0)) + p(r("a"), num(1, 1)) + p(r("2"), num(1, 0)) + p(r("a again"), num(1, 1)) +
             p(r("Art 1"), num(6, 0)) + p(r("1"), num(6, 1)) + p(r("Art 2"), num(6, 0)) + p(r("2"), num(6, 1)),
         "\\begin{enumerate}\n"
         "  \\renewcommand{\\labelenumi}{\\theenumi)}\n"
         "  \\item 1\n"
         "  \\begin{enumerate}\n"
         "    \\renewcommand{\\labelenumii}{\\theenumii)}\n"
         "    \\item a\n"
         "  \\end{enumerate}\n"
         "\n"
         "  \\item 2\n"
         "  \\begin{enumerate}\n"
         "    \\renewcommand{\\labelenumii}{\\theenumii)}\n"
         "    \\item a again\n"
         "  \\end{enumerate}\n"
         "\n"
         "\\end{enumerate}\n"
         "\n"
         "\\begin{enumerate}\n"
         "  \\renewcommand{\\labelenumi}{Article \\theenumi.}\n"
         "  \\item Art 1\n"
         "  \\begin{enumerate}\n"
         "    \\renewcommand{\\theenumii}{\\arabic{enumii}}\\renewcommand{\\labelenumii}{\\theenumii.}\n"
         "    \\item 1\n"
         "  \\end{enumerate}\n"
         "\n"
         "  \\item Art 2\n"
         "  \\begin{enumerate}\n"
         "    "
         "\\renewcommand{\\theenumii}{\\arabic{enumii}}\\renewcommand{\\labelenumii}{\\theenumii.}\\setcounter{enumii}{"
         "1}\n"
         "    \\item 2\n"
         "  \\end{enumerate}\n"
         "\n"
         "\\end{enumerate}\n"
         "\n"},
        {"a heading numbered by its numbering shows its word and number; one without shows none",
         p(r("Terms"), style("berschrift1") + num(6, 0)) + p(r("Plain"), style("berschrift1")),
         "\\renewcommand{\\chaptername}{Article}\n"
         "\\renewcommand{\\thechapter}{\\arabic{chapter}.}\n"
         "\\chapter{Terms}\n"
         "\\chapter*{Plain}\\addcontentsline{toc}{chapter}{Plain}\n"},
        {"a skipped level: the item stands at its own depth, the level between has no label",
         p(r("one"), num(1, 0)) + p(r("deep"), num(1, 2)),
         "\\begin{enumerate}\n"
         "  \\renewcommand{\\labelenumi}{\\theenumi)}\n"
         "  \\item one\n"
         "  \\begin{enumerate}\n"
         "    \\renewcommand{\\labelenumii}{\\theenumii)}\n"
         "    \\item[] \n"
         "    \\begin{enumerate}\n"
         "      \\renewcommand{\\labelenumiii}{\\theenumiii)}\n"
         "      \\item deep\n"
         "    \\end{enumerate}\n"
         "\n"
         "  \\end{enumerate}\n"
         "\n"
         "\\end{enumerate}\n"
         "\n"},
    };
    // Read whole and once. The numbering part is handed over as a complete string, so the way the
    // body is cut up has no bearing on what these cases test.
    for (const Case& c : cases) EXPECT_EQ(translate_docx(c.body, 0, kW, numbering), c.latex) << c.what;
}

// Documents saved as Strict Open XML use another address for the main namespace. If the reader
// knew just the transitional one, it would recognise no element here and write nothing.
TEST(DocxReader, StrictNamespacesReadTheSame) {
    // A heading needs an attribute's value to be recognised (the style's id) and bold needs an
    // element, so both kinds of name are tried. The styles part keeps the transitional namespace,
    // which also shows that the two parts are read independently.
    const std::string body = p(r("Title"), style("berschrift1")) + p(r("bold", "<w:b/>"));
    EXPECT_EQ(translate_docx(body, 0, "http://purl.oclc.org/ooxml/wordprocessingml/main"), translate_docx(body));
}

// `s` with every `from` replaced by `to`.
std::string replace(std::string s, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text. Some callers need that: replacing "xmlns:w=" by
    // a default declaration followed by "xmlns:w=" puts the searched text back in, and a search
    // from `at` would find it for ever. `from` must not be empty, as an empty string is found at
    // every place.
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
        s.replace(at, from.size(), to);
    }
    return s;
}

// The body is read through the prefixes it declares, not the usual ones:
// a renamed prefix, a default namespace and a prefix declared on an inner
// element read as the usual prefixes do; notes, recorded apart, mix in.
TEST(DocxReader, PrefixesAreTheDocumentsOwn) {
    // Takes a complete document and not a fragment, because the prefixes under test are declared
    // on the root element. No relationships are set, so bodies used here should hold no pictures
    // or links to addresses.
    const auto translate_xml = [](const std::string& xml) {
        Output out;
        Diagnostics diagnostics;
        Writer writer(out, {}, diagnostics);
        docx::Sources sources;
        sources.styles_xml = kStyles;
        sources.numbering_xml = kNumbering;
        sources.footnotes_xml = kFootnotes;
        docx::Reader reader(writer, diagnostics, std::move(sources));
        // The buffer route is used for each spelling, so the declarations are seen both by any
        // look before the parse and by the parse itself.
        read_as_body(reader, xml);
        return out.text();
    };
    // A small body that touches different kinds of names: a style attribute, toggles, a note's
    // reference and a table. Its note comes from kFootnotes, which keeps the prefix w: while the
    // body's changes.
    const std::string body = p(r("Title"), style("berschrift1")) +
                             p(r("bold", "<w:b/>") + r(" and ") + r("italic", "<w:i/>") +
                               "<w:r><w:footnoteReference w:id=\"1\"/></w:r>") +
                             "<w:tbl><w:tr><w:tc>" + p(r("cell")) + "</w:tc></w:tr></w:tbl>";
    const std::string usual = document(body);
    const std::string expected = translate_xml(usual);
    // The checks below compare outputs with each other, and they would all hold if nothing were
    // ever recognised. This makes sure that the text they are measured against is a real
    // translation.
    ASSERT_NE(expected.find("\\textbf{bold}"), std::string::npos) << expected;

    // Start tags, end tags and attributes are renamed in turn. The three patterns do not overlap:
    // "<w:" does not match "</w:", nor does it match "<wp:", so the drawing prefix is left alone.
    std::string renamed = replace(replace(replace(usual, "<w:", "<ns0:"), "</w:", "</ns0:"), " w:", " ns0:");
    // The declaration needs its own step, since " w:" does not occur in "xmlns:w=". Without it ns0
    // would be undeclared and the document would no longer parse with namespaces.
    renamed = replace(renamed, "xmlns:w=", "xmlns:ns0=");
    EXPECT_EQ(translate_xml(renamed), expected);

    // Elements lose their prefix but attributes keep w:. In XML a default namespace does not apply
    // to attributes, so an unprefixed "val" would be in no namespace at all.
    std::string by_default = replace(replace(usual, "<w:", "<"), "</w:", "</");
    // Hence both declarations stand on the root: the default one for the elements and the old w:
    // for the attributes.
    by_default = replace(by_default, "xmlns:w=", "xmlns=\"" + std::string(kW) + "\" xmlns:w=");
    EXPECT_EQ(translate_xml(by_default), expected);

    // The prefix q is declared on one run and valid just inside it. The run's own tag stays w:r,
    // while its properties and text use q:, so two prefixes for one namespace are in force
    // together. The searched text must equal what r("bold", "<w:b/>") writes, character for
    // character.
    const std::string inner = replace(
        usual, "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">bold</w:t></w:r>",
        "<w:r xmlns:q=\"" + std::string(kW) +
            "\"><q:rPr><q:b q:val=\"1\"/></q:rPr><q:t xml:space=\"preserve\">bold</q:t></w:r>");
    // If r() ever wrote its run differently, the replacement would find nothing and the comparison
    // below would test the usual document against itself. This stops the test in that case.
    ASSERT_NE(inner, usual);
    EXPECT_EQ(translate_xml(inner), expected);
}

// A notes part is read through the prefixes it declares, whatever the
// body's are; a name whose prefix it binds to none ends the part there.
// Endnotes wait for the end of the document, as Word gathers them there;
// footnotes stay footnotes.
TEST(DocxReader, EndnotesAreGatheredAtTheEnd) {
    Output out;
    Diagnostics diagnostics;
    Writer writer(out, {}, diagnostics);
    docx::Sources sources;
    sources.styles_xml = kStyles;
    sources.footnotes_xml = kFootnotes;
    // The endnote has id 1, just as a footnote in kFootnotes does. The two kinds are numbered
    // separately, so each reference must be looked up in its own part.
    sources.endnotes_xml = "<w:endnotes xmlns:w=\"" + std::string(kW) +
                           "\"><w:endnote w:id=\"1\"><w:p><w:r><w:t>gathered</w:t></w:r></w:p></w:endnote>"
                           "</w:endnotes>";
    docx::Reader reader(writer, diagnostics, std::move(sources));
    // Both notes are cited in the first paragraph and a second paragraph follows, so that the
    // place of the gathered notes, after "last", can be told from the place where they are cited.
    read_as_body(reader, document(p(r("a") + "<w:r><w:endnoteReference w:id=\"1\"/></w:r>" + r(" b") +
                                    "<w:r><w:footnoteReference w:id=\"1\"/></w:r>") +
                                  p(r("last"))));
    const std::string latex = out.text();
    // The endnote's text is written at its reference, as an \endnote; LaTeX gathers it from there.
    // The footnote beside it must stay a \footnote.
    EXPECT_NE(latex.find("a\\endnote{gathered} b\\footnote{"), std::string::npos) << latex;
    // The command that prints the gathered notes comes after the last paragraph, on a new page,
    // and nothing follows it.
    EXPECT_TRUE(latex.ends_with("last\n\n\\clearpage\n\\theendnotes\n\n")) << latex;
    // The writer also has to note that endnotes are used, apart from the text it writes: \endnote
    // and \theendnotes are not part of plain LaTeX and need a package.
    EXPECT_TRUE(writer.needs().endnotes);
}

TEST(DocxReader, NotesAreReadThroughTheirOwnPrefixes) {
    // Varies the body and the notes part separately, since the point is that neither one's
    // prefixes influence how the other is read.
    const auto translate_notes = [](const std::string& body_xml, const std::string& notes) {
        Output out;
        Diagnostics diagnostics;
        Writer writer(out, {}, diagnostics);
        docx::Sources sources;
        sources.styles_xml = kStyles;
        sources.footnotes_xml = notes;
        // Lets a link inside a note resolve, which tests the r: prefix of the notes part along
        // with w:.
        sources.footnote_relationships["rId1"] = {"hyperlink", "http://note.org/", true};
        docx::Reader reader(writer, diagnostics, std::move(sources));
        read_as_body(reader, body_xml);
        return out.text();
    };
    const std::string kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // Three notes with different content: bold and a link, two runs of which one is italic, and
    // plain text. The separator comes first as in Word's own files. The order matters for the
    // fault further down, which is placed in the second note so that one note lies before it and
    // one after.
    const std::string notes =
        "<w:footnotes xmlns:w=\"" + std::string(kW) + "\" xmlns:r=\"" + kR +
        "\"><w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>"
        "<w:footnote w:id=\"1\"><w:p><w:r><w:rPr><w:b/></w:rPr><w:t>first</w:t></w:r>"
        "<w:hyperlink r:id=\"rId1\"><w:r><w:t xml:space=\"preserve\"> linked</w:t></w:r></w:hyperlink></w:p>"
        "</w:footnote><w:footnote w:id=\"2\"><w:p><w:r><w:t>second</w:t></w:r><w:r><w:rPr><w:i/></w:rPr>"
        "<w:t xml:space=\"preserve\"> part</w:t></w:r></w:p></w:footnote>"
        "<w:footnote w:id=\"3\"><w:p><w:r><w:t>third</w:t></w:r></w:p></w:footnote></w:footnotes>";
    // Cites all three notes, so that a note which could not be read shows as a missing \footnote
    // in the result.
    const std::string cites = p(r("a") + "<w:r><w:footnoteReference w:id=\"1\"/></w:r>" + r(" b") +
                                "<w:r><w:footnoteReference w:id=\"2\"/></w:r>" + r(" c") +
                                "<w:r><w:footnoteReference w:id=\"3\"/></w:r>");
    const std::string body = document(cites);
    // The reference result; each spelling below must reproduce it exactly. The two assertions
    // after it make sure that formatting and the link were really read, as a comparison of two
    // empty results would prove nothing.
    const std::string expected = translate_notes(body, notes);
    ASSERT_NE(expected.find("\\footnote{\\textbf{first} \\href{http://note.org/}{linked}}"), std::string::npos)
        << expected;
    ASSERT_NE(expected.find("\\footnote{second \\textit{part}}"), std::string::npos) << expected;

    // Elements and attributes get the prefix n here. The declaration on the root is still the one
    // for w: at this point and is turned into n where the case is listed; the part can be read
    // just with both done.
    const std::string renamed = replace(replace(replace(replace(notes, "<w:", "<n:"), "</w:", "</n:"), " w:", " n:"),
                                        "xmlns:n=", "xmlns:w=");
    // As for the body above, attributes keep w:, since a default namespace does not reach them,
    // and the root therefore declares the namespace twice.
    const std::string by_default = replace(replace(replace(notes, "<w:", "<"), "</w:", "</"),
                                           "xmlns:w=", "xmlns=\"" + std::string(kW) + "\" xmlns:w=");
    // The pattern "<w:footnote " ends in a blank so that the root, w:footnotes, is not matched.
    // Each note then declares q for itself, and the second and third use it for their text: a
    // declaration must be taken up anew for each note and not be lost with the end of the one
    // before.
    const std::string on_each = replace(
        replace(replace(notes, "<w:footnote ", "<w:footnote xmlns:q=\"" + std::string(kW) + "\" "), "<w:t>second</w:t>",
                "<q:t>second</q:t>"),
        "<w:t>third</w:t>", "<q:t>third</q:t>");
    // Hides the Case used by the other tests: here a row has two inputs and no expected text,
    // because all rows share `expected`.
    struct Case {
        const char* what;
        std::string body;
        std::string notes;
    };
    // In the last row the body uses b: for the main namespace and binds w: to "urn:else", while
    // the notes still mean the main namespace by w:. A reader that took the body's bindings for
    // the notes would find no text in them.
    const Case cases[] = {
        {"Strict namespaces", body, replace(notes, kW, "http://purl.oclc.org/ooxml/wordprocessingml/main")},
        {"another prefix for the main namespace", body, replace(renamed, "xmlns:w=", "xmlns:n=")},
        {"the main namespace as the default one", body, by_default},
        {"a prefix declared on each note", body, on_each},
        {"the body binds the notes' prefix elsewhere",
         replace(replace(replace(replace(body, "<w:", "<b:"), "</w:", "</b:"), " w:", " b:"),
                 "xmlns:w=", "xmlns:w=\"urn:else\" xmlns:b="),
         notes},
    };
    for (const Case& c : cases) EXPECT_EQ(translate_notes(c.body, c.notes), expected) << c.what;

    // The third note stands after a name of an undeclared prefix: the part
    // ends there, as if cut.
    const std::string fault = "<u:mark/>";
    // The fault goes into the second note's second run, after its properties and before its text.
    // "second" is then already read and " part" is not.
    const std::string faulty = replace(notes, "<w:t xml:space=\"preserve\"> part",
                                       fault + "<w:t xml:space=\"preserve\"> part");
    // The same notes ending exactly where the fault would stand, with the run, the paragraph, the
    // note and the root left open. Reading the faulty part must come to the same as reading this
    // one.
    const std::string cut = faulty.substr(0, faulty.find(fault));
    // The result is kept, as it is also what the last check expects when an attribute and not an
    // element has the undeclared prefix.
    const std::string read = translate_notes(body, faulty);
    EXPECT_EQ(read, translate_notes(body, cut));
    // Equality with the cut part alone would also hold if notes were dropped altogether, so the
    // two lines here pin down what is lost and what is kept: "third" lies behind the fault,
    // "second" before it.
    EXPECT_EQ(read.find("third"), std::string::npos) << read;
    EXPECT_NE(read.find("second"), std::string::npos) << read;
    // An attribute's prefix too.
    EXPECT_EQ(translate_notes(body, replace(faulty, fault, "<w:r u:x=\"1\"/>")), read);
}

TEST(DocxReader, DeepNestingStaysLinear) {
    // Guards against work or stack use that grows with depth, such as recursion or a walk over all
    // open elements at each tag. No time is measured: quadratic work would show as a slow test,
    // runaway recursion as a crash.
    std::string body;
    // Content controls are cheap for the reader, as they write nothing themselves, so their
    // nesting can be this deep: 20000 of them are 40000 open elements.
    const int depth = 20000;
    for (int i = 0; i < depth; ++i) body += "<w:sdt><w:sdtContent>";
    body += p(r("deep"));
    for (int i = 0; i < depth; ++i) body += "</w:sdtContent></w:sdt>";
    std::string tables;
    // Each table opens in the cell of the one before, so 200 tables are open at the same time,
    // with rows and cells. Unlike the controls they produce output of their own, and the depth is
    // kept lower.
    for (int i = 0; i < 200; ++i) tables += "<w:tbl><w:tr><w:tc>";
    tables += p(r("cell"));
    for (int i = 0; i < 200; ++i) tables += "</w:tc></w:tr></w:tbl>";
    // Just the innermost word is looked for: it comes through if nothing was cut off on the way
    // down. How LaTeX would nest the tables is not the question here.
    EXPECT_NE(translate_docx(body).find("deep"), std::string::npos);
    EXPECT_NE(translate_docx(tables).find("cell"), std::string::npos);
}

// A damaged file should still give the text that precedes the damage, and the output should not be
// left with something open.
TEST(DocxReader, BrokenDocumentKeepsWhatWasRead) {
    Output out;
    Diagnostics diagnostics;
    Writer writer(out, {}, diagnostics);
    // With empty sources there are no styles, numbering or notes, so direct formatting is all the
    // reader has to go by. The first paragraph is bold by its run for that reason.
    docx::Reader reader(writer, diagnostics, {});
    std::string broken = document(p(r("kept", "<w:b/>")));
    // Drops the section properties and the closing tags, then adds a paragraph whose end tag
    // arrives while w:t and w:r are still open. The parser reports a mismatch at that </w:p>, at a
    // moment when an italic run has begun.
    broken = broken.substr(0, broken.find("<w:sectPr")) + "<w:p><w:r><w:rPr><w:i/></w:rPr><w:t>x</w:p>";
    docx::ParseResult result = reader.read(broken);
    // The failure has to be reported and not just survived, so that the caller can tell a partial
    // conversion from a complete one.
    EXPECT_FALSE(result.ok);
    EXPECT_NE(out.text().find("kept"), std::string::npos);
    // Checks the state of the output besides its text: although the parse stopped inside a run,
    // the depth is expected to be 1 afterwards.
    EXPECT_EQ(out.depth(), 1u);
}

// Targets come from the file being converted and may name any path. They are resolved against the
// folder of the part that holds the relationship, and one that climbs out of the package gives no
// value.
TEST(DocxRelationships, TargetsStayInsideThePackage) {
    struct Target {
        const char* target;
        const char* resolved;  // nullptr: refused
    };
    // The part lies in word/, one folder deep. "media/image1.png" is joined to that folder, a
    // leading slash starts at the package's root, and one "../" reaches the root:
    // "customXml/item.xml". A second "../" would leave the package and is refused. A "." segment
    // is dropped wherever it stands.
    const Target cases[] = {
        {"media/image1.png", "word/media/image1.png"},   {"/word/media/a.png", "word/media/a.png"},
        {"../customXml/item.xml", "customXml/item.xml"}, {"../../etc/passwd", nullptr},
        {"./media/./b.png", "word/media/b.png"},
    };
    for (const Target& t : cases) {
        // An empty result is compared as "(none)" where a path was expected, so a wrong refusal is
        // printed as such and does not throw.
        auto got = docx::resolve_target("word/document.xml", t.target);
        if (t.resolved == nullptr)
            EXPECT_FALSE(got.has_value()) << t.target;
        else
            EXPECT_EQ(got.value_or("(none)"), t.resolved) << t.target;
    }
}

// A whole package: the main part found through the relationships (Word
// Online names it document2.xml), pictures copied, notes read, the PDF
// holding every word.
TEST(DocxPackage, ConvertsAndCompiles) {
    TempDir dir;
    // The package's own relationships name the main part. Calling it document2.xml makes the test
    // fail if the usual name word/document.xml were assumed anywhere.
    const std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"word/document2.xml\"/></Relationships>";
    // Targets here are relative to word/. The last picture's target climbs two folders and so
    // leaves the package; the conversion has to go on without it, as the drawing with rId6 further
    // down cites it.
    const std::string part_rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "styles\" Target=\"styles.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "numbering\" Target=\"numbering.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "footnotes\" Target=\"footnotes.xml\"/>"
        "<Relationship Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "image\" Target=\"media/image1.png\"/>"
        "<Relationship Id=\"rId6\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "image\" Target=\"../../evil.png\"/></Relationships>";
    // One of each thing that needs another part: a style, a note, two list levels, a picture that
    // exists, a picture that is refused, and a table. A part that was not found shows as missing
    // words or labels.
    const std::string body = p(r("Report"), style("berschrift1")) +
                             p(r("Alpha ") + r("beta", "<w:b/>") + "<w:r><w:footnoteReference w:id=\"1\"/></w:r>") +
                             p(r("first"), num(1, 0)) + p(r("second"), num(1, 1)) + p(drawing("rId5")) +
                             p(drawing("rId6")) + "<w:tbl><w:tr>" + cell("gamma") + cell("delta") + "</w:tr></w:tbl>";
    // The relationships of the main part have to be stored under its name,
    // word/_rels/document2.xml.rels. Under another name they would not belong to it, and styles,
    // notes and pictures would all be missing.
    write_package(dir / "doc.docx", {{"[Content_Types].xml", "<Types/>"},
                                     {"_rels/.rels", rels},
                                     {"word/_rels/document2.xml.rels", part_rels},
                                     {"word/document2.xml", document(body)},
                                     {"word/styles.xml", kStyles},
                                     {"word/numbering.xml", kNumbering},
                                     {"word/footnotes.xml", kFootnotes},
                                     {"word/media/image1.png", tiny_png()}});
    RunResult run = convert_package(dir / "doc.docx", dir / "out");
    // Success is expected in spite of the refused picture: one bad target is not a reason to fail
    // the whole document.
    EXPECT_EQ(run.status, 0) << run.err;
    // Compares the progress line with both paths in full, including the two leading blanks, so
    // this text counts as part of the program's behaviour.
    EXPECT_NE(run.out.find("  >> Extracting word/media/image1.png to " + (dir / "out") + "/img/image1.png\n"),
              std::string::npos)
        << run.out;
    // The picture is to be copied byte for byte, not decoded and written again.
    EXPECT_EQ(read_file(dir / "out/img/image1.png"), tiny_png());
    std::string log;
    // compile_latex also returns true when there is no pdflatex to run, and says so here. Without
    // this flag the test would go on to read a PDF that was never made.
    bool skipped = false;
    ASSERT_TRUE(compile_latex(dir / "out", log, &skipped)) << log << run.tex;
    // Leaves quietly and not through GTEST_SKIP, so the checks made so far still count as a passed
    // test on a machine without LaTeX.
    if (skipped) return;
    std::string text = pdf_text(dir / "out");
    // Words and not sentences are looked for, since line breaks and spacing in text taken from a
    // PDF depend on the layout. "A note." is the exception and shows that the footnotes part was
    // read.
    for (const char* word : {"Report", "Alpha", "beta", "A note.", "first", "second", "gamma", "delta"}) {
        EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;
    }
}

// Word numbering as LibreOffice shows it, read back from the PDF: formats
// and suffixes of three levels, Roman numbers, letters from 6, a label
// with the numbers of the levels above, counting on after a table and
// under another instance, a skipped level, and a numbering style that
// nests eight deep (past LaTeX's four levels and its six lists).
TEST(DocxPackage, ListLabelsReachThePdf) {
    // `id` names the abstract list; instances refer to it by that number. `levels` is put in as it
    // is, so a link to a numbering style can stand there in place of levels.
    auto abstract = [](int id, const std::string& levels) {
        return "<w:abstractNum w:abstractNumId=\"" + std::to_string(id) + "\">" + levels + "</w:abstractNum>";
    };
    // Two instances of one abstract list share its count, two of different lists do not, even if
    // their levels are the same. The cases with instances 5, 6 and 7 rest on that difference.
    auto instance = [](int id, int abstract_id) {
        return "<w:num w:numId=\"" + std::to_string(id) + "\"><w:abstractNumId w:val=\"" + std::to_string(abstract_id) +
               "\"/></w:num>";
    };
    const std::string parenthesised = level(0, "decimal", "%1)") + level(1, "lowerLetter", "%2)") +
                                      level(2, "lowerRoman", "%3)");
    std::string outline;
    std::string text;
    // Builds the label text step by step: "%1.", then "%1.%2.", up to "%1.%2.%3.%4.%5.%6.%7.%8."
    // for the eighth level. Each level therefore shows all numbers above it. One character per
    // level is enough because the marks go no further than 8.
    for (int i = 0; i < 8; ++i) {
        text += '%';
        text += static_cast<char>('1' + i);
        text += '.';
        outline += level(i, "decimal", text.c_str());
    }
    // Instances 5 and 6 share list 5, so "Cfour" goes on as 4), while 7 has an equal list of its
    // own and starts at 1). Instance 9 leads to list 7, which has no levels, just a link to the
    // style "Outline"; that style names instance 8, and this one list 8, where the eight levels
    // are. Break any step of this chain and the items Lone to Lnine lose their numbers.
    const std::string numbering = "<w:numbering xmlns:w=\"" + std::string(kW) + "\">" + abstract(1, parenthesised) +
                                  abstract(2, level(0, "upperRoman", "%1.")) +
                                  abstract(3, level(0, "upperLetter", "%1.", "<w:start w:val=\"6\"/>")) +
                                  abstract(4, level(0, "decimal", "%1.") + level(1, "decimal", "%1.%2.") +
                                                  level(2, "decimal", "%1.%2.%3")) +
                                  abstract(5, parenthesised) + abstract(6, parenthesised) +
                                  abstract(7, "<w:numStyleLink w:val=\"Outline\"/>") +
                                  abstract(8, "<w:styleLink w:val=\"Outline\"/>" + outline) + instance(1, 1) +
                                  instance(2, 2) + instance(3, 3) + instance(4, 4) + instance(5, 5) + instance(6, 5) +
                                  instance(7, 6) + instance(8, 8) + instance(9, 7) + "</w:numbering>";
    // The middle of that chain: the numbering style refers to instance 8. It replaces the common
    // styles, which this test does not need.
    const std::string styles = "<w:styles xmlns:w=\"" + std::string(kW) +
                               "\"><w:style w:type=\"numbering\" w:styleId=\"Outline\"><w:name w:val=\"Outline\"/>"
                               "<w:pPr><w:numPr><w:numId w:val=\"8\"/></w:numPr></w:pPr></w:style></w:styles>";
    // "Dsub" comes after a second item, so its label must be 2.1. and not 1.1. A table stands
    // between "Ctwo" and "Cthree" and a paragraph before "Cfour", each of which closes the LaTeX
    // list while the count has to go on. "Sdeep" jumps from level 0 to level 2 and must show that
    // level's i).
    std::string body = p(r("Pone"), num(1, 0)) + p(r("Pa"), num(1, 1)) + p(r("Pi"), num(1, 2)) +
                       p(r("Rone"), num(2, 0)) + p(r("Rtwo"), num(2, 0)) + p(r("Fsix"), num(3, 0)) +
                       p(r("Done"), num(4, 0)) + p(r("Dtwo"), num(4, 0)) + p(r("Dsub"), num(4, 1)) +
                       p(r("Ddeep"), num(4, 2)) + p(r("Cone"), num(5, 0)) + p(r("Ctwo"), num(5, 0)) + "<w:tbl><w:tr>" +
                       cell("cell") + "</w:tr></w:tbl>" + p(r("Cthree"), num(5, 0)) + p(r("between")) +
                       p(r("Cfour"), num(6, 0)) + p(r("Sone"), num(7, 0)) + p(r("Sdeep"), num(7, 2));
    // One distinct word for each level, so that a label can be looked up together with its item in
    // the text of the PDF.
    const char* const deep[] = {"Lone", "Ltwo", "Lthree", "Lfour", "Lfive", "Lsix", "Lseven", "Leight"};
    // The index serves as the level too, so each item lies one deeper than the one before, past
    // the fourth level, where LaTeX's own enumerate ends.
    for (int i = 0; i < 8; ++i) body += p(r(deep[i]), num(9, i));
    // Back from the eighth level to the fifth: level 4 has counted one item, "Lfive", so this one
    // must be 1.1.1.1.2. It shows that the numbers survive the closing of the deeper levels.
    body += p(r("Lnine"), num(9, 4));
    TempDir dir;
    write_docx(dir / "d.docx", document(body), styles, numbering);
    RunResult run = convert_package(dir / "d.docx", dir / "out");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string log;
    bool skipped = false;
    ASSERT_TRUE(compile_latex(dir / "out", log, &skipped)) << log << run.tex;
    // Unlike the package test above, this one is reported as skipped: its whole point lies in the
    // PDF, and without one nothing about the labels has been checked.
    if (skipped) GTEST_SKIP() << "pdflatex is not available";
    const std::string shown = pdf_text(dir / "out");
    // Label and word are searched as one string, so a right number at the wrong item does not
    // pass. The start value 6 in upper letters gives F, and "2.1.1 Ddeep" has no final dot because
    // its level text, "%1.%2.%3", has none.
    for (const char* label : {"1) Pone",
                              "a) Pa",
                              "i) Pi",
                              "I. Rone",
                              "II. Rtwo",
                              "F. Fsix",
                              "1. Done",
                              "2. Dtwo",
                              "2.1. Dsub",
                              "2.1.1 Ddeep",
                              "1) Cone",
                              "2) Ctwo",
                              "3) Cthree",
                              "4) Cfour",
                              "1) Sone",
                              "i) Sdeep",
                              "1. Lone",
                              "1.1. Ltwo",
                              "1.1.1.1. Lfour",
                              "1.1.1.1.1. Lfive",
                              "1.1.1.1.1.1. Lsix",
                              "1.1.1.1.1.1.1. Lseven",
                              "1.1.1.1.1.1.1.1. Leight",
                              "1.1.1.1.2. Lnine"}) {
        // On failure the text of the whole PDF and the LaTeX source are printed, which tells a
        // wrong label apart from one that was merely spaced differently when the text was
        // extracted.
        EXPECT_NE(shown.find(label), std::string::npos) << label << "\n" << shown << run.tex;
    }
}

}  // namespace
}  // namespace skelvor::test
