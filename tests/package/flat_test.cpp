// The pieces of single-file documents: base64 decoded in pieces cut
// anywhere, the index of a Flat OPC file and the parts read from it, the
// names a part may have, and what a picture's first bytes say it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "package/base64.h"
#include "package/body.h"
#include "package/flat.h"
#include "support/flat.h"
#include "support/package.h"

namespace skelvor::test {
namespace {

namespace fs = std::filesystem;

// Checks the readers behind single-file documents, largely with tables that pair an input with its
// exact result or refusal. Tests that need a file write it into a temporary directory, open it
// with a FlatPackage and then read parts by name, as whole entries or as bodies. Opening has to
// succeed before anything is read, so it is asserted. The decoder and the two naming functions are
// called directly, with no file.
void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Decodes `text` fed in pieces of `piece` bytes; nullopt when it does not decode.
std::optional<std::string> decoded(const std::string& text, std::size_t piece) {
    Base64Decoder decoder;
    std::string out;
    // Empty text makes no feed at all, so finish alone has to accept it. The last piece may be
    // shorter, as substr stops at the end.
    for (std::size_t at = 0; at < text.size(); at += piece) {
        if (!decoder.feed(std::string_view(text).substr(at, piece), out)) return std::nullopt;
    }
    // Some errors can show only here: "T" and "TQ=" both begin the valid "TQ==", so feed has to
    // take them and finish refuses them.
    if (!decoder.finish(out)) return std::nullopt;
    return out;
}

TEST(Flat, Base64DecodesInPiecesCutAnywhere) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    struct Case {
        std::string text;
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {base64(all), all},
        {"", ""},
        {"TQ==", "M"},
        {"TWE=", "Ma"},
        {"TWFu", "Man"},
        {" TW\r\nFu\tTQ\n==\n ", "ManM"},
        {"TQ", "M"},  // unpadded last groups
        {"TWE", "Ma"},
        {"T", std::nullopt},  // a group of one character is no byte
        {"TWFu!", std::nullopt},
        {"TW-u", std::nullopt},
        {"TQ==TQ==", std::nullopt},  // data after the padding
        {"T===", std::nullopt},
        {"TQ=", std::nullopt},
        {"=", std::nullopt},
        {"TWFu\xC3\xA9", std::nullopt},
    };
    for (const Case& c : cases) {
        // Pieces of 1, 3 and 7 cut the groups of four at changing places, and 1 also parts the two
        // bytes of the é; 1000 is longer than any text here.
        for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{1000}}) {
            EXPECT_EQ(decoded(c.text, piece), c.bytes) << c.text << " in pieces of " << piece;
        }
    }
}

TEST(Flat, PartNamesStayInsideThePackage) {
    // An empty result means the name is refused. Names are not tidied up: "/word/./document.xml"
    // would stay inside the package and is refused all the same. An accepted name loses its
    // leading slash.
    const std::pair<std::string, std::string> cases[] = {
        {"/word/document.xml", "word/document.xml"},
        {"/_rels/.rels", "_rels/.rels"},
        {"/word/media/image 1.png", "word/media/image 1.png"},
        {"word/document.xml", ""},  // not from the root
        {"/", ""},
        {"", ""},
        {"/../../etc/passwd", ""},
        {"/word/../../up.png", ""},
        {"/word/./document.xml", ""},
        {"/word//document.xml", ""},
        {"/word/", ""},
        {"/word\\..\\up.png", ""},
        {"/a\nb", ""},
    };
    for (const auto& [given, part] : cases) EXPECT_EQ(flat_part_name(given), part) << given;
}

std::string read_all(Body& body) {
    std::string text;
    EXPECT_TRUE(read_whole(body, text));
    return text;
}

