/*
 * Checks the location-to-protein lists and the search for the location that shares the most
 * proteins with a group. Building reads the location file twice, first to count and lay out one
 * region per location, then to fill the regions. The lists are then inverted, so that the counter
 * can go from each member to its locations instead of merging the members with every list. The
 * random test holds this shortcut against the plain merge.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/lists.h"
#include "harness.h"
#include "loc/location_file.h"
#include "loc/location_lists.h"

namespace cxeval {
namespace {

// Copies the entries of one location without the length slot in front, for comparison with a
// literal vector.
std::vector<int32_t> ListOf(const LocationProteinLists& t, size_t l) {
  return std::vector<int32_t>(t.Entries(l), t.Entries(l) + t.Count(l));
}

TEST(BuildLocationLists, CountsRepeatsListsOnce) {
  test::TempDir d;
  NameIndex proteins;
  for (const char* p : {"P1", "P2", "P3"})
    proteins.Insert(p, static_cast<int32_t>(proteins.Size()));
  NameIndex locations;
  locations.Insert("n", 0);
  locations.Insert("c", 1);
  locations.Insert("e", 2);
  // P3 repeated and named twice on a line; lower-case name matches; P9 and the
  // only-ambiguous protein give nothing; e has no protein of the complexes.
  std::string path = d.Write("l.txt", "P3 n,n\np1 c,n\nP3 n\nP9 e,c\nP2 ambiguous\n");
  LocationProteinLists lists;
  ProteinLocationCounts counts;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(BuildLocationLists(locations, lists, path.c_str(), proteins, counts));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Maximal list length: 2\nMinimal list length: 0\n");
  // P1 has c and n, P2 has nothing, and P3 names n three times over two lines. These counts keep
  // the repeats, while the lists below hold P3 once.
  EXPECT_EQ(counts, (ProteinLocationCounts{2, 0, 3}));
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(ListOf(lists, 0), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(ListOf(lists, 1), (std::vector<int32_t>{0}));
  EXPECT_EQ(ListOf(lists, 2), (std::vector<int32_t>{}));
  // Regions are laid out by the counting pass: n had 4 pairs, c 1, e 0.
  EXPECT_EQ(lists.flat.size(), 5u + 3u);
  // The region of n has a length slot and 4 entry slots, so c starts at 5. With one pair, c takes
  // 2 slots and e starts at 7. The list of n uses only 2 of its 4 entry slots, so a list's length
  // does not tell where the next one starts.
  EXPECT_EQ(lists.lists[1] - lists.flat.data(), 5);
  EXPECT_EQ(lists.lists[2] - lists.flat.data(), 7);
}

TEST(BuildLocationLists, AbsentLocationReportedInBothPasses) {
  test::TempDir d;
  NameIndex proteins;
  proteins.Insert("P1", 0);
  NameIndex locations;
  locations.Insert("n", 0);
  std::string path = d.Write("l.txt", "P1 n,Golgi\nZZ golgi\n");
  LocationProteinLists lists;
  ProteinLocationCounts counts;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(BuildLocationLists(locations, lists, path.c_str(), proteins, counts));
  const std::string miss = "Error: cannot find location golgi in the map\n";
  // The unknown location occurs twice, once for a protein that is not in the index, and each of
  // the two passes reports both, which makes four messages. It adds nothing to the count of P1.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            miss + miss + miss + miss + "Maximal list length: 1\nMinimal list length: 1\n");
  EXPECT_EQ(counts, (ProteinLocationCounts{1}));
}

// The inverted walk must give what the merge of the members with every
// location list gives.
TEST(OverlapCounter, MatchesLargestIntersectionCount) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 200; ++round) {
    const int n_proteins = 1 + static_cast<int>(rng() % 40);
    const int n_locations = static_cast<int>(rng() % 12);
    std::vector<std::vector<int32_t>> sets(n_locations);
    for (auto& s : sets) {
      // Walking the proteins upward yields ascending lists without repeats, the form that the
      // merge and the inversion are given here.
      for (int p = 0; p < n_proteins; ++p)
        if (rng() % 3 == 0) s.push_back(p);
    }
    LocationProteinLists lists;
    for (const auto& s : sets) {
      lists.flat.push_back(static_cast<int32_t>(s.size()));
      lists.flat.insert(lists.flat.end(), s.begin(), s.end());
    }
    // The flat buffer has to be complete before this loop, because growing it could move it and
    // invalidate the stored pointers.
    size_t off = 0;
    for (const auto& s : sets) {
      lists.lists.push_back(lists.flat.data() + off);
      off += s.size() + 1;
    }
    ProteinLocations inv = InvertLocationLists(lists, static_cast<size_t>(n_proteins));
    // The counter is reused for all 20 trials, so each call has to leave it ready for the next.
    OverlapCounter counter(static_cast<size_t>(n_locations));
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<int32_t> members(rng() % 10);
      for (auto& m : members) m = static_cast<int32_t>(rng() % n_proteins);  // repeats too
      std::sort(members.begin(), members.end());
      // Zero is the expected result when there are no locations or no members, both of which the
      // random sizes can produce.
      int64_t expected = 0;
      for (size_t l = 0; l < lists.size(); ++l)
        expected = std::max(expected,
                            IntersectionCount(members.data(), static_cast<int64_t>(members.size()),
                                              lists.Entries(l), lists.Count(l)));
      ASSERT_EQ(counter.Best(inv, members.data(), members.size()), expected)
          << "round " << round << " trial " << trial;
    }
  }
}

}  // namespace
}  // namespace cxeval
