// Nothing the document shows is lost or hidden in the PDF: each case is a
// document of both kinds where the construct exists in both, converted by
// the real executable, compiled, and read back with pdftotext.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/package.h"

namespace skelvor::test {
namespace {

const std::string kWordNs = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                            "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                            "xmlns:w16se=\"http://schemas.microsoft.com/office/word/2015/wordml/symex\"";

void write_word(const std::string& path, const std::string& body, const std::string& styles = "") {
    write_docx(path, "<w:document " + kWordNs + "><w:body>" + body + "</w:body></w:document>",
               styles.empty() ? "" : "<w:styles " + kWordNs + ">" + styles + "</w:styles>");
}

struct Shown {
    const char* what;
    std::string odt_body;  // empty: the construct has no OpenDocument form
    std::string odt_styles;
    std::string word_body;  // empty: no Word form
    std::string word_styles;
    std::vector<std::string> present;  // must be in the PDF's text
    std::vector<std::string> absent;   // must not be
    int pages = 0;                     // the PDF's pages; 0: any number
};

std::string forty_words() {
    std::string words;
    for (int i = 1; i <= 40; ++i) words += (i > 1 ? " word" : "word") + std::to_string(i);
    return words;
}

std::string odt_table(const std::string& text) {
    return "<table:table><table:table-column table:number-columns-repeated=\"2\"/><table:table-row>"
           "<table:table-cell><text:p>" +
           text +
           "</text:p></table:table-cell><table:table-cell><text:p>right</text:p></table:table-cell>"
           "</table:table-row></table:table>";
}

std::string word_table(const std::string& text) {
    return "<w:tbl><w:tblGrid><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid><w:tr><w:tc><w:p><w:r>"
           "<w:t>" +
           text + "</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>right</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
}

std::vector<Shown> shown_cases() {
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
    };
}

std::string run_and_read(const std::string& package, const std::string& out, const char* what, std::string* tex) {
    RunResult r = convert_package(package, out);
    EXPECT_EQ(r.status, 0) << what << "\n" << r.err;
    *tex = r.tex;
    std::string log;
    bool skipped = false;
    const bool ok = compile_latex(out, log, &skipped);
    if (skipped) return "\x01";
    EXPECT_TRUE(ok) << what << ":\n" << log << "\n" << r.tex;
    return pdf_text(out);
}

TEST(Shown, WhatTheDocumentShowsReachesThePdf) {
    for (const Shown& c : shown_cases()) {
        TempDir dir;
        std::vector<std::pair<std::string, std::string>> packages;
        if (!c.odt_body.empty()) {
            write_odt(dir / "d.odt", content_xml(c.odt_body, c.odt_styles), {{"Pictures/a.png", tiny_png()}});
            packages.emplace_back("d.odt", "OpenDocument");
        }
        if (!c.word_body.empty()) {
            write_word(dir / "d.docx", c.word_body, c.word_styles);
            packages.emplace_back("d.docx", "Word");
        }
        for (const auto& [name, kind] : packages) {
            std::string tex;
            const std::string text = run_and_read(dir / name, dir / (name + ".out"), c.what, &tex);
            if (text == "\x01") GTEST_SKIP() << "pdflatex is not available";
            for (const std::string& w : c.present) {
                EXPECT_NE(text.find(w), std::string::npos)
                    << kind << ", " << c.what << ": \"" << w << "\" is not in the PDF\n"
                    << text << "\n"
                    << tex;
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

}  // namespace
}  // namespace skelvor::test
