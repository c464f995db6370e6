// Writes a large .docx package shaped like the ones Word saves: headings by
// style with bookmarks, paragraphs of runs with direct formatting, character
// styles and proofing marks, numbered and bulleted lists, tables with joined
// and merged cells, captioned pictures, footnote references, complex and
// simple fields, and Office Math equations (displays and inline), repeated
// with varying words until word/document.xml reaches the asked size.
//
//   make_docx OUT.docx MEGABYTES
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>

#include "pieces.h"

namespace {

using bench::png_picture;
using bench::Rng;
using bench::words;

// Both word/document.xml and word/footnotes.xml put this string on their root element.
// mc:Ignorable refers to prefixes, so w14 and wp14 have to be declared in the same string. The a
// and pic prefixes are absent here, and figure declares them on its own elements.
constexpr const char* kMainNamespaces =
    " xmlns:wpc=\"http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas\""
    " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
    " xmlns:o=\"urn:schemas-microsoft-com:office:office\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\""
    " xmlns:v=\"urn:schemas-microsoft-com:vml\""
    " xmlns:wp14=\"http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:w10=\"urn:schemas-microsoft-com:office:word\""
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\""
    " xmlns:wpg=\"http://schemas.microsoft.com/office/word/2010/wordprocessingGroup\""
    " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""
    " mc:Ignorable=\"w14 wp14\"";

// For styles.xml and numbering.xml, which need no prefix but w. The string starts with a space
// because it is appended straight after the name of the root element, and the caller adds the
// closing bracket.
constexpr const char* kW = " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// The body refers to styles by w:styleId and not by w:name, so an id changed here has to change in
// the block writers too: Heading1 to Heading3 in heading, ListParagraph in item, Caption in
// caption, Strong and Emphasis in paragraph, TableGrid in table, FootnoteText and
// FootnoteReference for the notes.
std::string styles_xml() {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles";
    x += kW;
    x += "><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\"/><w:sz w:val=\"22\"/>"
         "<w:lang w:val=\"en-US\"/></w:rPr></w:rPrDefault></w:docDefaults>"
         "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
         "<w:qFormat/></w:style>";
    // unit asks for heading levels 1 to 3, which sets the bound. The outline level counts from
    // zero, hence level - 1: Heading1 gets w:outlineLvl 0 and Heading3 gets 2.
    for (int level = 1; level <= 3; ++level) {
        std::string n = std::to_string(level);
        x += "<w:style w:type=\"paragraph\" w:styleId=\"Heading" + n + "\"><w:name w:val=\"heading " + n +
             "\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:uiPriority w:val=\"9\"/><w:qFormat/>"
             "<w:pPr><w:keepNext/><w:spacing w:before=\"240\"/><w:outlineLvl w:val=\"" +
             std::to_string(level - 1) + "\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>";
    }
    x += "<w:style w:type=\"paragraph\" w:styleId=\"ListParagraph\"><w:name w:val=\"List Paragraph\"/>"
         "<w:basedOn w:val=\"Normal\"/><w:pPr><w:ind w:left=\"720\"/></w:pPr></w:style>"
         "<w:style w:type=\"paragraph\" w:styleId=\"Caption\"><w:name w:val=\"caption\"/>"
         "<w:basedOn w:val=\"Normal\"/><w:rPr><w:i/><w:sz w:val=\"18\"/></w:rPr></w:style>"
         "<w:style w:type=\"paragraph\" w:styleId=\"FootnoteText\"><w:name w:val=\"footnote text\"/>"
         "<w:basedOn w:val=\"Normal\"/><w:rPr><w:sz w:val=\"20\"/></w:rPr></w:style>"
         "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"DefaultParagraphFont\">"
         "<w:name w:val=\"Default Paragraph Font\"/></w:style>"
         "<w:style w:type=\"character\" w:styleId=\"Strong\"><w:name w:val=\"Strong\"/><w:rPr><w:b/></w:rPr>"
         "</w:style>"
         "<w:style w:type=\"character\" w:styleId=\"Emphasis\"><w:name w:val=\"Emphasis\"/><w:rPr><w:i/></w:rPr>"
         "</w:style>"
         "<w:style w:type=\"character\" w:styleId=\"FootnoteReference\"><w:name w:val=\"footnote reference\"/>"
         "<w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr></w:style>"
         "<w:style w:type=\"character\" w:styleId=\"Hyperlink\"><w:name w:val=\"Hyperlink\"/>"
         "<w:rPr><w:color w:val=\"0563C1\"/><w:u w:val=\"single\"/></w:rPr></w:style>"
         "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/></w:style>"
         "</w:styles>";
    return x;
}

// item names a w:num, which in turn names a w:abstractNum with the formats of its nine levels. The
// numbers used in the body are therefore the w:numId values at the end of this function, not the
// abstract ids of the loop.
std::string numbering_xml() {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:numbering";
    x += kW;
    x += ">";
    const char* bullets[] = {"\xEF\x82\xB7", "o", "\xEF\x82\xA7"};
    for (int a = 0; a < 2; ++a) {
        x += "<w:abstractNum w:abstractNumId=\"" + std::to_string(a) +
             "\"><w:multiLevelType w:val=\"hybridMultilevel\"/>";
        for (int level = 0; level < 9; ++level) {
            x += "<w:lvl w:ilvl=\"" + std::to_string(level) + "\"><w:start w:val=\"1\"/><w:numFmt w:val=\"";
            // Both branches stop inside the w:lvlText value, and the quote that closes it comes
            // after the if, so a new branch must stop there too. Levels 0, 3 and 6 share the first
            // bullet; in the numbered definition levels 1, 4 and 7 are lettered and the others
            // decimal.
            if (a == 0) {
                x += "bullet\"/><w:lvlText w:val=\"";
                x += bullets[level % 3];
            } else {
                x += level % 3 == 1 ? "lowerLetter" : "decimal";
                // The placeholder in w:lvlText counts levels from one while w:ilvl counts from
                // zero: level 0 writes "%1." and level 1 writes "%2.".
                x += "\"/><w:lvlText w:val=\"%" + std::to_string(level + 1) + ".";
            }
            // The indent grows by 720 twentieths of a point, half an inch, per level: 720 for
            // level 0, 1440 for level 1 and 6480 for level 8.
            x += "\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"" + std::to_string(720 * (level + 1)) +
                 "\" w:hanging=\"360\"/></w:pPr></w:lvl>";
        }
        x += "</w:abstractNum>";
    }
    // The schema wants the w:num elements after the w:abstractNum elements. Number 1 gives bullets
    // and number 2 gives numbering, the two values nested_list chooses between.
    x += "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
         "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num></w:numbering>";
    return x;
}

// ---- body blocks -------------------------------------------------------------

struct Counters {
    // The counters for headings, bookmarks, tables, figures and notes are raised before they are
    // written, so each starts at 1 in the text. One Counters serves the whole document; a fresh
    // one per unit would repeat ids and caption numbers.
    unsigned heading = 0;
    // Used as the w:id that ties a bookmark's end to its start.
    unsigned bookmark = 0;
    unsigned table = 0;
    unsigned figure = 0;
    // Also the number of notes that footnotes_xml has to write, so it must have its final value
    // before that call.
    unsigned note = 0;
    // Counts calls of rsid, not distinct ids.
    unsigned rsid = 0;
};

// The division by 7 holds one id for seven calls: calls 1 to 7 give 001A2B3C, and call 8 adds
// 0x10F and gives 001A2C4B. The mask keeps the number to six hex digits, so with the leading 00
// the result is eight characters and fits buf with its terminator.
std::string rsid(Counters& c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "00%06X", (0x1A2B3Cu + (c.rsid++ / 7) * 0x10F) & 0xFFFFFF);
    return buf;
}

