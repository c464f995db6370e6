// The XML parser as every reader uses it: one owner, and the ways to feed
// it a document in pieces and report how the parse ended.
#pragma once

#include <expat.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "package/body.h"

namespace skelvor {

struct ParserDeleter {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};
using ParserPtr = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter>;

struct ParseResult {
    bool ok = true;
    int error_code = 0;
    std::string error_text;
};

// Parses `xml` in pieces of `chunk` bytes (0: all at once) with the
// handlers set on `parser`. `out_of_memory` is read after a failure: a
// callback that met an exception set it and stopped the parser.
ParseResult parse_in_pieces(XML_Parser parser, std::string_view xml, std::size_t chunk, const bool& out_of_memory);

// Parses the body from its first byte: each piece is read straight into
// the parser's input buffer (XML_GetBuffer) and parsed there, while it is
// still in the cache, so the body is never held whole.
ParseResult parse_body(XML_Parser parser, Body& body, const bool& out_of_memory);

// Reads `xml` with `reader` as the program reads a body: in pieces, into
// the input buffer of a parser of the reader's kind (for tests and
// fuzzing, which hold the document already).
template <typename Reader>
ParseResult read_as_body(Reader& reader, std::string_view xml) {
    TextBody body(xml);
    return reader.read_body(Reader::make_parser(), body);
}

}  // namespace skelvor