TEST(Flat, AFlatOpcFileIsIndexedAndItsPartsReadWhereTheyStand) {
    TempDir dir;
    const std::string png = tiny_png();
    // Eight parts, in an order that matters: the second word/document.xml must come after the one
    // that is kept, and the warnings are expected in file order.
    const std::string parts =
        xml_part("/word/document.xml", "<w:document xmlns:w=\"urn:w\"><w:body>&amp;é</w:body></w:document>") +
        // Declared around the part: added to its root, unless the root
        // declares the prefix itself.
        "<pkg:part pkg:name=\"/word/styles.xml\" xmlns:s=\"urn:outer\" xmlns=\"urn:default\"><pkg:xmlData>\n"
        "<!-- a comment --><s:styles xmlns=\"urn:own\"/>\n</pkg:xmlData></pkg:part>\n" +
        binary_part("/word/media/image1.png", base64(png)) + binary_part("/word/media/bad.png", "iVBO*w0K") +
        xml_part("/word/document.xml", "<w:document xmlns:w=\"urn:w\">second</w:document>") +
        xml_part("/../escape.xml", "<x/>") + xml_part("/empty.xml", "") + "<pkg:part pkg:name=\"/nothing.bin\"/>\n";
    write_file(dir / "f.xml", flat_package(parts));
    FlatPackage package;
    std::string error;
    Diagnostics d;
    ASSERT_TRUE(package.open((dir / "f.xml").c_str(), error, d)) << error;
    ASSERT_EQ(d.lines.size(), 2u);
    EXPECT_EQ(d.lines[0].text, "  !! Part word/document.xml stands twice in the file: the first is read");
    EXPECT_EQ(d.lines[1].text, "  !! Refusing part name /../escape.xml");
    // Eight parts less the repeated one, the refused name and the one without data leave five.
    // bad.png is counted: opening says nothing of its bad base64, reading does.
    EXPECT_EQ(package.size(), 5u);  // a part without data is none

    EntryData data;
    ASSERT_EQ(package.read("word/document.xml", data, error), ReadStatus::ok);
    EXPECT_EQ(data.view(), "<w:document xmlns:w=\"urn:w\"><w:body>&amp;é</w:body></w:document>");
    ASSERT_EQ(package.read("word/styles.xml", data, error), ReadStatus::ok);
    // The comment and line breaks before the root are dropped, the line break after it is kept.
    // xmlns:s comes from the pkg:part around it; the outer default namespace is left out because
    // the root sets its own.
    EXPECT_EQ(data.view(),
              "<s:styles xmlns:s=\"urn:outer\" xmlns=\"urn:own\"/>\n");  // from its root on
    ASSERT_EQ(package.read("word/media/image1.png", data, error), ReadStatus::ok);
    EXPECT_EQ(data.view(), png);
    EXPECT_EQ(package.read("word/media/bad.png", data, error), ReadStatus::short_read);
    EXPECT_EQ(package.read("empty.xml", data, error), ReadStatus::ok);
    EXPECT_EQ(data.view(), "");
    EXPECT_EQ(package.read("missing.xml", data, error), ReadStatus::cannot_open);
    // The limits a package's entries have.
    EXPECT_EQ(package.read("word/document.xml", data, error, 10), ReadStatus::too_large);
    // The limit counts decoded bytes, not the longer base64 text, and is inclusive: the picture's
    // exact size passes, a limit one byte lower does not.
    EXPECT_EQ(package.read("word/media/image1.png", data, error, png.size() - 1), ReadStatus::too_large);
    EXPECT_EQ(package.read("word/media/image1.png", data, error, png.size()), ReadStatus::ok);

    // Read in pieces, twice, and again by another body.
    std::unique_ptr<Body> body;
    ASSERT_EQ(package.open("word/media/image1.png", body, error), ReadStatus::ok);
    EXPECT_EQ(read_all(*body), png);
    EXPECT_EQ(read_all(*body), png);
    std::unique_ptr<Body> again = package.open_again("word/styles.xml");
    ASSERT_TRUE(again);
    EXPECT_NE(read_all(*again).find("xmlns:s=\"urn:outer\""), std::string::npos);

    // Copied out: whole, or not left behind.
    Diagnostics copied;
    EXPECT_EQ(package.extract("word/media/image1.png", dir / "a.png", copied), 0);
    EXPECT_EQ(read_file(dir / "a.png"), png);
    EXPECT_EQ(package.extract("word/media/bad.png", dir / "b.png", copied), -1);
    // The first group, "iVBO", is valid, so bytes may already be written when the star is met; the
    // file must be gone all the same.
    EXPECT_FALSE(fs::exists(dir / "b.png"));
    EXPECT_EQ(copied.lines.back().text, "  !! Part word/media/bad.png does not decode");
}

