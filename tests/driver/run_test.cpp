// The executable end to end: command line, console lines, exit status,
// directories, pictures and the frame of main.tex.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "package/body.h"
#include "support/package.h"

namespace skelvor::test {
namespace {

namespace fs = std::filesystem;

// Several tests compare standard output whole, so each space and line feed here counts. The text
// ends in a blank line, and kUsage or the Processing line follows directly. The answers to a lone
// --help, -h or --version come without it, as HelpAndVersion shows.
const std::string kBanner = "\n Skelvor -- Convert ODT files to LaTeX source files\n  V 0.0.14 (Quon) - 2016-12-20\n\n";

// SKELVOR_BIN has to be a string literal, since the compiler joins it to its neighbours here. This
// is the text of a usage error and always follows kBanner; the answer to --help is a different,
// longer text.
const std::string kUsage = "  Usage:\n    " SKELVOR_BIN " in={infile} out={directory}\n\n  Where:\n"
                           "               in: Input ODT file containing a content.xml\n"
                           "              out: Output directory to write the files to\n"
                           "              enc: TeX Encoding (defaults to UTF-8)\n"
                           "             lang: Language for Babel Hyphenation (defaults to en)\n"
                           "    captionoffset: Number of characters to strip from\n"
                           "                   caption (0-128, default 2)\n"
                           "    tablecolwidth: Table column Width (0-200, default 30)\n"
                           "         floatpos: Float Position (default H)\n\n";

// The frame of main.tex under default settings. It runs from the first byte to the blank line
// after \begin{document}, so a starts_with(kPreamble) check proves that no line was added, dropped
// or moved anywhere in the preamble.
const std::string kPreamble =
    "\\documentclass{report}\n\n\\usepackage[utf8]{inputenc}\n\\usepackage{graphicx}\n\\usepackage{float}\n"
    "\\usepackage{textcomp}\n\\usepackage[retainorgcmds]{IEEEtrantools}\n\\usepackage[english]{babel}\n\n"
    "\\begin{document}\n\n";

// A run needs a value for both in and out. The cases leave out each argument, give words without
// an equals sign, give out an empty value, and add an argument with an empty key. The status is
// 255 because a process hands on only the low eight bits of its exit status, so -1 arrives as 255.
TEST(Run, MissingArgumentsGiveTheUsageText) {
    TempDir dir;
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"in=" + (dir / "a.odt")},
        {"a", "b"},
        {"in=" + (dir / "a.odt"), "out="},
        {"in=" + (dir / "a.odt"), "verbose", "=x"},
    };
    for (const auto& args : cases) {
        RunResult r = run_skelvor(args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, kBanner + kUsage);
        EXPECT_EQ(r.err, "");
    }
    EXPECT_FALSE(fs::exists(dir / "img"));
}

TEST(Run, ConvertsAPackageWithItsProgressLines) {
    TempDir dir;
    // The two sizes pin down how the written amount is counted: whole units of 1024 bytes, rounded
    // down. 2048 bytes give 2K, and 1023 bytes, one short of a unit, give 0K.
    write_odt(dir / "a.odt", content_xml("<text:p>Hello</text:p>"),
              {{"Pictures/p.png", std::string(2048, 'x')}, {"Pictures/small.png", std::string(1023, 'y')}});
    std::string out = dir / "out";
    RunResult r = convert_package(dir / "a.odt", out);
    EXPECT_EQ(r.status, 0);
    // Compared whole, so the order of the steps is fixed as well: output directory, image
    // directory, document file, then the pictures in the order they stand in the package, and Done
    // last.
    EXPECT_EQ(r.out, kBanner + "  >> Processing: " + (dir / "a.odt") + " to Directory: " + out +
                         "\n  !! Output Directory does not exist, creating...\n  >> Output Directory OK\n"
                         "  >> Image Directory OK\n  >> Document file OK\n"
                         "  >> Extracting Pictures/p.png to " +
                         out +
                         "/img/p.png\n    >> 2K written\n"
                         "  >> Extracting Pictures/small.png to " +
                         out +
                         "/img/small.png\n    >> 0K written\n"
                         "  >> Done\n");
    EXPECT_EQ(r.err, "");
    // A paragraph is closed by a blank line, which is why two line feeds stand between Hello and
    // \end{document}.
    EXPECT_EQ(r.tex, kPreamble + "Hello\n\n\\end{document}\n");
    EXPECT_EQ(read_file(out + "/img/p.png"), std::string(2048, 'x'));

    // A second run into the same directory replaces everything quietly.
    RunResult again = convert_package(dir / "a.odt", out);
    EXPECT_EQ(again.status, 0);
    // The directory is there from the first run, so the line about creating it must be gone.
    EXPECT_EQ(again.out.find("creating"), std::string::npos);
    EXPECT_EQ(again.tex, r.tex);
}

// Letters on a dotless i or j read back from the PDF as ı unless main.tex
// maps the glyphs, once, before its end; other documents are left alone.
TEST(Run, DotlessLettersAreMappedBeforeTheEnd) {
    // The mapping works on the whole document: with it, each dotless i reads back as a plain i. It
    // is therefore wanted only where the letters are accents set on a dotless i, and must stay out
    // of a text such as the Turkish one, which has a real ı of its own.
    const struct {
        const char* body;
        bool mapped;
    } cases[] = {
        {"<text:p>Café</text:p>", false},
        {"<text:p>así naïve</text:p>", false},  // T1 has these letters' glyphs
        {"<text:h text:outline-level=\"1\">maître</text:h>", false},
        {"<text:p>Rīga</text:p>", true},   // T1 sets ī on a dotless i
        {"<text:p>Işık</text:p>", false},  // the mapping would read ı as i
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_odt(dir / "a.odt", content_xml(c.body));
        RunResult r = convert_package(dir / "a.odt", dir / "out");
        ASSERT_EQ(r.status, 0) << c.body;
        // 0069 and 006A are the code points of i and j in hexadecimal. The mapping has to come
        // directly before \end{document}, with nothing between the two.
        const std::string ending = std::string(
                                       c.mapped
                                           ? "\\pdfglyphtounicode{dotlessi}{0069}\\pdfglyphtounicode{dotlessj}{006A}"
                                             "\\pdfgentounicode=1\n"
                                           : "") +
                                   "\\end{document}\n";
        EXPECT_TRUE(r.tex.ends_with("\n" + ending)) << c.body << "\n" << r.tex;
        // The check on the ending alone would also pass for an unmapped document that carried the
        // mapping, since that also ends in a line feed and \end{document}. This comparison holds
        // both ways: the glyph name appears exactly when the case asks for it.
        EXPECT_EQ(r.tex.find("dotlessi") == std::string::npos, !c.mapped) << c.body;
    }
}

