// Word's sections: found over the body in pieces split anywhere, read as
// page styles (heads and feet a section keeps from the one before, their
// fields and parts), and the look of the body from the styles part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docx/sections.h"

namespace skelvor::docx {
namespace {

// Checks three steps of reading Word's layout. Sections are cut out of a body as raw XML, such
// strings together with header, footer and styles data become page styles, and the styles part
// with the theme's minor font gives the look of the body text. Each test writes its own input; the
// namespaces here go into the root of each header, footer and styles part below.
const std::string kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

TEST(Sections, FoundOverPiecesSplitAnywhere) {
    // The change record holds an older section of its own, so the first closing tag ends only the
    // inner one. Stopping there would lose the columns that follow.
    const std::string first =
        "<w:sectPr w:rsidR=\"1\"><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:sectPrChange w:id=\"1\"><w:sectPr>"
        "<w:pgSz w:w=\"1\"/></w:sectPr></w:sectPrChange><w:cols w:num=\"2\"/></w:sectPr>";
    const std::string second = "<w:sectPr/>";
    const std::string last = "<w:sectPr>\n<w:type w:val=\"continuous\"/></w:sectPr>";
    // Two lookalikes must not count: an escaped tag in the text, and w:sectPrChange outside a
    // section, whose name merely begins with w:sectPr.
    const std::string body = "<w:body><w:p><w:pPr>" + first + "</w:pPr><w:r><w:t>a &lt;w:sectPr&gt;</w:t></w:r></w:p>" +
                             "<w:p><w:pPr><w:sectPrChange/>" + second + "</w:pPr></w:p>" + last + "</w:body>";
    const std::vector<std::string> expected{first, second, last};
    EXPECT_EQ(sections_of(body), expected);
    // Size 1 cuts inside each tag, and larger sizes shift the cuts along. Each size takes a new
    // SectionLook, since one gathers its sections over all its calls.
    for (std::size_t size = 1; size <= 24; ++size) {
        SectionLook look;
        for (std::size_t at = 0; at < body.size(); at += size) look.look(std::string_view(body).substr(at, size));
        EXPECT_EQ(look.sections(), expected) << "pieces of " << size;
    }
    // A section that never ends is none.
    EXPECT_TRUE(sections_of("<w:body><w:sectPr><w:pgSz w:w=\"1\"/>").empty());
}

TEST(Sections, PageStylesKeepTheHeadsOfTheSectionBefore) {
    PageParts parts;
    // Three cells give five pieces, with a tab between neighbours: Logo, tab, Title, tab, page
    // number. The 9 is the field's stored result and gives no piece.
    const std::string head =
        "<w:hdr " + kW +
        "><w:tbl><w:tr><w:tc><w:p><w:r><w:t>Logo</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:rPr><w:b/></w:rPr>"
        "<w:t>Title</w:t></w:r></w:p></w:tc><w:tc><w:p><w:fldSimple w:instr=\" PAGE \"><w:r><w:t>9</w:t></w:r>"
        "</w:fldSimple></w:p></w:tc></w:tr></w:tbl></w:hdr>";
    // A field in its long form: the 12 between separate and end is the stored result and must not
    // come through as text. DATE after the end mark is plain text, though it reads like a field's
    // name.
    const std::string foot = "<w:ftr " + kW +
                             "><w:p><w:pPr><w:jc w:val=\"right\"/><w:pBdr><w:top w:val=\"single\"/></w:pBdr></w:pPr>"
                             "<w:r><w:t xml:space=\"preserve\">p. </w:t></w:r><w:r><w:fldChar "
                             "w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>NUMPAGES</w:instrText></w:r><w:r>"
                             "<w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>12</w:t></w:r><w:r><w:fldChar "
                             "w:fldCharType=\"end\"/></w:r><w:r><w:tab/><w:t>DATE as shown</w:t></w:r></w:p></w:ftr>";
    parts.running["h"] = {head, {}};
    parts.running["f"] = {foot, {}};
    Styles styles;
    // The first section names only a header and the second only a footer, so the second can get
    // its head only from the first.
    const std::vector<std::string> sections{
        "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"h\"/><w:pgSz w:w=\"12240\" w:h=\"15840\"/>"
        "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" "
        "w:footer=\"720\" w:gutter=\"0\"/><w:pgNumType w:fmt=\"lowerRoman\" w:start=\"4\"/></w:sectPr>",
        "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"f\"/><w:type w:val=\"oddPage\"/>"
        "<w:pgSz w:w=\"15840\" w:h=\"12240\" w:orient=\"landscape\"/><w:cols w:num=\"2\" w:space=\"720\" "
        "w:sep=\"1\"/></w:sectPr>"};
    const std::vector<Section> pages = page_sections_of(sections, parts, styles);
    ASSERT_EQ(pages.size(), 2u);
    const PageStyle& a = pages[0].page;
    // Word measures pages in twentieths of a point, 1440 to the inch: 12240 / 1440 * 25.4 = 215.9
    // mm, and 720 gives 12.7.
    EXPECT_NEAR(a.width, 215.9, 0.1);
    EXPECT_NEAR(a.left, 25.4, 0.1);
    EXPECT_NEAR(a.head_distance, 12.7, 0.1);
    EXPECT_EQ(a.numbers, NumberStyle::lower_roman);
    EXPECT_EQ(a.first_number, 4);
    ASSERT_EQ(a.pages.head.paragraphs.size(), 1u);
    const std::vector<RunningPiece>& cells = a.pages.head.paragraphs[0].pieces;
    ASSERT_EQ(cells.size(), 5u);  // the cells of a one-row table are parts of one line
    EXPECT_EQ(cells[0].text, "Logo");
    EXPECT_EQ(cells[1].kind, RunningKind::tab);
    EXPECT_EQ(cells[2].style, STYLE_BOLD);
    EXPECT_EQ(cells[4].kind, RunningKind::page_number);
    EXPECT_TRUE(a.pages.foot.empty());
    const PageStyle& b = pages[1].page;
    EXPECT_EQ(pages[1].start, PageStart::odd_page);
    // The XML gives the size already turned, 15840 by 12240; swapping it again for landscape would
    // fail here.
    EXPECT_GT(b.width, b.height);
    EXPECT_EQ(b.columns, 2);
    EXPECT_TRUE(b.column_rule);
    EXPECT_EQ(b.pages.head, a.pages.head);  // kept from the section before
    ASSERT_EQ(b.pages.foot.paragraphs.size(), 1u);
    const RunningParagraph& f = b.pages.foot.paragraphs[0];
    EXPECT_EQ(f.align, static_cast<std::uint8_t>(Align::right));
    ASSERT_EQ(f.pieces.size(), 4u);
    EXPECT_EQ(f.pieces[0].text, "p. ");
    EXPECT_EQ(f.pieces[1].kind, RunningKind::page_count);
    EXPECT_EQ(f.pieces[3].text, "DATE as shown");
}

TEST(Sections, TheBodysLookFromTheStyles) {
    PageParts parts;
    parts.minor_font = "Calibri";
    // The heading has to be known by its name, heading 1, as its id U1 tells nothing.
    const std::string styles =
        "<w:styles " + kW +
        "><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\"/><w:sz w:val=\"22\"/></w:rPr>"
        "</w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\"160\"/></w:pPr></w:pPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"U1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:jc w:val=\"center\"/><w:spacing w:before=\"480\" w:after=\"0\"/></w:pPr><w:rPr><w:b/>"
        "<w:color w:val=\"2F5496\"/><w:sz w:val=\"32\"/></w:rPr></w:style></w:styles>";
    const BodyLook look = body_look_of(styles, parts);
    // Font sizes come in half points, so 22 gives 11; spacing comes in twentieths of a point, so
    // 160 gives 8 and 480 gives 24.
    EXPECT_EQ(look.size, 11);
    // The defaults name no font, only the theme's minorHAnsi, which leads to Calibri in
    // parts.minor_font.
    EXPECT_EQ(look.family, FontFamily::sans);
    EXPECT_FALSE(look.indented);
    EXPECT_EQ(look.paragraph_space, 8);
    EXPECT_TRUE(look.chapter.known);
    EXPECT_EQ(look.chapter.size, 16);
    EXPECT_EQ(look.chapter.color, kColor | 0x2F5496);
    EXPECT_EQ(look.chapter.align, static_cast<std::uint8_t>(Align::center));
    EXPECT_EQ(look.chapter.space_before, 24);
    // The heading's own 0 wins over the 160 of the document defaults.
    EXPECT_EQ(look.chapter.space_after, 0);
    // Styles that say nothing of the body leave LaTeX's paragraphs.
    EXPECT_TRUE(body_look_of("<w:styles " + kW + "/>", parts).indented);
}

}  // namespace
}  // namespace skelvor::docx