// Leaves w:p open. The caller writes w:pPr first if it wants one, then the runs, then the closing
// tag. A single call of rsid fills all three attributes, so a paragraph start moves that counter
// by one.
void open_paragraph(std::string& x, Counters& c) {
    std::string id = rsid(c);
    x += "<w:p w14:paraId=\"" + id + "\" w14:textId=\"77777777\" w:rsidR=\"" + id + "\" w:rsidRDefault=\"" + id + "\">";
}

// The space after the words separates this run from the next, and xml:space is what makes a reader
// keep it; without the attribute it could be dropped and the words would join. The caller must
// have a w:r open.
void text(std::string& x, Rng& r, unsigned n) {
    x += "<w:t xml:space=\"preserve\">";
    words(x, r, n);
    x += " </w:t>";
}

void plain_run(std::string& x, Rng& r, unsigned n) {
    x += "<w:r>";
    text(x, r, n);
    x += "</w:r>";
}

// The bookmark wraps the heading's run, and its start and end are paired by w:id, so both read
// c.bookmark after the one increment. The name moves by 13 per heading, _Toc50000013 and then
// _Toc50000026, so it differs even where the drawn words repeat.
void heading(std::string& x, Rng& r, Counters& c, int level) {
    ++c.heading;
    ++c.bookmark;
    open_paragraph(x, c);
    x += "<w:pPr><w:pStyle w:val=\"Heading" + std::to_string(level) + "\"/></w:pPr>";
    x += "<w:bookmarkStart w:id=\"" + std::to_string(c.bookmark) + "\" w:name=\"_Toc" +
         std::to_string(50000000 + c.heading * 13) + "\"/><w:r><w:t>";
    words(x, r, 3 + r.below(4));
    x += " &amp; more " + std::to_string(c.heading) + "</w:t></w:r><w:bookmarkEnd w:id=\"" +
         std::to_string(c.bookmark) + "\"/></w:p>";
}

