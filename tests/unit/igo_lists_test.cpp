/*
 * Checks the lists that link terms and proteins, from the text file to the scoring of overlaps. A
 * first pass over the term file numbers the proteins and counts terms and annotations, those
 * counts size the buffers, and a second pass fills them. Inversion then turns the term lists into
 * protein-to-term lists, which the overlap counter walks to score a set of proteins. Both
 * directions share one layout: a flat buffer holds each list as its length followed by its
 * entries, and a table points at the start of each list. The flat buffer must therefore have its
 * final size before pointers into it are taken.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "common/lists.h"
#include "common/reader.h"
#include "harness.h"
#include "igo/evaluate_igo.h"
#include "igo/invert.h"
#include "igo/term_lists.h"

namespace cxeval {
namespace {

// Copies one list by value, without the length stored in front of it, so that it compares directly
// with a literal vector.
std::vector<int32_t> List(const CountedListTable& table, size_t key) {
  return std::vector<int32_t>(table.Entries(key), table.Entries(key) + table.Count(key));
}

// Both passes over one term file, as the pipeline runs them.
struct TermFile {
  NameIndex proteins;
  TermNames names;
  TermProteinLists lists;
  // Both counts start at -1, which no count of lines or fields can be, so a value left unset
  // cannot pass for an empty file.
  int64_t terms = -1;
  int64_t annotations = -1;
  std::string out;  // standard output of the two passes

  // The block size applies to both passes and the earlier default is put back at the end, so a
  // test that asks for tiny blocks does not change the reader for the tests after it.
  explicit TermFile(const std::string& content, size_t block = ByteReader::DefaultBlock()) {
    test::TempDir d;
    std::string path = d.Write("terms.txt", content);
    size_t saved = ByteReader::DefaultBlock();
    ByteReader::SetDefaultBlock(block);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ScanTermFile(proteins, path.c_str(), terms, annotations));
    lists.lists.resize(static_cast<size_t>(terms));
    // One slot per term for the length of its list and one per annotation for the entry: 2 terms
    // with 5 annotations need 7 slots. This has to happen between the passes, because the second
    // one writes into these buffers.
    lists.flat.resize(static_cast<size_t>(terms + annotations));
    EXPECT_TRUE(ReadTermLists(path.c_str(), names, proteins, annotations, lists));
    std::fflush(stdout);
    out = testing::internal::GetCapturedStdout();
    ByteReader::SetDefaultBlock(saved);
  }
};

// The second line names A, C, B, which are 1, 2, 0 by first appearance, and its list must come out
// as 0, 1, 2. The content has no final line feed, so the last line must count without one.
TEST(TermFile, IndexesByFirstAppearanceAndAscendingLists) {
  for (size_t block : {size_t{2}, size_t{3}, ByteReader::DefaultBlock()}) {
    TermFile f("T1,B,A\nT2,A,C,B", block);
    EXPECT_EQ(f.out, "#GO terms: 2, #proteins annotated: 3\n");
    EXPECT_EQ(f.terms, 2);
    EXPECT_EQ(f.annotations, 5);
    EXPECT_EQ(f.proteins.Find("B"), 0);
    EXPECT_EQ(f.proteins.Find("A"), 1);
    EXPECT_EQ(f.proteins.Find("C"), 2);
    ASSERT_EQ(f.lists.size(), 2u);
    EXPECT_EQ(List(f.lists, 0), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(List(f.lists, 1), (std::vector<int32_t>{0, 1, 2}));
    // The first list takes three slots, its length 2 and two entries, so the second starts at
    // offset 3.
    EXPECT_EQ(f.lists.lists[1], f.lists.flat.data() + 3);
    EXPECT_EQ(f.names, (TermNames{"T1", "T2"}));
  }
}

TEST(TermFile, FieldGrammar) {
  // Empty lines and terms without proteins are terms; empty fields are no
  // annotation; proteins fold, term names do not; every byte but ',' and LF
  // belongs to its field; only a CR right before LF is removed.
  TermFile f(
      "\n"
      "go:1\n"
      "go:1,\n"
      "Go:2,,a,,A,\n"
      "T 3, b\t,B\r\n"
      "T4,x\ry\r,\r\r\n");
  // The last three lines carry two annotations each, which makes 6. The fields a and A fold to one
  // protein, which leaves 5 distinct names.
  EXPECT_EQ(f.out, "#GO terms: 6, #proteins annotated: 5\n");
  EXPECT_EQ(f.annotations, 6);
  // Term names are not merged: go:1 stands on two lines and keeps two indexes, each with its own
  // list.
  EXPECT_EQ(f.names, (TermNames{"", "go:1", "go:1", "Go:2", "T 3", "T4"}));
  EXPECT_EQ(f.proteins.Find("A"), 0);
  // Blanks and tabs are part of a protein name, so this one and the plain B after it are two
  // proteins.
  EXPECT_EQ(f.proteins.Find(" B\t"), 1);
  EXPECT_EQ(f.proteins.Find("B"), 2);
  EXPECT_EQ(f.proteins.Find("X\rY\r"), 3);
  // The line ends in CR CR LF. One CR goes with the line feed, and the other remains as a protein
  // name of a single byte.
  EXPECT_EQ(f.proteins.Find("\r"), 4);
  EXPECT_EQ(List(f.lists, 0), std::vector<int32_t>{});
  EXPECT_EQ(List(f.lists, 2), std::vector<int32_t>{});
  // Both spellings map to protein 0 and the repeat is kept, so a list may hold the same protein
  // more than once.
  EXPECT_EQ(List(f.lists, 3), (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(List(f.lists, 4), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(List(f.lists, 5), (std::vector<int32_t>{3, 4}));
  // Six lengths and six entries fill 12 slots. The last list starts at slot 9, and its length and
  // two entries end exactly at the end of the buffer.
  EXPECT_EQ(f.lists.lists[5] + 3, f.lists.flat.data() + f.lists.flat.size());
}

TEST(TermFile, EmptyFileAndUnreadableFile) {
  TermFile f("");
  EXPECT_EQ(f.out, "#GO terms: 0, #proteins annotated: 0\n");
  EXPECT_EQ(f.lists.size(), 0u);
  EXPECT_TRUE(f.names.empty());

  NameIndex proteins;
  // Starting values other than zero show that a failed open leaves both counts untouched.
  int64_t terms = 7, annotations = 9;
  TermNames names;
  TermProteinLists lists;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(ScanTermFile(proteins, "/nonexistent/t.txt", terms, annotations));
  // Each pass opens the file itself, so the same error is expected twice in the output.
  EXPECT_FALSE(ReadTermLists("/nonexistent/t.txt", names, proteins, 0, lists));
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: cannot open file /nonexistent/t.txt for read\n"
            "Error: cannot open file /nonexistent/t.txt for read\n");
  EXPECT_EQ(terms, 7);
  EXPECT_EQ(annotations, 9);
}

// The file changes between the two passes: the second pass stays inside the
// tables sized by the first (AddressSanitizer watches the vectors' ends
// through the exact-size allocations below).
TEST(TermFile, ChangedBetweenPassesStaysInBounds) {
  // The scan sees the first content and the filling pass the second; names, lists and messages are
  // what the filling pass must then produce.
  struct Case {
    const char* what;
    std::string first, second;
    TermNames names;
    std::vector<std::vector<int32_t>> lists;
    std::string messages;
  };
  // In "more annotations" the scan counted 2, so T1 takes A and B, its third protein is dropped
  // and T2 gets an empty list. In "fewer lines" all 4 counted annotations go to the one remaining
  // line, sorted to 0, 0, 1, 1. In "new protein" the unknown Z uses up none of the limit: with 1
  // annotation counted, A after it is still stored.
  const Case cases[] = {
      {"more lines", "T1,A,B\n", "T1,A,B\nT2,A\nT3,B\n", {"T1"}, {{0, 1}}, ""},
      {"fewer lines", "T1,A\nT2,B\nT3,A,B\n", "T1,A,B,A,B\n", {"T1"}, {{0, 0, 1, 1}}, ""},
      {"more annotations", "T1,A\nT2,B\n", "T1,A,B,A\nT2,B\n", {"T1", "T2"}, {{0, 1}, {}}, ""},
      {"new protein",
       "T1,A\n",
       "T1,Z,A\n",
       {"T1"},
       {{0}},
       "Error: cannot find protein id Z in the map\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir d;
    std::string path = d.Write("t.txt", c.first);
    NameIndex proteins;
    int64_t terms = 0, annotations = 0;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(ScanTermFile(proteins, path.c_str(), terms, annotations));
    std::fflush(stdout);
    // The summary printed by the scan is thrown away, so the next capture holds only what the
    // filling pass reports.
    testing::internal::GetCapturedStdout();
    d.Write("t.txt", c.second);
    TermProteinLists lists;
    lists.lists.resize(static_cast<size_t>(terms));
    lists.lists.shrink_to_fit();
    lists.flat.resize(static_cast<size_t>(terms + annotations));
    lists.flat.shrink_to_fit();
    TermNames names;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(ReadTermLists(path.c_str(), names, proteins, annotations, lists));
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.messages);
    EXPECT_EQ(names, c.names);
    // The table shrinks to the lines really read: three terms scanned and one line left give one
    // list, not two empty ones behind it.
    ASSERT_EQ(lists.size(), c.lists.size());
    for (size_t t = 0; t < lists.size(); ++t) EXPECT_EQ(List(lists, t), c.lists[t]);

    // The inversion of such lists stays within its own buffer too.
    ProteinTermLists inverted;
    inverted.lists.resize(proteins.Size());
    inverted.flat.resize(proteins.Size() + static_cast<size_t>(annotations));
    testing::internal::CaptureStdout();
    InvertTermLists(lists, inverted);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
}

// Sizes the result as one length per protein plus one slot per annotation, and hands the captured
// messages back through the last parameter. The pointers in the result stay valid after the return
// because moving a vector keeps its buffer.
ProteinTermLists Invert(const TermProteinLists& lists, size_t proteins, int64_t annotations,
                        std::string* out) {
  ProteinTermLists inverted;
  inverted.lists.resize(proteins);
  inverted.flat.resize(proteins + static_cast<size_t>(annotations));
  testing::internal::CaptureStdout();
  InvertTermLists(lists, inverted);
  std::fflush(stdout);
  *out = testing::internal::GetCapturedStdout();
  return inverted;
}

TEST(InvertTermLists, ListsBackToBackInProteinOrder) {
  TermFile f("T1,B,A\nT2,A,C,B\n");
  std::string out;
  ProteinTermLists inv = Invert(f.lists, f.proteins.Size(), f.annotations, &out);
  EXPECT_EQ(out, "");
  // B, A and C are proteins 0, 1 and 2. B and A each occur in terms 0 and 1, C only in term 1, so
  // the buffer reads length 2 with 0, 1, then the same again, then length 1 with 1.
  EXPECT_EQ(inv.flat, (std::vector<int32_t>{2, 0, 1, 2, 0, 1, 1, 1}));
  EXPECT_EQ(inv.lists[2], inv.flat.data() + 6);
}

TEST(InvertTermLists, RepeatsSideBySideAndEmptyInput) {
  TermFile f("T0,A\nT1,B,A,B\nT2\nT3,A\n");
  std::string out;
  ProteinTermLists inv = Invert(f.lists, f.proteins.Size(), f.annotations, &out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(List(inv, 0), (std::vector<int32_t>{0, 1, 3}));
  // T1 names B twice, so term 1 stands twice in the list of B; inversion does not remove repeats.
  EXPECT_EQ(List(inv, 1), (std::vector<int32_t>{1, 1}));

  TermProteinLists none;
  ProteinTermLists empty = Invert(none, 0, 0, &out);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(empty.flat.empty());
}

// Term 0 holds proteins 0 and 5 while only one protein exists. The entry 5 is reported and left
// out, and the valid entries of both terms still reach protein 0.
TEST(InvertTermLists, EntryOutsideTheProteinsIsReported) {
  TermProteinLists lists;
  lists.flat = {2, 0, 5, 1, 0};
  lists.lists = {lists.flat.data(), lists.flat.data() + 3};
  std::string out;
  ProteinTermLists inv = Invert(lists, 1, 3, &out);
  EXPECT_EQ(out, "Error: inconsistent buffer size\n");
  EXPECT_EQ(List(inv, 0), (std::vector<int32_t>{0, 1}));
}

TEST(TermHitOrder, GreaterOverlapThenLowerTerm) {
  // Each hit is a term followed by its overlap. Term 9 leads with 5, terms 1 and 2 tie at 3 and go
  // by number, and so do 0 and 4 at 2.
  std::vector<TermHit> hits = {{4, 2}, {1, 3}, {0, 2}, {9, 5}, {2, 3}};
  std::sort(hits.begin(), hits.end(), TermHitOrder);
  std::vector<int32_t> terms;
  for (const TermHit& h : hits) terms.push_back(h.term);
  EXPECT_EQ(terms, (std::vector<int32_t>{9, 1, 2, 0, 4}));
}

// The overlaps counted through the protein-to-term lists equal the literal
// definition: IntersectionCount of every term list with the found members,
// the maximum over all terms, and the hits (overlap >= 2) in TermHitOrder.
TEST(TermOverlapCounter, MatchesIntersectionCountOnRandomInputs) {
  // A fixed seed makes a failing round repeatable. Small ranges make repeated proteins, empty
  // lists and rounds without terms frequent.
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    const int proteins = 1 + static_cast<int>(rng() % 12);
    const int terms = static_cast<int>(rng() % 10);
    TermProteinLists lists;
    std::vector<std::vector<int32_t>> raw(static_cast<size_t>(terms));
    int64_t annotations = 0;
    for (auto& l : raw) {
      int n = static_cast<int>(rng() % 7);
      for (int i = 0; i < n; ++i) l.push_back(static_cast<int32_t>(rng() % proteins));
      std::sort(l.begin(), l.end());
      annotations += n;
    }
    for (const auto& l : raw) {
      lists.flat.push_back(static_cast<int32_t>(l.size()));
      lists.flat.insert(lists.flat.end(), l.begin(), l.end());
    }
    // Pointers are taken only now that the flat buffer is complete, since an insertion could move
    // it and leave earlier pointers dangling. Each step skips the length slot and the entries.
    size_t at = 0;
    for (const auto& l : raw) {
      lists.lists.push_back(lists.flat.data() + at);
      at += l.size() + 1;
    }
    std::string out;
    ProteinTermLists inv = Invert(lists, static_cast<size_t>(proteins), annotations, &out);
    ASSERT_EQ(out, "");

    // One counter serves all 20 complexes of a round, so counts left over from one call would show
    // up as wrong overlaps in the next.
    TermOverlapCounter counter(static_cast<size_t>(terms));
    std::vector<TermHit> hits;
    for (int complex = 0; complex < 20; ++complex) {
      std::vector<int32_t> found;
      int n = static_cast<int>(rng() % 9);
      for (int i = 0; i < n; ++i) found.push_back(static_cast<int32_t>(rng() % proteins));
      std::sort(found.begin(), found.end());

      // The best overlap includes overlaps of 1, which are not hits: a complex may score 1 with an
      // empty hit list. Without terms it stays 0.
      int32_t best = 0;
      std::vector<TermHit> expected;
      for (int t = 0; t < terms; ++t) {
        int32_t overlap = static_cast<int32_t>(
            IntersectionCount(lists.Entries(t), lists.Count(t), found.data(), n));
        best = std::max(best, overlap);
        if (overlap > 1) expected.push_back({t, overlap});
      }
      std::sort(expected.begin(), expected.end(), TermHitOrder);

      hits.push_back({-1, -1});  // stale content must not survive a call
      ASSERT_EQ(counter.Score(found.data(), found.size(), inv, hits), best);
      ASSERT_EQ(hits.size(), expected.size());
      for (size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].term, expected[i].term);
        EXPECT_EQ(hits[i].overlap, expected[i].overlap);
      }
    }
  }
}

}  // namespace
}  // namespace cxeval
