// The Word reader: the input is a document.xml, read with fixed styles,
// numbering, notes and relationships into memory, once whole and once in
// small pieces. Equations in it reach the Office Math reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common.h"
#include "docx/reader.h"
#include "latex/output.h"
#include "latex/writer.h"
#include "package/search.h"

namespace {

// The set pairs plain cases with awkward ones: Heading1 says what it is by its name, H3 only by an
// outline level, and QuoteUp inherits italics from Quote and switches them off again. Loop is
// based on itself, so a walk up the chain of parents has to stop by its own means. ListBullet
// names list 1, which kNumbering must go on defining.
constexpr const char* kStyles =
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"H3\"><w:name w:val=\"My Heading\"/>"
    "<w:pPr><w:outlineLvl w:val=\"2\"/></w:pPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Quote\"><w:name w:val=\"Quote\"/><w:rPr><w:i/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"QuoteUp\"><w:basedOn w:val=\"Quote\"/><w:rPr><w:i w:val=\"0\"/>"
    "</w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Loop\"><w:basedOn w:val=\"Loop\"/></w:style>"
    "<w:style w:type=\"character\" w:styleId=\"Strong\"><w:rPr><w:b/></w:rPr></w:style>"
    "<w:style w:type=\"character\" w:styleId=\"Hidden\"><w:rPr><w:vanish/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Caption\"><w:name w:val=\"caption\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"ListBullet\"><w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr>"
    "</w:pPr></w:style>"
    "</w:styles>";

// Both lists share abstract list 0, so list 1 has bullets and then decimals. List 2 overrides
// level 0 alone: its first level is lettered, while its second still comes from the shared
// definition and is decimal.
constexpr const char* kNumbering =
    "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/></w:lvl>"
    "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"decimal\"/></w:lvl></w:abstractNum>"
    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
    "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"0\"/><w:lvlOverride w:ilvl=\"0\"><w:lvl w:ilvl=\"0\">"
    "<w:numFmt w:val=\"lowerLetter\"/></w:lvl></w:lvlOverride></w:num>"
    "</w:numbering>";

// One note, holding a nested reference to itself that must not recurse.
constexpr const char* kFootnotes =
    "<w:footnotes xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>"
    "<w:footnote w:id=\"1\"><w:p><w:r><w:footnoteRef/></w:r><w:r><w:t xml:space=\"preserve\"> A {note}.</w:t>"
    "</w:r><w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p></w:footnote></w:footnotes>";

// An input reaches these parts only by citing their ids, such as note 1, list 2 or rId5, so
// renaming one here silently takes coverage from inputs that already use it.
skelvor::docx::Sources sources() {
    skelvor::docx::Sources s;
    s.styles_xml = kStyles;
    s.numbering_xml = kNumbering;
    s.footnotes_xml = kFootnotes;
    s.relationships["rId5"] = {"image", "word/media/image1.png", false};
    s.relationships["rId6"] = {"image", "word/media/image2.emf", false};
    s.relationships["rId7"] = {"hyperlink", "http://example.com/a_b#c", true};
    // This target holds characters that LaTeX treats specially (braces, a backslash, a percent
    // sign and a tilde) as well as a space, so a link citing rId1 exercises the escaping of
    // addresses.
    s.relationships["rId1"] = {"hyperlink", "http://e.org/{a}\\b c%d~e", true};
    return s;
}

// Everything is built anew for each call, so the second reading inherits nothing from the first
// and a difference between the two can only come from how the input was cut.
skelvor::fuzz::Translation translate(std::string_view xml, std::size_t chunk) {
    skelvor::Output out;
    skelvor::Diagnostics diagnostics;
    skelvor::Settings settings;
    skelvor::Writer writer(out, settings, diagnostics);
    skelvor::docx::Reader reader(writer, diagnostics, sources());
    skelvor::fuzz::Translation t;
    // As the program reads a body: in pieces, in the parser's buffer.
    t.ok = (chunk == 0 ? skelvor::read_as_body(reader, xml) : reader.read(xml, chunk)).ok;
    // This runs even when parsing failed, so the reader has to close its output layers for a
    // broken document too; otherwise the depth check aborts.
    t.latex = skelvor::fuzz::finished(out);
    return t;
}

}  // namespace

// Input that does not parse still has its braces checked, but is not read a second time.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skelvor::fuzz::check_reader(std::string_view(reinterpret_cast<const char*>(data), size), translate);
    return 0;
}
