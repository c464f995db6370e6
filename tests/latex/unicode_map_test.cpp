#include <gtest/gtest.h>

#include <fstream>
#include <iomanip>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "latex/unicode_map.h"

namespace skelvor {
namespace {

// nullopt when the form is absent (nullptr).
std::optional<std::string> text_of(const UnicodeForm* f) {
    if (f == nullptr || f->text == nullptr) return std::nullopt;
    return std::string(f->text);
}

std::optional<std::string> math_of(const UnicodeForm* f) {
    if (f == nullptr || f->math == nullptr) return std::nullopt;
    return std::string(f->math);
}

TEST(UnicodeMap, Lookups) {
    struct Case {
        char32_t cp;
        bool native;
        bool mapped;
        std::optional<std::string> text;
        std::optional<std::string> math;
    };
    const Case cases[] = {
        {0x00C0, true, false, {}, {}},                      // À, first of a native range
        {0x00E9, true, false, {}, {}},                      // é
        {0x00CF, true, false, {}, {}},                      // Ï, just before Ð
        {0x00D0, false, true, "\\DJ", {}},                  // Ð: \DH does not exist in OT1
        {0x00D1, true, false, {}, {}},                      // Ñ, just after Ð
        {0x00D7, false, true, {}, "\\times"},               // ×: TS1 bitmap reads back badly, math form wins
        {0x00E9, true, false, {}, {}},                      // é native
        {0x00A0, true, true, "~", "~"},                     // no-break space
        {0x0105, false, true, "\\c{a}", {}},                // ą: ogonek is T1 only
        {0x03B1, false, true, {}, "\\alpha"},               // α
        {0x03A9, false, true, {}, "\\Omega"},               // Ω
        {0x0391, false, true, "A", "\\mathrm{A}"},          // Greek capital alpha
        {0x2192, true, true, {}, "\\rightarrow"},           // → (textcomp) in text
        {0x21D2, false, true, {}, "\\Rightarrow"},          // ⇒
        {0x2264, false, true, {}, "\\leq"},                 // ≤
        {0x200B, false, true, "", ""},                      // zero-width space: nothing
        {0xFEFF, true, true, "", ""},                       // byte order mark: nothing
        {0xF0B7, false, true, "\\textbullet", "\\bullet"},  // Symbol-font bullet
        {0x0080, false, false, {}, {}},                     // C1 control, below the first range
        {0x1F600, false, false, {}, {}},                    // emoji, past the last entries
        {0x10FFFF, false, false, {}, {}},                   // last code point
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << std::uppercase << std::setw(4) << std::setfill('0')
                                        << static_cast<unsigned>(c.cp));
        EXPECT_EQ(unicode_native(c.cp), c.native);
        const UnicodeForm* f = unicode_form(c.cp);
        EXPECT_EQ(f != nullptr, c.mapped);
        EXPECT_EQ(text_of(f), c.text);
        EXPECT_EQ(math_of(f), c.math);
    }
}

// The generated table must say what the data files say: a stale
// unicode_table.inc (data edited, generator not run) fails here.
// Code points whose note says "[over native]" go to `over_native`: their
// form wins over the native reading.
std::map<char32_t, std::pair<std::optional<std::string>, std::optional<std::string>>> read_tsv(
    std::set<char32_t>* over_native) {
    std::map<char32_t, std::pair<std::optional<std::string>, std::optional<std::string>>> out;
    std::ifstream in(SKELVOR_SOURCE_DIR "/data/unicode.tsv");
    EXPECT_TRUE(in) << "cannot read data/unicode.tsv";
    auto form = [](const std::string& s) -> std::optional<std::string> {
        if (s == "-") return std::nullopt;
        if (s == "\"\"") return std::string();
        if (s.size() > 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
        return s;
    };
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("U+", 0) != 0) continue;
        std::istringstream fields(line);
        std::string cp, text, math;
        std::getline(fields, cp, '\t');
        std::getline(fields, text, '\t');
        std::getline(fields, math, '\t');
        std::string note;
        std::getline(fields, note);
        const auto code = static_cast<char32_t>(std::stoul(cp.substr(2), nullptr, 16));
        out[code] = {form(text), form(math)};
        if (note.find("[over native]") != std::string::npos && over_native != nullptr) over_native->insert(code);
    }
    return out;
}

std::set<char32_t> read_native() {
    std::set<char32_t> out;
    std::ifstream in(SKELVOR_SOURCE_DIR "/data/unicode-native.txt");
    EXPECT_TRUE(in) << "cannot read data/unicode-native.txt";
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("U+", 0) == 0) out.insert(static_cast<char32_t>(std::stoul(line.substr(2), nullptr, 16)));
    }
    return out;
}

TEST(UnicodeMap, TableMatchesDataFiles) {
    std::set<char32_t> over_native;
    const auto entries = read_tsv(&over_native);
    std::set<char32_t> native = read_native();
    for (char32_t cp : over_native) native.erase(cp);
    ASSERT_GT(entries.size(), 500u);
    ASSERT_GT(native.size(), 200u);
    int wrong = 0;
    for (char32_t cp = 0x80; cp < 0x20000 && wrong < 10; ++cp) {
        const UnicodeForm* f = unicode_form(cp);
        const auto it = entries.find(cp);
        const bool ok = unicode_native(cp) == native.contains(cp) &&
                        (it == entries.end() ? f == nullptr
                                             : text_of(f) == it->second.first && math_of(f) == it->second.second);
        if (!ok) {
            ++wrong;
            ADD_FAILURE() << "U+" << std::hex << std::uppercase << std::setw(4) << std::setfill('0')
                          << static_cast<unsigned>(cp) << " differs from the data files; run tools/gen_unicode.py";
        }
    }
}

}  // namespace
}  // namespace skelvor
