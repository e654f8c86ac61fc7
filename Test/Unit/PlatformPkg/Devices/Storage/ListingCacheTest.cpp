// Listings kept between changes: a directory is read from the volume once, and every change made through the
// cache shows in the next listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "Devices/Storage/DirectoryVolume.h"
#include "Devices/Storage/ListingCache.h"

namespace hostfw::storage {
namespace {

// Each test gets its own temporary folder with an empty a.txt, created through the cache, which
// owns the volume beneath it.
class ListingCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/vyx-listings-XXXXXX";
    folder = mkdtemp(pattern);
    std::string error;
    auto volume = DirectoryVolume::Open(folder, error);
    ASSERT_TRUE(volume) << error;
    cache = std::make_unique<ListingCache>(std::move(volume));
    ASSERT_EQ(cache->create({}, u"a.txt", false, 0), EFI_SUCCESS);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  // Sorted because a directory's order is not fixed. It works on the caller's copy and uses
  // EXPECT, as ASSERT cannot appear in a function that returns a value.
  std::vector<NodeInfo> root() {
    std::vector<NodeInfo> entries;
    EXPECT_EQ(cache->list({}, entries), EFI_SUCCESS);
    std::sort(entries.begin(), entries.end(), [](auto &a, auto &b) { return a.name < b.name; });
    return entries;
  }

  std::string folder;
  std::unique_ptr<ListingCache> cache;
};

TEST_F(ListingCacheTest, ADirectoryIsReadOnceUntilItChanges) {
  root();
  root();
  // Counts reads of the volume, not calls to list: two calls, one read.
  EXPECT_EQ(cache->listings(), 1u);
  NodeInfo info;
  std::vector<uint8_t> bytes(8);
  size_t size = bytes.size();
  // The results do not matter here; neither a stat nor a file read may cause the kept listing to
  // be dropped.
  cache->stat({u"a.txt"}, info);
  cache->read({u"a.txt"}, 0, bytes.data(), size);
  root();
  EXPECT_EQ(cache->listings(), 1u);
}

// The expected state after the change: names in sorted order, and the size of the first entry,
// which is a.txt throughout.
struct Change {
  const char *name;
  std::function<EFI_STATUS(Volume &)> apply;
  std::vector<std::u16string> names;
  uint64_t firstSize;
};

TEST_F(ListingCacheTest, EveryChangeShowsInTheNextListing) {
  // Rows build on one another and must stay in order: b.txt is created, renamed to c.txt and then
  // removed, while a.txt grows from 0 to 4 to 9 bytes.
  const Change changes[] = {
      {"create", [](Volume &v) { return v.create({}, u"b.txt", false, 0); }, {u"a.txt", u"b.txt"}, 0},
      {"write", [](Volume &v) { return v.write({u"a.txt"}, 0, "four", 4); }, {u"a.txt", u"b.txt"}, 4},
      {"resize", [](Volume &v) { return v.resize({u"a.txt"}, 9); }, {u"a.txt", u"b.txt"}, 9},
      {"rename", [](Volume &v) { return v.rename({u"b.txt"}, {}, u"c.txt"); }, {u"a.txt", u"c.txt"}, 9},
      {"remove", [](Volume &v) { return v.remove({u"c.txt"}); }, {u"a.txt"}, 9},
  };
  // Fills the cache first, so that the first change has an old listing to invalidate.
  root();
  for (const Change &change : changes) {
    ASSERT_EQ(change.apply(*cache), EFI_SUCCESS) << change.name;
    const std::vector<NodeInfo> entries = root();
    std::vector<std::u16string> names;
    for (const NodeInfo &entry : entries) {
      names.push_back(entry.name);
    }
    EXPECT_EQ(names, change.names) << change.name;
    EXPECT_EQ(entries.front().size, change.firstSize) << change.name;
  }
}

TEST_F(ListingCacheTest, AFailedListingIsNotKept) {
  std::vector<NodeInfo> entries;
  EXPECT_NE(cache->list({u"missing"}, entries), EFI_SUCCESS);
  EXPECT_NE(cache->list({u"missing"}, entries), EFI_SUCCESS);
  // Both failures reached the volume; a remembered failure would have left the count at 1.
  EXPECT_EQ(cache->listings(), 2u);
}

}  // namespace
}  // namespace hostfw::storage
