// Reading an entry where the caller says: a parser's input buffer for the
// document's body, else memory of the entry's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/package.h"
#include "support/package.h"

namespace skelvor::test {
namespace {

struct ArchiveCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};

TEST(Package, AnEntryIsReadWhereThePlaceSays) {
    TempDir dir;
    const std::string body(100000, 'x');
    write_package(dir / "p.zip", {{"body.xml", body}, {"empty.xml", ""}});
    int code = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open((dir / "p.zip").c_str(), ZIP_RDONLY, &code));
    ASSERT_TRUE(archive);
    std::string error;

    std::vector<char> room(body.size());
    std::vector<std::size_t> asked;
    const EntryPlace place = [&](std::size_t size) {
        asked.push_back(size);
        return room.data();
    };
    EntryData placed;
    ASSERT_EQ(read_entry(archive.get(), "body.xml", placed, error, kMaxEntrySize, place), ReadStatus::ok);
    EXPECT_EQ(placed.placed, room.data());
    EXPECT_EQ(placed.view(), body);
    EXPECT_EQ(asked, std::vector<std::size_t>{body.size()});

    // No room given, or nothing to read: the entry's own memory.
    EntryData own;
    ASSERT_EQ(read_entry(archive.get(), "body.xml", own, error, kMaxEntrySize, [](std::size_t) { return nullptr; }),
              ReadStatus::ok);
    EXPECT_EQ(own.placed, nullptr);
    EXPECT_EQ(own.view(), body);
    EntryData empty;
    ASSERT_EQ(read_entry(archive.get(), "empty.xml", empty, error, kMaxEntrySize, place), ReadStatus::ok);
    EXPECT_EQ(empty.placed, nullptr);
    EXPECT_EQ(empty.view(), "");
    EXPECT_EQ(asked.size(), 1u);
}

}  // namespace
}  // namespace skelvor::test
