// Properties of the translation that the example table cannot show.
#include <gtest/gtest.h>

#include "latex/writer.h"
#include "odt/reader.h"
#include "package/body.h"
#include "support/package.h"

namespace skelvor::test {
namespace {

// White space between elements must not become text, end a list or part a table from its caption
// paragraph. The same content is translated with and without indentation, and the results must be
// equal.
TEST(Translate, IndentationIsNotContent) {
    const std::string compact =
        "<text:h text:outline-level=\"1\">Title</text:h><text:list><text:list-item><text:p>A</text:p>"
        "</text:list-item></text:list><table:table><table:table-row><table:table-cell><text:p>c</text:p>"
        "</table:table-cell></table:table-row></table:table><text:p text:style-name=\"Table\">: Cap</text:p>"
        "<draw:frame svg:width=\"1cm\"><draw:image xlink:href=\"Pictures/a.png\"/></draw:frame>";
    const std::string indented =
        "\n  <text:h text:outline-level=\"1\">Title</text:h>\n  <text:list>\n    <text:list-item>\n"
        "      <text:p>A</text:p>\n    </text:list-item>\n  </text:list>\n  <table:table>\n"
        "    <table:table-row>\n      <table:table-cell>\n        <text:p>c</text:p>\n"
        "      </table:table-cell>\n    </table:table-row>\n  </table:table>\n"
        "  <text:p text:style-name=\"Table\">: Cap</text:p>\n  <draw:frame svg:width=\"1cm\">\n"
        "    <draw:image xlink:href=\"Pictures/a.png\"/>\n  </draw:frame>\n";
    std::string expected = translate(content_xml(compact));
    EXPECT_EQ(translate(content_xml(indented)), expected);
    // Equality alone would also hold if both forms lost the caption. This makes sure that the
    // "Table" paragraph was taken as one, with its leading ": " removed.
    EXPECT_NE(expected.find("\\caption{Cap}"), std::string::npos);
}

// The program parses a body in pieces of a mebibyte and looks for
// references before: a reference element cut between two pieces is found,
// wherever the cut falls in its name.
TEST(Translate, AReferenceCutBetweenPiecesIsFound) {
    // The reference stands before its target, so while the parser is at the reference it has not
    // yet come to the bookmark.
    const std::string reference =
        "<text:p><text:bookmark-ref text:reference-format=\"number\" text:ref-name=\"Intro\">1</text:bookmark-ref>"
        "</text:p>";
    const std::string target = "<text:h text:outline-level=\"1\"><text:bookmark text:name=\"Intro\"/>Intro</text:h>";
    // "<text:bookmark" has 14 characters and the whole name 18. The cuts fall after "<", before
    // "-ref", after its hyphen, and before the final "f".
    for (std::size_t cut : {1, 14, 15, 17}) {  // within "<text:bookmark-ref": before, at and after "-ref"
        const std::string start = content_xml("<text:p></text:p>" + reference + target);
        // `start` has an empty first paragraph and serves to measure where the reference begins.
        // With that place called p, a padding of kBodyPiece - p - cut moves it to kBodyPiece -
        // cut, so exactly `cut` characters of the tag lie in the first piece. This needs p + cut
        // to be no greater than kBodyPiece, or the unsigned difference would wrap.
        const std::string padding(kBodyPiece - start.find("<text:bookmark-ref") - cut, 'x');
        const std::string content = content_xml("<text:p>" + padding + "</text:p>" + reference + target);
        // Guards the sum above: were the cut to fall elsewhere, the test would pass without
        // testing anything.
        ASSERT_EQ(content.find("<text:bookmark-ref") + cut, kBodyPiece);
        const std::string latex = translate(content, kInParserBuffer);
        EXPECT_NE(latex.find("\\ref{ref:1}"), std::string::npos)
            << "cut " << cut << ": " << latex.substr(latex.size() - 200);
        // Feeding the content whole gives the standard, so the cut may change nothing else in the
        // output either.
        EXPECT_EQ(latex, translate(content)) << "cut " << cut;
    }
}

// The look before the parse: a reference element or an internal link
// anywhere in the text, near its start or end too, and nothing else.
TEST(Translate, TheLookFindsReferencesAndInternalLinksOnly) {
    // A link counts when its href begins with "#"; a "#" further on in an outside address does
    // not. The last rows hold parts of the searched names in other elements or in plain text,
    // where they must not count.
    const std::pair<std::string_view, bool> cases[] = {
        {"<text:sequence-ref text:ref-name=\"a\"/>", true},
        {"<text:bookmark-ref text:ref-name=\"a\"/>", true},
        {"<text:reference-ref text:ref-name=\"a\"/>", true},
        {"<text:a xlink:href=\"#Intro\">x</text:a>", true},
        {"<text:a xlink:href=\"https://example.org/#top\">x</text:a>", false},
        {"<draw:image xlink:href=\"Pictures/a.png\"/>", false},
        {"<text:note-ref text:ref-name=\"a\"/>", false},
        {"<text:sequence text:ref-name=\"refTable0\" style:num-format=\"1\">1</text:sequence>", false},
        {"<text:p>-ref text:bookmark xlink:href #</text:p>", false},
    };
    for (const auto& [element, holds] : cases) {
        // The blanks move the element against both ends of the text, 20 placements for each case.
        // Zero on both sides puts it at the very start and end, where there is nothing around it
        // to read.
        for (std::size_t before : {0, 5, 16, 31, 40}) {
            for (std::size_t after : {0, 3, 16, 40}) {
                const std::string text = std::string(before, ' ') + std::string(element) + std::string(after, ' ');
                // A new look for each text, so that a reference found in one cannot count for the
                // next.
                odt::BodyLook look;
                look.look(text);
                EXPECT_EQ(look.references(), holds) << element << " after " << before << ", before " << after;
            }
        }
    }
}

TEST(Translate, LineEndsBetweenElementsAreNotContent) {
    // The parser reports a line end on its own; between elements it is
    // indentation, in every form a file may hold it.
    const std::string compact = "<text:h text:outline-level=\"1\">T</text:h><text:p>A</text:p><text:p>B</text:p>";
    std::string expected = translate(content_xml(compact));
    // XML has the parser turn "\r\n" and a lone "\r" into "\n". The last form gives two line ends
    // and a tab, so several pieces of white space may follow each other.
    for (const char* end : {"\n", "\r\n", "\r", "\n\n\t"}) {
        std::string spread = compact;
        // The line end goes in between ">" and "<", and the search goes on behind the pair, so
        // each gap between two tags is filled once. Text inside the elements is not touched.
        for (std::size_t at = spread.find("><"); at != std::string::npos; at = spread.find("><", at + 2)) {
            spread.insert(at + 1, end);
        }
        EXPECT_EQ(translate(content_xml(spread)), expected) << spread;
        // Pieces of three bytes can also part "\r" from its "\n".
        EXPECT_EQ(translate(content_xml(spread), 3), expected) << spread;
    }
}

// The cell's text reaches the reader in several events, at the entities and at the cuts between
// pieces. It must come out as one run behind a single \bfseries, with & and < escaped. A chunk of
// 0 feeds the content whole.
TEST(Translate, TextSplitAnywhereIsOneRun) {
    // Entity references and line ends split text into several events.
    std::string content = content_xml(
        "<table:table><table:table-row><table:table-cell><text:p>Tom &amp; Jerry &lt;3</text:p>"
        "</table:table-cell></table:table-row></table:table>");
    for (std::size_t chunk : {0, 1, 2, 5}) {
        EXPECT_NE(translate(content, chunk).find("\\bfseries Tom \\& Jerry \\textless{}3 \\\\"), std::string::npos)
            << chunk;
    }
}

// The content breaks off inside a note, in a bold span, in a list item. The innermost must be
// closed first: the footnote, then \textbf, then the list.
TEST(Translate, WhatADocumentLeavesOpenIsClosed) {
    // The parse stops at the error; spans, lists, notes and the float close.
    Output out;
    Diagnostics diagnostics;
    Writer writer(out, {}, diagnostics);
    odt::Reader reader(writer, diagnostics);
    // Keeps the content up to and including "<office:text>", which is 13 characters long, and
    // appends elements that have no end tags.
    std::string broken = content_xml("").substr(0, content_xml("").find("<office:text>") + 13) +
                         "<text:list><text:list-item><text:p><text:span text:style-name=\"T1\">x"
                         "<text:note><text:note-body><text:p>n";
    std::string styles = "<style:style style:name=\"T1\" style:family=\"text\">"
                         "<style:text-properties fo:font-weight=\"bold\"/></style:style>";
    // The bold T1 is put in afterwards, since the content was built without styles; the closing
    // tag of the automatic styles marks the place.
    broken.insert(broken.find("</office:automatic-styles>"), styles);
    odt::ParseResult r = reader.read(broken);
    EXPECT_FALSE(r.ok);
    // Depth 1 is the output's base level: nothing that was opened on top of it is left.
    EXPECT_EQ(out.depth(), 1u);
    EXPECT_EQ(out.text(), "\\begin{itemize}\n  \\item \\textbf{x\\footnote{n}}\n\\end{itemize}\n\n");
}

TEST(Translate, DeepNestingDoesNotOverflow) {
    std::string body;
    // Code that called itself once for each level would run out of stack at this depth. Each round
    // opens a list and an item, 200000 elements in all.
    const int depth = 100000;
    for (int i = 0; i < depth; ++i) body += "<text:list><text:list-item>";
    body += "<text:p>deep</text:p>";
    for (int i = 0; i < depth; ++i) body += "</text:list-item></text:list>";
    std::string latex = translate(content_xml(body));
    EXPECT_NE(latex.find("deep"), std::string::npos);
    // "\end{itemize}" and two newlines make 15 characters, so the last list end must be the end of
    // the output. How many levels are written is not checked.
    EXPECT_EQ(latex.rfind("\\end{itemize}\n\n"), latex.size() - 15);
}

TEST(Translate, SharedStylesApplyWhereTheContentDefinesNone) {
    Output out;
    Diagnostics diagnostics;
    Writer writer(out, {}, diagnostics);
    odt::Reader reader(writer, diagnostics);
    // The shared styles are learned before the content is read, because the reader looks styles up
    // while it writes.
    reader.learn_shared_styles("<office:document-styles><office:styles>"
                               "<style:style style:name=\"Emphasis\" style:family=\"text\">"
                               "<style:text-properties fo:font-style=\"italic\"/></style:style>"
                               "<style:style style:name=\"T1\" style:family=\"text\">"
                               "<style:text-properties fo:font-weight=\"bold\"/></style:style>"
                               "<text:list-style style:name=\"Numbering_20_123\">"
                               "<text:list-level-style-number text:level=\"1\"/></text:list-style>"
                               "</office:styles></office:document-styles>");
    std::string styles = "<style:style style:name=\"T1\" style:family=\"text\">"
                         "<style:text-properties style:text-underline-style=\"solid\"/></style:style>";
    // Emphasis and the list style are defined in the shared styles alone. The list becomes an
    // enumerate because its first level there is a numbered one.
    reader.read(content_xml("<text:p><text:span text:style-name=\"Emphasis\">e</text:span>"
                            "<text:span text:style-name=\"T1\">u</text:span></text:p>"
                            "<text:list text:style-name=\"Numbering_20_123\"><text:list-item>"
                            "<text:p>n</text:p></text:list-item></text:list>",
                            styles));
    EXPECT_EQ(out.text(), "\\textit{e}\\uline{u}\n\n\\begin{enumerate}\n  \\item n\n\\end{enumerate}\n\n");
}

}  // namespace
}  // namespace skelvor::test
