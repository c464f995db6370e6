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

// expat copies what XML_Parse is given into its own input buffer. A whole
// document read straight into that buffer is parsed where it stands:
// input_buffer() gives room for `size` bytes (nullptr when there is none),
// and parse_input_buffer() parses those bytes as the whole document.
char* input_buffer(XML_Parser parser, std::size_t size);
ParseResult parse_input_buffer(XML_Parser parser, std::size_t size, const bool& out_of_memory);

// Parses `xml`: in pieces of `chunk` bytes, or, when `in_buffer`, as the
// bytes input_buffer() gave room for.
ParseResult parse_document(XML_Parser parser, std::string_view xml, std::size_t chunk, bool in_buffer,
                           const bool& out_of_memory);

// Reads `xml` with `reader` as the program reads a body: in the input
// buffer of a parser of the reader's kind (for tests and fuzzing, which
// hold the document already; an empty one is read as it is).
template <typename Reader>
ParseResult read_in_parser_buffer(Reader& reader, std::string_view xml) {
    ParserPtr parser = Reader::make_parser();
    char* buffer = parser ? input_buffer(parser.get(), xml.size()) : nullptr;
    if (buffer == nullptr) return reader.read(xml);
    xml.copy(buffer, xml.size());
    return reader.read_buffered(std::move(parser), {buffer, xml.size()});
}

}  // namespace skelvor
