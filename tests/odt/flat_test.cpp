// The look over a flat document's text before the parse: the parts a
// package keeps beside content.xml are passed over, wherever the pieces
// the body is read in cut them.
#include <gtest/gtest.h>

#include <string>

#include "odt/reader.h"

namespace skelvor::odt {
namespace {

// What the look passes on of `xml`, read in pieces of `piece` bytes.
std::string looked_at(const std::string& xml, std::size_t piece) {
    std::string seen;
    FlatLook look([&seen](std::string_view text) {
        seen += text;
        return true;
    });
    for (std::size_t at = 0; at < xml.size(); at += piece) look(std::string_view(xml).substr(at, piece));
    return seen;
}

TEST(FlatLook, ThePartsBesideTheBodyArePassedOver) {
    struct Case {
        std::string xml;
        std::string seen;  // what stands at the end may wait for a next piece
    };
    const Case cases[] = {
        {"<office:document><office:meta><dc:title>Ω</dc:title></office:meta><office:body>Я</office:body>",
         "<office:document></office:meta><office:body>Я</office:body>"},
        {"<office:settings a=\"1\">_</office:settings><office:styles>ü</office:styles>"
         "<office:master-styles><text:p>é</text:p></office:master-styles>x",
         "</office:settings></office:styles></office:master-styles>x"},
        // A part closed in its start tag holds nothing: the text after it counts.
        {"<office:meta/>é<office:styles />ü<office:scripts>", "éü"},
        // Names that only begin like a part's.
        {"<office:metadata>é</office:metadata><office:stylesheet>ü<office:body>x",
         "<office:metadata>é</office:metadata><office:stylesheet>ü<office:body>x"},
        {"<text:p>a<draw:frame><draw:object><math>^</math></draw:object>b</draw:frame></text:p>",
         "<text:p>a<draw:frame></draw:object>b</draw:frame></text:p>"},
        {"<draw:object-ole>^</draw:object-ole>", "<draw:object-ole>^</draw:object-ole>"},
    };
    for (const Case& c : cases) {
        for (std::size_t piece = 1; piece <= c.xml.size(); ++piece) {
            const std::string seen = looked_at(c.xml, piece);
            // A tag cut at the very end may still wait: all before it is seen.
            EXPECT_TRUE(c.seen.starts_with(seen) && c.seen.size() - seen.size() < 24)
                << c.xml << " in pieces of " << piece << ": " << seen;
        }
    }
}

}  // namespace
}  // namespace skelvor::odt
