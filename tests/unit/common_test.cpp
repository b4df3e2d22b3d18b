/*
 * Checks the small parts that the larger passes share: name folding, the name index, the
 * sorted-list helpers, the complex file readers, checkpoint rows and interval parsing. Most tests
 * loop over literal cases, with the input or case number in the failure message. The complex file
 * tests write their text to a temporary directory and read it back by path, and the scan there
 * fills a NameIndex that is then asked for each expected name.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "common/complex_file.h"
#include "common/lists.h"
#include "common/name_index.h"
#include "common/report.h"
#include "harness.h"

namespace cxeval {
namespace {

TEST(NameFold, ProteinAndLocation) {
  std::string p = "abc12-x\xe9z";
  ProteinNameFold(p);
  // The byte 0xE9 comes through unchanged while the letters around it are folded.
  EXPECT_EQ(p, "ABC12-X\xe9Z");
  std::string l = "ER to Golgi";
  LocationNameFold(l);
  EXPECT_EQ(l, "er to golgi");
  std::string empty;
  ProteinNameFold(empty);
  EXPECT_EQ(empty, "");
}

TEST(NameIndex, FindInsertIterate) {
  NameIndex idx;
  EXPECT_EQ(idx.Find("A"), -1);
  idx.Insert("b", 0);
  idx.Insert("a", 1);
  idx.Insert("ab", 2);
  // As a signed char 0xFF is negative, so this name sorts last only if bytes compare as unsigned.
  idx.Insert("\xff", 3);
  // The explicit length keeps the NUL and the z; a plain literal would end at "a".
  idx.Insert(std::string("a\0z", 3), 4);
  EXPECT_EQ(idx.Find("ab"), 2);
  EXPECT_EQ(idx.Find("abc"), -1);
  EXPECT_EQ(idx.Find(std::string("a\0z", 3)), 4);
  EXPECT_EQ(idx.Size(), 5u);
  std::vector<std::pair<std::string, int>> seen;
  idx.Iterate([&](std::string_view n, int32_t v) { seen.emplace_back(std::string(n), v); });
  // Iteration goes by byte order, a prefix before its extensions, and not by insertion order.
  std::vector<std::pair<std::string, int>> want = {
      {"a", 1}, {std::string("a\0z", 3), 4}, {"ab", 2}, {"b", 0}, {"\xff", 3}};
  EXPECT_EQ(seen, want);
}

TEST(NameIndex, ManyNamesSurviveGrowth) {
  NameIndex idx;
  for (int i = 0; i < 100000; ++i) idx.Insert(std::to_string(i) + "P", i);
  for (int i = 0; i < 100000; i += 997) EXPECT_EQ(idx.Find(std::to_string(i) + "P"), i);
  EXPECT_EQ(idx.Find("100000P"), -1);
}

// Names of every length around the inline limit, with NUL, 0xFF and shared
// prefixes, so that inline keys, long names and their first bytes are told apart.
TEST(NameIndex, ShortAndLongNamesAroundTheInlineLimit) {
  std::vector<std::string> names;
  for (size_t n = 1; n <= 40; ++n) {
    names.push_back(std::string(n, 'A'));
    names.push_back(std::string(n, '\0'));
    names.push_back(std::string(n - 1, 'A') + '\xff');
    // Each length adds four names, so the even positions (inserted below) are the A runs and those
    // ending in 0xFF, while the odd ones, made with NULs, stay absent and must not match through
    // zero padding.
    names.push_back(std::string(n - 1, '\0') + 'B');
  }
  NameIndex idx;
  for (size_t k = 0; k < names.size(); k += 2) idx.Insert(names[k], static_cast<int32_t>(k));
  for (size_t k = 0; k < names.size(); ++k) {
    // The stored value is k, not the insertion position: names[2] goes in second but must give 2.
    EXPECT_EQ(idx.Find(names[k]), k % 2 ? -1 : static_cast<int32_t>(k)) << k;
    if (names[k].size() <= NameIndex::kShortName) {
      char wide[32] = {};
      std::memset(wide, 'A', sizeof wide);  // bytes past the name must not count
      std::memcpy(wide, names[k].data(), names[k].size());
      NameIndex::ShortKey a = NameIndex::KeyOf(names[k].data(), names[k].size());
      NameIndex::ShortKey b = NameIndex::WideKeyOf(wide, names[k].size());
      EXPECT_TRUE(a.lo == b.lo && a.hi == b.hi && a.size == b.size) << k;
      EXPECT_EQ(idx.FindKey(b), idx.Find(names[k])) << k;
    }
  }
  // names[1], a single NUL, is still absent, so this call inserts it with 7; the next finds it and
  // ignores the 8.
  EXPECT_EQ(idx.FindOrInsert(names[1], 7), 7);
  EXPECT_EQ(idx.FindOrInsert(names[1], 8), 7);
  EXPECT_EQ(idx.NameAt(idx.Size() - 1), names[1]);
  idx.Clear();
  EXPECT_EQ(idx.Size(), 0u);
  EXPECT_EQ(idx.Find(names[0]), -1);
  // An empty name's key must not match a vacant slot; once "" is inserted, only the size tells it
  // from a single NUL.
  EXPECT_EQ(idx.FindKey(NameIndex::KeyOf("", 0)), -1);
  idx.Insert("", 3);
  EXPECT_EQ(idx.Find(""), 3);
  EXPECT_EQ(idx.Find(std::string(1, '\0')), -1);
}

TEST(Lists, IntAscendingAndIntersection) {
  // Subtracting these two extremes would overflow, so the comparison can't be a plain difference.
  int32_t lo = INT_MIN, hi = INT_MAX;
  EXPECT_LT(IntAscending(&lo, &hi), 0);
  EXPECT_GT(IntAscending(&hi, &lo), 0);
  EXPECT_EQ(IntAscending(&lo, &lo), 0);
  struct Case {
    std::vector<int32_t> a, b;
    int64_t want;
  } cases[] = {{{}, {1, 2}, 0},
               {{1, 3, 5}, {2, 3, 4, 5}, 2},
               {{1, 1, 2}, {1, 2, 2}, 2},
               {{1, 1}, {1, 1}, 2}};
  // Each match uses up one entry on both sides: {1,1,2} and {1,2,2} share one 1 and one 2, hence
  // 2. Swapping the lists must not change the count.
  for (const auto& c : cases) {
    EXPECT_EQ(IntersectionCount(c.a.data(), c.a.size(), c.b.data(), c.b.size()), c.want);
    EXPECT_EQ(IntersectionCount(c.b.data(), c.b.size(), c.a.data(), c.a.size()), c.want);
  }
}

TEST(ComplexFile, ScanAndLineCount) {
  struct Case {
    const char* text;
    // Empty lines count as complexes. The largest size counts members as written, without the
    // label: "C1 a A" gives 2 although both fold to one name.
    int64_t complexes, largest;
    std::vector<std::string> names;  // by index
  } cases[] = {
      {"", 0, 0, {}},
      {"\n\n\n", 3, 0, {}},
      {"C1 A B", 1, 2, {"A", "B"}},
      {"C1 A B\nC2 B C D\n", 2, 3, {"A", "B", "C", "D"}},
      {"C1 a A\n", 1, 2, {"A"}},
      {"C1\tA\tB\r\n", 1, 2, {"A", "B"}},
      {" A B\n", 1, 2, {"A", "B"}},
      {"C1 A \r\n", 1, 1, {"A"}},
      {"C1", 1, 0, {}},
      {"C1\n", 1, 0, {}},
      {"C1 x\ry \t\r\r z\n", 1, 2, {"XY", "Z"}},
  };
  test::TempDir d;
  for (const auto& c : cases) {
    std::string p = d.Write("c.txt", c.text);
    NameIndex idx;
    // A value no scan can give, so that a file without lines must still set it to 0.
    int64_t largest = -7;
    EXPECT_EQ(ComplexScan(p.c_str(), idx, largest), c.complexes) << c.text;
    EXPECT_EQ(largest, c.largest) << c.text;
    ASSERT_EQ(idx.Size(), c.names.size()) << c.text;
    for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(idx.Find(c.names[i]), int(i)) << c.text;
    EXPECT_EQ(LineCount(p.c_str()), c.complexes) << c.text;
  }
  EXPECT_EQ(LineCount(d.Write("l.txt", "a\n\nlast").c_str()), 3);
}

TEST(ComplexFile, ScoringLineSplitsAtSpacesAndTabs) {
  test::TempDir d;
  // The third line is empty and the last has no newline; both must still come back as lines.
  std::string p = d.Write("c.txt", "C1\tA b\tc  d\r \r\n A\n\nlast x");
  ByteReader in;
  ASSERT_TRUE(in.Open(p.c_str()));
  std::string label, token;
  std::vector<std::vector<std::string>> lines;
  std::vector<std::string> labels;
  std::vector<std::string> members;
  // The callback only appends, so members must be emptied after each line or they would run into
  // the next.
  while (ReadScoringLine(in, &label, token, [&](const std::string& m) { members.push_back(m); })) {
    labels.push_back(label);
    lines.push_back(members);
    members.clear();
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"C1", "", "", "last"}));
  EXPECT_EQ(lines, (std::vector<std::vector<std::string>>{{"A", "B", "C", "D"}, {"A"}, {}, {"X"}}));
}

// Asks one schedule about each count in rising order and keeps those where a row is due; scored
// may stop short of total.
std::vector<int64_t> RowsAt(int64_t total, int64_t scored, double interval, bool count_mode) {
  CheckpointSchedule s{0.0, interval, total, count_mode};
  std::vector<int64_t> rows;
  for (int64_t c = 1; c <= scored; ++c)
    if (s.Due(c)) rows.push_back(c);
  return rows;
}

TEST(CheckpointSchedule, RowsFallWhereRepeatedAdditionPutsThem) {
  EXPECT_EQ(RowsAt(8, 8, 0.25, false), (std::vector<int64_t>{1, 2, 4, 6, 8}));
  EXPECT_EQ(RowsAt(100, 25, 10, true), (std::vector<int64_t>{1, 10, 20}));
  EXPECT_EQ(RowsAt(10, 10, 0.02, false), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // The interval is a share of the total here. Adding 0.1 three times gives slightly more than
  // 0.3, so 30 of 100 falls short and the row lands on 31; the next sum is 0.4 again, hence 40.
  EXPECT_EQ(RowsAt(100, 100, 0.1, false),
            (std::vector<int64_t>{1, 10, 20, 31, 40, 50, 60, 70, 80, 90, 100}));
}

TEST(Cli, IntervalRules) {
  struct Case {
    const char* text;
    // Text that is no number, zero, negative or NaN falls back to 0.02 for both. From 1 upwards
    // only coherence keeps the value, even the overflowed 1e400, while similarity falls back.
    // Trailing text is ignored, as in "0.5abc".
    double coherence, similarity;
  } cases[] = {
      {"10", 10, 0.02},          {"0.1", 0.1, 0.1},   {"word", 0.02, 0.02}, {"-5", 0.02, 0.02},
      {"0", 0.02, 0.02},         {"nan", 0.02, 0.02}, {"0x.8", 0.5, 0.5},   {" 0.5", 0.5, 0.5},
      {"0.5abc", 0.5, 0.5},      {"1", 1, 0.02},      {"5", 5, 0.02},       {"0.999", 0.999, 0.999},
      {"1e400", HUGE_VAL, 0.02},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CoherenceInterval(c.text), c.coherence) << c.text;
    EXPECT_EQ(SimilarityInterval(c.text), c.similarity) << c.text;
  }
  EXPECT_EQ(SimilarityInterval("0.02"), 0.02);
}

}  // namespace
}  // namespace cxeval
