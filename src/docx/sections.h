// The page of a Word document: its sections (w:sectPr: paper, margins,
// columns, page numbers, the heads and feet they refer to), found in a
// look over the body before it is parsed, since a section's properties
// stand at its end; the heads and feet (header and footer parts); and the
// look of the body and of top-level headings, from the styles part.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "docx/parts.h"
#include "latex/writer.h"

namespace skelvor::docx {

// The section properties of the body, in order, found over the pieces of
// the main part: each w:sectPr's XML as it stands.
class SectionLook {
public:
    void look(std::string_view piece);
    const std::vector<std::string>& sections() const { return found_; }

private:
    // Look for the start of a section, and end the one gathered when it is
    // all there; true when one ended, with what follows it in `rest`.
    bool scan(std::string_view text, std::string& rest);
    bool drain(std::string& rest);
    std::string pending_;  // a w:sectPr being gathered, or the bytes that may begin one
    bool gathering_ = false;
    std::vector<std::string> found_;
};

// The sections of the body found at once in the whole main part.
std::vector<std::string> sections_of(std::string_view xml);

// What the package says of the page beyond the sections: the header and
// footer parts by relationship id, with the file names of the pictures
// they show, whether even pages have heads of their own (settings), and
// the theme's fonts.
struct PageParts {
    struct Running {
        std::string xml;
        Relationships relationships;
    };
    std::unordered_map<std::string, Running> running;  // by relationship id
    bool even_and_odd = false;
    std::string minor_font;  // the theme's body font
    std::string major_font;  // the theme's heading font
};
PageParts load_page_parts(const Package& package, const Relationships& relationships);

// The page styles of the sections in order, with how each begins.
struct Section {
    PageStyle page;
    PageStart start = PageStart::next_page;
};
std::vector<Section> page_sections_of(const std::vector<std::string>& sections, const PageParts& parts, Styles& styles);

// The body's look and the look of top-level headings, from the styles part.
BodyLook body_look_of(std::string_view styles_xml, const PageParts& parts);

}  // namespace skelvor::docx
