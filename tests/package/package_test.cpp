// A document's body read from the package in pieces, as often as asked,
// and an entry that ends before the size the archive gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/body.h"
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

    EntryBody entry;
    ASSERT_EQ(entry.open(archive.get(), "body.xml", error), ReadStatus::ok);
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

}  // namespace
}  // namespace skelvor::test
