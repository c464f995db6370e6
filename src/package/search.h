// Finding a string in a large text (a whole content document) without a
// parser, for the quick looks a reader takes before it parses.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

namespace skelvor {

// The first place of `what` in `text` at or after `from`; npos when none.
std::size_t find_text(std::string_view text, std::string_view what, std::size_t from = 0);

// The same, faster when the needle's bytes at `p` and `q` are rare in the
// text together: the places where both stand are found 16 bytes at a time
// and only those are compared whole. `p` and `q` are below what.size().
std::size_t find_by_pair(std::string_view text, std::string_view what, std::size_t from, std::size_t p, std::size_t q);

// A kind of character looked for in text: `wanted` accepts it, and its
// UTF-8 lead byte lies from `first_lead` to `last_lead`.
struct CharacterQuery {
    bool (*wanted)(char32_t);
    unsigned char first_lead = 0xC2;
    unsigned char last_lead = 0xF4;
};
inline constexpr std::size_t kMostQueries = 8;

// Which of the queries (bit i for queries[i]; at most kMostQueries) the
// character data of `xml` answers, in one pass that ends when all are
// answered. A character inside a tag (a font's name in an attribute) does
// not count.
unsigned text_holds(std::string_view xml, std::span<const CharacterQuery> queries);

// Whether `xml` holds a link: an OpenDocument text:a, a Word w:hyperlink
// or HYPERLINK field. A look for the names, no parse: a name standing in
// text (an article about markup) answers yes too.
bool holds_links(std::string_view xml);

// The values that follow `opening` (an attribute's name, its `="` and the
// start of its value) in `xml`, each up to the next `closing`: the
// bookmarks the links of a document cite, before it is parsed. Entities
// stay unread.
std::unordered_set<std::string> values_after(std::string_view xml, std::string_view opening,
                                             std::string_view closing = "\"");

}  // namespace skelvor
