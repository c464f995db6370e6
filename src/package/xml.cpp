#include "package/xml.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace skelvor {

namespace {

ParseResult failure(XML_Parser parser, const bool& out_of_memory) {
    ParseResult result;
    result.ok = false;
    result.error_code = static_cast<int>(XML_GetErrorCode(parser));
    result.error_text = out_of_memory ? "out of memory" : XML_ErrorString(XML_GetErrorCode(parser));
    return result;
}

}  // namespace

ParseResult parse_body(XML_Parser parser, Body& body, const bool& out_of_memory) {
    if (!body.restart()) {
        ParseResult result;
        result.ok = false;
        result.error_text = "the body cannot be read";
        return result;
    }
    for (;;) {
        const auto room = static_cast<int>(std::min<std::uint64_t>(body.left(), kBodyPiece));
        if (room == 0) break;
        void* buffer = XML_GetBuffer(parser, room);
        if (buffer == nullptr) return failure(parser, out_of_memory);
        const std::ptrdiff_t got = body.read(static_cast<char*>(buffer), static_cast<std::size_t>(room));
        if (got < 0) {
            ParseResult result;
            result.ok = false;
            result.error_text = "the body ends short";
            return result;
        }
        if (got == 0) break;
        if (XML_ParseBuffer(parser, static_cast<int>(got), XML_FALSE) == XML_STATUS_ERROR) {
            return failure(parser, out_of_memory);
        }
    }
    // The end of the document: expat reports what it left open.
    if (XML_Parse(parser, nullptr, 0, XML_TRUE) == XML_STATUS_ERROR) return failure(parser, out_of_memory);
    return {};
}

ParseResult parse_in_pieces(XML_Parser parser, std::string_view xml, std::size_t chunk, const bool& out_of_memory) {
    ParseResult result;
    if (chunk == 0 || chunk >= xml.size()) chunk = xml.size();
    // expat takes an int's worth at a time.
    chunk = std::min<std::size_t>(chunk, std::numeric_limits<int>::max());
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(chunk, xml.size() - at);
        const bool last = at + n >= xml.size();
        if (XML_Parse(parser, xml.data() + at, static_cast<int>(n), last) == XML_STATUS_ERROR) {
            result = failure(parser, out_of_memory);
            break;
        }
        at += n;
    } while (at < xml.size());
    return result;
}

}  // namespace skelvor
