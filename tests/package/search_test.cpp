// The quick search must find what std::string_view::find finds: the needle
// at every offset of texts of every length around the 16-byte blocks, with
// decoys that hold the needle's two chosen bytes but not the whole needle.
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "package/search.h"

namespace skelvor::test {
namespace {

TEST(Search, FindsWhatFindFinds) {
    const std::string needle = "<w:bookmarkStart";
    const std::size_t p = needle.size() - 6, q = needle.size() - 5;  // "kS"
    const std::string decoy = "xxxxxxxxxkSxxxxx";                    // "kS" at the same places
    for (std::size_t length = 0; length <= 70; ++length) {
        for (std::size_t at = 0; at + needle.size() <= length + needle.size(); ++at) {
            std::string text;
            while (text.size() < length) text += decoy;
            text.resize(length);
            if (at + needle.size() <= length) text.replace(at, needle.size(), needle);
            for (std::size_t from : {std::size_t{0}, at, at + 1, length}) {
                EXPECT_EQ(find_by_pair(text, needle, from, p, q), std::string_view(text).find(needle, from))
                    << "length " << length << ", needle at " << at << ", from " << from;
            }
        }
    }
}

TEST(Search, FindTextPastTheEndFindsNothing) {
    EXPECT_EQ(find_text("abc", "c", 2), 2u);
    EXPECT_EQ(find_text("abc", "c", 3), std::string_view::npos);
    EXPECT_EQ(find_text("abc", "c", 9), std::string_view::npos);
}

// The look before the parse that decides whether the preamble loads the CJK
// package: a character counts in character data, never inside a tag, at
// any place around the blocks it is read in.
TEST(Search, TextHoldsLooksAtCharacterDataOnly) {
    auto ideograph = [](char32_t cp) { return cp >= 0x4E00 && cp <= 0x9FFF; };
    const struct {
        const char* what;
        std::string xml;
        bool holds;
    } cases[] = {
        {"in text", "<p>Hello \xe4\xb8\x96</p>", true},
        {"only in an attribute", "<p s=\"\xe4\xb8\x96\">Hello</p>", false},
        {"in a tag, then in text", "<p s=\"\xe4\xb8\x96\">a</p><p>\xe4\xb8\x96</p>", true},
        {"other wide characters", "<p>\xe2\x80\x9cq\xe2\x80\x9d \xea\xb0\x80 \xf0\x9f\x98\x80</p>", false},
        {"broken sequence", "<p>\xe4\xb8</p>", false},
        {"cut at the end", "<p>\xe4\xb8", false},
        {"before any tag", "\xe4\xb8\x96<p/>", true},
        {"after a '>' standing in text", "<p>1 > 0 \xe4\xb8\x96</p>", true},
        {"in a tag after a '>' standing in text", "<p>1 > 0</p><p s=\"\xe4\xb8\x96\"/>", false},
        {"nothing", "", false},
    };
    for (const auto& c : cases) {
        for (std::size_t pad : {0, 1, 15, 16, 47, 60, 63, 64, 100}) {
            const std::string xml = std::string(pad, 'x') + c.xml;
            const CharacterQuery query[] = {{ideograph}};
            EXPECT_EQ(text_holds(xml, query), c.holds ? 1u : 0u) << c.what << ", " << pad << " bytes before";
            // The same text in pieces: cut in two anywhere, and byte by byte.
            for (std::size_t cut = 0; cut <= xml.size(); ++cut) {
                TextLook look(query);
                look.look(std::string_view(xml).substr(0, cut));
                look.look(std::string_view(xml).substr(cut));
                EXPECT_EQ(look.found(), c.holds ? 1u : 0u) << c.what << ", " << pad << " bytes before, cut at " << cut;
            }
            TextLook bytes(query);
            for (char b : xml) bytes.look(std::string_view(&b, 1));
            EXPECT_EQ(bytes.found(), c.holds ? 1u : 0u) << c.what << ", " << pad << " bytes before, byte by byte";
        }
    }
}

// Several kinds of character in one pass, each among the lead bytes asked
// for: a bit for each kind found.
TEST(Search, TextHoldsAnswersEachQuery) {
    auto cyrillic = [](char32_t cp) { return cp >= 0x400 && cp <= 0x4FF; };
    auto ideograph = [](char32_t cp) { return cp >= 0x4E00 && cp <= 0x9FFF; };
    const CharacterQuery both[] = {{cyrillic, 0xD0, 0xD3}, {ideograph, 0xE4, 0xE9}};
    const CharacterQuery cyrillic_among_wide[] = {{cyrillic, 0xE0, 0xF4}};
    const std::string russian = "<p>caf\xc3\xa9 \xd0\x9c</p>";
    const std::string mixed = std::string(40, 'x') + "<p>\xe4\xb8\x96</p>" + std::string(40, 'x') + russian;
    EXPECT_EQ(text_holds(russian, both), 1u);
    EXPECT_EQ(text_holds(mixed, both), 3u);
    EXPECT_EQ(text_holds(russian, cyrillic_among_wide), 0u);
    EXPECT_EQ(text_holds("<p>caf\xc3\xa9</p><p s=\"\xd0\x9c\"/>", both), 0u);
    // Once one kind is found, the look passes the bytes below the other
    // kinds' lead bytes, and still finds those.
    EXPECT_EQ(text_holds(russian + std::string(70, 'x') + "<p>\xe4\xb8\x96</p>", both), 3u);
    EXPECT_EQ(text_holds(russian + std::string(70, 'x') + "<p>\xd0\x9c</p>", both), 1u);
    // A letter asked about once, inside a tag, still counts in text after.
    EXPECT_EQ(text_holds("<p s=\"\xd0\x9c\">a</p><p>\xd0\x9c</p>", both), 1u);
    EXPECT_EQ(text_holds("<p>\xd0\x9c \xd0\x9c</p>", cyrillic_among_wide), 0u);
}

// A match that two pieces share is found, wherever the cut falls, and a
// match only one piece holds is not made up from the seam.
TEST(Search, SeamsSeeAMatchAcrossTwoPieces) {
    const auto find = [](std::string_view text) { return text.find("text:bookmark-ref") != std::string_view::npos; };
    const std::string text = std::string(40, 'x') + "<text:bookmark-ref/>" + std::string(40, 'y');
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        Seams seams(17);
        const bool found = seams.look(std::string_view(text).substr(0, cut), find) ||
                           seams.look(std::string_view(text).substr(cut), find);
        EXPECT_TRUE(found) << "cut at " << cut;
    }
    Seams bytes(17);
    bool found = false;
    for (char b : text) found = found || bytes.look(std::string_view(&b, 1), find);
    EXPECT_TRUE(found);
    Seams apart(17);
    EXPECT_FALSE(apart.look("text:bookmark", find) || apart.look(std::string(40, 'z'), find) ||
                 apart.look("-ref", find));
}

// ASCII symbols count in character data only: attribute values and names
// are full of quotes and underscores.
TEST(Search, TextHoldsAnyOfLooksBetweenTags) {
    const struct {
        const char* xml;
        bool holds;
    } cases[] = {
        {"<?xml version=\"1.0\"?><w:t xml:space=\"preserve\">a b</w:t><s n=\"Heading_20_1\"/>", false},
        {"<p>a_b</p>", true},
        {"<p>&quot;q&quot;</p>", true},
        {"<p a=\"&quot;\">~</p>", true},
        {"<p>1-3</p>trailing^", true},
        {"<p>text", false},
        {"<p", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(text_holds_any_of(c.xml, "\"~^_"), c.holds) << c.xml;
    EXPECT_FALSE(text_holds_any_of("<p>&quot;</p>", "_"));
}

// The values after an opening, read in pieces cut anywhere, are those of
// the whole text: an opening or a value cut between pieces, a value that
// never closes; a value held over more than `longest` bytes is left out.
TEST(Search, ValuesAfterInPiecesAreTheWholeText) {
    const std::string text = "<a w:anchor=\"one\"/><a w:anchor=\"two\"/>x w:anchor=\"" + std::string(300, 'n') +
                             "\" <a w:anchor=\"three\"/> w:anchor=\"open";
    const std::unordered_set<std::string> whole = values_after(text, "w:anchor=\"");
    ASSERT_EQ(whole.size(), 4u);
    for (std::size_t size : {1, 2, 5, 11, 1000}) {
        ValuesAfter look("w:anchor=\"");
        ValuesAfter by_pair("w:anchor=\"", "\"", 4, 8);  // found 16 bytes at a time where pieces are long
        for (std::size_t at = 0; at < text.size(); at += size) {
            look.look(std::string_view(text).substr(at, size));
            by_pair.look(std::string_view(text).substr(at, size));
        }
        EXPECT_EQ(look.values(), whole) << "in pieces of " << size;
        EXPECT_EQ(by_pair.values(), whole) << "in pieces of " << size;
        if (size >= 100) continue;  // the long value closes in the piece it opens in
        ValuesAfter short_names("w:anchor=\"", "\"", 100);
        for (std::size_t at = 0; at < text.size(); at += size) {
            short_names.look(std::string_view(text).substr(at, size));
        }
        EXPECT_EQ(short_names.values(), (std::unordered_set<std::string>{"one", "two", "three"}))
            << "in pieces of " << size;
    }
    // An opening led by a byte rare on its own, found alone; backslashes
    // that lead no opening, and a piece ending in one.
    const std::string fields = "<w:instrText>HYPERLINK \\l \"one\" \\x \\l \"two\"</w:instrText> \\l \"th" +
                               std::string(40, 'r') + "ee\" \\";
    const std::unordered_set<std::string> links = values_after(fields, "\\l \"");
    ASSERT_EQ(links.size(), 3u);
    for (std::size_t size : {1, 2, 3, 5, 11, 16, 1000}) {
        ValuesAfter look("\\l \"", "\"", 0, 0);
        for (std::size_t at = 0; at < fields.size(); at += size) look.look(std::string_view(fields).substr(at, size));
        EXPECT_EQ(look.values(), links) << "in pieces of " << size;
    }
}

}  // namespace
}  // namespace skelvor::test
