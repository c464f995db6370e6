// The executable end to end: command line, console lines, exit status,
// directories, pictures and the frame of main.tex.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/package.h"

namespace skelvor::test {
namespace {

namespace fs = std::filesystem;

const std::string kBanner =
    "\n Skelvor -- Convert ODT files to LaTeX source files\n  V 0.0.14 (Quon) - 2016-12-20\n\n";

const std::string kUsage =
    "  Usage:\n    " SKELVOR_BIN " in={infile} out={directory}\n\n  Where:\n"
    "               in: Input ODT file containing a content.xml\n"
    "              out: Output directory to write the files to\n"
    "              enc: TeX Encoding (defaults to UTF-8)\n"
    "             lang: Language for Babel Hyphenation (defaults to en)\n"
    "    captionoffset: Number of characters to strip from\n"
    "                   caption (0-128, default 2)\n"
    "    tablecolwidth: Table column Width (0-200, default 30)\n"
    "         floatpos: Float Position (default H)\n\n";

const std::string kPreamble =
    "\\documentclass{report}\n\n\\usepackage[utf8]{inputenc}\n\\usepackage{graphicx}\n\\usepackage{float}\n"
    "\\usepackage{textcomp}\n\\usepackage[retainorgcmds]{IEEEtrantools}\n\\usepackage[english]{babel}\n\n"
    "\\begin{document}\n\n";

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
    write_odt(dir / "a.odt", content_xml("<text:p>Hello</text:p>"),
              {{"Pictures/p.png", std::string(2048, 'x')}, {"Pictures/small.png", std::string(1023, 'y')}});
    std::string out = dir / "out";
    RunResult r = convert_package(dir / "a.odt", out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + "  >> Processing: " + (dir / "a.odt") + " to Directory: " + out +
                         "\n  !! Output Directory does not exist, creating...\n  >> Output Directory OK\n"
                         "  >> Image Directory OK\n  >> Document file OK\n"
                         "  >> Extracting Pictures/p.png to " + out + "/img/p.png\n    >> 2K written\n"
                         "  >> Extracting Pictures/small.png to " + out + "/img/small.png\n    >> 0K written\n"
                         "  >> Done\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.tex, kPreamble + "Hello\n\n\\end{document}\n");
    EXPECT_EQ(read_file(out + "/img/p.png"), std::string(2048, 'x'));

    // A second run into the same directory replaces everything quietly.
    RunResult again = convert_package(dir / "a.odt", out);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out.find("creating"), std::string::npos);
    EXPECT_EQ(again.tex, r.tex);
}

// Letters on a dotless i or j read back from the PDF as ı unless main.tex
// maps the glyphs, once, before its end; other documents are left alone.
TEST(Run, DotlessLettersAreMappedBeforeTheEnd) {
    const struct {
        const char* body;
        bool mapped;
    } cases[] = {
        {"<text:p>Café</text:p>", false},
        {"<text:p>así naïve</text:p>", false},  // T1 has these letters' glyphs
        {"<text:h text:outline-level=\"1\">maître</text:h>", false},
        {"<text:p>Rīga</text:p>", true},  // T1 sets ī on a dotless i
        {"<text:p>Işık</text:p>", false},  // the mapping would read ı as i
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_odt(dir / "a.odt", content_xml(c.body));
        RunResult r = convert_package(dir / "a.odt", dir / "out");
        ASSERT_EQ(r.status, 0) << c.body;
        const std::string ending =
            std::string(c.mapped ? "\\pdfglyphtounicode{dotlessi}{0069}\\pdfglyphtounicode{dotlessj}{006A}"
                                   "\\pdfgentounicode=1\n"
                                 : "") +
            "\\end{document}\n";
        EXPECT_TRUE(r.tex.ends_with("\n" + ending)) << c.body << "\n" << r.tex;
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
    auto word_package = [&](const std::string& path, const std::string& note) {
        write_package(path, {{"_rels/.rels", "<Relationships><Relationship Id=\"r\" Type=\"" + rels +
                                                 "officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
                             {"word/_rels/document.xml.rels", "<Relationships><Relationship Id=\"n\" Type=\"" +
                                                                  rels + "footnotes\" Target=\"footnotes.xml\"/>"
                                                                  "</Relationships>"},
                             {"word/document.xml", "<w:document " + w + "><w:body><w:p><w:r><w:t>Hi</w:t></w:r><w:r>"
                                                   "<w:footnoteReference w:id=\"1\"/></w:r></w:p></w:body></w:document>"},
                             {"word/footnotes.xml", "<w:footnotes " + w + "><w:footnote w:id=\"1\"><w:p><w:r><w:t>" +
                                                        note + "</w:t></w:r></w:p></w:footnote></w:footnotes>"}});
    };
    const std::string fontenc = "\\usepackage[T2A,OT1]{fontenc}\n";
    const std::string t1 = "\\usepackage[T1]{fontenc}\n";
    const std::string cjk = "\\usepackage{CJKutf8}\n";
    const struct {
        const char* what;
        std::string body;  // of content.xml; empty: a Word package with `note` as its footnote
        std::string note;
        std::vector<std::string> settings;
        std::string packages;  // the lines after inputenc's; none: the fixed preamble
        std::string babel = "english";  // babel's options
    } cases[] = {
        {"Chinese text", "<text:p>Hello \xe4\xb8\x96\xe7\x95\x8c</text:p>", "", {}, cjk},
        {"traditional forms only", "<text:p>\xe9\xab\x94</text:p>", "", {}, cjk},
        {"kana in a heading", "<text:h text:outline-level=\"1\">\xe3\x81\x8b</text:h>", "", {}, cjk},
        {"Russian", "<text:p>\xd0\x9c\xd0\xb8\xd1\x80</text:p>", "", {}, fontenc, "russian,english"},
        {"Russian and Chinese", "<text:p>\xd0\x9c \xe4\xb8\x96</text:p>", "", {}, fontenc + cjk, "russian,english"},
        {"Russian as the main language", "<text:p>\xd0\x9c</text:p>", "", {"babel=russian"}, fontenc, "russian"},
        {"Russian beside French", "<text:p>\xd0\x9c</text:p>", "", {"babel=russianb,french"}, fontenc,
         "russian,russianb,french"},
        {"Polish", "<text:p>Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87</text:p>", "", {}, t1},
        {"French", "<text:p>Caf\xc3\xa9</text:p>", "", {}, t1},
        {"a straight quote", "<text:p>&quot;q&quot;</text:p>", "", {}, t1},
        {"a tilde", "<text:p>~1</text:p>", "", {}, t1},
        {"an underscore", "<text:p>a_b</text:p>", "", {}, t1},
        {"an underscore in a style name", "<text:p text:style-name=\"a_b\">x</text:p>", "", {}, ""},
        {"German sharp s only", "<text:p>Stra\xc3\x9f\x65</text:p>", "", {}, ""},
        {"Greek", "<text:p>\xce\xb1\xce\xb2</text:p>", "", {}, "\\usepackage[LGR,OT1]{fontenc}\n", "greek,english"},
        {"Vietnamese", "<text:p>Vi\xe1\xbb\x87t</text:p>", "", {}, "\\usepackage[T5,T1]{fontenc}\n",
         "vietnamese,english"},
        {"Hebrew", "<text:p>\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d</text:p>", "", {}, "\\usepackage{cjhebrew}\n"},
        {"every script", "<text:p>\xd0\x9c \xce\xb1 \xe1\xbb\x87 \xe4\xb8\x96</text:p>", "", {},
         "\\usepackage[T2A,LGR,T5,T1]{fontenc}\n" + cjk, "russian,greek,vietnamese,english"},
        {"Chinese and Russian style names", "<text:p text:style-name=\"\xe6\xa0\x87\xd0\x9c\">Hello</text:p>", "",
         {}, ""},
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
        args.insert(args.end(), c.settings.begin(), c.settings.end());
        RunResult r = run_skelvor(args, dir / "o");
        ASSERT_EQ(r.status, 0) << c.what;
        if (!c.packages.empty()) {
            EXPECT_TRUE(r.tex.starts_with("\\documentclass{report}\n\n\\usepackage[utf8]{inputenc}\n" + c.packages +
                                          "\\usepackage{graphicx}\n"))
                << c.what << "\n" << r.tex;
            EXPECT_EQ(r.err, "") << c.what;
            EXPECT_NE(r.tex.find("\\usepackage[" + c.babel + "]{babel}\n"), std::string::npos) << c.what << "\n" << r.tex;
        } else if (c.settings.empty()) {
            EXPECT_TRUE(r.tex.starts_with(kPreamble)) << c.what << "\n" << r.tex;
        }
        const bool in_cjk = c.packages.find("CJK") != std::string::npos;
        EXPECT_EQ(r.tex.find("\\begin{document}\n\n\\begin{CJK}{UTF8}{gbsn}\n\n") != std::string::npos, in_cjk)
            << c.what;
        EXPECT_EQ(r.tex.ends_with("\n\\end{CJK}\n\\end{document}\n"), in_cjk) << c.what << "\n" << r.tex;
    }
}

TEST(Run, SettingsAreLookedUpAmongKeysOnly) {
    TempDir dir;
    write_odt(dir / "a.odt", content_xml("<text:p>x</text:p>"));
    fs::create_directory(dir / "in");
    // "in" as the value of "out" never stands in for the key "in".
    RunResult r = run_skelvor({"out=" + (dir / "in"), "in=" + (dir / "a.odt"), "in=" + (dir / "b.odt")},
                              dir / "in");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Processing: " + (dir / "a.odt") + " to Directory: " + (dir / "in")),
              std::string::npos);
}

TEST(Run, PreambleAndNumericSettings) {
    TempDir dir;
    std::string table = "<table:table><table:table-row><table:table-cell><text:p>c</text:p></table:table-cell>"
                        "</table:table-row></table:table><text:p text:style-name=\"Table\">abcdef</text:p>";
    write_odt(dir / "a.odt", content_xml(table));
    struct Case {
        std::vector<std::string> settings;
        std::string expect;
    };
    const Case cases[] = {
        {{"tablecolwidth=199"}, "p{199mm}"},
        {{"tablecolwidth=200"}, "p{30mm}"},
        {{"tablecolwidth=-1"}, "p{30mm}"},
        {{"tablecolwidth=abc"}, "p{0mm}"},
        {{"tablecolwidth=12mm"}, "p{12mm}"},
        {{"captionoffset=0"}, "\\caption{abcdef}"},
        {{"captionoffset=5"}, "\\caption{f}"},
        {{"captionoffset=127"}, "\\caption{TODO: No caption}"},
        {{"captionoffset=128"}, "\\caption{cdef}"},
        {{"floatpos=htbp"}, "\\begin{table}[htbp]"},
        {{"enc=latin1", "babel=ngerman"}, "\\usepackage[latin1]{inputenc}"},
        {{"enc=latin1", "babel=ngerman"}, "\\usepackage[ngerman]{babel}"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"in=" + (dir / "a.odt"), "out=" + (dir / "o")};
        args.insert(args.end(), c.settings.begin(), c.settings.end());
        RunResult r = run_skelvor(args, dir / "o");
        EXPECT_NE(r.tex.find(c.expect), std::string::npos) << c.settings[0] << "\n" << r.tex;
    }
}

TEST(Run, FailuresBeforeTheParse) {
    TempDir dir;
    write_odt(dir / "a.odt", content_xml("<text:p>x</text:p>"));
    {
        RunResult r = run_skelvor({"in=" + (dir / "a.odt"), "out=" + (dir / "no/such")});
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.out.find("  !! Output Directory does not exist, creating...\n"), std::string::npos);
        EXPECT_EQ(r.err, "  !! Unable to create output directory: No such file or directory\n");
    }
    {
        RunResult r = run_skelvor({"in=" + (dir / "missing.odt"), "out=" + (dir / "o")});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "  !! Unable to open ODT file: No such file\n");
        EXPECT_NE(r.out.find("  >> Image Directory OK\n"), std::string::npos);
    }
    {
        write_package(dir / "nocontent.odt", {{"Pictures/p.png", "png"}});
        RunResult r = convert_package(dir / "nocontent.odt", dir / "o2");
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "  !! Unable to open content.xml: No such file\n");
        EXPECT_TRUE(fs::exists(dir / "o2/img/p.png"));  // pictures come first
        EXPECT_FALSE(fs::exists(dir / "o2/main.tex"));
    }
    {
        std::ofstream(dir / "file") << "not a directory";
        RunResult r = convert_package(dir / "a.odt", dir / "file");
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.out.find("  >> Output Directory OK\n"), std::string::npos);
        EXPECT_EQ(r.err, "  !! Unable to open main tex output file: Not a directory\n");
    }
}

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
    const std::string styles =
        "<office:document-styles xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"/>";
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
        if (c.mimetype != nullptr) entries.insert(entries.begin(), {"mimetype", c.mimetype});
        write_package(dir / "t.ott", entries);
        RunResult r = convert_package(dir / "t.ott", dir / "o");
        const std::string name = c.mimetype != nullptr ? c.mimetype : "(none)";
        EXPECT_TRUE(fs::exists(dir / "o/img/p.png")) << name;
        if (c.converts) {
            EXPECT_EQ(r.status, 0) << name;
            EXPECT_EQ(r.err, "  !! The package has no content.xml: its body is empty\n") << name;
            EXPECT_NE(r.out.find("  >> Done\n"), std::string::npos) << name;
            EXPECT_EQ(r.tex, kPreamble + "\\mbox{}\n\\end{document}\n") << name;
            std::string log;
            EXPECT_TRUE(compile_latex(dir / "o", log)) << name << "\n" << log;
        } else {
            EXPECT_EQ(r.status, 255) << name;
            EXPECT_EQ(r.err, "  !! Unable to open content.xml: No such file\n") << name;
            EXPECT_FALSE(fs::exists(dir / "o/main.tex")) << name;
        }
    }
}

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
        EXPECT_EQ(r.tex.substr(r.tex.size() - 15), "\\end{document}\n");
    }
}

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
    EXPECT_FALSE(fs::exists(dir / "evil.txt"));
    EXPECT_FALSE(fs::exists(dir / "o/evil.txt"));
    EXPECT_TRUE(fs::exists(dir / "o/img/ok.png"));
    EXPECT_EQ(r.err,
              "  !! Failed\n  !! Failed\n  !! Failed\n  !! Failed\n"
              "  !! Unable to open output file: No such file or directory\n  !! Failed\n");
}

