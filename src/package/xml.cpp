#include "package/xml.h"

#include <algorithm>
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

char* input_buffer(XML_Parser parser, std::size_t size) {
    if (size == 0 || size > static_cast<std::size_t>(std::numeric_limits<int>::max())) return nullptr;
    return static_cast<char*>(XML_GetBuffer(parser, static_cast<int>(size)));
}

ParseResult parse_input_buffer(XML_Parser parser, std::size_t size, const bool& out_of_memory) {
    if (XML_ParseBuffer(parser, static_cast<int>(size), XML_TRUE) == XML_STATUS_ERROR) {
        return failure(parser, out_of_memory);
    }
    return {};
}

ParseResult parse_document(XML_Parser parser, std::string_view xml, std::size_t chunk, bool in_buffer,
                           const bool& out_of_memory) {
    return in_buffer ? parse_input_buffer(parser, xml.size(), out_of_memory)
                     : parse_in_pieces(parser, xml, chunk, out_of_memory);
}

ParseResult parse_in_pieces(XML_Parser parser, std::string_view xml, std::size_t chunk, const bool& out_of_memory) {
    ParseResult result;
    if (chunk == 0 || chunk >= xml.size()) chunk = xml.size();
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
