// The page as the document sets it, read back from the PDF: paper sizes
// (pdfinfo), where the words stand (pdftotext -bbox), the heads and feet
// on every page; the same documents written by both readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "support/package.h"

namespace skelvor::test {
namespace {

// ---- documents ---------------------------------------------------------------

struct Paper {
    double width = 210;  // millimetres
    // The defaults make an upright A4 sheet.
    double height = 297;
    // One value serves the four sides; the tests compare it with the left and right edges found in
    // the PDF.
    double margin = 20;
};

// One paragraph of a test document. For a section, words is the first paragraph of the new
// section, and the blocks after it belong to that section until another begins. The paper is read
// for that kind alone.
struct Block {
    // A breaking_heading is a top-level heading with a page break before it: through a paragraph
    // style in OpenDocument, through a paragraph property in Word.
    enum Kind { text, heading, breaking_heading, section } kind = text;
    std::string words;
    Paper paper;  // of a section that begins here
};

// Describes a document without saying in which format. write_odf and write_word turn the same
// value into a package each, so one expectation can be held against both readers. The tests fill
// it by position, so the order of the fields matters.
struct Document {
    Paper paper;
    bool running = false;     // a head "Running head" and a foot "Page N of M"
    bool first_head = false;  // the first page's head is "First head"
    // With 1, no column markup is written. In OpenDocument a larger number reaches the first page
    // layout alone, in Word each section.
    int columns = 1;
    std::vector<Block> blocks;
};

// Must be long enough to fill several lines: the right edge of the body is measured at the ends of
// justified lines, and a short line would end too early.
const std::string kLong =
    "Words of a long paragraph fill the lines from the left margin to the right one so that the edges of the body "
    "show where the margins put them, and the paragraph runs on over several lines of the page with more words "
    "than one line can hold, set justified by LaTeX as it sets every paragraph.";

// -- OpenDocument

std::string odf_layout(const std::string& name, const Paper& p) {
    // ODF lengths are written in centimetres here; 210 mm becomes "21.000000cm", as std::to_string
    // prints six decimals.
    const auto cm = [](double mm) { return std::to_string(mm / 10) + "cm"; };
    // The head and foot have no minimum height and stand half a centimetre from the body.
    return "<style:page-layout style:name=\"" + name + "\"><style:page-layout-properties fo:page-width=\"" +
           cm(p.width) + "\" fo:page-height=\"" + cm(p.height) + "\" fo:margin-top=\"" + cm(p.margin) +
           "\" fo:margin-bottom=\"" + cm(p.margin) + "\" fo:margin-left=\"" + cm(p.margin) + "\" fo:margin-right=\"" +
           cm(p.margin) +
           "\"/><style:header-style><style:header-footer-properties fo:min-height=\"0cm\" "
           "fo:margin-bottom=\"0.5cm\"/></style:header-style><style:footer-style><style:header-footer-properties "
           "fo:min-height=\"0cm\" fo:margin-top=\"0.5cm\"/></style:footer-style></style:page-layout>";
}

// Walks the blocks once and grows four strings side by side: page layouts, master pages, automatic
// styles and the body. The layouts and master pages go into styles.xml, the paragraph styles that
// point at them into content.xml, so the names must agree across the two parts.
void write_odf(const std::string& path, const Document& d) {
    const std::string ns = "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                           "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
                           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                           "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\"";
    // pm0 belongs to the paper the document opens with; sections add pm1, pm2 and so on behind it.
    std::string layouts = odf_layout("pm0", d.paper);
    std::string masters;
    // The stored values are both 1 on purpose. A converter that copied them would print "Page 1 of
    // 1" on a second page, which the tests for "Page 2 of 2" would catch.
    const std::string running = d.running
                                    ? "<style:header><text:p>Running head</text:p></style:header><style:footer><text:p "
                                      "text:style-name=\"Centred\">Page <text:page-number>1</text:page-number> of "
                                      "<text:page-count>1</text:page-count></text:p></style:footer>"
                                    : "";
    const std::string first = d.first_head ? "<style:header-first><text:p>First head</text:p></style:header-first>"
                                           : "";
    // Turns the self-closing properties element into one with a columns child, by replacing the
    // two characters "/>" before the header style. It has to run before the loop: layouts holds
    // pm0 alone here, so no section layout can be hit.
    if (d.columns > 1) {
        layouts.replace(layouts.find("/><style:header-style>"), 2,
                        "><style:columns fo:column-count=\"" + std::to_string(d.columns) +
                            "\" fo:column-gap=\"1cm\"/></style:page-layout-properties>");
    }
    // Standard is the master page for paragraphs whose style names no other. The first-page head
    // is put here and not on the section masters below.
    masters += "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm0\">" + running + first +
               "</style:master-page>";
    // Inherits the look of the heading from styles.xml and adds the page break.
    std::string automatic = "<style:style style:name=\"Break\" style:family=\"paragraph\" "
                            "style:parent-style-name=\"Heading_20_1\"><style:paragraph-properties "
                            "fo:break-before=\"page\"/></style:style>";
    std::string body;
    int sections = 0;
    for (const Block& b : d.blocks) {
        switch (b.kind) {
        case Block::text: body += "<text:p text:style-name=\"Standard\">" + b.words + "</text:p>"; break;
        case Block::heading:
            body += "<text:h text:style-name=\"Heading_20_1\" text:outline-level=\"1\">" + b.words + "</text:h>";
            break;
        case Block::breaking_heading:
            body += "<text:h text:style-name=\"Break\" text:outline-level=\"1\">" + b.words + "</text:h>";
            break;
        // One number ties three names together: the first section gives layout pm1, master page M1
        // and paragraph style P1. A paragraph whose style names a master page starts a new page on
        // it, so the section needs no other mark in the body.
        case Block::section: {
            const std::string n = std::to_string(++sections);
            layouts += odf_layout("pm" + n, b.paper);
            masters += "<style:master-page style:name=\"M" + n + "\" style:page-layout-name=\"pm" + n + "\">" +
                       running + "</style:master-page>";
            automatic += "<style:style style:name=\"P" + n +
                         "\" style:family=\"paragraph\" style:parent-style-name=\"Standard\" "
                         "style:master-page-name=\"M" +
                         n + "\"/>";
            body += "<text:p text:style-name=\"P" + n + "\">" + b.words + "</text:p>";
            break;
        }
        }
    }
    // Sizes are chosen to match write_word: 11pt for text and 16pt for headings. "Heading_20_1" is
    // the encoded form of "Heading 1", since a space is not allowed in a style name.
    const std::string styles =
        "<office:document-styles " + ns +
        "><office:styles><style:default-style style:family=\"paragraph\"><style:text-properties "
        "fo:font-size=\"11pt\"/></style:default-style><style:style style:name=\"Standard\" "
        "style:family=\"paragraph\"/><style:style style:name=\"Centred\" style:family=\"paragraph\">"
        "<style:paragraph-properties fo:text-align=\"center\"/></style:style><style:style "
        "style:name=\"Heading_20_1\" style:family=\"paragraph\"><style:paragraph-properties "
        "fo:margin-top=\"0.4cm\" fo:margin-bottom=\"0.2cm\"/><style:text-properties fo:font-size=\"16pt\" "
        "fo:font-weight=\"bold\"/></style:style></office:styles><office:automatic-styles>" +
        layouts + "</office:automatic-styles><office:master-styles>" + masters +
        "</office:master-styles></office:document-styles>";
    write_odt(path, content_xml(body, automatic), {{"styles.xml", styles}});
}

// -- Word

std::string twips(double mm) { return std::to_string(static_cast<long>(mm * 1440 / 25.4 + 0.5)); }

// Builds the properties of one section. with_refs is true for the first section alone: in Word, a
// section without its own references takes over the heads and feet of the one before, so the
// running head carries on.
std::string word_section(const Paper& p, const Document& d, bool with_refs) {
    std::string refs;
    if (with_refs && d.running) {
        refs += "<w:headerReference w:type=\"default\" r:id=\"rH\"/><w:footerReference w:type=\"default\" "
                "r:id=\"rF\"/>";
    }
    if (with_refs && d.first_head) refs += "<w:headerReference w:type=\"first\" r:id=\"rH1\"/>";
    // Word measures in twips, 1440 to the inch, and twips() rounds to the nearest: 210 mm is
    // 11905.5 and becomes 11906, a 20 mm margin becomes 1134. Head and foot stand at half the
    // margin. Width and height are already the turned sheet's; orient just states it.
    std::string s = "<w:sectPr>" + refs + "<w:pgSz w:w=\"" + twips(p.width) + "\" w:h=\"" + twips(p.height) + "\"" +
                    (p.width > p.height ? " w:orient=\"landscape\"" : "") + "/><w:pgMar w:top=\"" + twips(p.margin) +
                    "\" w:right=\"" + twips(p.margin) + "\" w:bottom=\"" + twips(p.margin) + "\" w:left=\"" +
                    twips(p.margin) + "\" w:header=\"" + twips(p.margin / 2) + "\" w:footer=\"" + twips(p.margin / 2) +
                    "\" w:gutter=\"0\"/>";
    // 567 twips are 1 cm, the same gap as in write_odf.
    if (d.columns > 1) s += "<w:cols w:num=\"" + std::to_string(d.columns) + "\" w:space=\"567\"/>";
    // Without titlePg Word ignores a reference of type "first". It follows the columns because the
    // schema fixes the order of these elements.
    if (with_refs && d.first_head) s += "<w:titlePg/>";
    return s + "</w:sectPr>";
}

// Writes the document as a Word package. The difference from write_odf is where a section is
// described: Word stores the properties of a section at its end, in its last paragraph or at the
// end of the body, not where it begins.
void write_word(const std::string& path, const Document& d) {
    const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    // The space is preserved so that words at the edge of a run do not lose theirs; the properties
    // element is left out when there is nothing to put in it.
    const auto para = [](const std::string& words, const std::string& ppr = "") {
        return "<w:p>" + (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") + "<w:r><w:t xml:space=\"preserve\">" +
               words + "</w:t></w:r></w:p>";
    };
    std::string body;
    // The paper of the section being written, kept until its properties come out at the section's
    // end.
    Paper paper = d.paper;
    bool first_section = true;
    for (std::size_t i = 0; i < d.blocks.size(); ++i) {
        const Block& b = d.blocks[i];
        // Looks one block ahead, since the last paragraph before a new section has to carry the
        // properties of the old one. For text, landscape section, A4 section: the first paragraph
        // closes an A4 section, the second a landscape one, and the third is closed by the body's
        // own properties.
        const bool ends_section = i + 1 < d.blocks.size() && d.blocks[i + 1].kind == Block::section;
        std::string ppr;
        if (b.kind == Block::heading) ppr = "<w:pStyle w:val=\"Heading1\"/>";
        if (b.kind == Block::breaking_heading) ppr = "<w:pStyle w:val=\"Heading1\"/><w:pageBreakBefore/>";
        // Has to come before the properties are written: a section of a single paragraph both
        // begins and ends in this round and must get its own paper.
        if (b.kind == Block::section) paper = b.paper;
        if (ends_section) {
            // Appended after the style and the page break, as the section properties come late in
            // the order of a paragraph's properties.
            ppr += word_section(paper, d, first_section);
            first_section = false;
        }
        body += para(b.words, ppr);
    }
    // The last section is described by the body itself. In a document without section blocks this
    // is the first section too, and then it carries the references to head and foot.
    body += word_section(paper, d, first_section);
    // Font sizes are in half points, so 22 is 11pt and 32 is 16pt; spacing is in twips, so 240 is
    // 12pt. Outline level 0 is the top level.
    const std::string styles =
        "<w:styles " + w +
        "><w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"22\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>"
        "<w:spacing w:after=\"0\"/></w:pPr></w:pPrDefault></w:docDefaults><w:style w:type=\"paragraph\" "
        "w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style><w:style w:type=\"paragraph\" "
        "w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:spacing "
        "w:before=\"240\" w:after=\"120\"/><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"32\"/>"
        "</w:rPr></w:style></w:styles>";
    const std::string relationship =
        "<Relationship Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // The heads and the foot are related and written whatever the document asks for; they take
    // effect when word_section refers to their ids rH, rH1 and rF.
    const std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                             relationship + "styles\" Id=\"rS\" Target=\"styles.xml\"/>" + relationship +
                             "header\" Id=\"rH\" Target=\"header1.xml\"/>" + relationship +
                             "header\" Id=\"rH1\" Target=\"header2.xml\"/>" + relationship +
                             "footer\" Id=\"rF\" Target=\"footer1.xml\"/></Relationships>";
    const std::string head = "<w:hdr " + w + ">" + para("Running head") + "</w:hdr>";
    const std::string first = "<w:hdr " + w + ">" + para("First head") + "</w:hdr>";
    // The two numbers use Word's two notations, a field built from begin, separate and end marks
    // for PAGE and a simple field for NUMPAGES. Both store 1, so a copied value shows up on the
    // second page.
    const std::string foot = "<w:ftr " + w +
                             "><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t xml:space=\"preserve\">Page "
                             "</w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> PAGE "
                             "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>1</w:t>"
                             "</w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:r><w:t xml:space=\"preserve\"> of "
                             "</w:t></w:r><w:fldSimple w:instr=\" NUMPAGES \"><w:r><w:t>1</w:t></w:r></w:fldSimple>"
                             "</w:p></w:ftr>";
    const std::string relationship_root =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + relationship +
        "officeDocument\" Id=\"rId1\" Target=\"word/document.xml\"/></Relationships>";
    write_package(path, {{"[Content_Types].xml", "<Types/>"},
                         {"_rels/.rels", relationship_root},
                         {"word/_rels/document.xml.rels", rels},
                         {"word/document.xml", "<w:document " + w + "><w:body>" + body + "</w:body></w:document>"},
                         {"word/styles.xml", styles},
                         {"word/header1.xml", head},
                         {"word/header2.xml", first},
                         {"word/footer1.xml", foot}});
}

// ---- reading the PDF back ------------------------------------------------------

struct Word {
    // In points from the top left corner of the page, with y growing downwards: y0 is the upper
    // edge of the word and y1 the lower.
    double x0, y0, x1, y1;
    std::string text;
};
// One page as pdf_pages reads it, with the words in the order pdftotext gives them. head and foot
// depend on that order.
struct PdfPage {
    double width = 0;
    double height = 0;
    std::vector<Word> words;
    // Joins the words with one space, so a search for a phrase works even where the phrase is
    // broken over two lines.
    std::string text() const {
        std::string all;
        for (const Word& w : words) all += w.text + " ";
        return all;
    }
    // The first `n` words (of the head, which pdfTeX writes first) and the
    // last `n` (of the foot), when they stand above or below every other
    // word of the page; else empty.
    std::string head(std::size_t n) const { return part(n, true); }
    std::string foot(std::size_t n) const { return part(n, false); }

private:
    // Takes n words from one end of the list and checks their place on the page. With n = 2 and
    // top set, "Running head" is returned if no other word begins above its lower edge; one body
    // word higher up makes the result empty, and the comparison in the test fails.
    std::string part(std::size_t n, bool top) const {
        // At least one other word is required, as there would be nothing to compare the position
        // with. This also keeps the subtraction below from wrapping around.
        if (words.size() <= n) return {};
        const std::size_t from = top ? 0 : words.size() - n;
        std::string all;
        // lowest becomes the bottom edge of the chosen words and highest their top edge, as
        // positions on the page. They start at the opposite ends so that the first word sets both.
        double lowest = 0;
        double highest = height;
        for (std::size_t i = from; i < from + n; ++i) {
            all += (all.empty() ? "" : " ") + words[i].text;
            lowest = std::max(lowest, words[i].y1);
            highest = std::min(highest, words[i].y0);
        }
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (i >= from && i < from + n) continue;
            // Touching edges are allowed; an overlap is not.
            if (top ? words[i].y0 < lowest : words[i].y1 > highest) return {};
        }
        return all;
    }
};

// Returns what the command prints. If the pipe cannot be opened the result is empty, and the exit
// status is not looked at, so callers notice a failure by missing output. The unique_ptr closes
// the pipe on each way out.
std::string command_output(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
    return out;
}

// Reads the XHTML of pdftotext -bbox with two patterns instead of a parser. If the tool or the PDF
// is absent, the error text is discarded and the list comes back empty, so tests must check its
// size before using a page.
std::vector<PdfPage> pdf_pages(const std::string& dir) {
    const std::string xml = command_output("pdftotext -bbox '" + dir + "/main.pdf' - 2>/dev/null");
    std::vector<PdfPage> pages;
    // Compiled once and kept. The raw string needs a delimiter of its own because the pattern
    // contains a closing parenthesis followed by a quote, which would end a plain one.
    static const std::regex page(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
    static const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::string rest = xml;
    // Takes the nearer of the next page tag and the next word in each round, then cuts the text
    // behind it. A word thereby lands on the page opened last before it.
    while (true) {
        // Fresh in each round: the matches point into rest, which is replaced at the end of the
        // round.
        std::smatch pm;
        std::smatch wm;
        const bool has_page = std::regex_search(rest, pm, page);
        const bool has_word = std::regex_search(rest, wm, word);
        if (!has_page && !has_word) break;
        if (has_page && (!has_word || pm.position(0) < wm.position(0))) {
            pages.push_back({std::stod(pm[1]), std::stod(pm[2]), {}});
            rest = pm.suffix();
        } else {
            // A word before the first page tag has no page to go to and is dropped.
            if (!pages.empty()) {
                pages.back().words.push_back(
                    {std::stod(wm[1]), std::stod(wm[2]), std::stod(wm[3]), std::stod(wm[4]), wm[5]});
            }
            rest = wm.suffix();
        }
    }
    return pages;
}

// The left and right edges of the body's words (outside the top and
// bottom tenth of the page), in points.
std::pair<double, double> body_edges(const PdfPage& p) {
    // Starting from the far sides lets the first word set both edges. A page without body words
    // gives the left edge at the full width and the right at 0, which no expected value comes
    // near.
    double left = p.width;
    double right = 0;
    for (const Word& w : p.words) {
        // On A4 a tenth is about 84 points, so a word that ends above that line or begins below
        // the same distance from the bottom is skipped. This keeps heads and feet out, and costs a
        // few body lines, which does not matter for the side edges.
        if (w.y1 < p.height / 10 || w.y0 > p.height * 9 / 10) continue;
        left = std::min(left, w.x0);
        right = std::max(right, w.x1);
    }
    return {left, right};
}

// A 20 mm margin is 56.7 points.
constexpr double kPt = 72 / 25.4;  // points per millimetre

// Takes a document the whole way: package, LaTeX, PDF, pages. Failures are recorded with EXPECT,
// as the ASSERT macros need a function returning void, so it goes on and may return an empty list.
// The caller passes skipped as false and must look at it first, because a skipped run returns no
// pages either.
std::vector<PdfPage> convert(const Document& d, bool word, TempDir& dir, bool* skipped) {
    const std::string in = dir / (word ? "a.docx" : "a.odt");
    if (word) {
        write_word(in, d);
    } else {
        write_odf(in, d);
    }
    RunResult r = run_skelvor({"in=" + in, "out=" + (dir / "o")}, dir / "o");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string log;
    // Twice: the page count of "Page N of M" is known after the first run.
    EXPECT_TRUE(compile_latex(dir / "o", log, skipped)) << log << r.tex;
    // Leaves before the second run and the reading, as there is no PDF to read.
    if (*skipped) return {};
    EXPECT_TRUE(compile_latex(dir / "o", log)) << log << r.tex;
    return pdf_pages(dir / "o");
}

// These helpers leave the paper at its default, since it is read for sections alone.
Block text(std::string words = kLong) { return {Block::text, std::move(words), {}}; }
Block heading(std::string words) { return {Block::heading, std::move(words), {}}; }
Block section(Paper paper, std::string words = kLong) { return {Block::section, std::move(words), paper}; }

// Expected sizes follow from 72 points to 25.4 mm: 210 mm is 595.3, 297 mm is 841.9, and letter's
// 215.9 mm is 612.
TEST(Page, PaperAndMarginsPutTheBodysEdgesWhereTheDocumentDoes) {
    const struct {
        const char* what;
        Paper paper;
        double width_pt, height_pt;
    } cases[] = {
        {"A4, 2 cm margins", {210, 297, 20}, 595.3, 841.9},
        {"letter, 1 inch margins", {215.9, 279.4, 25.4}, 612, 792},
        {"A5, 1.5 cm margins", {148, 210, 15}, 419.5, 595.3},
    };
    for (const auto& c : cases) {
        for (const bool word : {false, true}) {
            TempDir dir;
            bool skipped = false;
            const std::vector<PdfPage> pages = convert({c.paper, false, false, 1, {text(), text()}}, word, dir,
                                                       &skipped);
            // Returns from the test function, so the remaining cases are not tried either.
            if (skipped) GTEST_SKIP() << "pdflatex is not available";
            const std::string what = std::string(c.what) + (word ? " (Word)" : " (OpenDocument)");
            // Stops here if no page was read; the lines below use pages[0].
            ASSERT_FALSE(pages.empty()) << what;
            EXPECT_NEAR(pages[0].width, c.width_pt, 1) << what;
            EXPECT_NEAR(pages[0].height, c.height_pt, 1) << what;
            const auto [left, right] = body_edges(pages[0]);
            // Two points of play allow for the blank space in a glyph. For A4 with 20 mm margins
            // the edges should be near 56.7 and 538.6.
            EXPECT_NEAR(left, c.paper.margin * kPt, 2) << what;
            EXPECT_NEAR(right, c.width_pt - c.paper.margin * kPt, 2) << what;
        }
    }
}

// Each row gives a document, its number of pages and a check of its own. The number is part of the
// claim: it shows which headings and sections start a page and which do not.
TEST(Page, SectionsHeadsAndFeetColumnsAndChapters) {
    const Paper a4{210, 297, 20};
    const Paper landscape{297, 210, 20};
    const std::string short_words = "A few words.";
    const struct {
        const char* what;
        Document document;
        // Asserted before check is called, so the checks may index the pages without looking at
        // the size.
        std::size_t pages;
        // A plain function pointer, so the lambdas cannot capture anything and get the pages and
        // the label as arguments.
        void (*check)(const std::vector<PdfPage>&, const std::string&);
    } cases[] = {
        {"a landscape section between portrait ones",
         {a4,
          false,
          false,
          1,
          {text(), section(landscape, "Landscape words. " + kLong), section(a4, "Portrait again.")}},
         3,
         [](const std::vector<PdfPage>& pages, const std::string& what) {
             // The paper has to turn for one page and turn back. The limit of 600 below lies
             // beyond the 595.3 points of an upright A4 page, so the body must really use the wide
             // sheet, whose right margin is near 785.
             EXPECT_LT(pages[0].width, pages[0].height) << what;
             EXPECT_GT(pages[1].width, pages[1].height) << what;
             EXPECT_NE(pages[1].text().find("Landscape words."), std::string::npos) << what;
             EXPECT_LT(pages[2].width, pages[2].height) << what;
             EXPECT_NE(pages[2].text().find("Portrait again."), std::string::npos) << what;
             // The landscape page's body is as wide as its paper allows.
             EXPECT_GT(body_edges(pages[1]).second, 600) << what;
         }},
        {"two columns",
         {a4, false, false, 2, {text(), text(), text(), text()}},
         1,
         [](const std::vector<PdfPage>& pages, const std::string& what) {
             // Words stand at the left margin and right of the page's middle;
             // no line crosses the middle.
             std::size_t right_column = 0;
             for (const Word& w : pages[0].words) {
                 if (w.x0 > pages[0].width / 2) ++right_column;
                 // The middle is near 298 points and the gap 28 points wide, so columns end about
                 // 14 points from it. Five points of play on each side still catch a word set
                 // across the gap.
                 EXPECT_FALSE(w.x0 < pages[0].width / 2 - 5 && w.x1 > pages[0].width / 2 + 5) << what << w.text;
             }
             // More than a stray word is needed to prove that the second column is filled.
             EXPECT_GT(right_column, 20u) << what;
         }},
        {"a head and a foot \"Page N of M\" on every page",
         {a4, true, false, 1, {text(), {Block::breaking_heading, "Second", {}}, text()}},
         2,
         [](const std::vector<PdfPage>& pages, const std::string& what) {
             for (std::size_t i = 0; i < pages.size(); ++i) {
                 // Two words make the head and four the foot, so the first page must end in "Page
                 // 1 of 2". An empty string here means that the words were not above or below the
                 // rest.
                 EXPECT_EQ(pages[i].head(2), "Running head") << what << i;
                 EXPECT_EQ(pages[i].foot(4), "Page " + std::to_string(i + 1) + " of 2") << what << i;
                 // The head itself starts at position 0; searching from 20 passes over it and
                 // finds a repetition further down.
                 EXPECT_EQ(pages[i].text().find("Running head", 20), std::string::npos) << what << ": said once";
             }
         }},
        {"a first page of its own",
         {a4, true, true, 1, {text(), {Block::breaking_heading, "Second", {}}, text()}},
         2,
         [](const std::vector<PdfPage>& pages, const std::string& what) {
             // The first page must show its own head in place of the running one, which returns on
             // the second page.
             EXPECT_EQ(pages[0].head(2), "First head") << what;
             EXPECT_EQ(pages[1].head(2), "Running head") << what;
             EXPECT_EQ(pages[1].foot(4), "Page 2 of 2") << what;
         }},
        {"four short top-level headings stand on one page",
         {a4,
          false,
          false,
          1,
          {heading("One"), text(short_words), heading("Two"), text(short_words), heading("Three"), text(short_words),
           heading("Four"), text(short_words)}},
         1,
         [](const std::vector<PdfPage>& pages, const std::string& what) {
             // Guards against headings set as LaTeX chapters, which in the standard classes print
             // "Chapter" with a number and open a page each. The expected page count of 1 covers
             // the second effect.
             EXPECT_EQ(pages[0].text().find("Chapter"), std::string::npos) << what;
         }},
        {"a heading whose style breaks the page starts one",
         {a4,
          false,
          false,
          1,
          {heading("One"), text(short_words), {Block::breaking_heading, "Two", {}}, text(short_words)}},
         2,
         [](const std::vector<PdfPage>& pages, const std::string& what) {
             // The same kind of heading as "One", but with the break in its style, moves to page
             // 2.
             EXPECT_NE(pages[1].text().find("Two"), std::string::npos) << what;
         }},
    };
    for (const auto& c : cases) {
        for (const bool word : {false, true}) {
            TempDir dir;
            bool skipped = false;
            const std::vector<PdfPage> pages = convert(c.document, word, dir, &skipped);
            if (skipped) GTEST_SKIP() << "pdflatex is not available";
            const std::string what = std::string(c.what) + (word ? " (Word)" : " (OpenDocument)");
            // Ends the test at a wrong count, before a check could index past the end.
            ASSERT_EQ(pages.size(), c.pages) << what;
            c.check(pages, what);
        }
    }
}

}  // namespace
}  // namespace skelvor::test

namespace skelvor::test {
namespace {

// A paragraph that starts another master page with a page number of its
// own restarts the count there, in that master page's number format.
TEST(Page, AMasterPageChangeRestartsThePageNumbers) {
    // Two master pages on the same paper: Standard numbers its pages in small roman numerals, Body
    // in arabic ones. Each foot holds the page number and nothing else.
    const std::string styles =
        "<office:document-styles xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\"><office:automatic-styles>"
        "<style:page-layout style:name=\"pm1\"><style:page-layout-properties fo:page-width=\"21cm\" "
        "fo:page-height=\"29.7cm\" fo:margin=\"2cm\" style:num-format=\"i\"/></style:page-layout><style:page-layout "
        "style:name=\"pm2\">"
        "<style:page-layout-properties fo:page-width=\"21cm\" fo:page-height=\"29.7cm\" fo:margin=\"2cm\" "
        "style:num-format=\"1\"/>"
        "</style:page-layout></office:automatic-styles><office:master-styles><style:master-page "
        "style:name=\"Standard\" style:page-layout-name=\"pm1\"><style:footer><text:p><text:page-number>i"
        "</text:page-number></text:p></style:footer></style:master-page><style:master-page style:name=\"Body\" "
        "style:page-layout-name=\"pm2\"><style:footer><text:p><text:page-number>1</text:page-number></text:p>"
        "</style:footer></style:master-page></office:master-styles></office:document-styles>";
    // The paragraph style carries both the change of master page and the number 5 to go on from.
    const std::string automatic =
        "<style:style style:name=\"P1\" style:family=\"paragraph\" style:master-page-name=\"Body\">"
        "<style:paragraph-properties style:page-number=\"5\"/></style:style>";
    TempDir dir;
    write_odt(dir / "a.odt",
              content_xml("<text:p>Front</text:p><text:p text:style-name=\"P1\">Body</text:p>", automatic),
              {{"styles.xml", styles}});
    RunResult r = run_skelvor({"in=" + (dir / "a.odt"), "out=" + (dir / "o")}, dir / "o");
    ASSERT_EQ(r.status, 0) << r.err;
    // The roman format has to be set for the first page, before any change of master page.
    EXPECT_NE(r.tex.find("\\pagenumbering{roman}\n"), std::string::npos) << r.tex;
    // The order matters: \clearpage puts out the front page while the number is still roman, and
    // \pagenumbering sets the counter back to 1, so \setcounter must come after it.
    EXPECT_NE(r.tex.find("Front\n\n\\clearpage\n\\pagenumbering{arabic}\n\\setcounter{page}{5}\n"), std::string::npos)
        << r.tex;
    bool skipped = false;
    std::string log;
    // One run is enough, as the feet show no total that has to be known from an earlier run.
    EXPECT_TRUE(compile_latex(dir / "o", log, &skipped)) << log;
    // A plain return instead of a skip: the checks of the LaTeX above have already been made and
    // stay the result of the test.
    if (skipped) return;
    const std::vector<PdfPage> pages = pdf_pages(dir / "o");
    ASSERT_EQ(pages.size(), 2u);
    // Each page has one body word and the number, the two words that foot(1) needs at least to
    // compare positions.
    EXPECT_EQ(pages[0].foot(1), "i");
    EXPECT_EQ(pages[1].foot(1), "5");
}

}  // namespace
}  // namespace skelvor::test