// Scripts the fixed preamble has no font for: letters with diacritics and
// the ASCII symbols OT1 lacks need T1 as the text's encoding, Cyrillic,
// Greek and Vietnamese their encodings and babel languages, Chinese and
// Japanese the CJK package and a CJK environment around the body. A
// document without such text keeps the fixed preamble, even when a style
// or font name is written in them.
TEST(Run, ScriptsLoadFontsAndLanguagesForThem) {
    const std::string rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    // Builds a small Word package in which the body says only "Hi" and the given note is reached
    // through two relationships: the package's to word/document.xml, and that part's to
    // footnotes.xml. Whatever the preamble loads in these cases can thus only come from the
    // footnote.
    auto word_package = [&](const std::string& path, const std::string& note) {
        write_package(path,
                      {{"_rels/.rels", "<Relationships><Relationship Id=\"r\" Type=\"" + rels +
                                           "officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
                       {"word/_rels/document.xml.rels", "<Relationships><Relationship Id=\"n\" Type=\"" + rels +
                                                            "footnotes\" Target=\"footnotes.xml\"/>"
                                                            "</Relationships>"},
                       {"word/document.xml", "<w:document " + w +
                                                 "><w:body><w:p><w:r><w:t>Hi</w:t></w:r><w:r>"
                                                 "<w:footnoteReference w:id=\"1\"/></w:r></w:p></w:body></w:document>"},
                       {"word/footnotes.xml", "<w:footnotes " + w + "><w:footnote w:id=\"1\"><w:p><w:r><w:t>" + note +
                                                  "</w:t></w:r></w:p></w:footnote></w:footnotes>"}});
    };
    // fontenc makes the last encoding in its list the one the text starts in. With T2A,OT1 the
    // Cyrillic encoding is available while the text stays in OT1; where letters with diacritics or
    // certain ASCII symbols occur, T1 takes that last place.
    const std::string fontenc = "\\usepackage[T2A,OT1]{fontenc}\n";
    const std::string t1 = "\\usepackage[T1]{fontenc}\n";
    const std::string cjk = "\\usepackage{CJKutf8}\n";
    // An empty body selects the Word package, and empty packages mean that nothing is loaded for
    // scripts. In the sharp s case the final e is written \x65 because a hexadecimal escape takes
    // in all hex digits after it: a plain e would become part of \x9f.
    const struct {
        const char* what;
        std::string body;  // of content.xml; empty: a Word package with `note` as its footnote
        std::string note;
        std::vector<std::string> settings;
        std::string packages;           // the lines after inputenc's; none: the fixed preamble
        // babel takes the last option as the main language, so languages found in the text go in
        // front. Russian text beside babel=russianb,french gives russian,russianb,french and
        // French stays the main one, while babel=russian already names the language and stays as
        // it is.
        std::string babel = "english";  // babel's options
    } cases[] = {
        {"Chinese text", "<text:p>Hello \xe4\xb8\x96\xe7\x95\x8c</text:p>", "", {}, cjk},
        {"traditional forms only", "<text:p>\xe9\xab\x94</text:p>", "", {}, cjk},
        {"kana in a heading", "<text:h text:outline-level=\"1\">\xe3\x81\x8b</text:h>", "", {}, cjk},
        {"Russian", "<text:p>\xd0\x9c\xd0\xb8\xd1\x80</text:p>", "", {}, fontenc, "russian,english"},
        {"Russian and Chinese", "<text:p>\xd0\x9c \xe4\xb8\x96</text:p>", "", {}, fontenc + cjk, "russian,english"},
        {"Russian as the main language", "<text:p>\xd0\x9c</text:p>", "", {"babel=russian"}, fontenc, "russian"},
        {"Russian beside French",
         "<text:p>\xd0\x9c</text:p>",
         "",
         {"babel=russianb,french"},
         fontenc,
         "russian,russianb,french"},
        {"Polish", "<text:p>Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87</text:p>", "", {}, t1},
        {"French", "<text:p>Caf\xc3\xa9</text:p>", "", {}, t1},
        {"a straight quote", "<text:p>&quot;q&quot;</text:p>", "", {}, t1},
        {"a tilde", "<text:p>~1</text:p>", "", {}, t1},
        {"an underscore", "<text:p>a_b</text:p>", "", {}, t1},
        {"an underscore in a style name", "<text:p text:style-name=\"a_b\">x</text:p>", "", {}, ""},
        {"German sharp s only", "<text:p>Stra\xc3\x9f\x65</text:p>", "", {}, ""},
        {"Greek", "<text:p>\xce\xb1\xce\xb2</text:p>", "", {}, "\\usepackage[LGR,OT1]{fontenc}\n", "greek,english"},
        {"Vietnamese",
         "<text:p>Vi\xe1\xbb\x87t</text:p>",
         "",
         {},
         "\\usepackage[T5,T1]{fontenc}\n",
         "vietnamese,english"},
        {"Hebrew", "<text:p>\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d</text:p>", "", {}, "\\usepackage{cjhebrew}\n"},
        {"Arabic",
         "<text:p>\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a</text:p>",
         "",
         {},
         "\\usepackage[LAE,LFE,OT1]{fontenc}\n",
         "arabic,farsi,english"},
        {"every script",
         "<text:p>\xd0\x9c \xce\xb1 \xe1\xbb\x87 \xe4\xb8\x96</text:p>",
         "",
         {},
         "\\usepackage[T2A,LGR,T5,T1]{fontenc}\n" + cjk,
         "russian,greek,vietnamese,english"},
        {"Chinese and Russian style names",
         "<text:p text:style-name=\"\xe6\xa0\x87\xd0\x9c\">Hello</text:p>",
         "",
         {},
         ""},
        {"Korean only", "<text:p>\xea\xb0\x80</text:p>", "", {}, ""},
        {"another input encoding", "<text:p>\xe4\xb8\x96 \xd0\x9c</text:p>", "", {"enc=latin1"}, ""},
        {"a Word footnote", "", "\xe4\xb8\x96", {}, cjk},
        {"a Word footnote in Russian", "", "\xd0\x9c", {}, fontenc, "russian,english"},
        {"a Word footnote in English", "", "world", {}, ""},
        {"a Word footnote in Polish", "", "g\xc4\x99\xc5\x9bl\xc4\x85", {}, t1},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string in = dir / (c.body.empty() ? "a.docx" : "a.odt");
        if (c.body.empty()) {
            word_package(in, c.note);
        } else {
            write_odt(in, content_xml(c.body));
        }
        std::vector<std::string> args{"in=" + in, "out=" + (dir / "o")};
        // The case's settings follow in and out, so these two are the same for each case and the
        // settings only add to them.
        args.insert(args.end(), c.settings.begin(), c.settings.end());
        RunResult r = run_skelvor(args, dir / "o");
        // An assertion rather than an expectation: the checks below read main.tex, which says
        // nothing useful after a run that failed.
        ASSERT_EQ(r.status, 0) << c.what;
        if (!c.packages.empty()) {
            // The expected text runs on to the graphicx line, so the script packages must stand
            // directly after inputenc, in the given order and with nothing else among them.
            EXPECT_TRUE(r.tex.starts_with("\\documentclass{report}\n\n\\usepackage[utf8]{inputenc}\n" + c.packages +
                                          "\\usepackage{graphicx}\n"))
                << c.what << "\n"
                << r.tex;
            EXPECT_EQ(r.err, "") << c.what;
            EXPECT_NE(r.tex.find("\\usepackage[" + c.babel + "]{babel}\n"), std::string::npos) << c.what << "\n"
                                                                                               << r.tex;
        } else if (c.settings.empty()) {
            // Only a case without settings can be held against kPreamble. The one with enc=latin1
            // has another inputenc line by design, so for it the checks on the CJK environment
            // below are the ones that count.
            EXPECT_TRUE(r.tex.starts_with(kPreamble)) << c.what << "\n" << r.tex;
        }
        // The expected package list also decides about the environment. It must open right after
        // \begin{document} and close right before \end{document} when CJKutf8 is loaded, and must
        // be absent otherwise. For a case with no packages find returns npos, so the second rule
        // applies.
        const bool in_cjk = c.packages.find("CJK") != std::string::npos;
        EXPECT_EQ(r.tex.find("\\begin{document}\n\n\\begin{CJK}{UTF8}{gbsn}\n\n") != std::string::npos, in_cjk)
            << c.what;
        EXPECT_EQ(r.tex.ends_with("\n\\end{CJK}\n\\end{document}\n"), in_cjk) << c.what << "\n" << r.tex;
    }
}

// Packages the body turns out to need are loaded after the fixed ones:
// ulem where text is underlined, capt-of where a table too long for a
// float keeps its caption; an underline style nothing uses loads nothing.
TEST(Run, TheBodyLoadsWhatItUses) {
    // Goes in as the second argument of content_xml, for all the cases. The style is thus declared
    // each time, and what differs is whether some text uses it and whether that text is more than
    // a blank.
    const std::string underline = "<style:style style:name=\"U\" style:family=\"text\"><style:text-properties "
                                  "style:text-underline-style=\"solid\"/></style:style>";
    std::string long_table = "<table:table>";
    // A float cannot break across pages, and 80 rows of one line each do not fit on one page. The
    // table must therefore be set outside a float, where \caption does not work and capt-of is
    // needed for the caption.
    for (int i = 0; i < 80; ++i)
        long_table += "<table:table-row><table:table-cell><text:p>r</text:p></table:table-cell></table:table-row>";
    // The paragraph after the table has the style Table and holds a sequence field, which makes it
    // the table's caption.
    long_table += "</table:table><text:p text:style-name=\"Table\">Table <text:sequence "
                  "text:name=\"Table\">1</text:sequence>: Rows</text:p>";
    const struct {
        const char* what;
        std::string body;
        std::string packages;  // after babel's line; none: the fixed preamble
    } cases[] = {
        {"underlined words", "<text:p>a <text:span text:style-name=\"U\">b</text:span></text:p>",
         "\\usepackage[normalem]{ulem}\n"},
        {"an underline style on blanks only", "<text:p>a<text:span text:style-name=\"U\"> </text:span>b</text:p>", ""},
        {"an underline style unused", "<text:p>a</text:p>", ""},
        {"a table longer than a page", long_table, "\\usepackage{capt-of}\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_odt(dir / "a.odt", content_xml(c.body, underline));
        RunResult r = run_skelvor({"in=" + (dir / "a.odt"), "out=" + (dir / "o")}, dir / "o");
        ASSERT_EQ(r.status, 0) << c.what;
        const std::string babel = "\\usepackage[english]{babel}\n";
        // The search text runs without a gap from babel's line through the packages to
        // \begin{document}. An empty packages string thus demands that nothing stands there but
        // the blank line.
        EXPECT_NE(r.tex.find(babel + c.packages + "\n\\begin{document}\n"), std::string::npos) << c.what << "\n"
                                                                                               << r.tex;
        if (c.packages.empty()) {
            EXPECT_TRUE(r.tex.starts_with(kPreamble)) << c.what;
        }
        std::string log;
        bool skipped = false;
        // Running LaTeX on the result shows that the loaded packages are enough for what the body
        // uses, which the text comparison above cannot show. A failure prints the log.
        EXPECT_TRUE(compile_latex(dir / "o", log, &skipped)) << c.what << ":\n" << log;
    }
}

// A table of contents takes the look the document's contents styles give
// its entries, where it adds to LaTeX's (chapter entries are bold already):
// tocloft sets the fonts of entries and their page numbers.
TEST(Run, TheContentsLookAsTheDocumentsContentsStylesSay) {
    const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    // The id and the name are separate on purpose: TM1 is only a handle within the file, while the
    // name "toc 1" says which contents level the style belongs to.
    const auto word_style = [](const char* id, const char* name, const char* run) {
        return std::string("<w:style w:type=\"paragraph\" w:styleId=\"") + id + "\"><w:name w:val=\"" + name +
               "\"/><w:rPr>" + run + "</w:rPr></w:style>";
    };
    // A contents field that spans paragraphs: begin, the TOC instruction, separate, the stored
    // result, and end in a paragraph of its own. "Old entry" is that stored result. The heading
    // after the field gives LaTeX something to list when it builds the contents itself.
    const std::string word_toc =
        "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>TOC \\o \"1-3\"</w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>Old entry</w:t></w:r></w:p>"
        "<w:p><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"
        "<w:p><w:pPr><w:pStyle w:val=\"H1\"/></w:pPr><w:r><w:t>Chapter</w:t></w:r></w:p>";
    // In OpenDocument the link from a level to its look is the entry template, which names a
    // paragraph style for an outline level. The two arguments are these style names for levels 1
    // and 2. The index body holds a stored entry, and a heading on each level follows.
    const auto odf_toc = [](const char* level1, const char* level2) {
        return std::string("<text:table-of-content text:name=\"T\"><text:table-of-content-source>"
                           "<text:index-title-template>Contents</text:index-title-template>"
                           "<text:table-of-content-entry-template text:outline-level=\"1\" text:style-name=\"") +
               level1 + "\"/><text:table-of-content-entry-template text:outline-level=\"2\" text:style-name=\"" +
               level2 +
               "\"/></text:table-of-content-source><text:index-body><text:p>Old entry</text:p></text:index-body>"
               "</text:table-of-content><text:h text:outline-level=\"1\">Chapter</text:h>"
               "<text:h text:outline-level=\"2\">Section</text:h>";
    };
    // SC asks for small capitals and italic together, yet the case using it expects \scshape alone
    // for the sections: small capitals win where a style has both. "Nowhere", used in the last
    // case, is left undefined here on purpose and must add nothing.
    const std::string odf_styles =
        "<style:style style:name=\"I\" style:family=\"paragraph\"><style:text-properties fo:font-style=\"italic\"/>"
        "</style:style><style:style style:name=\"B\" style:family=\"paragraph\"><style:text-properties "
        "fo:font-weight=\"bold\"/></style:style><style:style style:name=\"SC\" style:family=\"paragraph\">"
        "<style:text-properties fo:font-variant=\"small-caps\" fo:font-style=\"italic\"/></style:style>";
    // Redefining \cftchapfont replaces the chapter font as a whole, so \bfseries has to be
    // repeated beside \itshape or the entries would lose the bold they have by default. The page
    // number has a font command of its own and gets the same value.
    const std::string chapter_italic =
        "\\usepackage[titles]{tocloft}\n\\renewcommand{\\cftchapfont}{\\bfseries\\itshape}\n"
        "\\renewcommand{\\cftchappagefont}{\\bfseries\\itshape}\n";
    const struct {
        const char* what;
        bool word;
        std::string document;
        std::string styles;
        std::string packages;  // after babel's line
    } cases[] = {
        {"Word: toc 1 bold italic, toc 2 bold", true, word_toc,
         word_style("TM1", "toc 1", "<w:b/><w:i/>") + word_style("TM2", "toc 2", "<w:b/>") +
             word_style("H1", "heading 1", ""),
         chapter_italic + "\\renewcommand{\\cftsecfont}{\\bfseries}\n\\renewcommand{\\cftsecpagefont}{\\bfseries}\n"},
        {"Word: toc 1 bold only, LaTeX's look", true, word_toc,
         word_style("TM1", "toc 1", "<w:b/>") + word_style("H1", "heading 1", ""), ""},
        {"Word: no contents styles", true, word_toc, word_style("H1", "heading 1", ""), ""},
        {"OpenDocument: level 1 italic, level 2 italic small capitals", false, odf_toc("I", "SC"), odf_styles,
         chapter_italic + "\\renewcommand{\\cftsecfont}{\\scshape}\n\\renewcommand{\\cftsecpagefont}{\\scshape}\n"},
        {"OpenDocument: bold chapters, styles unknown", false, odf_toc("B", "Nowhere"), odf_styles, ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string in = dir / (c.word ? "a.docx" : "a.odt");
        if (c.word) {
            write_docx(in, "<w:document " + w + "><w:body>" + c.document + "</w:body></w:document>",
                       "<w:styles " + w + ">" + c.styles + "</w:styles>");
        } else {
            write_odt(in, content_xml(c.document, c.styles));
        }
        RunResult r = run_skelvor({"in=" + in, "out=" + (dir / "o")}, dir / "o");
        ASSERT_EQ(r.status, 0) << c.what;
        EXPECT_NE(r.tex.find("\\tableofcontents"), std::string::npos) << c.what << "\n" << r.tex;
        const std::string babel = "\\usepackage[english]{babel}\n";
        // The contents' look stands last, after the lines of the page.
        EXPECT_NE(r.tex.find(babel), std::string::npos) << c.what << "\n" << r.tex;
        // With an empty packages string this matches any preamble that ends in the usual blank
        // line, so it proves something only for the cases that expect tocloft. The next check
        // covers the others.
        EXPECT_NE(r.tex.find(c.packages + "\n\\begin{document}\n"), std::string::npos) << c.what << "\n" << r.tex;
        // A style that asks for no more than LaTeX already does must not load the package. Bold on
        // level 1 is such a case, as chapter entries are bold anyway.
        EXPECT_EQ(r.tex.find("tocloft") == std::string::npos, c.packages.empty()) << c.what << "\n" << r.tex;
        std::string log;
        EXPECT_TRUE(compile_latex(dir / "o", log)) << c.what << ":\n" << log;
    }
}

// The body is looked at in pieces of a mebibyte before the preamble is
// written: a character cut between two pieces counts as whole, and one in
// a tag cut there still does not.
TEST(Run, ACharacterCutBetweenPiecesCountsForTheFonts) {
    const struct {
        std::string text;  // in a paragraph, or in an attribute when `in_tag`
        bool in_tag;
        std::string package;  // loaded; empty: the fixed preamble
    } cases[] = {
        {"\xe4\xb8\x96", false, "\\usepackage{CJKutf8}\n"},
        {"\xd0\x9c", false, "\\usepackage[T2A,OT1]{fontenc}\n"},
        {"\xe4\xb8\x96", true, ""},
    };
    for (const auto& c : cases) {
        // Tries each place inside the character where a piece can end: after byte 1 and byte 2 for
        // the three-byte character, after byte 1 for the two-byte one. Cuts at 0 or at the full
        // size would leave the character whole.
        for (std::size_t cut = 1; cut < c.text.size(); ++cut) {
            TempDir dir;
            // One more byte of padding moves the character exactly one byte further, in the text
            // and in the attribute alike. The calculation below rests on this.
            const auto body = [&](std::size_t pad) {
                const std::string padding(pad, 'x');
                return c.in_tag
                           ? "<text:p>" + padding + "</text:p><text:p text:style-name=\"" + c.text + "\">a</text:p>"
                           : "<text:p>" + padding + c.text + "</text:p>";
            };
            // The place of the cut without any padding. If the character began at byte 300 and the
            // cut were 1, this would be 301, and a padding of kBodyPiece - 301 would put the cut
            // exactly on the end of the first piece.
            const std::size_t at = content_xml(body(0)).find(c.text) + cut;
            const std::string content = content_xml(body(kBodyPiece - at));
            // Guards the arithmetic: if content_xml changed so that its own text held the
            // character or depended on the body's length, the cut would miss the boundary and the
            // test would pass without testing it.
            ASSERT_EQ(content.find(c.text) + cut, kBodyPiece);
            write_odt(dir / "a.odt", content);
            RunResult r = convert_package(dir / "a.odt", dir / "o");
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(r.tex.starts_with("\\documentclass{report}\n\n\\usepackage[utf8]{inputenc}\n" + c.package +
                                          "\\usepackage{graphicx}\n"))
                << c.package << " cut " << cut;
        }
    }
}

// Of two arguments with the same key the first counts. b.odt is never written, so a run that took
// the second in would fail to open its package instead of ending with status 0.
TEST(Run, SettingsAreLookedUpAmongKeysOnly) {
    TempDir dir;
    write_odt(dir / "a.odt", content_xml("<text:p>x</text:p>"));
    fs::create_directory(dir / "in");
    // "in" as the value of "out" never stands in for the key "in".
    RunResult r = run_skelvor({"out=" + (dir / "in"), "in=" + (dir / "a.odt"), "in=" + (dir / "b.odt")}, dir / "in");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Processing: " + (dir / "a.odt") + " to Directory: " + (dir / "in")), std::string::npos);
}

TEST(Run, PreambleAndNumericSettings) {
    TempDir dir;
    // After the caption's number comes " - abcdef", a separator of three bytes and then the words.
    // The table states no widths, so the default of 30 mm shows wherever a setting is refused.
    std::string table = "<table:table><table:table-row><table:table-cell><text:p>c</text:p></table:table-cell>"
                        "</table:table-row></table:table><text:p text:style-name=\"Table\">Table <text:sequence "
                        "text:name=\"Table\">1</text:sequence> - abcdef</text:p>";
    write_odt(dir / "a.odt", content_xml(table));
    struct Case {
        std::vector<std::string> settings;
        std::string expect;
    };
    // Upper bounds are exclusive: 199 and 127 are taken, while 200, -1 and 128 leave the default.
    // A number is read from its leading digits, so 12mm gives 12 and abc gives 0. captionoffset=2
    // turns " - abcdef" into " abcdef"; 5 and 127 stop at the first byte that is no separator and
    // give "abcdef", not "cdef". 128 falls back to 2. The last two cases share their settings, as
    // each case looks for one string.
    const Case cases[] = {
        {{"tablecolwidth=199"}, "p{199mm}"},
        {{"tablecolwidth=200"}, "p{30mm}"},
        {{"tablecolwidth=-1"}, "p{30mm}"},
        {{"tablecolwidth=abc"}, "p{0mm}"},
        {{"tablecolwidth=12mm"}, "p{12mm}"},
        {{"captionoffset=0"}, "\\caption{ - abcdef}"},
        {{"captionoffset=2"}, "\\caption{ abcdef}"},
        {{"captionoffset=5"}, "\\caption{abcdef}"},
        {{"captionoffset=127"}, "\\caption{abcdef}"},
        {{"captionoffset=128"}, "\\caption{ abcdef}"},
        {{"floatpos=htbp"}, "\\begin{table}[htbp]"},
        {{"enc=latin1", "babel=ngerman"}, "\\usepackage[latin1]{inputenc}"},
        {{"enc=latin1", "babel=ngerman"}, "\\usepackage[ngerman]{babel}"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"in=" + (dir / "a.odt"), "out=" + (dir / "o")};
        args.insert(args.end(), c.settings.begin(), c.settings.end());
        RunResult r = run_skelvor(args, dir / "o");
        // Reading settings[0] needs each case to have at least one setting, so a case for the
        // plain defaults could not be added here as it stands.
        EXPECT_NE(r.tex.find(c.expect), std::string::npos) << c.settings[0] << "\n" << r.tex;
    }
}

// Each failure before the parse is one line on standard error and status
// -1. The package and the output path are checked before anything is
// made: a run that cannot start leaves nothing behind.
TEST(Run, FailuresBeforeTheParse) {
    TempDir dir;
    write_odt(dir / "a.odt", content_xml("<text:p>x</text:p>"));
    // The stream is a temporary that is destroyed at the end of the statement, so the file is
    // closed and its text on disk before the program runs.
    std::ofstream(dir / "file") << "not a directory";
    const std::string creating = "  !! Output Directory does not exist, creating...\n";
    const struct {
        const char* what;
        std::string in;
        std::string out;
        // Empty where the run ends before it tries to make the directory. Only the missing parent
        // gets as far as the creating line, which is printed before the attempt that then fails.
        // With both package and parent missing, the package's error comes alone, since it is
        // checked first.
        std::string progress;  // standard output after the Processing line
        std::string err;
    } cases[] = {
        {"a missing package", dir / "missing.odt", dir / "o", "", "  !! Unable to open ODT file: No such file\n"},
        {"a file that is not a package", dir / "file", dir / "o", "",
         "  !! Unable to open ODT file: Not a zip archive\n"
         "  !! The file is plain text: Skelvor reads .odt, .ott and .docx packages and .fodt and Flat OPC files\n"},
        {"a missing package and parent", dir / "missing.odt", dir / "no/such", "",
         "  !! Unable to open ODT file: No such file\n"},
        {"an output parent that is missing", dir / "a.odt", dir / "no/such", creating,
         "  !! Unable to create output directory: No such file or directory\n"},
        {"an output path that is a file", dir / "a.odt", dir / "file", "",
         "  !! Unable to write to output directory: Not a directory\n"},
        {"an output path under a file", dir / "a.odt", dir / "file/o", "",
         "  !! Unable to write to output directory: Not a directory\n"},
    };
    for (const auto& c : cases) {
        RunResult r = run_skelvor({"in=" + c.in, "out=" + c.out});
        EXPECT_EQ(r.status, 255) << c.what;
        EXPECT_EQ(r.out, kBanner + "  >> Processing: " + c.in + " to Directory: " + c.out + "\n" + c.progress)
            << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        // This file also serves as an output path and as the parent of one, so it must come
        // through with its text unchanged.
        EXPECT_EQ(read_file(dir / "file"), "not a directory") << c.what;
    }
    // Checked after the loop because the cases share one directory: none of them may have left an
    // output directory behind.
    EXPECT_FALSE(fs::exists(dir / "o"));
    EXPECT_FALSE(fs::exists(dir / "no"));

    // The pictures are copied before the body is looked for.
    write_package(dir / "nocontent.odt", {{"Pictures/p.png", "png"}});
    // A new output directory, as this run does make one. The missing body is noticed only after
    // the pictures are out, so the directory and the picture stay although the status is 255, and
    // main.tex is never begun.
    RunResult r = convert_package(dir / "nocontent.odt", dir / "o2");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "  !! Unable to open content.xml: No such file\n");
    EXPECT_TRUE(fs::exists(dir / "o2/img/p.png"));
    EXPECT_FALSE(fs::exists(dir / "o2/main.tex"));
}

// --help, -h and --version answer only when they are the whole command
// line; with anything else they are arguments like any other.
TEST(Run, HelpAndVersion) {
    // The whole help text, compared byte by byte with the output below. The loop at the end of the
    // test then searches this constant for each key; the space before and the colon after make
    // sure that a key's own entry is found and not a mention of it in a sentence.
    const std::string help = "Skelvor 0.0.14: converts a document into one LaTeX document, main.tex, with its\n"
                             "pictures in img/ beside it.\n\n"
                             "  Usage:\n"
                             "    " SKELVOR_BIN " in={document} out={directory} [key=value ...]\n\n"
                             "  Keys (the first of a key counts; an empty value counts as none):\n"
                             "               in: the document: .odt, .ott (OpenDocument text), .docx (Word),\n"
                             "                   .fodt (flat OpenDocument) or .xml (Word XML, Flat OPC)\n"
                             "              out: the directory to write main.tex and img/ into\n"
                             "                   (created if missing, one level: its parent must exist)\n"
                             "              enc: option of inputenc in the preamble (default utf8)\n"
                             "            babel: option of babel in the preamble, its last language the\n"
                             "                   main one (default: lang's language, else the document's,\n"
                             "                   else english)\n"
                             "             lang: the main language where babel is not given: a language\n"
                             "                   tag (de, pt-BR) or a babel name (ngerman); default: the\n"
                             "                   document's language, else English\n"
                             "         floatpos: placement of figures and tables (default H)\n"
                             "    tablecolwidth: width of every table column in mm, 0 to 199\n"
                             "                   (default: the document's widths, else 30)\n"
                             "    captionoffset: separator bytes skipped after a caption's number, 0 to 127\n"
                             "                   (default 2)\n"
                             "  A number outside its range leaves the default; unknown keys are ignored.\n\n"
                             "  Example:\n"
                             "    " SKELVOR_BIN " in=report.odt out=report\n"
                             "    cd report && pdflatex main.tex && pdflatex main.tex\n\n"
                             "  Status: 0 once the document was read, 255 for a usage error and for a\n"
                             "  run that could not start.\n\n"
                             "  More in README.md, beside the source or, once installed, in\n"
                             "  " SKELVOR_DOC_DIR "/.\n";
    // The options must match exactly, in lower case and with the right number of dashes. Any other
    // single argument, and any pair of them, goes the way of a run without in and out and gets the
    // usage text. As args[0] labels the failures, a case without arguments does not belong here.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {{"--help"}, 0, help},
        {{"-h"}, 0, help},
        {{"--version"}, 0, "Skelvor 0.0.14\n"},
        {{"--help", "-h"}, 255, kBanner + kUsage},
        {{"--version", "in=a.odt"}, 255, kBanner + kUsage},
        {{"-help"}, 255, kBanner + kUsage},
        {{"--HELP"}, 255, kBanner + kUsage},
        {{"in=--help"}, 255, kBanner + kUsage},
    };
    for (const auto& c : cases) {
        RunResult r = run_skelvor(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.err, "") << c.args[0];
    }
    // Every key the program reads is named, with the README's ranges.
    for (const char* key :
         {" in:", " out:", " enc:", " babel:", " lang:", " floatpos:", " tablecolwidth:", " captionoffset:"})
        EXPECT_NE(help.find(key), std::string::npos) << key;
}

// A file that is not a package is refused as any other, then one line says
// what it is and what is read.
TEST(Run, InputsThatAreNotPackagesAreNamed) {
    TempDir dir;
    // Spreads an ASCII name into UTF-16 with the low byte first, as OLE files store the names of
    // their parts: "Ro" becomes R, 0, o, 0. It would not do for letters beyond ASCII.
    const auto utf16 = [](std::string_view name) {
        std::string wide;
        for (char c : name) wide += std::string{c, '\0'};
        return wide;
    };
    // The signature of an OLE file and then 500 zero bytes as filler, so the names that tell the
    // kinds apart begin only at byte 508. The zeros need the count constructor, as a literal would
    // end at the first of them.
    const std::string ole = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(500, '\0');
    const std::string reads = ": Skelvor reads .odt, .ott and .docx packages and .fodt and Flat OPC files";
    // The bytes decide, not the extension: b.docx is recognised as protected by the name of a part
    // inside it. g.fodt uses the prefix office without declaring it and h.xml binds pkg to another
    // namespace, so both have a familiar root name and are still refused. i.bin passes its length
    // of 5, because the string would otherwise stop at the zero byte.
    const struct {
        const char* name;
        std::string bytes;
        std::string first;  // after "  !! Unable to open ODT file: "
        std::string line;
    } cases[] = {
        {"a.doc", ole + utf16("Root Entry") + utf16("WordDocument"), "Not a zip archive",
         "The file is a Word 97-2003 document" + reads + " (save it as .docx or .odt)"},
        {"b.docx", ole + utf16("EncryptedPackage"), "Not a zip archive",
         "The file is a document protected by a password" + reads + " (remove the password and save it again)"},
        {"c.xls", ole + utf16("Workbook"), "Not a zip archive",
         "The file is an OLE file (an older Office format)" + reads + " (save it as .docx or .odt)"},
        {"d.rtf", "{\\rtf1\\ansi Hello}", "Not a zip archive",
         "The file is an RTF document" + reads + " (save it as .docx or .odt)"},
        {"e.pdf", "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n1 0 obj", "Not a zip archive", "The file is a PDF file" + reads},
        {"f.txt", "Hello,\nwörld\n", "Not a zip archive", "The file is plain text" + reads},
        {"g.fodt", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<office:document office:mimetype=\"x\"/>", "Not a zip archive",
         "The file is XML that is no flat OpenDocument file (its root is not office:document in its namespace)" +
             reads + " (save it again as .fodt or .odt)"},
        {"h.xml", "<?xml version=\"1.0\"?><pkg:package xmlns:pkg=\"x\"/>", "Not a zip archive",
         "The file is XML that is no Flat OPC file (its root is not pkg:package in its namespace)" + reads +
             " (save it again as .docx)"},
        {"i.bin", std::string("\x01\x02\x03\x00\xff", 5), "Not a zip archive", "The file is not a package" + reads},
        {"j.odt", "", "Not a zip archive", "The file is an empty file" + reads},
        {"k.odt", "PK\x03\x04\x14\x00cut", "Not a zip archive", "The file is a damaged or cut ZIP archive" + reads},
    };
    for (const auto& c : cases) {
        // Binary mode and a std::string write all the bytes, zeros included. The temporary stream
        // closes the file before the run.
        std::ofstream(dir / c.name, std::ios::binary) << c.bytes;
        RunResult r = run_skelvor({"in=" + (dir / c.name), "out=" + (dir / "o")});
        EXPECT_EQ(r.status, 255) << c.name;
        EXPECT_EQ(r.err, "  !! Unable to open ODT file: " + c.first + "\n  !! " + c.line + "\n") << c.name;
    }
    fs::create_directory(dir / "folder");
    RunResult r = run_skelvor({"in=" + (dir / "folder"), "out=" + (dir / "o")});
    EXPECT_EQ(r.status, 255);
    // A directory fails with a different first message, but still gets the line that says what the
    // path is.
    EXPECT_EQ(r.err,
              "  !! Unable to open ODT file: Operation not supported\n  !! The path is a directory" + reads + "\n");
    // A path that names nothing gets no second line.
    r = run_skelvor({"in=" + (dir / "missing.odt"), "out=" + (dir / "o")});
    EXPECT_EQ(r.err, "  !! Unable to open ODT file: No such file\n");
    EXPECT_FALSE(fs::exists(dir / "o"));
}

// A directory the program may not write is refused before anything is
// written into it. Run as root, the directory is writable and the run goes
// through, so there is nothing to see.
TEST(Run, AnOutputDirectoryThatCannotBeWrittenIsRefused) {
    TempDir dir;
    write_odt(dir / "a.odt", content_xml("<text:p>x</text:p>"), {{"Pictures/p.png", "png"}});
    fs::create_directory(dir / "ro");
    // Read and execute permission let the directory be entered and listed but not written. Reading
    // is also what the is_empty check at the end relies on.
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    // Gives the write permission back on every way out of the test, the skip included. It is
    // declared after dir and so destroyed before it: if a run had written files there, TempDir
    // could not delete them while the directory was read-only.
    struct Restore {
        std::string path;
        ~Restore() { fs::permissions(path, fs::perms::owner_all); }
    } restore{dir / "ro"};
    if (::access((dir / "ro").c_str(), W_OK) == 0) GTEST_SKIP() << "this user may write a read-only directory";
    RunResult r = run_skelvor({"in=" + (dir / "a.odt"), "out=" + (dir / "ro")});
    EXPECT_EQ(r.status, 255);
    // Neither the creating line nor an OK line may appear: the directory exists, and the refusal
    // comes before it is reported as usable.
    EXPECT_EQ(r.out, kBanner + "  >> Processing: " + (dir / "a.odt") + " to Directory: " + (dir / "ro") + "\n");
    EXPECT_EQ(r.err, "  !! Unable to write to output directory: Permission denied\n");
    EXPECT_TRUE(fs::is_empty(dir / "ro"));
}

// The package has no relationships and the document declares no namespace for its prefix, and the
// text is still found. Such bare packages must go on working.
TEST(Run, WordDocumentIsReadWhenThereIsNoContentXml) {
    TempDir dir;
    write_package(dir / "w.docx", {{"word/document.xml", "<w:document><w:p><w:t>Hi</w:t></w:p></w:document>"}});
    RunResult r = convert_package(dir / "w.docx", dir / "o");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(body_of(r.tex), "Hi");
}

// An OpenDocument package may hold no content.xml (a template with styles
// only): its body is empty. Any other package without one is not a document.
TEST(Run, APackageWithoutContentXml) {
    // A styles part without any page layout, so the page settings expected below can only come
    // from defaults.
    const std::string styles =
        "<office:document-styles xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"/>";
    // The mimetype has to name an OpenDocument text, or a template of one, for the missing body to
    // be accepted. The bare beginning "application/vnd.oasis" is not enough.
    const struct {
        const char* mimetype;  // nullptr: no mimetype entry
        bool converts;
    } cases[] = {
        {"application/vnd.oasis.opendocument.text-template", true},
        {"application/vnd.oasis.opendocument.text", true},
        {"\x89PNG\r\n", false},
        {"application/zip", false},
        {"application/vnd.oasis", false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        Entries entries{{"styles.xml", styles}, {"Pictures/p.png", "png"}};
        // OpenDocument puts the mimetype first in the package, hence the insertion at the front
        // instead of an append. The file is called t.ott in each case, so the extension cannot be
        // what tells them apart.
        if (c.mimetype != nullptr) entries.insert(entries.begin(), {"mimetype", c.mimetype});
        write_package(dir / "t.ott", entries);
        RunResult r = convert_package(dir / "t.ott", dir / "o");
        // A std::string must not be built from a null pointer, so the case without a mimetype gets
        // a name of its own for the messages.
        const std::string name = c.mimetype != nullptr ? c.mimetype : "(none)";
        // Holds for both outcomes, as the pictures are copied before the body is looked for.
        EXPECT_TRUE(fs::exists(dir / "o/img/p.png")) << name;
        if (c.converts) {
            EXPECT_EQ(r.status, 0) << name;
            EXPECT_EQ(r.err, "  !! The package has no content.xml: its body is empty\n") << name;
            EXPECT_NE(r.out.find("  >> Done\n"), std::string::npos) << name;
            // Styles that state no page set the office suite's default one.
            const std::string page = "\\setlength{\\parindent}{0pt}\n\\usepackage[a4paper,left=20mm,right=20mm,top="
                                     "20mm,bottom=20mm]{geometry}\n"
                                     "\\pagestyle{empty}\n";
            std::string preamble = kPreamble;
            // The position found is that of the blank line before \begin{document}, as babel's own
            // line feed comes just before it. The page lines thus go in directly after babel's
            // line and the blank line stays behind them.
            preamble.insert(preamble.find("\n\\begin{document}"), page);
            // LaTeX writes no PDF for a document without any output. The empty \mbox{} gives it a
            // page, so a package with an empty body still compiles.
            EXPECT_EQ(r.tex, preamble + "\\mbox{}\n\\end{document}\n") << name;
            std::string log;
            EXPECT_TRUE(compile_latex(dir / "o", log)) << name << "\n" << log;
        } else {
            EXPECT_EQ(r.status, 255) << name;
            EXPECT_EQ(r.err, "  !! Unable to open content.xml: No such file\n") << name;
            EXPECT_FALSE(fs::exists(dir / "o/main.tex")) << name;
        }
    }
}

// A body that cannot be parsed to its end is reported but does not fail the run: the status stays
// 0, Done is printed and main.tex is closed. Empty content and content that breaks off inside open
// elements give the same error.
TEST(Run, ABrokenContentDocumentStillGivesACompleteMainTex) {
    TempDir dir;
    const std::pair<std::string, std::string> cases[] = {
        {"", "  !! Parse Failed: 3 no element found\n"},
        {"<office:text><text:p>cut", "  !! Parse Failed: 3 no element found\n"},
        {"<a></b>", "  !! Parse Failed: 7 mismatched tag\n"},
        {"just text", "  !! Parse Failed: 2 syntax error\n"},
    };
    for (const auto& [content, message] : cases) {
        write_odt(dir / "b.odt", content);
        RunResult r = convert_package(dir / "b.odt", dir / "o");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, message);
        EXPECT_NE(r.out.find("  >> Done\n"), std::string::npos);
        // 15 is the length of \end{document} with its line feed. If main.tex were shorter, the
        // subtraction would wrap around and substr would throw.
        EXPECT_EQ(r.tex.substr(r.tex.size() - 15), "\\end{document}\n");
    }
}

// A picture that is refused costs one line on standard error and nothing else: the others are
// still copied and the status stays 0.
TEST(Run, PicturesNeverLandOutsideTheImageDirectory) {
    TempDir dir;
    write_odt(dir / "a.odt", content_xml("<text:p>x</text:p>"),
              {{"Pictures/../../evil.txt", "x"},
               {"Pictures/..\\evil.txt", "x"},
               {"Pictures/c:evil.txt", "x"},
               {"Pictures//abs.txt", "x"},
               {"Object 1/Pictures/b.png", "png"},
               {"Pictures/ok.png", "png"}});
    std::string out = dir / "o";
    RunResult r = convert_package(dir / "a.odt", out);
    EXPECT_EQ(r.status, 0);
    // Where the first two entries would end up if their names were followed from o/img: two steps
    // up is the temporary directory, one step up is o.
    EXPECT_FALSE(fs::exists(dir / "evil.txt"));
    EXPECT_FALSE(fs::exists(dir / "o/evil.txt"));
    EXPECT_TRUE(fs::exists(dir / "o/img/ok.png"));
    // The errors come in package order. The first four names are refused outright. "Object
    // 1/Pictures/b.png" gets as far as opening its output file and fails there for lack of a
    // directory, so it has a line with the reason before its own Failed. ok.png adds nothing.
    EXPECT_EQ(r.err, "  !! Failed\n  !! Failed\n  !! Failed\n  !! Failed\n"
                     "  !! Unable to open output file: No such file or directory\n  !! Failed\n");
}

TEST(Run, APictureNeverFollowsALinkOutOfTheImageDirectory) {
    TempDir dir;
    write_odt(dir / "a.odt", content_xml("<text:p>x</text:p>"), {{"Pictures/p.png", "new"}});
    // The image directory and the link in it have to be in place before the run, which accepts an
    // output directory that already exists. The link has the same name as the picture in the
    // package.
    fs::create_directories(dir / "o/img");
    std::ofstream(dir / "target") << "keep";
    fs::create_symlink(dir / "target", dir / "o/img/p.png");
    RunResult r = convert_package(dir / "a.odt", dir / "o");
    EXPECT_EQ(r.status, 0);
    // Had the picture been written through the link, the target would now say "new".
    EXPECT_EQ(read_file(dir / "target"), "keep");
    EXPECT_NE(r.err.find("  !! Failed\n"), std::string::npos);
}

TEST(Run, LongPathsAreKeptWhole) {
    TempDir dir;
    write_odt(dir / "a.odt", content_xml("<text:p>x</text:p>"), {{"Pictures/p.png", "png"}});
    // 200 characters are allowed for a single name on common file systems, and the paths built
    // from it are longer still. A path cut off in a fixed buffer would put img and main.tex
    // somewhere else, and the checks below would miss them.
    std::string out = dir / std::string(200, 'd');
    RunResult r = convert_package(dir / "a.odt", out);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::exists(out + "/img/p.png"));
    EXPECT_TRUE(fs::exists(out + "/main.tex"));
}

}  // namespace
}  // namespace skelvor::test