TEST(Run, APictureNeverFollowsALinkOutOfTheImageDirectory) {
    TempDir dir;
    write_odt(dir / "a.odt", content_xml("<text:p>x</text:p>"), {{"Pictures/p.png", "new"}});
    fs::create_directories(dir / "o/img");
    std::ofstream(dir / "target") << "keep";
    fs::create_symlink(dir / "target", dir / "o/img/p.png");
    RunResult r = convert_package(dir / "a.odt", dir / "o");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / "target"), "keep");
    EXPECT_NE(r.err.find("  !! Failed\n"), std::string::npos);
}

TEST(Run, LongPathsAreKeptWhole) {
    TempDir dir;
    write_odt(dir / "a.odt", content_xml("<text:p>x</text:p>"), {{"Pictures/p.png", "png"}});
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
    std::string manifest =
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
        "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\" manifest:size=\"9\">"
        "<manifest:encryption-data manifest:checksum-type=\"SHA1/1K\" manifest:checksum=\"x\"/>"
        "</manifest:file-entry></manifest:manifest>";
    write_odt(dir / "p.odt", "\x8f\x01garbage", {{"META-INF/manifest.xml", manifest}});
    RunResult r = convert_package(dir / "p.odt", dir / "o");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "  !! Unable to open content.xml: the document is encrypted (password protected)\n");

    // The same manifest without encryption data converts.
    std::string plain = manifest;
    plain.erase(plain.find("<manifest:encryption-data"), plain.find("</manifest:file-entry>") -
                                                               plain.find("<manifest:encryption-data"));
    write_odt(dir / "q.odt", content_xml("<text:p>open</text:p>"), {{"META-INF/manifest.xml", plain}});
    EXPECT_EQ(convert_package(dir / "q.odt", dir / "o").status, 0);
}

}  // namespace
}  // namespace skelvor::test
