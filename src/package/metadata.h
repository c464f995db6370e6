// The document's own description of itself: title, author, subject and
// keywords, from an OpenDocument package's meta.xml or a Word package's
// core properties part.
#pragma once

#include <string>
#include <string_view>

namespace skelvor {

struct DocumentInfo {
    std::string title;
    std::string author;
    std::string subject;
    std::string keywords;  // as the document lists them, joined by ", " where it gives several
};

// Reads either part: Dublin Core's title, creator and subject; the author
// is the first creator (OpenDocument's initial creator, else its creator:
// the one who saved it last); keywords from OpenDocument's keyword
// elements or the core properties' keywords. Each is its text with runs of
// blanks as one blank, at most 4096 bytes; empty where the part gives none
// or cannot be read.
DocumentInfo read_document_info(std::string_view xml);

}  // namespace skelvor