namespace skelvor::test {
namespace {

TEST(Run, APasswordProtectedDocumentEndsWithAClearLine) {
    TempDir dir;
    // What marks the document as encrypted is the encryption-data element in the entry for
    // content.xml. The program has to go by this and not by the content: unreadable bytes alone
    // would count as a failed parse, which ends with status 0.
    std::string manifest =
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
        "<manifest:file-entry manifest:full-path=\"/\" "
        "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\" manifest:size=\"9\">"
        "<manifest:encryption-data manifest:checksum-type=\"SHA1/1K\" manifest:checksum=\"x\"/>"
        "</manifest:file-entry></manifest:manifest>";
    // Its pictures are encrypted as its text is: nothing is written, not
    // even the output directory.
    write_odt(dir / "p.odt", "\x8f\x01garbage",
              {{"META-INF/manifest.xml", manifest},
               {"Pictures/p.png", "\x9a\x11"
                                  "encrypted"}});
    RunResult r = convert_package(dir / "p.odt", dir / "o");
    EXPECT_EQ(r.status, 255);
    // The output ends after the Processing line, so the encryption is noticed before the output
    // directory is even looked at.
    EXPECT_EQ(r.out, kBanner + "  >> Processing: " + (dir / "p.odt") + " to Directory: " + (dir / "o") + "\n");
    EXPECT_EQ(r.err, "  !! Unable to open content.xml: the document is encrypted (password protected)\n");
    EXPECT_FALSE(fs::exists(dir / "o"));

    // The same manifest without encryption data converts.
    std::string plain = manifest;
    // The length is the distance from the start of the element to the closing tag of its entry, so
    // exactly the encryption data goes and the manifest stays well formed.
    plain.erase(plain.find("<manifest:encryption-data"),
                plain.find("</manifest:file-entry>") - plain.find("<manifest:encryption-data"));
    write_odt(dir / "q.odt", content_xml("<text:p>open</text:p>"), {{"META-INF/manifest.xml", plain}});
    // Writes to the same path that the encrypted document had to leave alone, which is why the
    // check that it does not exist comes before this run.
    EXPECT_EQ(convert_package(dir / "q.odt", dir / "o").status, 0);
}

}  // namespace
}  // namespace skelvor::test
