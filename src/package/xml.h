// The XML parser as every reader uses it: one owner, and one way to feed a
// document in pieces and report how the parse ended.
#pragma once

#include <expat.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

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

}  // namespace skelvor
