// The scan that finds the cited bookmarks of headings and captions before
// the body is read: it walks tags without a parser, so the cases are the
// ways a tag walk can be fooled.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "docx/parts.h"
#include "docx/reference_scan.h"

namespace skelvor::test {
namespace {

using docx::Target;

// H1 has no outline level or parent style here, so its name "heading 1" is all that marks it as a
// heading. Paragraphs refer to it by the id, never by the name.
const std::string kStyles =
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:style w:type=\"paragraph\" w:styleId=\"H1\"><w:name w:val=\"heading 1\"/></w:style></w:styles>";

// `prefix` and `uri` shape only the two wrapping elements. `body` is inserted as it is, and since
// p, field and heading always write "w:", a caller with another prefix has to write its body by
// hand.
std::string document(const std::string& body, const std::string& prefix = "w",
                     const std::string& uri = "http://schemas.openxmlformats.org/wordprocessingml/2006/main") {
    return "<?xml version=\"1.0\"?><" + prefix + ":document xmlns:" + prefix + "=\"" + uri + "\"><" + prefix +
           ":body>" + body + "</" + prefix + ":body></" + prefix + ":document>";
}

// A heading holding the bookmark `name`.
std::string heading(const std::string& name) {
    // `name` goes in unescaped, so a bookmark called a&b is passed as "a&amp;b". The style
    // precedes the bookmark, as pPr must come first in a paragraph.
    return "<w:p><w:pPr><w:pStyle w:val=\"H1\"/></w:pPr><w:bookmarkStart w:id=\"0\" w:name=\"" + name +
           "\"/><w:r><w:t>Intro</w:t></w:r><w:bookmarkEnd w:id=\"0\"/></w:p>";
}
// A complex field whose instruction is split over `pieces` runs.
std::string field(const std::vector<std::string>& pieces) {
    // The result is a row of runs without a paragraph, so that two fields can stand side by side
    // in one p().
    std::string out = "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>";
    // Nothing is put between the pieces: {" RE", "F _Ref2 \\h "} has to be read as " REF _Ref2 \h
    // ", with the keyword itself cut in two.
    for (const std::string& piece : pieces)
        out += "<w:r><w:instrText xml:space=\"preserve\">" + piece + "</w:instrText></w:r>";
    // The "1" after the separator is the field's displayed result and no part of the instruction.
    return out + "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>1</w:t></w:r>"
                 "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}
std::string p(const std::string& runs) { return "<w:p>" + runs + "</w:p>"; }

TEST(ReferenceScan, FindsTheCitedBookmarksOfHeadingsAndCaptions) {
    // This paragraph has no style, so only the SEQ field makes it a caption, and that field comes
    // after the bookmark: the kind of target is not yet known when the name is met.
    const std::string caption = "<w:p><w:bookmarkStart w:name=\"_Ref2\"/>" + field({" SEQ Table \\* ARABIC "}) +
                                "<w:r><w:t>: Costs</w:t></w:r></w:p>";
    struct Case {
        const char* what;
        std::string xml;
        // Keys are the names after entities are decoded, as in "a&b".
        std::map<std::string, Target> expected;
    };
    // Several cases are built so that a wrong reading changes the result. _Ref4 is cited, so a
    // heading read out of the comment would show up. The CDATA text, taken as tags, would end the
    // styled paragraph before its bookmark and lose _Ref1. Two fields run together would give "
    // PAGE REF _Ref1", which starts with PAGE and cites nothing.
    const std::vector<Case> cases = {
        {"cited before the heading, by REF and PAGEREF",
         document(p(field({" REF _Ref1 \\r \\h "})) + p("<w:fldSimple w:instr=\" PAGEREF _Ref1 \"/>") +
                  heading("_Ref1")),
         {{"_Ref1", Target::heading}}},
        {"an instruction split over runs; a caption is a paragraph with a SEQ field",
         document(p(field({" RE", "F _Ref2 \\h "})) + caption),
         {{"_Ref2", Target::caption}}},
        {"bookmarks no field cites, and citations of body paragraphs, are left out",
         document(heading("_Ref1") + p("<w:bookmarkStart w:name=\"_Ref3\"/>") + p(field({" REF _Ref3 "}))),
         {}},
        {"entities in names and instructions",
         document(p("<w:fldSimple w:instr=\" REF a&amp;b \"/>") + heading("a&amp;b")),
         {{"a&b", Target::heading}}},
        {"another prefix for the main namespace, and the Strict one",
         [] {
             std::string body = "<x:p><x:fldSimple x:instr=\" REF _Ref1 \"/></x:p><x:p><x:pPr><x:pStyle x:val=\"H1\"/>"
                                "</x:pPr><x:bookmarkStart x:name=\"_Ref1\"/></x:p>";
             // Only the document uses the Strict namespace; kStyles keeps the other one, so the
             // style id has to match across the two.
             return document(body, "x", "http://purl.oclc.org/ooxml/wordprocessingml/main");
         }(),
         {{"_Ref1", Target::heading}}},
        {"tags inside comments and CDATA, and '>' inside attribute values, are not tags",
         document(p(field({" REF _Ref1 "})) +
                  "<!-- <w:p><w:pPr><w:pStyle w:val=\"H1\"/></w:pPr><w:bookmarkStart w:name=\"_Ref4\"/></w:p> -->" +
                  "<w:p><w:pPr><w:pStyle w:val=\"H1\"/></w:pPr><w:r><w:t><![CDATA[</w:p><w:p>]]></w:t></w:r>" +
                  "<w:bookmarkStart w:note=\"a>b\" w:name=\"_Ref1\"/></w:p>" + p(field({" REF _Ref4 "}))),
         {{"_Ref1", Target::heading}}},
        {"two fields in a row are two instructions",
         document(p(field({" PAGE "}) + field({"REF _Ref1"})) + heading("_Ref1")),
         {{"_Ref1", Target::heading}}},
        {"a bookmark after a paragraph nested in its own (a text box) belongs to the outer one",
         document(p(field({" REF _Ref1 "})) + "<w:p><w:pPr><w:pStyle w:val=\"H1\"/></w:pPr><w:r><w:txbxContent>" +
                  p("<w:r><w:t>box</w:t></w:r>") + "</w:txbxContent></w:r><w:bookmarkStart w:name=\"_Ref1\"/></w:p>"),
         {{"_Ref1", Target::heading}}},
        {"another prefix's paragraph is none, and Word names that begin alike (pPr, ins, b) are passed",
         document(p(field({" REF _Ref1 "}) + field({" REF _Ref5 "})) +
                  "<w:p><w:pPr><w:pStyle w:val=\"H1\"/></w:pPr><w:ins><w:r><w:b/><a:p>"
                  "<w:bookmarkStart w:name=\"_Ref5\"/></a:p></w:r></w:ins><w:bookmarkStart w:name=\"_Ref1\"/></w:p>"),
         {{"_Ref1", Target::heading}, {"_Ref5", Target::heading}}},
        {"no prefix bound to Word's namespace: nothing, so citations keep their text",
         document(p(field({" REF _Ref1 "})) + heading("_Ref1"), "w", "urn:other"),
         {}},
        {"a tag that never closes ends the walk",
         document(p(field({" REF _Ref1 "}))) + heading("_Ref1") + "<w:p w:x=\"",
         {{"_Ref1", Target::heading}}},
    };
    for (const Case& c : cases) {
        docx::Styles styles;
        styles.parse(kStyles, docx::Fonts());
        const auto found = docx::cited_targets(c.xml, styles);
        // Copied into an ordered map to compare with `expected`, whatever order the scan returns.
        const std::map<std::string, Target> sorted(found.begin(), found.end());
        EXPECT_EQ(sorted, c.expected) << c.what;
        // Read in pieces, a tag or an instruction cut anywhere.
        for (std::size_t size : {1, 2, 3, 7, 64}) {
            // A fresh object for each size, because it carries unfinished tags and instructions
            // from one piece to the next.
            docx::ReferenceLook look;
            // substr shortens the last piece: 16 bytes in sevens are read as 7, 7 and 2. Size 1
            // cuts at every possible place, even within "&amp;" or "]]>".
            for (std::size_t at = 0; at < c.xml.size(); at += size) look.look(std::string_view(c.xml).substr(at, size));
            // The styles are needed only here, after the last piece, so the text can be fed before
            // they are known.
            const auto in_pieces = look.targets(styles);
            const std::map<std::string, Target> sorted_pieces(in_pieces.begin(), in_pieces.end());
            EXPECT_EQ(sorted_pieces, c.expected) << c.what << " (in pieces of " << size << ")";
        }
    }
}

}  // namespace
}  // namespace skelvor::test
