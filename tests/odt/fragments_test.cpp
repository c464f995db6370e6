// Runs the examples of fragments.txt: a piece of office:text (and optional
// automatic styles) and the LaTeX the translation must write for it. Every
// example is also fed to the parser in pieces of 1, 2, 3 and 7 bytes: the
// parser splits text anywhere, and the output must not change.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/package.h"

namespace skelvor::test {
namespace {

struct Example {
    std::string name;
    std::string styles;
    std::string body;
    std::string expected;
    int caption_offset = 2;
    int column_width = -1;  // tablecolwidth not given
    int line = 0;
};

// Format: "### name" starts an example; "styles: ..." and "set: captionoffset=N
// tablecolwidth=N" lines may follow; then the body up to a line "---", then
// the expected LaTeX up to a line "===", every line of it ended by a newline;
// a last line "%noeol" takes the final newline away.
std::vector<Example> load(const std::string& path) {
    std::ifstream in(path);
    std::vector<Example> examples;
    std::string line;
    int number = 0;
    enum { none, body, expected } part = none;
    while (std::getline(in, line)) {
        ++number;
        if (line.rfind("### ", 0) == 0) {
            examples.push_back({});
            examples.back().name = line.substr(4);
            examples.back().line = number;
            part = body;
        } else if (examples.empty()) {
            continue;
        } else if (part == body && line.rfind("styles: ", 0) == 0) {
            examples.back().styles += line.substr(8);
        } else if (part == body && line.rfind("set: ", 0) == 0) {
            std::istringstream s(line.substr(5));
            std::string kv;
            while (s >> kv) {
                auto eq = kv.find('=');
                int v = std::stoi(kv.substr(eq + 1));
                if (kv.rfind("captionoffset", 0) == 0) examples.back().caption_offset = v;
                if (kv.rfind("tablecolwidth", 0) == 0) examples.back().column_width = v;
            }
        } else if (line == "---") {
            part = expected;
        } else if (line == "===") {
            part = none;
        } else if (part == body) {
            examples.back().body += line;
        } else if (part == expected) {
            if (line == "%noeol") {
                if (!examples.back().expected.empty()) examples.back().expected.pop_back();
            } else {
                examples.back().expected.append(line).push_back('\n');
            }
        }
    }
    return examples;
}

void PrintTo(const Example& ex, std::ostream* os) { *os << ex.name; }

class Fragments : public ::testing::TestWithParam<Example> {};

TEST_P(Fragments, TranslatesAsExpected) {
    const Example& ex = GetParam();
    std::string content = content_xml(ex.body, ex.styles);
    std::string whole = translate(content, 0, ex.caption_offset, ex.column_width);
    EXPECT_EQ(whole, ex.expected) << "example at line " << ex.line << ": " << ex.name;
    for (std::size_t chunk : {1, 2, 3, 7}) {
        EXPECT_EQ(translate(content, chunk, ex.caption_offset, ex.column_width), whole)
            << "fed in pieces of " << chunk << " bytes, example at line " << ex.line;
    }
    EXPECT_EQ(translate(content, kInParserBuffer, ex.caption_offset, ex.column_width), whole)
        << "read into the parser's buffer, example at line " << ex.line;
}

std::string example_name(const ::testing::TestParamInfo<Example>& info) {
    std::string n = "L";
    n.append(std::to_string(info.param.line)).push_back('_');
    for (char c : info.param.name) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Document, Fragments, ::testing::ValuesIn(load(SKELVOR_SOURCE_DIR "/tests/odt/fragments.txt")),
                         example_name);

}  // namespace
}  // namespace skelvor::test
