#include "package/xml.h"

#include <algorithm>

namespace skelvor {

ParseResult parse_in_pieces(XML_Parser parser, std::string_view xml, std::size_t chunk, const bool& out_of_memory) {
    ParseResult result;
    if (chunk == 0 || chunk >= xml.size()) chunk = xml.size();
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(chunk, xml.size() - at);
        const bool last = at + n >= xml.size();
        if (XML_Parse(parser, xml.data() + at, static_cast<int>(n), last) == XML_STATUS_ERROR) {
            result.ok = false;
            result.error_code = static_cast<int>(XML_GetErrorCode(parser));
            result.error_text = out_of_memory ? "out of memory" : XML_ErrorString(XML_GetErrorCode(parser));
            break;
        }
        at += n;
    } while (at < xml.size());
    return result;
}

}  // namespace skelvor