// ASCII text in UTF-16, little-endian, after a byte order mark.
std::string utf16(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    // Braces make a string of the two characters, low byte first; parentheses would take c as a
    // count.
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}

TEST(Flat, FilesThatAreNoFlatOpcAreRefused) {
    TempDir dir;
    struct Case {
        std::string bytes;
        std::string error;
    };
    const Case cases[] = {
        {flat_package(xml_part("/a.xml", "<a>")), "the file is not well-formed XML: line 4: mismatched tag"},
        {"<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"/>", "no Flat OPC file"},
        {utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><pkg:package "
               "xmlns:pkg=\"http://schemas.microsoft.com/office/2006/xmlPackage\"/>"),
         "a Flat OPC file in UTF-16 is not read (UTF-8 and one-byte encodings are)"},
        {utf16("<pkg:package xmlns:pkg=\"http://schemas.microsoft.com/office/2006/xmlPackage\"/>").substr(2),
         "a Flat OPC file in UTF-16 is not read (UTF-8 and one-byte encodings are)"},
    };
    for (const Case& c : cases) {
        write_file(dir / "f.xml", c.bytes);
        FlatPackage package;
        std::string error;
        Diagnostics d;
        EXPECT_FALSE(package.open((dir / "f.xml").c_str(), error, d));
        EXPECT_EQ(error, c.error);
    }
}

TEST(Flat, AFlatOpcFileInAOneByteEncodingKeepsItForItsParts) {
    TempDir dir;
    std::string file = flat_package(xml_part("/a.xml", "<a>caf\xE9</a>"));
    // The first "UTF-8" in the file is taken to be the one in its XML declaration; were there
    // none, find would give npos and replace would throw.
    file.replace(file.find("UTF-8"), 5, "ISO-8859-1");
    write_file(dir / "f.xml", file);
    FlatPackage package;
    std::string error;
    Diagnostics d;
    ASSERT_TRUE(package.open((dir / "f.xml").c_str(), error, d)) << error;
    EntryData data;
    ASSERT_EQ(package.read("a.xml", data, error), ReadStatus::ok);
    // The bytes are not converted. The part gets a declaration naming the file's encoding, because
    // without one a parser would take it for UTF-8.
    EXPECT_EQ(data.view(), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>");
}

TEST(Flat, APicturesFirstBytesTellItsKind) {
    // Heads with a zero byte are given with their length, since a plain literal would end at the
    // zero. The EMF mark stands at offset 40, after four bytes and 36 dots.
    const std::pair<std::string, std::string> cases[] = {
        {"\x89PNG\r\n", "png"},
        {"\xFF\xD8\xFF\xE0", "jpg"},
        {"GIF89a", "gif"},
        {"BM....", "bmp"},
        {std::string("II*\0", 4), "tiff"},
        {std::string("MM\0*", 4), "tiff"},
        {"RIFF....WEBPVP8 ", "webp"},
        {"%PDF-1.4", "pdf"},
        {"\xD7\xCD\xC6\x9A", "wmf"},
        {std::string("\x01\x00\x00\x00", 4) + std::string(36, '.') + " EMF", "emf"},
        {"  <svg xmlns=", "svg"},
        {"<?xml version=\"1.0\"?><svg", "svg"},
        {"VCLMTF", "bin"},
        {"", "bin"},
    };
    for (const auto& [head, extension] : cases) EXPECT_EQ(picture_extension(head), extension) << head;
    EXPECT_EQ(picture_extension("VCLMTF", "image/x-vclmtf"), "bin");  // a subtype that makes no name
    EXPECT_EQ(picture_extension("????", "image/png"), "png");
}

}  // namespace
}  // namespace skelvor::test
