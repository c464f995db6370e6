// Finding a string in a large text (a whole content document) without a
// parser, for the quick looks a reader takes before it parses.
#pragma once

#include <cstddef>
#include <string_view>

namespace skelvor {

// The first place of `what` in `text` at or after `from`; npos when none.
std::size_t find_text(std::string_view text, std::string_view what, std::size_t from = 0);

// The same, faster when the needle's bytes at `p` and `q` are rare in the
// text together: the places where both stand are found 16 bytes at a time
// and only those are compared whole. `p` and `q` are below what.size().
std::size_t find_by_pair(std::string_view text, std::string_view what, std::size_t from, std::size_t p, std::size_t q);

// Whether the character data of `xml` (not its tags) holds a character
// that `wanted` accepts among those whose UTF-8 lead byte lies from
// `first_lead` to `last_lead`. A character inside a tag's attribute (a
// font's name) does not count.
bool text_holds(std::string_view xml, bool (*wanted)(char32_t), unsigned char first_lead = 0xC2,
                unsigned char last_lead = 0xF4);

}  // namespace skelvor
