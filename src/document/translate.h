// The three parser callbacks of the content document, and a convenience that
// runs a whole document through them.
#pragma once

#include <expat.h>

#include <string>
#include <string_view>

#include "document/context.h"

namespace skelvor {

void on_start_element(void* user_data, const XML_Char* name, const XML_Char** attrs);
void on_end_element(void* user_data, const XML_Char* name);
void on_character_data(void* user_data, const XML_Char* text, int length);

// Registers the three callbacks and the context on a parser.
void attach_callbacks(XML_Parser parser, ConversionContext& ctx);

// Closes whatever the document left open (a document that ends early):
// spans, lists, notes, frames, tables and the float of the last table.
void finish_translation(ConversionContext& ctx);

// Learns list and character styles from a styles document (styles.xml);
// the content document's own styles take precedence over them.
void learn_shared_styles(ConversionContext& ctx, std::string_view xml);

struct ParseResult {
    bool ok = true;
    int error_code = 0;
    std::string error_text;
};

// Parses `xml` with the callbacks into ctx, in pieces of `chunk` bytes (0:
// all at once), then finishes the translation.
ParseResult translate_document(ConversionContext& ctx, std::string_view xml, std::size_t chunk = 0);

}  // namespace skelvor
