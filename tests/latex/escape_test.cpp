#include <gtest/gtest.h>

#include "latex/escape.h"

#include <string>
#include <vector>

namespace skelvor {
namespace {

TEST(Escape, TextTable) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"plain text, 100 words.", "plain text, 100 words."},
        {"#$%&_{}", "\\#\\$\\%\\&\\_\\{\\}"},
        {"[x]", "{[}x{]}"},
        {"\\ a", "\\textbackslash{} a"},
        {"\\alpha", "\\textbackslash{}alpha"},
        {"^a~b", "\\^{}a\\~{}b"},
        {"<>|", "\\textless{}\\textgreater{}\\textbar{}"},
        {"line\nnext", "line\nnext"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const Case& c : cases) EXPECT_EQ(escaped(c.in), c.out) << c.in;
}

TEST(Escape, MathKeepsMathForms) {
    EXPECT_EQ(escaped("a_b%", EscapeMode::math), "a\\_b\\%");
    EXPECT_EQ(escaped("{", EscapeMode::math), "\\{");
    EXPECT_EQ(escaped("\\^~", EscapeMode::math), "\\backslash \\hat{}\\sim ");
}

TEST(Escape, BrokenUtf8IsReplacedAndCounted) {
    Diagnostics d;
    std::string out;
    escape_into(out, "a\xff" "b", EscapeMode::text, &d);
    escape_into(out, "a\xc3", EscapeMode::text, &d);
    EXPECT_EQ(out, "a\\textbf{?}ba\\textbf{?}");
    EXPECT_EQ(d.unmapped, 2u);
}

}  // namespace
}  // namespace skelvor

namespace skelvor {
namespace {

// Long runs are scanned a block at a time; every byte, and every kind of
// character, must come out the same wherever it falls in a block, in every
// mode, as it does alone.
TEST(Escape, EveryByteAtEveryBlockPosition) {
    std::vector<std::string> pieces;
    for (int byte = 1; byte < 256; ++byte) pieces.emplace_back(1, static_cast<char>(byte));
    for (const char* c : {"é", "ß", "\xC2\xA0", "€", "→", "😀", "\xC3", "\xE2\x82", "é&", "_é"}) pieces.emplace_back(c);
    for (EscapeMode mode : {EscapeMode::text, EscapeMode::body, EscapeMode::math}) {
        for (const std::string& piece : pieces) {
            const std::string alone = escaped(piece, mode);
            for (std::size_t pos : {0u, 1u, 14u, 15u, 16u, 17u, 31u, 32u, 40u}) {
                const std::string text = std::string(pos, 'a') + piece + std::string(40 - pos, 'a');
                const std::string expected = std::string(pos, 'a') + alone + std::string(40 - pos, 'a');
                ASSERT_EQ(escaped(text, mode), expected) << "piece " << piece << " at " << pos;
            }
        }
    }
}

}  // namespace
}  // namespace skelvor
