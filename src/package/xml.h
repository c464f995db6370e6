// The XML parser as every reader uses it: one owner, and the ways to feed
// it a document in pieces and report how the parse ended.
#pragma once

#include <expat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "package/body.h"
#include "package/package.h"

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

namespace detail {

// Calls `event` on the parser's handler unless an earlier event failed;
// the first exception it meets marks the handler failed and stops the
// parser, so that none crosses expat.
template <typename Handler, typename Event>
void guarded(void* parser_arg, const Event& event) {
    auto* parser = static_cast<XML_Parser>(parser_arg);
    auto& handler = *static_cast<Handler*>(XML_GetUserData(parser));
    if (handler.failed) return;
    try {
        event(handler);
    } catch (...) {
        handler.failed = true;
        XML_StopParser(parser, XML_FALSE);
    }
}

template <typename Handler>
void on_start(void* parser, const XML_Char* name, const XML_Char** attrs) {
    guarded<Handler>(parser, [&](Handler& h) { h.start(name, attrs); });
}

template <typename Handler>
void on_end(void* parser, const XML_Char* name) {
    guarded<Handler>(parser, [&](Handler& h) { h.end(name); });
}

template <typename Handler>
void on_text(void* parser, const XML_Char* text, int length) {
    if (length <= 0) return;
    guarded<Handler>(parser, [&](Handler& h) { h.text(std::string_view(text, static_cast<std::size_t>(length))); });
}

}  // namespace detail

// Makes `handler` the parser's: its start(name, attributes) is called for
// each element's start, and end(name) and text(characters) for ends and
// character data when it has them. No exception crosses the parser: the
// first one a member meets sets `handler.failed` and stops the parser, and
// no event reaches the handler after that.
template <typename Handler>
void set_handler(XML_Parser parser, Handler& handler) {
    XML_SetUserData(parser, &handler);
    XML_UseParserAsHandlerArg(parser);
    XML_SetStartElementHandler(parser, &detail::on_start<Handler>);
    if constexpr (requires(Handler & h, const XML_Char* name) { h.end(name); }) {
        XML_SetEndElementHandler(parser, &detail::on_end<Handler>);
    }
    if constexpr (requires(Handler & h, std::string_view text) { h.text(text); }) {
        XML_SetCharacterDataHandler(parser, &detail::on_text<Handler>);
    }
}

// Parses `xml` in pieces of `chunk` bytes (0: all at once) with the
// handlers set on `parser`. `out_of_memory` is read after a failure: a
// callback that met an exception set it and stopped the parser.
ParseResult parse_in_pieces(XML_Parser parser, std::string_view xml, std::size_t chunk, const bool& out_of_memory);

// Bodies up to this size are held whole; larger ones are read in pieces.
inline constexpr std::uint64_t kHeldBody = 8u << 20;

// A body read once, whole, into the input buffer of the parser that is to
// parse it: the looks before the parse read it there, and parse_body then
// parses it in one call. That spares inflating it again for the parse, and
// the counting of lines and columns expat does after every piece but the
// last.
class HeldBody final : public Body {
public:
    // Reads `from` from its start into `parser`'s buffer: too_large beyond
    // `limit` and no_memory without a buffer (read it in pieces then),
    // cannot_open or short_read when it cannot be read to its end.
    ReadStatus hold(XML_Parser parser, Body& from, std::uint64_t limit = kHeldBody);
    bool restart() override { return parser_ != nullptr && read_.restart(); }
    std::ptrdiff_t read(char* dest, std::size_t room) override { return read_.read(dest, room); }
    std::uint64_t left() const override { return read_.left(); }
    const void* holder() const override { return parser_; }
    std::string_view text() const { return text_; }

private:
    XML_Parser parser_ = nullptr;
    std::string_view text_;
    TextBody read_{{}};  // read again over `text_`, as a reference scan does
};

// Parses the body from its first byte. A body its parser holds is parsed
// in one call; any other is read piece by piece straight into the parser's
// input buffer (XML_GetBuffer) and parsed there, while it is still in the
// cache, so it is never held whole.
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