// The counter is raised first because footnotes_xml gives the ids -1 and 0 to the separators; the
// first real note is 1. A reference that did not raise c.note would leave footnotes_xml one note
// short.
void footnote_reference(std::string& x, Counters& c) {
    ++c.note;
    x += "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:footnoteReference w:id=\"" +
         std::to_string(c.note) + "\"/></w:r>";
}

// The field is a sequence of runs: begin, instruction, separate, the shown result, end. The order
// matters, since a reader finds the instruction and the result by their place between the marks.
// instruction goes into the XML unescaped, so the caller must pass text that is valid there.
void complex_field(std::string& x, Rng& r, const std::string& instruction) {
    x += "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> " + instruction +
         " </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>";
    plain_run(x, r, 1 + r.below(3));
    x += "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}

// Appends a letter, an equals sign and a power of x, for instance c = x^3. m:oMath stands beside
// the runs of a paragraph and not inside one, so this has to be called between runs.
void inline_math(std::string& x, Rng& r) {
    x += "<m:oMath><m:r><m:rPr><m:sty m:val=\"p\"/></m:rPr><w:rPr><w:rFonts w:ascii=\"Cambria Math\" "
         "w:hAnsi=\"Cambria Math\"/></w:rPr><m:t>";
    x += static_cast<char>('a' + r.below(26));
    x += "</m:t></m:r><m:r><w:rPr><w:rFonts w:ascii=\"Cambria Math\" w:hAnsi=\"Cambria Math\"/></w:rPr>"
         "<m:t>=</m:t></m:r><m:sSup><m:sSupPr><m:ctrlPr><w:rPr><w:rFonts w:ascii=\"Cambria Math\" "
         "w:hAnsi=\"Cambria Math\"/><w:i/></w:rPr></m:ctrlPr></m:sSupPr><m:e><m:r><w:rPr><w:rFonts "
         "w:ascii=\"Cambria Math\" w:hAnsi=\"Cambria Math\"/></w:rPr><m:t>x</m:t></m:r></m:e><m:sup><m:r><w:rPr>"
         "<w:rFonts w:ascii=\"Cambria Math\" w:hAnsi=\"Cambria Math\"/></w:rPr><m:t>";
    x += std::to_string(2 + r.below(3));
    x += "</m:t></m:r></m:sup></m:sSup></m:oMath>";
}

// A run with direct formatting as Word writes it: fonts, size, language.
void formatted_run(std::string& x, Rng& r, Counters& c, const char* props) {
    // props is a piece of XML placed inside w:rPr ahead of the shared properties, so it may hold
    // run property elements and nothing else. The call of rsid moves the same counter as the
    // paragraphs do, so an extra formatted run shifts the ids that follow.
    x += "<w:r w:rsidRPr=\"" + rsid(c) + "\"><w:rPr>" + props +
         "<w:rFonts w:cs=\"Arial\"/><w:sz w:val=\"24\"/><w:lang w:val=\"en-GB\"/></w:rPr>";
    text(x, r, 1 + r.below(4));
    x += "</w:r>";
}

void paragraph(std::string& x, Rng& r, Counters& c) {
    open_paragraph(x, c);
    x += "<w:pPr><w:spacing w:after=\"120\"/><w:jc w:val=\"both\"/></w:pPr>";
    unsigned pieces = 3 + r.below(5);
    for (unsigned i = 0; i < pieces; ++i) {
        // Cases 0 to 7 are the special pieces and any other draw falls to default, which makes
        // plain runs the most frequent single kind. A new case takes its share from them unless
        // the argument of below grows as well.
        switch (r.below(12)) {
        case 0: formatted_run(x, r, c, "<w:b/><w:bCs/>"); break;
        case 1: formatted_run(x, r, c, "<w:i/><w:iCs/>"); break;
        case 2:
            x += "<w:r><w:rPr><w:rStyle w:val=\"Strong\"/></w:rPr>";
            text(x, r, 1 + r.below(3));
            x += "</w:r>";
            break;
        case 3:
            x += "<w:proofErr w:type=\"spellStart\"/>";
            plain_run(x, r, 1);
            x += "<w:proofErr w:type=\"spellEnd\"/>";
            break;
        case 4:
            // The angle brackets and the ampersand must be entities in XML, while %, # and _ may
            // stand as they are. The é is taken from the bytes of this source file, which must
            // stay UTF-8 to match the encoding that the part declares.
            x += "<w:r><w:t xml:space=\"preserve\">costs 5 % of &lt;total&gt; &amp; file_name #" +
                 std::to_string(r.below(100)) + " é </w:t></w:r>";
            break;
        case 5:
            // A further draw picks the form: 0 gives a REF field spread over runs, any other value
            // the short w:fldSimple form, which has its instruction in an attribute and its result
            // in a child run.
            if (r.below(3) == 0)
                complex_field(x, r, "REF _Ref" + std::to_string(100000 + r.below(900)) + " \\h");
            else
                x += "<w:fldSimple w:instr=\" PAGE \\* MERGEFORMAT \"><w:r><w:t>" + std::to_string(r.below(99)) +
                     "</w:t></w:r></w:fldSimple>";
            break;
        case 6:
            if (r.below(4) == 0)
                inline_math(x, r);
            else
                plain_run(x, r, 2 + r.below(5));
            break;
        case 7:
            x += "<w:r><w:rPr><w:rStyle w:val=\"Emphasis\"/></w:rPr>";
            text(x, r, 1 + r.below(3));
            x += "</w:r>";
            break;
        default: plain_run(x, r, 5 + r.below(12)); break;
        }
    }
    // The reference follows the last piece and comes before the full stop. As it depends on a
    // draw, the number of notes is known only once the last unit is written.
    if (r.below(3) == 0) footnote_reference(x, c);
    x += "<w:r><w:t>.</w:t></w:r></w:p>";
}

// WordprocessingML has no element around a list: paragraphs belong together by sharing w:numId,
// and w:ilvl, counted from zero, gives their depth. Items can therefore be written flat, with
// nothing for the caller to open or close.
void item(std::string& x, Rng& r, Counters& c, int num_id, int level) {
    open_paragraph(x, c);
    x += "<w:pPr><w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"" + std::to_string(level) +
         "\"/><w:numId w:val=\"" + std::to_string(num_id) + "\"/></w:numPr></w:pPr>";
    plain_run(x, r, 4 + r.below(8));
    x += "</w:p>";
}

void nested_list(std::string& x, Rng& r, Counters& c) {
    // Drawn once and handed to all the items, so that the list does not switch between bullets and
    // numbers half way. The items at level 1 hang under the second item of level 0.
    const int num_id = 1 + static_cast<int>(r.below(2));
    item(x, r, c, num_id, 0);
    item(x, r, c, num_id, 0);
    unsigned n = 2 + r.below(3);
    for (unsigned i = 0; i < n; ++i) item(x, r, c, num_id, 1);
    item(x, r, c, num_id, 0);
}

// label serves both as the visible word and as the name of the SEQ sequence, and number is the
// stored result of that field, readable without a field update. The caller raises its counter
// first, so the third table passes 3 and reads "Table 3: ".
void caption(std::string& x, Rng& r, Counters& c, const char* label, unsigned number) {
    open_paragraph(x, c);
    // The first literal is wrapped in std::string because + cannot join a literal to the pointer
    // label.
    x += std::string("<w:pPr><w:pStyle w:val=\"Caption\"/><w:keepNext/></w:pPr><w:r><w:t xml:space=\"preserve\">") +
         label +
         " </w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText "
         "xml:space=\"preserve\"> SEQ " +
         label + " \\* ARABIC </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>" +
         std::to_string(number) +
         "</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"
         "<w:r><w:t xml:space=\"preserve\">: ";
    words(x, r, 3 + r.below(6));
    x += "</w:t></w:r></w:p>";
}

// merge is a complete w:vMerge element or an empty string, and goes after w:gridSpan as the schema
// orders it. span counts grid columns: 2 gives a width of 4000, and the caller must then write one
// cell fewer so that the row still matches the grid.
void cell(std::string& x, Rng& r, Counters& c, bool head, const char* merge, unsigned span = 1) {
    x += "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(2000 * span) + "\" w:type=\"dxa\"/>";
    if (span > 1) x += "<w:gridSpan w:val=\"" + std::to_string(span) + "\"/>";
    x += merge;
    x += "</w:tcPr>";
    open_paragraph(x, c);
    if (head) {
        x += "<w:r><w:rPr><w:b/></w:rPr>";
        text(x, r, 1 + r.below(3));
        x += "</w:r>";
    } else if (r.below(3) == 0) {
        // The number is put together from two integers, so 1234 becomes 12.34. Its w:pPr can still
        // be written here because open_paragraph has added nothing after the opening tag; it has
        // to come before the run.
        unsigned v = r.below(10000);
        x += "<w:pPr><w:jc w:val=\"right\"/></w:pPr><w:r><w:t>" + std::to_string(v / 100) + "." +
             std::to_string(v % 100) + "</w:t></w:r>";
    } else {
        plain_run(x, r, 1 + r.below(3));
    }
    // A w:tc needs a paragraph even when the cell continues a merge, so w:p is opened and closed
    // here for all kinds of cell.
    x += "</w:p></w:tc>";
}

// rows does not include the header: the loop runs from 0 to rows, so 4 gives five w:tr. The
// vertical merge takes rows 2 and 3 and needs rows to be at least 3; unit passes 4 or more.
void table(std::string& x, Rng& r, Counters& c, unsigned rows, unsigned columns) {
    ++c.table;
    caption(x, r, c, "Table", c.table);
    x += "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblLook "
         "w:val=\"04A0\" w:firstRow=\"1\" w:lastRow=\"0\" w:firstColumn=\"1\" w:lastColumn=\"0\" w:noHBand=\"0\" "
         "w:noVBand=\"1\"/></w:tblPr><w:tblGrid>";
    for (unsigned k = 0; k < columns; ++k) x += "<w:gridCol w:w=\"2000\"/>";
    x += "</w:tblGrid>";
    for (unsigned i = 0; i <= rows; ++i) {
        x += "<w:tr w:rsidR=\"" + rsid(c) + "\">";
        if (i == 0) x += "<w:trPr><w:tblHeader/></w:trPr>";
        unsigned k = 0;
        // With four columns the joined cell covers grid columns 0 and 1, k goes on at 2 and two
        // plain cells follow: three cells over four columns. Asking for more than two columns
        // leaves at least one cell beside the pair.
        if (i == 1 && columns > 2) {
            // one joined pair per table, and a cell merged down over two rows
            cell(x, r, c, false, "", 2);
            k = 2;
        }
        for (; k < columns; ++k) {
            // Row 2 opens the vertical merge in the last column and row 3 continues it with a bare
            // w:vMerge. Unlike a horizontal span, the covered cell stays in its row, so cell is
            // called for it as usual.
            const char* merge = "";
            if (k + 1 == columns && i == 2)
                merge = "<w:vMerge w:val=\"restart\"/>";
            else if (k + 1 == columns && i == 3)
                merge = "<w:vMerge/>";
            cell(x, r, c, i == 0, merge);
        }
        x += "</w:tr>";
    }
    x += "</w:tbl>";
}

// The pictures all embed rId8, which kDocumentRels maps to media/image1.png, so one image file
// serves any number of figures. w:keepNext holds the picture with the caption paragraph written
// after it. The size stands in both wp:extent and a:ext and should be changed in both.
void figure(std::string& x, Rng& r, Counters& c) {
    ++c.figure;
    std::string n = std::to_string(c.figure);
    open_paragraph(x, c);
    x += "<w:pPr><w:keepNext/><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:noProof/></w:rPr><w:drawing>"
         "<wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" wp14:anchorId=\"1A2B3C4D\" "
         "wp14:editId=\"5E6F7A8B\"><wp:extent cx=\"3600000\" cy=\"2400000\"/><wp:effectExtent l=\"0\" t=\"0\" "
         "r=\"0\" b=\"0\"/><wp:docPr id=\"" +
         n + "\" name=\"Picture " + n +
         "\" descr=\"a chart\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" noChangeAspect=\"1\"/>"
         "</wp:cNvGraphicFramePr><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
         "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic "
         "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr id=\"" +
         n +
         "\" name=\"image1.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rId8\">"
         "<a:extLst><a:ext uri=\"{28A0092B-C50C-407E-A947-70E740481C1C}\"/></a:extLst></a:blip><a:stretch>"
         "<a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext "
         "cx=\"3600000\" cy=\"2400000\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>"
         "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
    caption(x, r, c, "Figure", c.figure);
}

void display_math(std::string& x, Rng& r, Counters& c) {
    open_paragraph(x, c);
    const char* font = "<w:rPr><w:rFonts w:ascii=\"Cambria Math\" w:hAnsi=\"Cambria Math\"/></w:rPr>";
    // Appends one math run to x through the captured reference, so calls and direct appends land
    // in the file in the order they are made. t is not escaped.
    auto mr = [&](const std::string& t) { x += std::string("<m:r>") + font + "<m:t>" + t + "</m:t></m:r>"; };
    x += "<m:oMathPara><m:oMathParaPr><m:jc m:val=\"center\"/></m:oMathParaPr><m:oMath>";
    // The choices are the quadratic formula, a sum of a_k from k=1 to n with a drawn value, and
    // f(x) = e^-x. A case must close the elements it opens, because the code after the switch
    // closes just m:oMath, m:oMathPara and w:p.
    switch (r.below(3)) {
    case 0:
        mr("x");
        mr("=");
        x += "<m:f><m:fPr><m:ctrlPr>";
        x += font;
        x += "</m:ctrlPr></m:fPr><m:num>";
        mr("-b±");
        x += "<m:rad><m:radPr><m:degHide m:val=\"1\"/></m:radPr><m:deg/><m:e><m:sSup><m:e>";
        mr("b");
        x += "</m:e><m:sup>";
        mr("2");
        x += "</m:sup></m:sSup>";
        mr("-4ac");
        x += "</m:e></m:rad></m:num><m:den>";
        mr("2a");
        x += "</m:den></m:f>";
        break;
    case 1:
        x += "<m:nary><m:naryPr><m:chr m:val=\"∑\"/><m:limLoc m:val=\"undOvr\"/></m:naryPr><m:sub>";
        mr("k=1");
        x += "</m:sub><m:sup>";
        mr("n");
        x += "</m:sup><m:e><m:sSub><m:e>";
        mr("a");
        x += "</m:e><m:sub>";
        mr("k");
        x += "</m:sub></m:sSub></m:e></m:nary>";
        mr("=" + std::to_string(r.below(1000)));
        break;
    default:
        mr("f");
        x += "<m:d><m:e>";
        mr("x");
        x += "</m:e></m:d>";
        mr("=");
        x += "<m:sSup><m:e>";
        mr("e");
        x += "</m:e><m:sup>";
        mr("-x");
        x += "</m:sup></m:sSup>";
        break;
    }
    x += "</m:oMath></m:oMathPara></w:p>";
}

// One chapter-like stretch of the usual mix.
void unit(std::string& x, Rng& r, Counters& c, unsigned n) {
    // Units 0 to 7 get heading levels 1, 2, 3, 2, 2, 3, 2, 2, and unit 8 gets 1 again, since the
    // test for 8 comes first. The rest also follows from n: unit 3 has a table and a display
    // equation, unit 4 a list and a figure.
    heading(x, r, c, n % 8 == 0 ? 1 : (n % 3 == 2 ? 3 : 2));
    unsigned paragraphs = 2 + r.below(3);
    for (unsigned i = 0; i < paragraphs; ++i) paragraph(x, r, c);
    if (n % 2 == 0) nested_list(x, r, c);
    paragraph(x, r, c);
    if (n % 3 == 0) table(x, r, c, 4 + r.below(4), 3 + r.below(3));
    if (n % 3 == 1) figure(x, r, c);
    if (n % 2 == 1) display_math(x, r, c);
    paragraph(x, r, c);
}

// Has to run after the body is complete, with count equal to the final c.note: the loop then gives
// one w:footnote for each id from 1 to count that footnote_reference wrote. With a count of 0 just
// the two separators remain.
std::string footnotes_xml(Rng& r, unsigned count) {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:footnotes";
    x += kMainNamespaces;
    x += "><w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>"
         "<w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r><w:continuationSeparator/></w:r>"
         "</w:p></w:footnote>";
    for (unsigned i = 1; i <= count; ++i) {
        x += "<w:footnote w:id=\"" + std::to_string(i) +
             "\"><w:p><w:pPr><w:pStyle w:val=\"FootnoteText\"/></w:pPr><w:r><w:rPr><w:rStyle "
             "w:val=\"FootnoteReference\"/></w:rPr><w:footnoteRef/></w:r>";
        plain_run(x, r, 4 + r.below(10));
        x += "</w:p></w:footnote>";
    }
    x += "</w:footnotes>";
    return x;
}

// ---- the package -----------------------------------------------------------------

class Package {
public:
    // ZIP_TRUNCATE makes libzip ignore what an existing file holds. A failure ends the program
    // with status 1, so the other methods can rely on zip_ being set.
    explicit Package(const char* path) {
        int error = 0;
        zip_ = zip_open(path, ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (zip_ == nullptr) {
            std::fprintf(stderr, "make_docx: cannot create %s\n", path);
            std::exit(1);
        }
    }
    // The bytes must live until close(); they are kept here.
    void add(const std::string& name, std::string data) {
        // libzip keeps a pointer to these bytes and reads them when the archive is closed. A deque
        // does not move its elements on emplace_back; in a vector a growing array would move the
        // strings, and the bytes of short ones with them. The last argument 0 leaves the memory to
        // kept_.
        const std::string& kept = kept_.emplace_back(std::move(data));
        zip_source_t* src = zip_source_buffer(zip_, kept.data(), kept.size(), 0);
        // After zip_file_add succeeds the archive owns src, so it is freed here just on failure.
        if (src == nullptr || zip_file_add(zip_, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(src);
            fail(name.c_str());
        }
    }
    // zip_close compresses and writes the entries, reading the strings in kept_. On failure it
    // leaves the archive open, which is why fail can still ask zip_ for the message.
    void close() {
        if (zip_close(zip_) != 0) fail("the package");
    }

private:
    [[noreturn]] void fail(const char* what) {
        std::fprintf(stderr, "make_docx: cannot write %s: %s\n", what, zip_strerror(zip_));
        std::exit(1);
    }
    zip_t* zip_ = nullptr;
    std::deque<std::string> kept_;
};

// Extensions give the default type and the overrides name single parts, with a leading slash that
// the entry names in main lack. A new part with the extension xml and a type of its own needs a
// line here besides its add call.
constexpr const char* kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"png\" ContentType=\"image/png\"/>"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "<Override PartName=\"/word/numbering.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/>"
    "<Override PartName=\"/word/footnotes.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml\"/>"
    "</Types>";

// The entry point for a reader: this relationship leads from the package to the main part. Its
// target is relative to the package root.
constexpr const char* kPackageRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"word/document.xml\"/></Relationships>";

// Targets are relative to word/, so media/image1.png means word/media/image1.png. figure uses rId8
// by name and must change with it; the other three parts are found by relationship type.
constexpr const char* kDocumentRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "numbering\" Target=\"numbering.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "styles\" Target=\"styles.xml\"/>"
    "<Relationship Id=\"rId6\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "footnotes\" Target=\"footnotes.xml\"/>"
    "<Relationship Id=\"rId8\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "image\" Target=\"media/image1.png\"/></Relationships>";

}  // namespace

int main(int argc, char** argv) {
    // strtol gives 0 for text that does not start with a number, so such input, a wrong argument
    // count and sizes below 1 all end in the usage message and status 2.
    long megabytes = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
    if (megabytes <= 0) {
        std::fprintf(stderr, "usage: make_docx OUT.docx MEGABYTES\n");
        return 2;
    }
    Rng r;
    Counters c;
    std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document";
    document += kMainNamespaces;
    document += "><w:body>";
    // The shift turns mebibytes into bytes: 5 becomes 5242880. Whole units are added until that
    // size is reached, so the part ends somewhat above it, and the extra 64 KiB reserved is room
    // for the last unit and the tail.
    std::size_t target = static_cast<std::size_t>(megabytes) << 20;
    document.reserve(target + (1 << 16));
    for (unsigned n = 0; document.size() < target; ++n) unit(document, r, c, n);
    document += "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1417\" w:right=\"1417\" "
                "w:bottom=\"1134\" w:left=\"1417\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/>"
                "<w:cols w:space=\"708\"/></w:sectPr></w:body></w:document>";
    // Taken now because document is moved into the package below, while the summary still needs
    // its size.
    const std::size_t size = document.size();

    Package p(argv[1]);
    p.add("[Content_Types].xml", kContentTypes);
    p.add("_rels/.rels", kPackageRels);
    p.add("word/_rels/document.xml.rels", kDocumentRels);
    p.add("word/document.xml", std::move(document));
    p.add("word/styles.xml", styles_xml());
    p.add("word/numbering.xml", numbering_xml());
    // c.note is final here, as the body was finished before the package was opened.
    p.add("word/footnotes.xml", footnotes_xml(r, c.note));
    p.add("word/media/image1.png", png_picture(1));
    p.close();
    std::printf("%s: word/document.xml %.1f MB, %u headings, %u tables, %u figures, %u footnotes\n", argv[1],
                static_cast<double>(size) / (1 << 20), c.heading, c.table, c.figure, c.note);
    return 0;
}
