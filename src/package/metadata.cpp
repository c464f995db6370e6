/*
 * Gathers a few descriptive fields from an XML part in one pass of expat. The handlers share a
 * Collector passed as user data and hold at most one field open: start opens it, text adds to it,
 * and end folds its blanks and stores the value. Depth tells which end tag closes the field. The
 * choice of author and the final cut to length come after the parse.
 */
#include "package/metadata.h"

#include <expat.h>

#include <algorithm>
#include <cstdint>

#include "package/xml.h"

namespace skelvor {
namespace {

constexpr char kSeparator = ' ';
// Counted in bytes. It bounds the raw text kept for one element, stops further keywords being
// added, and caps each string returned.
constexpr std::size_t kLongest = 4096;

enum class Field : std::uint8_t { none, title, creator, initial_creator, subject, keyword };

// The field an element holds, from its name as "URI local".
Field field_of(std::string_view name) {
    // A local name holds no blank, so the last blank is the separator. An element in no namespace
    // arrives without one and holds no field.
    const std::size_t space = name.rfind(kSeparator);
    if (space == std::string_view::npos) return Field::none;
    const std::string_view ns = name.substr(0, space);
    const std::string_view local = name.substr(space + 1);
    if (ns == "http://purl.org/dc/elements/1.1/") {
        if (local == "title") return Field::title;
        if (local == "creator") return Field::creator;
        if (local == "subject") return Field::subject;
    } else if (ns == "urn:oasis:names:tc:opendocument:xmlns:meta:1.0") {
        if (local == "initial-creator") return Field::initial_creator;
        if (local == "keyword") return Field::keyword;
    } else if (ns == "http://schemas.openxmlformats.org/package/2006/metadata/core-properties") {
        if (local == "keywords") return Field::keyword;
    }
    return Field::none;
}

struct Collector {
    XML_Parser parser = nullptr;
    Field open = Field::none;  // the field whose element is open, at its depth
    int depth = 0;
    int open_depth = 0;
    std::string text;  // of the open field
    std::string title, creator, initial_creator, subject;
    std::string keywords;
};

// Blanks, tabs and line ends at either end dropped, runs inside as one blank.
std::string folded(std::string_view text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            // A blank is only remembered here and written before the next other character, so
            // leading and trailing ones vanish: " a \n b " gives "a b".
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

void start(void* data, const XML_Char* name, const XML_Char**) {
    auto* c = static_cast<Collector*>(data);
    ++c->depth;
    // An element nested in an open field opens nothing of its own; its text joins the outer
    // field's.
    if (c->open != Field::none) return;
    c->open = field_of(name);
    c->open_depth = c->depth;
    c->text.clear();
}

void end(void* data, const XML_Char*) {
    auto* c = static_cast<Collector*>(data);
    if (c->open != Field::none && c->depth == c->open_depth) {
        // An exception must not unwind through expat's C frames, so a failed allocation stops the
        // parse for good instead.
        try {
            std::string value = folded(c->text);
            std::string* slot = nullptr;
            switch (c->open) {
            case Field::title: slot = &c->title; break;
            case Field::creator: slot = &c->creator; break;
            case Field::initial_creator: slot = &c->initial_creator; break;
            case Field::subject: slot = &c->subject; break;
            case Field::keyword:
                // The size is tested before adding, so the list can pass kLongest by one value and
                // its ", "; capped cuts it later.
                if (!value.empty() && c->keywords.size() < kLongest) {
                    if (!c->keywords.empty()) c->keywords += ", ";
                    c->keywords += value;
                }
                break;
            case Field::none: break;
            }
            // The first value that is not empty wins; later elements of the same field are
            // ignored.
            if (slot != nullptr && slot->empty()) *slot = std::move(value);
        } catch (...) {
            XML_StopParser(c->parser, XML_FALSE);
        }
        c->open = Field::none;
    }
    --c->depth;
}

void text(void* data, const XML_Char* s, int length) {
    auto* c = static_cast<Collector*>(data);
    if (c->open == Field::none || c->text.size() >= kLongest) return;
    try {
        // Expat may deliver one element's text in several calls, hence appending. The limit
        // applies before blanks are folded, so blanks use it up too.
        c->text.append(s, std::min<std::size_t>(static_cast<std::size_t>(length), kLongest - c->text.size()));
    } catch (...) {
        XML_StopParser(c->parser, XML_FALSE);
    }
}

// Cuts `s` to at most kLongest bytes, at the start of a UTF-8 character.
std::string capped(std::string s) {
    if (s.size() <= kLongest) return s;
    // Steps back over continuation bytes: if a three-byte character starts at 4095, s[4096] is its
    // second byte and the cut moves to 4095.
    std::size_t end = kLongest;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    s.resize(end);
    return s;
}

}  // namespace

DocumentInfo read_document_info(std::string_view xml) {
    DocumentInfo info;
    if (xml.empty()) return info;
    ParserPtr parser(XML_ParserCreateNS(nullptr, kSeparator));
    if (!parser) return info;
    Collector c;
    c.parser = parser.get();
    XML_SetUserData(parser.get(), &c);
    XML_SetElementHandler(parser.get(), start, end);
    XML_SetCharacterDataHandler(parser.get(), text);
    // The result is not looked at: when the XML turns out malformed, fields whose elements had
    // already closed are still returned.
    XML_Parse(parser.get(), xml.data(), static_cast<int>(std::min<std::size_t>(xml.size(), INT32_MAX)), 1);
    info.title = capped(std::move(c.title));
    info.author = capped(std::move(c.initial_creator.empty() ? c.creator : c.initial_creator));
    info.subject = capped(std::move(c.subject));
    info.keywords = capped(std::move(c.keywords));
    return info;
}

}  // namespace skelvor
