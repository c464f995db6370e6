// What a document loses on the way is said once, at the end of the run:
// one line per kind, with its count, in both readers.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/flat.h"
#include "support/package.h"

namespace skelvor::test {
namespace {

// Converts small OpenDocument and Word files built in a temporary directory and compares standard
// error, character for character, with the loss lines that should come out. Two tests feed bodies
// with comments, shapes, charts, changes and fields and check the counts. The other two put heads
// and feet into the package, expect no loss line, and look for the head in the LaTeX as well.
// These two convert the same content twice, as a zipped package and as one flat XML file, and hold
// both results to the same checks.
const std::string kDone = "  >> Done\n";

// The problem lines of a run: standard error.
struct Case {
    // Printed with a failed expectation, to tell which row of the table broke.
    const char* what;
    // A fragment, not a whole document: content_xml or word_document wraps it before it is
    // written.
    std::string body;
    // The complete expected text, compared with ==. An extra line, another order of lines or a
    // missing newline fails the case, and an empty string means that nothing may be reported.
    std::string err;
};

// A chart embedded as an object, with the picture the office suite stores.
const Entries kChart = {
    {"Object 1/content.xml",
     "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\">"
     "<office:body><office:chart/></office:body></office:document-content>"},
    {"ObjectReplacements/Object 1", tiny_png()},
};
// The frame offers the object first and its picture second. Both links name entries of kChart with
// "./" in front, so the two constants must change together.
const std::string kChartFrame = "<text:p><draw:frame svg:width=\"4cm\"><draw:object xlink:href=\"./Object 1\"/>"
                                "<draw:image xlink:href=\"./ObjectReplacements/Object 1\"/></draw:frame></text:p>";
// Stands inside a paragraph, between its words, and holds a paragraph of its own.
const std::string kComment = "<office:annotation><text:p>a remark</text:p></office:annotation>";
// The shape carries text because the expected line tells the user that such text is kept although
// the outline is dropped.
const std::string kShape = "<draw:custom-shape draw:name=\"s\"><text:p>in the shape</text:p></draw:custom-shape>";

// Each case gets the chart entries of kChart in its package, also those whose body has no frame
// for them. The last two cases thereby show that an object the body does not refer to is not
// counted.
TEST(Lost, OpenDocumentCountsWhatItLoses) {
    // The second row doubles the first to pin the plural wording. In the third, the deletion c1
    // and the insertion c2 make 2 tracked changes, although c2 is marked by a start and an end;
    // the date, the page number and the sender's name make 3 fields, and the control is counted
    // apart from them.
    const Case cases[] = {
        {"a comment, a drawn shape and a chart",
         "<text:p>Words" + kComment + "</text:p><text:p>" + kShape + "</text:p>" + kChartFrame,
         "  !! 1 comment was left out\n  !! 1 drawn shape was left out (text in it is kept)\n"
         "  !! 1 chart is shown by its stored picture\n"},
        {"two of each",
         "<text:p>A" + kComment + kComment + "</text:p><text:p>" + kShape + kShape + "</text:p>" + kChartFrame +
             kChartFrame,
         "  !! 2 comments were left out\n  !! 2 drawn shapes were left out (text in them is kept)\n"
         "  !! 2 charts are shown by their stored pictures\n"},
        {"changes, controls, fields",
         "<text:tracked-changes><text:changed-region text:id=\"c1\"><text:deletion><text:p>gone</text:p>"
         "</text:deletion></text:changed-region></text:tracked-changes>"
         "<text:p>kept<text:change text:change-id=\"c1\"/> <text:change-start text:change-id=\"c2\"/>new"
         "<text:change-end text:change-id=\"c2\"/></text:p>"
         "<text:p><draw:control draw:control=\"b\"/> on <text:date>1 May</text:date>, page "
         "<text:page-number>3</text:page-number> by <text:sender-firstname>Ann</text:sender-firstname></text:p>",
         "  !! 2 tracked changes are shown as accepted\n  !! 1 form control was left out\n"
         "  !! 3 fields keep the values they last showed\n"},
        {"nothing lost", "<text:p>Plain <text:span>words</text:span></text:p>", ""},
    };
    // A fresh directory per case keeps the output of one run from being mistaken for that of the
    // next.
    for (const Case& c : cases) {
        TempDir dir;
        write_odt(dir / "a.odt", content_xml(c.body), kChart);
        RunResult r = convert_package(dir / "a.odt", dir / "o");
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        // Losses are no failure: the status is 0 and standard output still closes with the Done
        // line.
        EXPECT_TRUE(r.out.ends_with(kDone)) << c.what;
    }
}

// Headers and footers stand in styles.xml (in a flat document, in its one
// file); they are converted, so none is said lost, and a body without text
// still shows them.
TEST(Lost, OpenDocumentHeadersAndFootersAreKept) {
    // Kept apart from its root element because it is used twice, inside styles.xml and inside the
    // flat file. It mixes a plain head, a left head switched off by style:display, a foot with a
    // blank paragraph and an image, and a first-page foot with a page number.
    const std::string master_styles =
        "<office:master-styles>"
        "<style:master-page style:name=\"Standard\"><style:header><text:p>Running head</text:p></style:header>"
        "<style:header-left style:display=\"false\"><text:p>hidden</text:p></style:header-left>"
        "<style:footer><text:p> </text:p><draw:frame><draw:image><office:binary-data>iVBORw0KGgo=</office:binary-data>"
        "</draw:image></draw:frame></style:footer>"
        "<style:footer-first><text:p>Page <text:page-number>1</text:page-number></text:p></style:footer-first>"
        "</style:master-page></office:master-styles>";
    // As a part of its own, styles.xml needs a root that declares the prefixes used in
    // master_styles; the flat file takes master_styles without this wrapper.
    const std::string styles =
        "<office:document-styles xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">" +
        master_styles + "</office:document-styles>";
    const Case cases[] = {
        {"a body with text", "<text:p>Body</text:p>", ""},
        {"an empty body", "<text:p/>", ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_odt(dir / "a.odt", content_xml(c.body), {{"styles.xml", styles}});
        RunResult r = convert_package(dir / "a.odt", dir / "o");
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        // Copied before r is assigned again by the flat run, so that both results can be checked
        // below.
        const std::string tex = r.tex;
        // A flat document holds its master pages in its one file.
        std::string flat = flat_odt(c.body);
        // The master styles must come before the body in a flat document. If flat_odt stopped
        // writing "<office:body>" in just this form, find would return npos and insert would
        // throw.
        flat.insert(flat.find("<office:body>"), master_styles);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete when the converter opens it.
        std::ofstream(dir / "a.fodt") << flat;
        r = convert_package(dir / "a.fodt", dir / "f");
        EXPECT_EQ(r.status, 0) << c.what << ", flat";
        EXPECT_EQ(r.err, c.err) << c.what << ", flat";
        for (const std::string& each : {tex, r.tex}) {
            EXPECT_NE(each.find("\\fancyhead[L]{Running head}"), std::string::npos) << c.what << each;
            // With no first-page head in the styles, the first page repeats the ordinary head but
            // has its own foot. The stored "1" must become \thepage, a live number, which is why
            // this page number is not reported as a field keeping its old value.
            EXPECT_NE(each.find("\\fancypagestyle{runningfirst}{\\fancyhf{}\\fancyhead[L]{Running head}"
                                "\\fancyfoot[L]{Page \\thepage{}}"),
                      std::string::npos)
                << c.what << each;
            // The left head with style:display="false" must leave no trace in the output.
            EXPECT_EQ(each.find("hidden"), std::string::npos) << c.what << each;
        }
    }
}

// Wraps a body fragment into word/document.xml. The root declares the prefixes the fragments rely
// on; a fragment with a new prefix needs it added here, or the XML is no longer well formed under
// namespaces.
std::string word_document(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
           "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
           "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
           "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
           "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
           "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
           "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><w:body>" +
           body + "</w:body></w:document>";
}

// Builds a run with an anchored drawing; uri tells which kind of graphic data holds. The extent is
// in EMU, 360000 to the centimetre, so 1800000 by 900000 is 5 cm by 2.5 cm.
std::string drawing(const std::string& uri, const std::string& data) {
    return "<w:r><w:drawing><wp:anchor><wp:extent cx=\"1800000\" cy=\"900000\"/><a:graphic><a:graphicData uri=\"" +
           uri + "\">" + data + "</a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>";
}

// Three elements carry the id 0, the two ends of the range and the reference, yet the expected
// count is one comment.
const std::string kWordComment =
    "<w:commentRangeStart w:id=\"0\"/><w:r><w:t>Words</w:t></w:r><w:commentRangeEnd w:id=\"0\"/>"
    "<w:r><w:commentReference w:id=\"0\"/></w:r>";
const std::string kWordShape = drawing(
    "http://schemas.microsoft.com/office/word/2010/wordprocessingShape",
    "<wps:wsp><wps:txbx><w:txbxContent><w:p><w:r><w:t>in the shape</w:t></w:r></w:p></w:txbxContent>"
    "</wps:txbx></wps:wsp>");
// The drawing holds a relationship id and no picture, so the expected line says the chart was left
// out, where the OpenDocument one is shown by its stored picture.
const std::string kWordChart = drawing("http://schemas.openxmlformats.org/drawingml/2006/chart",
                                       "<c:chart r:id=\"rId9\"/>");

TEST(Lost, WordCountsWhatItLoses) {
    // In the second row the Choice requires x99, a prefix word_document does not declare, so the
    // Fallback is taken and one shape is counted, not two. In the third, an insertion, a deletion
    // and a move make 3 changes; FORMCHECKBOX counts as a form control; DATE and NUMPAGES make 2
    // fields, while HYPERLINK is not counted because a link does not go stale.
    const Case cases[] = {
        {"a comment, a drawn shape and a chart",
         "<w:p>" + kWordComment + "</w:p><w:p>" + kWordShape + "</w:p><w:p>" + kWordChart + "</w:p>",
         "  !! 1 comment was left out\n  !! 1 drawn shape was left out (text in it is kept)\n"
         "  !! 1 chart was left out\n"},
        {"a VML shape without a picture, in a choice's fallback",
         "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"x99\"><w:drawing/></mc:Choice><mc:Fallback><w:pict>"
         "<v:rect style=\"width:50pt\"><v:textbox><w:txbxContent><w:p><w:r><w:t>boxed</w:t></w:r></w:p>"
         "</w:txbxContent></v:textbox></v:rect></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>",
         "  !! 1 drawn shape was left out (text in it is kept)\n"},
        {"changes, form fields, objects, fields",
         "<w:p><w:ins w:id=\"1\"><w:r><w:t>new</w:t></w:r></w:ins><w:del w:id=\"2\"><w:r><w:delText>old</w:delText>"
         "</w:r></w:del><w:moveTo w:id=\"3\"><w:r><w:t>here</w:t></w:r></w:moveTo></w:p>"
         "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:name w:val=\"Check1\"/></w:ffData></w:fldChar>"
         "</w:r><w:r><w:instrText> FORMCHECKBOX </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"
         "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> DATE \\@ \"d MMMM\" </w:instrText></w:r>"
         "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>1 May</w:t></w:r>"
         "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"
         "<w:fldSimple w:instr=\" NUMPAGES \"><w:r><w:t>9</w:t></w:r></w:fldSimple>"
         "<w:fldSimple w:instr=\" HYPERLINK &quot;http://example.org/&quot; \"><w:r><w:t>link</w:t></w:r>"
         "</w:fldSimple></w:p>"
         "<w:p><w:r><w:object><v:shape style=\"width:20pt\"><v:imagedata r:id=\"rIdMissing\"/></v:shape>"
         "</w:object></w:r></w:p>",
         "  !! 3 tracked changes are shown as accepted\n  !! 1 form control was left out\n"
         "  !! 1 embedded object is shown by its stored picture\n"
         "  !! 2 fields keep the values they last showed\n"},
        {"nothing lost", "<w:p><w:r><w:t>Plain words</w:t></w:r></w:p>", ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_docx(dir / "a.docx", word_document(c.body));
        RunResult r = convert_package(dir / "a.docx", dir / "o");
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_TRUE(r.out.ends_with(kDone)) << c.what;
    }
}

// Word's headers and footers a section refers to are converted: none is
// said lost.
TEST(Lost, WordHeadersAndFootersAreKept) {
    // Ends in the middle of the Type attribute: each use appends the last word of the type and the
    // closing quote, as in header" Id="rId2".
    const std::string relationship =
        "<Relationship Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    // The first body refers to a head and a foot, the second to a head alone; both must stay
    // silent on standard error.
    const Case cases[] = {
        {"a body with text",
         "<w:p><w:r><w:t>Body</w:t></w:r></w:p><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId2\"/>"
         "<w:footerReference w:type=\"default\" r:id=\"rId3\"/></w:sectPr>",
         ""},
        {"an empty body", "<w:p/><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId2\"/></w:sectPr>", ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // The package is spelled out because the heads and feet need parts and relationships of
        // their own. The foot holds a single space, and header2.xml is related as rId4 but
        // referred to by no section; neither may lead to a loss line.
        write_package(
            dir / "a.docx",
            {{"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                                 relationship +
                                 "officeDocument\" Id=\"rId1\" Target=\"word/document.xml\"/>"
                                 "</Relationships>"},
             {"word/_rels/document.xml.rels",
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + relationship +
                  "header\" Id=\"rId2\" Target=\"header1.xml\"/>" + relationship +
                  "footer\" Id=\"rId3\" Target=\"footer1.xml\"/>" + relationship +
                  "header\" Id=\"rId4\" Target=\"header2.xml\"/></Relationships>"},
             {"word/document.xml", word_document(c.body)},
             {"word/header1.xml", "<w:hdr " + w + "><w:p><w:r><w:t>Running head</w:t></w:r></w:p></w:hdr>"},
             {"word/footer1.xml", "<w:ftr " + w + "><w:p><w:r><w:t xml:space=\"preserve\"> </w:t></w:r></w:p></w:ftr>"},
             {"word/header2.xml", "<w:hdr " + w + "><w:p/></w:hdr>"}});
        RunResult r = convert_package(dir / "a.docx", dir / "o");
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        // Saved before the flat run overwrites r.
        const std::string tex = r.tex;
        // The same parts in one Flat OPC file.
        std::ofstream(dir / "a.xml") << flat_opc_of(dir / "a.docx");
        r = convert_package(dir / "a.xml", dir / "f");
        EXPECT_EQ(r.status, 0) << c.what << ", flat";
        EXPECT_EQ(r.err, c.err) << c.what << ", flat";
        // The head must reach the LaTeX from both forms, so silence on standard error cannot hide
        // a head that was dropped.
        for (const std::string& each : {tex, r.tex}) {
            EXPECT_NE(each.find("\\fancyhead[L]{Running head}"), std::string::npos) << c.what << each;
        }
    }
}

}  // namespace
}  // namespace skelvor::test
