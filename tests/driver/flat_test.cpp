// Documents of one XML file, end to end: flat OpenDocument files saved by
// LibreOffice and Flat OPC files made from Word packages give the main.tex
// of the package they were made from, and their pictures reach the PDF.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "support/flat.h"
#include "support/package.h"

namespace skelvor::test {
namespace {

namespace fs = std::filesystem;

const std::string kFixtures = SKELVOR_SOURCE_DIR "/tests/fixtures/flat/";

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// main.tex with the pictures' names left out: a flat document's pictures
// have names of the reader's own.
std::string without_picture_names(const std::string& tex) {
    return std::regex_replace(tex, std::regex(R"(\{img/[^}]*\})"), "{img/}");
}

// The files of `dir`/img, each with its bytes.
std::set<std::pair<std::string, std::string>> pictures_of(const std::string& dir) {
    std::set<std::pair<std::string, std::string>> found;
    for (const auto& e : fs::directory_iterator(dir + "/img")) {
        found.emplace(e.path().filename().string(), read_file(e.path().string()));
    }
    return found;
}

// The pictures pdfimages finds in `dir`/main.pdf; -1 when it cannot tell.
int pictures_in_pdf(const std::string& dir) {
    const std::string command = "pdfimages -list '" + dir + "/main.pdf' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    int lines = 0;
    for (int c = 0; (c = std::fgetc(pipe)) != EOF;) lines += c == '\n';
    return ::pclose(pipe) == 0 ? lines - 2 : -1;  // two lines of headings
}

// Compiles `dir`/main.tex and checks that it holds `pictures` pictures.
void expect_compiles_with_pictures(const std::string& dir, int pictures, const std::string& label) {
    std::string log;
    bool skipped = false;
    ASSERT_TRUE(compile_latex(dir, log, &skipped)) << label << "\n" << log;
    if (!skipped) {
        EXPECT_EQ(pictures_in_pdf(dir), pictures) << label;
    }
}

TEST(Flat, FlatOpenDocumentGivesTheMainTexOfItsPackage) {
    struct Case {
        std::string name;
        int pictures;  // in the PDF
        std::string look_for;
    };
    // Both saved by LibreOffice from documents of a public test suite: one
    // with a captioned picture, one with formulas inline and displayed.
    for (const Case& c : {Case{"imageWithCaption", 1, "\\includegraphics"}, Case{"formula", 0, "IEEEeqnarray"}}) {
        TempDir dir;
        RunResult packaged = convert_package(kFixtures + c.name + ".odt", dir / "odt");
        RunResult flat = convert_package(kFixtures + c.name + ".fodt", dir / "fodt");
        ASSERT_EQ(packaged.status, 0) << c.name;
        ASSERT_EQ(flat.status, 0) << c.name << flat.err;
        EXPECT_EQ(flat.err, "") << c.name;
        EXPECT_NE(flat.tex.find(c.look_for), std::string::npos) << c.name;
        EXPECT_EQ(without_picture_names(flat.tex), without_picture_names(packaged.tex)) << c.name;
        // The same pictures, under other names.
        std::multiset<std::string> packaged_bytes, flat_bytes;
        for (const auto& [name, bytes] : pictures_of(dir / "odt")) packaged_bytes.insert(bytes);
        for (const auto& [name, bytes] : pictures_of(dir / "fodt")) flat_bytes.insert(bytes);
        EXPECT_EQ(flat_bytes, packaged_bytes) << c.name;
        expect_compiles_with_pictures(dir / "fodt", c.pictures, c.name);
    }
}

TEST(Flat, FlatOpcGivesTheMainTexOfItsPackage) {
    // Word packages of a public test suite, one with a picture, one with
    // footnotes and endnotes; their Flat OPC written here.
    for (const auto& [name, pictures] : {std::pair<std::string, int>{"image", 1}, {"notes", 0}}) {
        TempDir dir;
        write_file(dir / "flat.xml", flat_opc_of(kFixtures + name + ".docx"));
        RunResult packaged = convert_package(kFixtures + name + ".docx", dir / "docx");
        RunResult flat = convert_package(dir / "flat.xml", dir / "flat");
        ASSERT_EQ(packaged.status, 0) << name;
        ASSERT_EQ(flat.status, 0) << name << flat.err;
        EXPECT_EQ(flat.err, packaged.err) << name;
        EXPECT_EQ(flat.tex, packaged.tex) << name;
        EXPECT_EQ(pictures_of(dir / "flat"), pictures_of(dir / "docx")) << name;
        expect_compiles_with_pictures(dir / "flat", pictures, name);
    }
}

TEST(Flat, WhatAFileIsItsFirstBytesTell) {
    TempDir dir;
    const std::string fodt = flat_odt("<text:p>odt words</text:p>");
    const std::string document =
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p><w:r>"
        "<w:t>word words</w:t></w:r></w:p></w:body></w:document>";
    const std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
        "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>";
    const std::string opc = flat_package(xml_part("/_rels/.rels", rels) + xml_part("/word/document.xml", document));
    struct Case {
        std::string file;  // its name says nothing of what it is
        std::string bytes;
        std::string words;  // empty: not read
    };
    const Case cases[] = {
        {"a.docx", fodt, "odt words"},
        {"b.odt", opc, "word words"},
        // A byte order mark, comments and a document type before the root.
        {"c.xml",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- saved --><!DOCTYPE office:document>" + fodt.substr(fodt.find('\n')),
         "odt words"},
        {"d.fodt", "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"/>", ""},
        // The root's name without its namespace is not enough.
        {"e.xml", "<pkg:package xmlns:pkg=\"urn:other\"><pkg:part/></pkg:package>", ""},
        {"f.fodt", "<office:document", ""},
        {"g.fodt", "", ""},
    };
    for (const Case& c : cases) {
        write_file(dir / c.file, c.bytes);
        RunResult r = convert_package(dir / c.file, dir / (c.file + ".out"));
        if (c.words.empty()) {
            EXPECT_EQ(r.status, 255) << c.file;
            EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "  !! Unable to open ODT file: Not a zip archive\n")
                << c.file;
        } else {
            EXPECT_EQ(r.status, 0) << c.file << r.err;
            EXPECT_EQ(body_of(r.tex), c.words + "\n\n") << c.file;
        }
    }
}

TEST(Flat, AFlatOpcPartTakesTheNamespacesDeclaredAroundIt) {
    TempDir dir;
    // w: is declared on the package, not on the part's root; the part's
    // own default namespace stays its own.
    const std::string document =
        "<w:document><w:body><w:p><w:r><w:t>declared outside</w:t></w:r></w:p></w:body></w:document>";
    const std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
        "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"/word/document.xml\"/></Relationships>";
    write_file(dir / "a.xml",
               flat_package(xml_part("/_rels/.rels", rels) + xml_part("/word/document.xml", document),
                            " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""));
    RunResult r = convert_package(dir / "a.xml", dir / "o");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(body_of(r.tex), "declared outside\n\n");
}

TEST(Flat, AFlatDocumentsStylesMetadataAndLayoutAreNotText) {
    TempDir dir;
    // Text in the metadata, settings, a date style, a header, and lines of
    // layout between elements: none of it is the document's text, and none
    // of its characters asks for a font encoding.
    const std::string styles =
        "<style:style style:name=\"Strong\" style:family=\"text\"><style:text-properties "
        "fo:font-weight=\"bold\"/></style:style>"
        "<number:date-style xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
        "style:name=\"N1\"><number:day/><number:text>_é_</number:text></number:date-style>";
    std::string fodt = flat_odt("   <text:p>plain <text:span text:style-name=\"Strong\">bold</text:span></text:p>\n"
                                "   <text:p>next</text:p>",
                                styles);
    fodt.insert(fodt.find(" <office:styles>"), " <office:meta><dc:title>Tïtle ~</dc:title></office:meta>\n"
                                               " <office:settings>_\"^</office:settings>\n");
    fodt.insert(fodt.find(" <office:body>"),
                " <office:master-styles><style:master-page style:name=\"Standard\"><style:header><text:p>Ĥeader"
                "</text:p></style:header></style:master-page></office:master-styles>\n");
    write_file(dir / "a.fodt", fodt);
    RunResult r = convert_package(dir / "a.fodt", dir / "o");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(body_of(r.tex), "plain \\textbf{bold}\n\nnext\n\n");
    EXPECT_EQ(r.tex.find("fontenc"), std::string::npos);
}

}  // namespace
}  // namespace skelvor::test
