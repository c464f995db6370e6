/*
 * Checks the exact LaTeX that the escaping functions give for text, math and broken UTF-8, and
 * that the wrapper escapes its content but neither prefix nor suffix.
 */
#include <gtest/gtest.h>

#include "document/escape.h"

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

// The count carries over from call to call, so it is reset first; a stray byte and a sequence cut
// off by the end of the input then add one each.
TEST(Escape, BrokenUtf8IsReplacedAndCounted) {
    reset_unmapped_character_count();
    // The literal is split after \xff because b is a hex digit and would join the escape.
    EXPECT_EQ(escaped("a\xff" "b"), "a\\textbf{?}b");
    EXPECT_EQ(escaped("a\xc3"), "a\\textbf{?}");
    EXPECT_EQ(unmapped_character_count(), 2u);
}

TEST(Escape, WrappedWritesPrefixEscapedTextSuffix) {
    Output out;
    write_wrapped(out, "\\section{", "}\n", "50% off");
    EXPECT_EQ(out.text(), "\\section{50\\% off}\n");
}

}  // namespace
}  // namespace skelvor
