// A body parsed as it is held in the parser's buffer, and read in pieces:
// the same events and the same faults as the whole document in one call.
#include "package/xml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/broken_body.h"

namespace skelvor::test {
namespace {

// Records the events; text is recorded whole however expat cut it.
struct Recorder {
    bool failed = false;
    std::string events;
    bool in_text = false;
    void start(const XML_Char* name, const XML_Char**) {
        events.append("<").append(name);
        in_text = false;
    }
    void end(const XML_Char* name) {
        events.append(">").append(name);
        in_text = false;
    }
    void text(std::string_view text) {
        if (!in_text) events.append("|");
        events.append(text);
        in_text = true;
    }
};

struct Parsed {
    ParseResult result;
    std::string events;
};

template <typename Feed>
Parsed parse(XML_Parser parser, const Feed& feed) {
    Recorder recorder;
    set_handler(parser, recorder);
    Parsed parsed{feed(), {}};
    parsed.events = std::move(recorder.events);
    return parsed;
}

const bool kNoFailure = false;

Parsed parse(Body& body, XML_Parser parser) {
    return parse(parser, [&] { return parse_body(parser, body, kNoFailure); });
}

void expect_same(const Parsed& got, const Parsed& expected) {
    EXPECT_EQ(got.result.ok, expected.result.ok);
    EXPECT_EQ(got.result.error_code, expected.result.error_code);
    EXPECT_EQ(got.result.error_text, expected.result.error_text);
    EXPECT_EQ(got.events, expected.events);
}

TEST(Xml, AHeldBodyParsesAsTheSameBodyInPieces) {
    std::string large = "<doc>";
    while (large.size() < 2 * kBodyPiece + 100) large += "<p>caf\xC3\xA9 &amp; more</p>\n";
    large += "</doc>";
    const std::vector<std::string> bodies = {
        "<doc><p a='1'>one</p><p>two &lt; three</p></doc>",
        "",                                 // no element
        "<doc><p>open",                     // left open
        "<doc><p>x</q></doc>",              // mismatched
        "<doc/><after/>",                   // junk after the document
        "<doc>caf\xC3",                     // a character cut short
        large,                              // more than one piece when streamed
        large.substr(0, large.size() - 3),  // ... and cut in its last tag
    };
    for (const std::string& xml : bodies) {
        SCOPED_TRACE(xml.substr(0, 40));
        // The whole document in one call is what both ways must match.
        ParserPtr whole(XML_ParserCreate(nullptr));
        const Parsed expected = parse(whole.get(), [&] { return parse_in_pieces(whole.get(), xml, 0, kNoFailure); });

        TextBody streamed(xml);
        ParserPtr streaming(XML_ParserCreate(nullptr));
        expect_same(parse(streamed, streaming.get()), expected);

        TextBody source(xml);
        ParserPtr holding(XML_ParserCreate(nullptr));
        HeldBody held;
        ASSERT_EQ(held.hold(holding.get(), source), ReadStatus::ok);
        EXPECT_EQ(held.text(), xml);
        EXPECT_EQ(held.holder(), holding.get());
        // A look that reads the held body again, as a reference scan does,
        // leaves it where the parser will find it.
        std::string again;
        ASSERT_TRUE(read_whole(held, again));
        EXPECT_EQ(again, xml);
        expect_same(parse(held, holding.get()), expected);
    }
}

TEST(Xml, ABodyIsHeldOnlyWhenSmallAndWhole) {
    const std::string xml = "<doc>text</doc>";
    ParserPtr parser(XML_ParserCreate(nullptr));
    TextBody body(xml);
    HeldBody held;
    EXPECT_EQ(held.hold(parser.get(), body, xml.size() - 1), ReadStatus::too_large);
    EXPECT_EQ(held.holder(), nullptr);
    // Not held, it is read in pieces from the body itself.
    EXPECT_EQ(parse(body, parser.get()).events, "<doc|text>doc");

    BrokenBody broken(40, 100);
    ParserPtr other(XML_ParserCreate(nullptr));
    EXPECT_EQ(held.hold(other.get(), broken), ReadStatus::short_read);
    EXPECT_EQ(held.holder(), nullptr);
    EXPECT_FALSE(held.restart());
}

}  // namespace
}  // namespace skelvor::test
