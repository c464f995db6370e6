// Finding a string in a large text (a whole content document) without a
// parser, for the quick looks a reader takes before it parses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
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

// The same over a text that arrives in pieces, looked at in order: a tag
// or a character cut between two pieces counts as it would whole. The
// queries must outlive the look.
class TextLook {
public:
    explicit TextLook(std::span<const CharacterQuery> queries);
    void look(std::string_view piece);
    unsigned found() const { return found_; }
    bool answered() const { return found_ == all_; }

private:
    void scan(std::string_view xml);
    // Adds what a character answered, and sets `lowest_` for the queries
    // still open.
    void answer(unsigned found);
    // The queries not answered yet that the character led by s[i] answers.
    unsigned wanted_by(std::string_view s, std::size_t i) const;

    std::span<const CharacterQuery> queries_;
    unsigned all_ = 0;
    unsigned found_ = 0;
    unsigned char lowest_ = 0xFF;  // no lead byte below it is asked for
    // The queries each two-byte character answers, with kAsked once known.
    static constexpr std::uint16_t kAsked = 1u << kMostQueries;
    mutable std::array<std::uint16_t, 0x800> two_byte_{};
    bool in_tag_ = false;  // where the text looked at so far ends
    char carry_[4] = {};   // a character the last piece cut off
    std::size_t carry_size_ = 0;
};

// Looks for something at most `longest` bytes long in a text that arrives
// in pieces: `find` is asked about each piece and about each seam (the end
// of one piece with the start of the next), so a match two pieces share is
// seen too. True once `find` has said yes.
class Seams {
public:
    explicit Seams(std::size_t longest) : longest_(longest < 2 ? 2 : longest) {}
    bool look(std::string_view piece, const std::function<bool(std::string_view)>& find);

private:
    std::size_t longest_;
    std::string seam_;
};

// Whether the character data of `xml` holds one of the ASCII `bytes`; a
// straight double quote is found written as &quot; too. Bytes inside
// tags (attribute values, names) do not count.
bool text_holds_any_of(std::string_view xml, std::string_view bytes);

// The values that follow `opening` (an attribute's name, its `="` and the
// start of its value) in `xml`, each up to the next `closing`: the
// bookmarks the links of a document cite, before it is parsed. Entities
// stay unread.
std::unordered_set<std::string> values_after(std::string_view xml, std::string_view opening,
                                             std::string_view closing = "\"");

// values_after over a text read in pieces, in order: the same values, with
// a value that runs over more than `longest` bytes left out (no name is
// that long) so that what is held between pieces stays small.
class ValuesAfter {
public:
    ValuesAfter(std::string_view opening, std::string_view closing = "\"", std::size_t longest = 1 << 16)
        : opening_(opening), closing_(closing), longest_(longest) {}
    // The same, with `opening` found through its bytes at `p` and `q` (as
    // find_by_pair finds it): for an opening whose bytes there seldom stand
    // together in the text. With `p` equal to `q`, the byte there is rare on
    // its own (a backslash in a document's XML) and found alone.
    ValuesAfter(std::string_view opening, std::string_view closing, std::size_t p, std::size_t q)
        : opening_(opening), closing_(closing), longest_(1 << 16), pair_{p, q}, by_pair_(true) {}
    void look(std::string_view piece);
    const std::unordered_set<std::string>& values() const { return values_; }

private:
    std::string opening_;
    std::string closing_;
    std::size_t longest_;
    std::size_t find(std::string_view text, std::size_t from) const;
    bool may_begin_in(std::string_view held) const;

    std::size_t pair_[2] = {0, 0};
    bool by_pair_ = false;
    std::string held_;  // the end of the text so far, where a value may begin
    std::unordered_set<std::string> values_;
};

}  // namespace skelvor
