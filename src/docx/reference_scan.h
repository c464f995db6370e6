// Bookmarks may stand after the REF and PAGEREF fields that cite them, so
// the reader learns the cited bookmarks of headings and captions before it
// reads the body. The scan walks the tags of the main part's text without a
// parser: a second parse would cost as much as reading the document.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "docx/parts.h"

namespace skelvor::docx {

// A REF or PAGEREF field's instruction: "REF _Ref123 \h \r".
struct Citation {
    bool page = false;
    bool number = false;  // \r, \n or \w: the target's number
    std::string_view name;
};
std::optional<Citation> citation_of(std::string_view instruction);

// A HYPERLINK field's instruction: `HYPERLINK "https://x.org/" \l "part"`.
// Quoted arguments read `\\` as a backslash and `\"` as a quote.
struct LinkField {
    std::string address;   // empty for a link to a bookmark only
    std::string bookmark;  // \l: the place in the target, or in this document
};
std::optional<LinkField> hyperlink_of(std::string_view instruction);

// What a cited bookmark marks.
enum class Target : std::uint8_t { heading, caption };

// The bookmarks that a field of `xml` cites and that stand in a heading (by
// its style in `styles`) or in a paragraph holding a SEQ field (a caption).
// Empty when nothing is cited, or when the text cannot be walked (no
// prefix bound to Word's namespace on the root, an unclosed tag): the
// citations then keep their text.
std::unordered_map<std::string, Target> cited_targets(std::string_view xml, Styles& styles);

// The same found over the main part read in pieces, in order, so that the
// part is never held whole.
class ReferenceLook {
public:
    ReferenceLook();
    ~ReferenceLook();
    ReferenceLook(const ReferenceLook&) = delete;
    ReferenceLook& operator=(const ReferenceLook&) = delete;
    void look(std::string_view piece);
    // After the last piece: the cited bookmarks and what they mark.
    std::unordered_map<std::string, Target> targets(Styles& styles) const;

private:
    struct Walk;
    std::unique_ptr<Walk> walk_;
};

}  // namespace skelvor::docx
