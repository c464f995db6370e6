// A document's body read from the package in pieces, as often as asked,
// an entry that ends before the size the archive gives, and a body read
// ahead by another thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "package/body.h"
#include "support/broken_body.h"
#include "package/package.h"
#include "support/package.h"

namespace skelvor::test {
namespace {

struct ArchiveCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};

TEST(Package, ABodyIsReadInPiecesAsOftenAsAsked) {
    TempDir dir;
    std::string body;
    for (int i = 0; body.size() < 2 * kBodyPiece + 12345; ++i) body += "<p>" + std::to_string(i) + "</p>";
    write_package(dir / "p.zip", {{"body.xml", body}, {"empty.xml", ""}});
    int code = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open((dir / "p.zip").c_str(), ZIP_RDONLY, &code));
    ASSERT_TRUE(archive);
    std::string error;

    // The same body stored as it is, not deflated.
    std::unique_ptr<zip_t, ArchiveCloser> stored(zip_open((dir / "s.zip").c_str(), ZIP_CREATE, &code));
    ASSERT_TRUE(stored);
    const zip_int64_t index = zip_file_add(stored.get(), "body.xml",
                                           zip_source_buffer(stored.get(), body.data(), body.size(), 0), 0);
    ASSERT_GE(index, 0);
    ASSERT_EQ(zip_set_file_compression(stored.get(), static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0), 0);
    ASSERT_EQ(zip_close(stored.release()), 0);
    stored.reset(zip_open((dir / "s.zip").c_str(), ZIP_RDONLY, &code));
    ASSERT_TRUE(stored);

    for (zip_t* from : {stored.get(), archive.get()}) {
        EntryBody entry;
        ASSERT_EQ(entry.open(from, "body.xml", error), ReadStatus::ok);
        for (int time = 0; time < 2; ++time) {
            std::vector<std::size_t> sizes;
            std::string read;
            ASSERT_TRUE(look_through(entry, [&](std::string_view piece) {
                sizes.push_back(piece.size());
                read += piece;
                return true;
            }));
            EXPECT_EQ(read, body) << "time " << time;
            EXPECT_EQ(sizes, (std::vector<std::size_t>{kBodyPiece, kBodyPiece, body.size() - 2 * kBodyPiece}));
        }
    }
    EntryBody entry;
    ASSERT_EQ(entry.open(archive.get(), "body.xml", error), ReadStatus::ok);
    // A look may stop early; the next one starts at the first byte again.
    std::string first;
    ASSERT_TRUE(look_through(entry, [&](std::string_view piece) {
        first = piece;
        return false;
    }));
    std::string whole;
    ASSERT_TRUE(read_whole(entry, whole));
    EXPECT_EQ(whole, body);

    EntryBody empty;
    ASSERT_EQ(empty.open(archive.get(), "empty.xml", error), ReadStatus::ok);
    int pieces = 0;
    EXPECT_TRUE(look_through(empty, [&](std::string_view) { return ++pieces > 0; }));
    EXPECT_EQ(pieces, 0);

    EntryBody missing;
    EXPECT_EQ(missing.open(archive.get(), "none.xml", error), ReadStatus::cannot_open);
    EXPECT_EQ(error, "No such file");
    EntryBody large;
    EXPECT_EQ(large.open(archive.get(), "body.xml", error, 1000), ReadStatus::too_large);
}

TEST(Package, ABodyReadAheadReadsAsItsSource) {
    std::string text;
    for (int i = 0; text.size() < 5 * kBodyPiece + 777; ++i) text += "<p>" + std::to_string(i) + "</p>";
    ReadAheadBody body(std::make_unique<TextBody>(text));
    EXPECT_EQ(body.left(), text.size());
    // Read whole in the program's pieces, then again in odd sizes.
    for (const std::size_t room : {kBodyPiece, std::size_t{1000}, 3 * kBodyPiece}) {
        ASSERT_TRUE(body.restart());
        std::string read;
        std::vector<char> buffer(room);
        for (std::ptrdiff_t got = 0; (got = body.read(buffer.data(), room)) > 0;) {
            read.append(buffer.data(), static_cast<std::size_t>(got));
        }
        EXPECT_EQ(read, text) << "room " << room;
        EXPECT_EQ(body.left(), 0u);
        EXPECT_EQ(body.read(buffer.data(), room), 0);
    }
    // A look that stops early, while the thread waits with its pieces
    // full, and one that starts again from the first byte.
    std::string first;
    ASSERT_TRUE(look_through(body, [&](std::string_view piece) {
        first = piece;
        return false;
    }));
    EXPECT_EQ(first, text.substr(0, kBodyPiece));
    std::string whole;
    ASSERT_TRUE(read_whole(body, whole));
    EXPECT_EQ(whole, text);

    // A source that breaks gives what it read, then fails; so does a
    // body left unread when it is destroyed.
    ReadAheadBody broken(std::make_unique<BrokenBody>(kBodyPiece + 10, 3 * kBodyPiece));
    std::size_t total = 0;
    EXPECT_FALSE(look_through(broken, [&](std::string_view piece) {
        total += piece.size();
        return true;
    }));
    EXPECT_EQ(total, kBodyPiece);  // a piece is handed on only when full
    ReadAheadBody unread(std::make_unique<TextBody>(text));
}

}  // namespace
}  // namespace skelvor::test
