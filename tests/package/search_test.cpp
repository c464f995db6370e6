// The quick search must find what std::string_view::find finds: the needle
// at every offset of texts of every length around the 16-byte blocks, with
// decoys that hold the needle's two chosen bytes but not the whole needle.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace skelvor::test
