// The Word reader: parses the main document part of a .docx package with
// expat and calls the LaTeX writer's events. A paragraph's kind is known
// only after its properties, so paragraphs, runs and cells open at their
// first child that is not a property element.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "docx/parts.h"
#include "docx/reference_scan.h"
#include "docx/sections.h"
#include "kit/diagnostics.h"
#include "latex/writer.h"
#include "package/xml.h"
#include "package/picture_convert.h"
#include "package/search.h"

namespace skelvor::docx {

using ParseResult = skelvor::ParseResult;

// What the package gives the reader besides the document part.
struct Sources {
    std::string part = "word/document.xml";  // the main part's name
    Relationships relationships;             // of the main part
    Relationships footnote_relationships;    // of the notes parts: their links' addresses
    Relationships endnote_relationships;
    std::string styles_xml;
    std::string numbering_xml;
    std::string footnotes_xml;
    std::string endnotes_xml;
    std::string fonts_xml;
    PageParts page_parts;  // heads and feet, settings and theme of the page
    // The text of each diagram (SmartArt), by the relationship id of its
    // data part.
    std::unordered_map<std::string, std::vector<std::string>> diagrams;
    std::string image_dir;                 // where pictures were copied; empty: all count as copied
    PictureConverter* pictures = nullptr;  // none: only PNG, JPEG and PDF are included
};

// Reads the parts the main part relates to; nothing for those missing.
Sources load_sources(const Package& package, const std::string& part, std::string image_dir);
// Copies the pictures the main part relates to into `image_dir`, under
// their file names.
void extract_pictures(const Package& package, const Relationships& relationships, const std::string& image_dir,
                      Diagnostics& d);

// What the reader needs to know of the document part before it parses
// it, learnt over the pieces of the body in order, as part of a look the
// program takes anyway, without holding the body: whether a field in it
// may cite a bookmark (REF and PAGEREF) or a link lead to one, the cited
// bookmarks of headings and captions, and the bookmarks links lead to.
class BodyLook {
public:
    void look(std::string_view piece);
    bool may_cite() const { return may_cite_; }
    std::unordered_map<std::string, Target> targets(Styles& styles) const { return references_.targets(styles); }
    // The bookmarks the body's links name (w:anchor, a HYPERLINK field's \l).
    std::unordered_set<std::string> link_names() const;
    // The body's section properties in order.
    const std::vector<std::string>& sections() const { return sections_.sections(); }

private:
    SectionLook sections_;
    Seams seams_{9};  // "HYPERLINK"
    bool may_cite_ = false;
    ReferenceLook references_;
    // Found through bytes that seldom stand so far apart in a Word body: a
    // backslash stands only in field instructions.
    ValuesAfter anchors_{"w:anchor=\"", "\"", 4, 8};
    ValuesAfter field_links_{"\\l \"", "\"", 0, 0};
    ValuesAfter quoted_field_links_{"\\l &quot;", "&quot;", 0, 0};
};

class Reader {
public:
    Reader(Writer& writer, Diagnostics& diagnostics, Sources sources);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Parses the document part in pieces of `chunk` bytes (0: all at
    // once), then ends whatever it left open and finishes the writer.
    ParseResult read(std::string_view xml, std::size_t chunk = 0);
    // The same with the document part read in pieces from `body` and
    // parsed with `parser`, one of make_parser()'s kind. `looked` is what a
    // look over the body already found; without it the reader takes that
    // look itself.
    static ParserPtr make_parser();
    ParseResult read_body(ParserPtr parser, Body& body, const BodyLook* looked = nullptr);

    struct State;

private:
    // Parses with `parser` through `feed` (which parses the document and
    // says how that ended), then ends whatever the document left open.
    template <typename Feed>
    ParseResult parse(ParserPtr parser, const Feed& feed);

    std::unique_ptr<State> s_;
};

}  // namespace skelvor::docx
