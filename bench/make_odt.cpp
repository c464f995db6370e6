// Writes large .odt packages shaped like the ones office suites save:
// headings with bookmarks, paragraphs with styled spans and characters that
// LaTeX must escape, nested lists, captioned tables, captioned pictures and
// formula objects, repeated with varying words until content.xml reaches
// the asked size.
//
//   make_odt OUT.odt mix MEGABYTES
//   make_odt OUT.odt table CELLS
//   make_odt OUT.odt objects COUNT      (COUNT formula objects and pictures)
#include <zip.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>

#include "pieces.h"

namespace {

using bench::png_picture;
using bench::Rng;
using bench::words;

// ---- package pieces ---------------------------------------------------------

constexpr const char* kNamespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
    " xmlns:loext=\"urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0\""
    " office:version=\"1.3\"";

// The styles the body blocks name: P1 to P4 for paragraphs, T1 bold and T2 italic for spans, fr1
// to fr3 for frames, L1 bullets and L2 numbers for lists. Each table uses the Table1 styles,
// whatever its own name and column count. Renaming a style here means changing the functions that
// cite it, since the names are repeated there as plain text.
constexpr const char* kAutomaticStyles =
    "<office:automatic-styles>"
    "<style:style style:name=\"Table1\" style:family=\"table\"><style:table-properties style:width=\"17cm\" "
    "table:align=\"margins\"/></style:style>"
    "<style:style style:name=\"Table1.A\" style:family=\"table-column\"><style:table-column-properties "
    "style:column-width=\"4.25cm\" style:rel-column-width=\"16383*\"/></style:style>"
    "<style:style style:name=\"Table1.A1\" style:family=\"table-cell\"><style:table-cell-properties "
    "fo:padding=\"0.097cm\" fo:border=\"0.5pt solid #000000\"/></style:style>"
    "<style:style style:name=\"P1\" style:family=\"paragraph\" style:parent-style-name=\"Text_20_body\">"
    "<style:paragraph-properties fo:text-align=\"justify\" style:justify-single-word=\"false\"/></style:style>"
    "<style:style style:name=\"P2\" style:family=\"paragraph\" style:parent-style-name=\"Standard\">"
    "<style:paragraph-properties fo:text-align=\"center\"/></style:style>"
    "<style:style style:name=\"P3\" style:family=\"paragraph\" style:parent-style-name=\"Table_20_Contents\"/>"
    "<style:style style:name=\"P4\" style:family=\"paragraph\" style:parent-style-name=\"List_20_Paragraph\" "
    "style:list-style-name=\"L1\"/>"
    "<style:style style:name=\"T1\" style:family=\"text\"><style:text-properties fo:font-weight=\"bold\" "
    "style:font-weight-asian=\"bold\" style:font-weight-complex=\"bold\"/></style:style>"
    "<style:style style:name=\"T2\" style:family=\"text\"><style:text-properties fo:font-style=\"italic\" "
    "style:font-style-asian=\"italic\" style:font-style-complex=\"italic\"/></style:style>"
    "<style:style style:name=\"fr1\" style:family=\"graphic\" style:parent-style-name=\"Frame\">"
    "<style:graphic-properties style:vertical-pos=\"top\" style:horizontal-pos=\"center\"/></style:style>"
    "<style:style style:name=\"fr2\" style:family=\"graphic\" style:parent-style-name=\"Graphics\">"
    "<style:graphic-properties style:mirror=\"none\" fo:clip=\"rect(0cm, 0cm, 0cm, 0cm)\"/></style:style>"
    "<style:style style:name=\"fr3\" style:family=\"graphic\" style:parent-style-name=\"Formula\">"
    "<style:graphic-properties style:vertical-pos=\"middle\" style:vertical-rel=\"text\"/>"
    "</style:style>"
    "<text:list-style style:name=\"L1\">"
    "<text:list-level-style-bullet text:level=\"1\" text:style-name=\"Bullet_20_Symbols\" "
    "text:bullet-char=\"•\"><style:list-level-properties text:list-level-position-and-space-mode="
    "\"label-alignment\"><style:list-level-label-alignment text:label-followed-by=\"listtab\" "
    "fo:text-indent=\"-0.635cm\" fo:margin-left=\"1.27cm\"/></style:list-level-properties>"
    "</text:list-level-style-bullet>"
    "<text:list-level-style-bullet text:level=\"2\" text:style-name=\"Bullet_20_Symbols\" "
    "text:bullet-char=\"◦\"/></text:list-style>"
    "<text:list-style style:name=\"L2\">"
    "<text:list-level-style-number text:level=\"1\" style:num-suffix=\".\" style:num-format=\"1\">"
    "<style:list-level-properties text:list-level-position-and-space-mode=\"label-alignment\">"
    "<style:list-level-label-alignment text:label-followed-by=\"listtab\" fo:text-indent=\"-0.635cm\" "
    "fo:margin-left=\"1.27cm\"/></style:list-level-properties></text:list-level-style-number>"
    "<text:list-level-style-number text:level=\"2\" style:num-suffix=\".\" style:num-format=\"a\"/>"
    "</text:list-style>"
    "</office:automatic-styles>";

// Leaves office:body and office:text open. The blocks are appended straight after this text, and
// kContentTail closes what is open here. The Table and Illustration sequences declared here are
// the ones that the captions of table() and figure() count with.
std::string content_head() {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content";
    x += kNamespaces;
    x += "><office:scripts/><office:font-face-decls><style:font-face style:name=\"Liberation Serif\" "
         "svg:font-family=\"'Liberation Serif'\" style:font-family-generic=\"roman\" "
         "style:font-pitch=\"variable\"/></office:font-face-decls>";
    x += kAutomaticStyles;
    x += "<office:body><office:text><text:sequence-decls>"
         "<text:sequence-decl text:display-outline-level=\"0\" text:name=\"Illustration\"/>"
         "<text:sequence-decl text:display-outline-level=\"0\" text:name=\"Table\"/>"
         "<text:sequence-decl text:display-outline-level=\"0\" text:name=\"Text\"/>"
         "<text:sequence-decl text:display-outline-level=\"0\" text:name=\"Drawing\"/>"
         "<text:sequence-decl text:display-outline-level=\"0\" text:name=\"Figure\"/>"
         "</text:sequence-decls>";
    return x;
}

constexpr const char* kContentTail = "</office:text></office:body></office:document-content>";

// Holds the named styles that the automatic styles in content.xml inherit from, and those the body
// uses directly, such as Caption's children Table and Illustration. In the style names _20_ stands
// for a space, and style:display-name carries the readable form.
std::string styles_xml() {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles";
    x += kNamespaces;
    x += "><office:styles>"
         "<style:style style:name=\"Standard\" style:family=\"paragraph\" style:class=\"text\"/>"
         "<style:style style:name=\"Text_20_body\" style:display-name=\"Text body\" style:family=\"paragraph\" "
         "style:parent-style-name=\"Standard\" style:class=\"text\"/>"
         "<style:style style:name=\"Heading\" style:family=\"paragraph\" style:parent-style-name=\"Standard\" "
         "style:next-style-name=\"Text_20_body\" style:class=\"text\"/>"
         "<style:style style:name=\"Heading_20_1\" style:display-name=\"Heading 1\" style:family=\"paragraph\" "
         "style:parent-style-name=\"Heading\" style:default-outline-level=\"1\" style:class=\"text\">"
         "<style:text-properties fo:font-size=\"130%\" fo:font-weight=\"bold\"/></style:style>"
         "<style:style style:name=\"Heading_20_2\" style:display-name=\"Heading 2\" style:family=\"paragraph\" "
         "style:parent-style-name=\"Heading\" style:default-outline-level=\"2\" style:class=\"text\">"
         "<style:text-properties fo:font-size=\"115%\" fo:font-weight=\"bold\"/></style:style>"
         "<style:style style:name=\"Caption\" style:family=\"paragraph\" style:parent-style-name=\"Standard\" "
         "style:class=\"extra\"><style:text-properties fo:font-style=\"italic\"/></style:style>"
         "<style:style style:name=\"Table\" style:family=\"paragraph\" style:parent-style-name=\"Caption\" "
         "style:class=\"extra\"/>"
         "<style:style style:name=\"Illustration\" style:family=\"paragraph\" "
         "style:parent-style-name=\"Caption\" style:class=\"extra\"/>"
         "<style:style style:name=\"Table_20_Contents\" style:display-name=\"Table Contents\" "
         "style:family=\"paragraph\" style:parent-style-name=\"Standard\" style:class=\"extra\"/>"
         "<style:style style:name=\"Table_20_Heading\" style:display-name=\"Table Heading\" "
         "style:family=\"paragraph\" style:parent-style-name=\"Table_20_Contents\" style:class=\"extra\">"
         "<style:text-properties fo:font-weight=\"bold\"/></style:style>"
         "<style:style style:name=\"List_20_Paragraph\" style:display-name=\"List Paragraph\" "
         "style:family=\"paragraph\" style:parent-style-name=\"Standard\" style:class=\"list\"/>"
         "<style:style style:name=\"Frame\" style:family=\"graphic\"/>"
         "<style:style style:name=\"Graphics\" style:family=\"graphic\"/>"
         "<style:style style:name=\"Formula\" style:family=\"graphic\"/>"
         "</office:styles></office:document-styles>";
    return x;
}

constexpr const char* kMeta =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-meta "
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" office:version=\"1.3\"><office:meta>"
    "<meta:generator>bench/make_odt</meta:generator></office:meta></office:document-meta>";

// The formula objects: MathML with the StarMath annotation, as saved.
struct Formula {
    // Both strings are pasted into the XML as they are, so markup characters in them must already
    // be escaped: the fourth formula writes its less-than sign as an entity.
    const char* mathml;
    const char* starmath;
};

constexpr Formula kFormulas[] = {
    {"<mrow><msub><mi>x</mi><mn>1</mn></msub><mo>=</mo><mfrac><mi>a</mi><mi>b</mi></mfrac></mrow>", "x_1 = a over b"},
    {"<mrow><msup><mi>e</mi><mrow><mi>i</mi><mi>π</mi></mrow></msup><mo>+</mo><mn>1</mn><mo>=</mo><mn>0</mn>"
     "</mrow>",
     "e^{i %pi} + 1 = 0"},
    {"<mrow><munderover><mo>∑</mo><mrow><mi>k</mi><mo>=</mo><mn>1</mn></mrow><mi>n</mi></munderover><msup>"
     "<mi>k</mi><mn>2</mn></msup><mo>=</mo><mfrac><mrow><mi>n</mi><mo>(</mo><mi>n</mi><mo>+</mo><mn>1</mn>"
     "<mo>)</mo></mrow><mn>2</mn></mfrac></mrow>",
     "sum from{k=1} to{n} k^2 = {n(n+1)} over 2"},
    {"<mrow><msqrt><mrow><msup><mi>a</mi><mn>2</mn></msup><mo>+</mo><msup><mi>b</mi><mn>2</mn></msup></mrow>"
     "</msqrt><mo>≤</mo><mi>a</mi><mo>+</mo><mi>b</mi></mrow>",
     "sqrt{a^2 + b^2} &lt;= a + b"},
    {"<mrow><mi>f</mi><mo stretchy=\"false\">(</mo><mi>x</mi><mo stretchy=\"false\">)</mo><mo>=</mo>"
     "<msubsup><mo>∫</mo><mn>0</mn><mi>x</mi></msubsup><mi>g</mi><mo stretchy=\"false\">(</mo><mi>t</mi>"
     "<mo stretchy=\"false\">)</mo><mi>d</mi><mi>t</mi></mrow>",
     "f(x) = int from 0 to x g(t) dt"},
};
// Taken from the array's size, so a formula added to kFormulas is also packed and cited in the mix
// shape with no other change.
constexpr unsigned kFormulaCount = sizeof kFormulas / sizeof kFormulas[0];

// The index wraps around, so any number of objects can be made from the few formulas: with five of
// them, i = 5 gives the first one again. The annotation sits beside the MathML inside semantics,
// so a reader can take either form.
std::string formula_document(unsigned i) {
    const Formula& f = kFormulas[i % kFormulaCount];
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE math:math PUBLIC \"-//OpenOffice.org//"
                    "DTD Modified W3C MathML 1.01//EN\" \"math.dtd\">\n"
                    "<math xmlns=\"http://www.w3.org/1998/Math/MathML\" display=\"block\"><semantics>";
    x += f.mathml;
    x += "<annotation encoding=\"StarMath 5.0\">";
    x += f.starmath;
    x += "</annotation></semantics></math>";
    return x;
}

// ---- body blocks -------------------------------------------------------------

struct Counters {
    // Each counter is raised before it is used, so numbering starts at 1. They run through the
    // whole document, which keeps bookmark, table and frame names unique, and main prints them at
    // the end.
    unsigned heading = 0;
    unsigned table = 0;
    unsigned figure = 0;
    unsigned object = 0;  // draw:frame names
};

void heading(std::string& x, Rng& r, Counters& c, int level) {
    ++c.heading;
    x += "<text:h text:style-name=\"Heading_20_" + std::to_string(level) + "\" text:outline-level=\"" +
         std::to_string(level) + "\">";
    // Every third heading has its text enclosed by a bookmark's start and end, and the others have
    // a point bookmark before the text, so both forms occur. Heading 3 gets _Ref100003; heading 1
    // gets __RefHeading___Toc2001_1000007. The start and end names must be equal, as the name is
    // what pairs them.
    if (c.heading % 3 == 0) {
        x += "<text:bookmark-start text:name=\"_Ref" + std::to_string(100000 + c.heading) + "\"/>";
        words(x, r, 3 + r.below(4));
        x += " &amp; more " + std::to_string(c.heading);
        x += "<text:bookmark-end text:name=\"_Ref" + std::to_string(100000 + c.heading) + "\"/>";
    } else {
        x += "<text:bookmark text:name=\"__RefHeading___Toc" + std::to_string(2000 + c.heading) + "_" +
             std::to_string(1000000 + c.heading * 7) + "\"/>";
        words(x, r, 3 + r.below(4));
        x += " &amp; more " + std::to_string(c.heading);
    }
    x += "</text:h>";
}

// Joins several pieces with single spaces and ends with a full stop. The draw chooses each piece:
// 0 bold, 1 italic, 2 words followed by a space element, 3 the fixed text with special characters,
// and any other value plain words.
void paragraph(std::string& x, Rng& r) {
    x += "<text:p text:style-name=\"P1\">";
    unsigned pieces = 3 + r.below(5);
    for (unsigned i = 0; i < pieces; ++i) {
        if (i > 0) x += ' ';
        switch (r.below(9)) {
        case 0:
            x += "<text:span text:style-name=\"T1\">";
            words(x, r, 1 + r.below(4));
            x += "</text:span>";
            break;
        case 1:
            x += "<text:span text:style-name=\"T2\">";
            words(x, r, 1 + r.below(4));
            x += "</text:span>";
            break;
        case 2:
            words(x, r, 2 + r.below(6));
            // Plain runs of spaces collapse to one in OpenDocument, so an extra space needs its
            // own element. If another piece follows, its joining space comes right after this one.
            x += "<text:s/>";
            break;
        case 3:
            // Percent, ampersand, underscore and hash are special to LaTeX, while the angle
            // brackets and the ampersand must also be escaped for XML. The é added below puts a
            // character of more than one byte into the text.
            x += "costs 5 % of &lt;total&gt; &amp; file_name #";
            x += std::to_string(r.below(100));
            x += " é";
            break;
        default: words(x, r, 5 + r.below(12)); break;
        }
    }
    x += ".</text:p>";
}

void item(std::string& x, Rng& r) {
    x += "<text:list-item><text:p text:style-name=\"P4\">";
    words(x, r, 4 + r.below(8));
    x += "</text:p></text:list-item>";
}

// Builds three outer items, the middle one holding a numbered list of its own. The inner list
// stands inside the item, after its paragraph, because that is how OpenDocument expresses a deeper
// level; closing the item first would end the nesting.
void nested_list(std::string& x, Rng& r) {
    // An xml:id may not begin with a digit, so the number follows a word. The remainder keeps it
    // to nine digits at most.
    x += "<text:list xml:id=\"list" + std::to_string(r.next() % 1000000000) + "\" text:style-name=\"L1\">";
    item(x, r);
    x += "<text:list-item><text:p text:style-name=\"P4\">";
    words(x, r, 3 + r.below(5));
    x += "</text:p><text:list text:style-name=\"L2\">";
    unsigned n = 2 + r.below(3);
    for (unsigned i = 0; i < n; ++i) item(x, r);
    x += "</text:list></text:list-item>";
    item(x, r);
    x += "</text:list>";
}

// Writes one cell with one paragraph. A span above 1 only adds the attribute: the caller must
// follow the cell with the covered cells it hides, as table() does.
void cell(std::string& x, Rng& r, bool head, unsigned span = 1) {
    x += "<table:table-cell table:style-name=\"Table1.A1\"";
    if (span > 1) x += " table:number-columns-spanned=\"" + std::to_string(span) + "\"";
    // Header cells are always text. For them the test stops at head and takes no draw, so the
    // random sequence moves on only for body cells.
    if (!head && r.below(3) == 0) {
        unsigned v = r.below(10000);
        std::string value = std::to_string(v / 100) + "." + std::to_string(v % 100);
        // The same string goes into the attribute and the paragraph, so the stored value and the
        // shown text agree.
        x += " office:value-type=\"float\" office:value=\"" + value + "\"><text:p text:style-name=\"P3\">" + value;
    } else {
        x += " office:value-type=\"string\"><text:p text:style-name=\"";
        x += head ? "Table_20_Heading\">" : "P3\">";
        words(x, r, 1 + r.below(3));
    }
    x += "</text:p></table:table-cell>";
}

// Writes one header row, then the given number of body rows, then the caption as a paragraph after
// the table. The header is not counted in rows, so rows = 0 still gives a table with its header.
void table(std::string& x, Rng& r, Counters& c, unsigned rows, unsigned columns) {
    ++c.table;
    x += "<table:table table:name=\"Table" + std::to_string(c.table) + "\" table:style-name=\"Table1\">";
    x += "<table:table-column table:style-name=\"Table1.A\" table:number-columns-repeated=\"" +
         std::to_string(columns) + "\"/>";
    x += "<table:table-header-rows><table:table-row>";
    for (unsigned k = 0; k < columns; ++k) cell(x, r, true);
    x += "</table:table-row></table:table-header-rows>";
    for (unsigned i = 0; i < rows; ++i) {
        x += "<table:table-row>";
        // Only the second body row is joined, so a table with fewer than two body rows has no
        // merge, nor has one with two columns or fewer.
        if (i == 1 && columns > 2) {
            // one joined pair per table, as a merge in the suite leaves it
            cell(x, r, false, 2);
            x += "<table:covered-table-cell/>";
            // Starts at 2 because the joined cell and its covered cell already fill two columns.
            // With five columns that is one cell spanning two, one covered and three plain, which
            // matches the other rows.
            for (unsigned k = 2; k < columns; ++k) cell(x, r, false);
        } else {
            for (unsigned k = 0; k < columns; ++k) cell(x, r, false);
        }
        x += "</table:table-row>";
    }
    x += "</table:table>";
    // The caption's reference names count from zero while the number shown counts from one: the
    // first table has refTable0 and shows 1. figure() does the same with refIllustration.
    x += "<text:p text:style-name=\"Table\">Table <text:sequence text:ref-name=\"refTable" +
         std::to_string(c.table - 1) +
         "\" text:name=\"Table\" text:formula=\"ooow:Table+1\" "
         "style:num-format=\"1\">" +
         std::to_string(c.table) + "</text:sequence>: ";
    words(x, r, 3 + r.below(6));
    x += "</text:p>";
}

// Nests the picture in a text box, so that the picture and its caption share one outer frame. The
// picture argument is a bare file name; main must add an entry of that name under Pictures/ or the
// reference points nowhere.
void figure(std::string& x, Rng& r, Counters& c, const std::string& picture) {
    ++c.figure;
    std::string n = std::to_string(c.figure);
    x += "<text:p text:style-name=\"Standard\"><draw:frame draw:style-name=\"fr1\" draw:name=\"Frame" + n +
         "\" text:anchor-type=\"as-char\" svg:width=\"17cm\" draw:z-index=\"" + n +
         "\"><draw:text-box fo:min-height=\"9.5cm\"><text:p text:style-name=\"Illustration\">"
         "<draw:frame draw:style-name=\"fr2\" draw:name=\"Image" +
         n + "\" text:anchor-type=\"as-char\" svg:width=\"17cm\" svg:height=\"9.5cm\" draw:z-index=\"" + n +
         "\"><draw:image xlink:href=\"Pictures/" + picture +
         "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\" draw:mime-type=\"image/png\"/>"
         "</draw:frame><text:line-break/>Illustration <text:sequence text:ref-name=\"refIllustration" +
         std::to_string(c.figure - 1) +
         "\" text:name=\"Illustration\" text:formula=\"ooow:Illustration+1\" style:num-format=\"1\">" + n +
         "</text:sequence>: ";
    words(x, r, 3 + r.below(6));
    x += "</text:p></draw:text-box></draw:frame></text:p>";
}

// Two numbers are at work here. c.object names the frame and is new for each call, while object
// names the directory in the package and may repeat: in the mix shape many frames cite the same
// few objects. The frame holds the formula and then its replacement picture, under the two paths
// that add_object creates.
void formula_frame(std::string& x, Counters& c, unsigned object) {
    ++c.object;
    std::string name = "Object " + std::to_string(object);
    x += "<draw:frame draw:style-name=\"fr3\" draw:name=\"Formula" + std::to_string(c.object) +
         "\" text:anchor-type=\"as-char\" svg:width=\"3.2cm\" svg:height=\"0.9cm\" draw:z-index=\"" +
         std::to_string(c.object) + "\"><draw:object xlink:href=\"./" + name +
         "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"><loext:p/></draw:object>"
         "<draw:image xlink:href=\"./ObjectReplacements/" +
         name + "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame>";
}

// A display formula in its own paragraph, or one inside running text.
void formula_paragraph(std::string& x, Rng& r, Counters& c, unsigned object) {
    if (r.below(2) == 0) {
        x += "<text:p text:style-name=\"P2\">";
        formula_frame(x, c, object);
        x += "</text:p>";
    } else {
        x += "<text:p text:style-name=\"P1\">";
        words(x, r, 4 + r.below(6));
        x += " ";
        formula_frame(x, c, object);
        x += " ";
        words(x, r, 4 + r.below(6));
        x += ".</text:p>";
    }
}

// One chapter-like stretch of the usual mix.
void unit(std::string& x, Rng& r, Counters& c, unsigned n) {
    // Chapters open with level 1 at n = 0, 8, 16 and so on, and that test comes first: n = 8 also
    // has remainder 2 by three, but still gets level 1.
    heading(x, r, c, n % 8 == 0 ? 1 : (n % 3 == 2 ? 3 : 2));
    unsigned paragraphs = 2 + r.below(3);
    for (unsigned i = 0; i < paragraphs; ++i) paragraph(x, r);
    // The remainders by two and three repeat every six units. n = 0 has a list and a table, 1 a
    // figure and a formula, 2 a list, 3 a table and a formula, 4 a list and a figure, 5 a formula.
    if (n % 2 == 0) nested_list(x, r);
    paragraph(x, r);
    if (n % 3 == 0) table(x, r, c, 4 + r.below(4), 3 + r.below(3));
    if (n % 3 == 1) figure(x, r, c, "pic.png");
    // Objects are numbered from 1, and for this shape main packs 1 to kFormulaCount, so the number
    // cited must stay within that range.
    if (n % 2 == 1) formula_paragraph(x, r, c, 1 + r.below(kFormulaCount));
    paragraph(x, r);
}

// ---- the package -----------------------------------------------------------------

class Package {
public:
    explicit Package(const char* path) {
        int error = 0;
        // An existing file is to be replaced rather than added to. libzip writes the archive out
        // in zip_close, so until close() the entries exist only in memory.
        zip_ = zip_open(path, ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (zip_ == nullptr) {
            // There is no archive to ask for the message when opening fails, so it is built from
            // the error code alone.
            zip_error_t e;
            zip_error_init_with_code(&e, error);
            std::fprintf(stderr, "make_odt: cannot create %s: %s\n", path, zip_error_strerror(&e));
            std::exit(1);
        }
    }

    // The bytes must live until close(); they are kept here.
    void add(const std::string& name, std::string data, bool store = false) {
        // The source made below points into this string and does not copy it. A deque leaves its
        // elements in place when it grows at the end; a vector would move them, and the address of
        // a short string's bytes would change with it.
        const std::string& kept = kept_.emplace_back(std::move(data));
        zip_source_t* src = zip_source_buffer(zip_, kept.data(), kept.size(), 0);
        zip_int64_t index = src == nullptr ? -1 : zip_file_add(zip_, name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive takes over the source only when zip_file_add succeeds, so after a
            // failure it is still ours to free. Freeing a null source does nothing.
            zip_source_free(src);
            fail(name.c_str());
        }
        if (store && zip_set_file_compression(zip_, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0) {
            fail(name.c_str());
        }
    }

    // Adds the data and lists it in the manifest. The mimetype entry and the manifest itself go
    // through add() instead and so get no line.
    void add_entry(const std::string& name, std::string data, const char* media_type) {
        add(name, std::move(data));
        manifest_lines_ += "<manifest:file-entry manifest:full-path=\"" + name + "\" manifest:media-type=\"" +
                           media_type + "\"/>";
    }

    // Adds a manifest line only, no archive entry. The slash at the end marks the name as a
    // directory, and the media type tells a reader that what lies there is a formula document.
    void add_directory_entry(const std::string& name, const char* media_type) {
        manifest_lines_ += "<manifest:file-entry manifest:full-path=\"" + name + "/\" manifest:media-type=\"" +
                           media_type + "\"/>";
    }

    // To be called once, after the last entry: the manifest is built from the lines gathered so
    // far. zip_close then reads the kept buffers, compresses them and writes the file, so this is
    // where a full disk or a bad path shows up.
    void close() {
        std::string m = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest xmlns:manifest=\"urn:"
                        "oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.3\">"
                        "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.3\" "
                        "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>";
        m += manifest_lines_;
        m += "</manifest:manifest>";
        add("META-INF/manifest.xml", std::move(m));
        if (zip_close(zip_) != 0) fail("the package");
    }

private:
    [[noreturn]] void fail(const char* what) {
        std::fprintf(stderr, "make_odt: cannot write %s: %s\n", what, zip_strerror(zip_));
        std::exit(1);
    }
    zip_t* zip_ = nullptr;
    std::deque<std::string> kept_;
    std::string manifest_lines_;
};

// Packs what formula_frame cites under the same number: the formula document, a manifest line for
// its directory, and the replacement picture. Numbers start at 1 and formulas at 0, so Object 1
// holds the first formula and Object 6 holds it again.
void add_object(Package& p, unsigned number) {
    std::string dir = "Object " + std::to_string(number);
    p.add_entry(dir + "/content.xml", formula_document(number - 1), "text/xml");
    p.add_directory_entry(dir, "application/vnd.oasis.opendocument.formula");
    // the picture the suite shows when it cannot run the formula editor
    p.add_entry("ObjectReplacements/" + dir, png_picture(number), "application/x-openoffice-gdimetafile");
}

int usage() {
    std::fprintf(stderr, "usage: make_odt OUT.odt mix MEGABYTES\n"
                         "       make_odt OUT.odt table CELLS\n"
                         "       make_odt OUT.odt objects COUNT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return usage();
    const char* out = argv[1];
    std::string_view shape = argv[2];
    long amount = std::strtol(argv[3], nullptr, 10);
    // strtol gives 0 for text that is not a number, so that is turned down here together with zero
    // and negative amounts.
    if (amount <= 0) return usage();

    Rng r;
    Counters c;
    std::string content = content_head();
    Package p(out);
    // An OpenDocument package has this entry first and uncompressed, so that its type can be read
    // at a fixed place in the file. It must therefore be added before anything else.
    p.add("mimetype", "application/vnd.oasis.opendocument.text", true);

    if (shape == "mix") {
        std::size_t target = static_cast<std::size_t>(amount) << 20;
        // The loop stops after the unit that passes the target, so the text runs a little over;
        // the extra 64 KiB leaves room for that unit and the tail without a new allocation.
        content.reserve(target + (1 << 16));
        for (unsigned n = 0; content.size() < target; ++n) unit(content, r, c, n);
        // Each figure of this shape cites pic.png, so one picture is enough.
        p.add_entry("Pictures/pic.png", png_picture(1), "image/png");
        for (unsigned i = 1; i <= kFormulaCount; ++i) add_object(p, i);
    } else if (shape == "table") {
        constexpr unsigned kColumns = 10;
        // Rounds up to full rows of ten: 95 cells give (95 + 9) / 10 = 10 rows, which makes 100
        // cells.
        unsigned rows = static_cast<unsigned>((amount + kColumns - 1) / kColumns);
        heading(content, r, c, 1);
        paragraph(content, r);
        table(content, r, c, rows - 1, kColumns);  // the header row is the first
        paragraph(content, r);
    } else if (shape == "objects") {
        auto count = static_cast<unsigned>(amount);
        for (unsigned i = 1; i <= count; ++i) {
            // True for 1, 51, 101 and so on, so the first object has a heading before it and the
            // rest come in groups of fifty.
            if (i % 50 == 1) heading(content, r, c, 1);
            formula_paragraph(content, r, c, i);
            figure(content, r, c, "pic" + std::to_string(i) + ".png");
            if (i % 5 == 0) paragraph(content, r);
        }
        // Runs over the same numbers as the loop above, so each picture and object cited there
        // gets its entry. Here every figure has a picture of its own.
        for (unsigned i = 1; i <= count; ++i) {
            p.add_entry("Pictures/pic" + std::to_string(i) + ".png", png_picture(i), "image/png");
            add_object(p, i);
        }
    } else {
        return usage();
    }
    content += kContentTail;
    // Taken before the move below, which leaves content without its text.
    std::size_t size = content.size();
    p.add_entry("content.xml", std::move(content), "text/xml");
    p.add_entry("styles.xml", styles_xml(), "text/xml");
    p.add_entry("meta.xml", kMeta, "text/xml");
    p.close();
    std::printf("%s: content.xml %.1f MB, %u headings, %u tables, %u figures, %u formulas\n", out,
                static_cast<double>(size) / (1 << 20), c.heading, c.table, c.figure, c.object);
    return 0;
}
