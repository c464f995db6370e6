/*
 * Feeds documents to expat and turns the outcome into a ParseResult. A held body is first copied
 * into the parser's own buffer without being parsed; parse_body later recognises it by its holder
 * and gives expat just the byte count. Other bodies alternate between asking for a buffer, reading
 * into it and parsing it. Between hold and parse_body nothing else may feed that parser or ask it
 * for a buffer, because the held text is a view of that memory.
 */
#include "package/xml.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace skelvor {

namespace {

// When a callback stopped the parser, expat's own code says only that parsing was aborted, so the
// flag decides the text while the code stays expat's.
ParseResult failure(XML_Parser parser, const bool& out_of_memory) {
    ParseResult result;
    result.ok = false;
    result.error_code = static_cast<int>(XML_GetErrorCode(parser));
    result.error_text = out_of_memory ? "out of memory" : XML_ErrorString(XML_GetErrorCode(parser));
    return result;
}

}  // namespace

ReadStatus HeldBody::hold(XML_Parser parser, Body& from, std::uint64_t limit) {
    // Cleared before anything can fail: after a failed hold, restart() refuses and no half-filled
    // buffer gets parsed.
    parser_ = nullptr;
    text_ = {};
    read_ = TextBody({});
    if (!from.restart()) return ReadStatus::cannot_open;
    const std::uint64_t size = from.left();
    // The 1 taken off leaves room for the extra byte below: a size of 2147483646 passes and asks
    // for 2147483647, the largest int.
    if (size > limit || size > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) - 1) {
        return ReadStatus::too_large;
    }
    auto* buffer = static_cast<char*>(XML_GetBuffer(parser, static_cast<int>(size) + 1));
    if (buffer == nullptr) return ReadStatus::no_memory;
    std::size_t filled = 0;
    while (filled < size) {
        const std::ptrdiff_t got = from.read(buffer + filled, size - filled);
        if (got < 0) return ReadStatus::short_read;
        // A body that ends early is no error here: with 100 bytes announced and 60 read, the text
        // is those 60.
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    parser_ = parser;
    text_ = std::string_view(buffer, filled);
    read_ = TextBody(text_);
    return ReadStatus::ok;
}

ParseResult parse_body(XML_Parser parser, Body& body, const bool& out_of_memory) {
    if (!body.restart()) {
        ParseResult result;
        result.ok = false;
        result.error_text = "the body cannot be read";
        return result;
    }
    if (body.holder() == parser) {
        // The bytes stand where the parser's next piece goes.
        if (XML_ParseBuffer(parser, static_cast<int>(body.left()), XML_TRUE) == XML_STATUS_ERROR) {
            return failure(parser, out_of_memory);
        }
        return {};
    }
    for (;;) {
        const auto room = static_cast<int>(std::min<std::uint64_t>(body.left(), kBodyPiece));
        // An empty body leaves at once, and the closing call makes expat report the missing root
        // element.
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
        // The last piece ends the document: expat reports what it left
        // open, and counts no lines over it.
        const bool last = body.left() == 0;
        if (XML_ParseBuffer(parser, static_cast<int>(got), last ? XML_TRUE : XML_FALSE) == XML_STATUS_ERROR) {
            return failure(parser, out_of_memory);
        }
        if (last) return {};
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
    // Runs once even for empty text, so expat still gets its final call. Ten bytes in chunks of 4
    // go as 4, 4 and 2, with only the third marked last.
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
