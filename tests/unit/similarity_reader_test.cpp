/*
 * Checks the similarity reader with strtod as the reference. Two tests write name, name, value
 * triples to a temporary file, run ReadSimilarityMatrix over it and compare the cells with an
 * array filled from the same tokens; the one between them calls ParseSimilarityValue on single
 * tokens. The name index must be filled before the read, since its ids choose the cells and its
 * size fixes their number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/name_index.h"
#include "go/similarity_matrix.h"
#include "harness.h"

namespace cxeval {
namespace {

// A similarity file of several megabytes, so that tokens of every length fall
// across the reader's block boundaries: names of 1 to 40 bytes in mixed case
// (some unknown), any white space between tokens, values in every form strtod
// reads (a value that is not finite is dropped). The matrix must equal that
// of a plain reference reading.
TEST(SimilarityReader, LargeFileMatchesPlainReading) {
  std::mt19937_64 rng(7);
  // The standard fixes this engine's sequence but not what its distributions return, so plain %
  // gives the same draws for seed 7 on every platform. n must not be zero.
  auto below = [&](uint64_t n) { return static_cast<size_t>(rng() % n); };
  std::vector<std::string> names;
  for (int k = 0; k < 300; ++k) {
    std::string s;
    size_t len = 1 + below(k % 3 == 0 ? 40 : 12);
    // Some names share their first 16 bytes and differ after them.
    if (k % 5 == 1) s = "Shared_prefix_16";
    for (size_t c = 0; c < len; ++c) s.push_back("abcXYZ_019.-"[below(12)]);
    s += std::to_string(k);  // distinct after folding
    names.push_back(s);
  }
  NameIndex index;
  for (size_t k = 0; k < names.size(); ++k) {
    if (k % 7 == 3) continue;  // absent from the complexes
    std::string f = names[k];
    ProteinNameFold(f);
    // Size() before the insertion is the next free id, so ids stay dense across skipped names:
    // with k = 3 left out, names[4] gets id 3.
    index.Insert(f, static_cast<int32_t>(index.Size()));
  }
  const char* white[] = {" ", "\t", "\n", "  ", "\r\n", " \v\f ", "\n\n\t"};
  const char* values[] = {"0.5",
                          "1.000",
                          "-0.25",
                          "7",
                          "1e-3",
                          "2.5E+2",
                          "0x1p-3",
                          "+0.125",
                          ".5",
                          "3.",
                          "0.12345678901234567890",
                          "123456789012345678",
                          "-0",
                          "inf"};
  std::string file;
  std::vector<std::string> tokens;
  while (file.size() < (size_t{5} << 20)) {
    size_t a = below(names.size());
    for (int r = 1 + static_cast<int>(below(30)); r > 0; --r) {  // grouped by first name
      std::string t[3] = {names[a], names[below(names.size())], values[below(14)]};
      // About one value in four takes the d.ddd shape: to_string prints six decimals, as in
      // 0.481000, and the cut to five bytes leaves 0.481.
      if (below(4) == 0) {
        t[2] = std::to_string(below(1000) / 1000.0);
        t[2].resize(5);
      }
      for (auto& tok : t) {
        if (below(5) == 0)
          for (char& ch : tok) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        file += tok;
        file += white[below(7)];
        tokens.push_back(tok);
      }
    }
  }
  test::TempDir d;
  std::string path = d.Write("s.txt", file);

  SimilarityMatrix matrix;
  ASSERT_TRUE(ReadSimilarityMatrix(path.c_str(), index, matrix));
  ASSERT_EQ(matrix.n, index.Size());
  std::vector<double> expect(SimilarityMatrix::RowStart(index.Size()), 0.0);
  for (size_t k = 0; k + 2 < tokens.size(); k += 3) {
    std::string a = tokens[k], b = tokens[k + 1];
    ProteinNameFold(a);
    ProteinNameFold(b);
    int32_t i = index.Find(a), j = index.Find(b);
    double v = std::strtod(tokens[k + 2].c_str(), nullptr);
    // An unknown name or a value that is not finite leaves the cell as it was; when a cell comes
    // up again, the last usable value in file order wins.
    if (i >= 0 && j >= 0 && std::isfinite(v)) expect[SimilarityMatrix::Cell(i, j)] = v;
  }
  size_t differ = 0;
  // Bytes are compared because == would take -0 for 0, and the count gives one failure instead of
  // one per differing cell.
  for (size_t c = 0; c < expect.size(); ++c)
    if (std::memcmp(&expect[c], &matrix.cells[c], sizeof(double)) != 0) ++differ;
  EXPECT_EQ(differ, 0u);
}

TEST(SimilarityReader, PlainDecimalsReadAsStrtodReadsThem) {
  const char* cases[] = {"0.1",
                         "0.3",
                         "0.7",
                         "0.999",
                         "1.005",
                         "2.675",
                         "-0.001",
                         "-0",
                         "9.999999999999",
                         "123456789012345",
                         "0.000000000000001",
                         "00000.5",
                         "1234567890.12345"};
  for (const char* c : cases) {
    double v = 0;
    ASSERT_TRUE(ParseSimilarityValue(c, std::strlen(c), v)) << c;
    double want = std::strtod(c, nullptr);
    EXPECT_EQ(std::memcmp(&v, &want, sizeof v), 0) << c;
  }
  // Every three-decimal value, and five-byte tokens that only look like one.
  for (int k = 0; k < 10000; ++k) {
    char c[8];
    std::snprintf(c, sizeof c, "%d.%03d", k / 1000, k % 1000);
    // No token of this loop reads as -1, so a parser that reports success without storing a result
    // fails the comparison.
    double v = -1;
    ASSERT_TRUE(ParseSimilarityValue(c, 5, v)) << c;
    double want = std::strtod(c, nullptr);
    ASSERT_EQ(std::memcmp(&v, &want, sizeof v), 0) << c;
  }
  for (const char* c : {"1.2.3", "1.23e", "a.123", "1.12:", "1./23", "-.125", "+.125"}) {
    double v = 0;
    char* stop = nullptr;
    double want = std::strtod(c, &stop);
    // A token is a number only if strtod uses it up: 1.23e stops at the e, which has no exponent
    // digits, while -.125 runs to the terminator.
    EXPECT_EQ(ParseSimilarityValue(c, 5, v), *stop == '\0') << c;
    if (*stop == '\0') {
      EXPECT_EQ(v, want) << c;
    }
  }
}

// The reader checks "d.ddd" tokens on its own: every such value, and
// five-byte tokens one byte away from one, must read as strtod reads them.
TEST(SimilarityReader, ThreeDecimalTokensInAFileReadAsStrtodReadsThem) {
  auto name = [](int k) {
    char b[16];
    std::snprintf(b, sizeof b, "P%d", k);
    return std::string(b);
  };
  NameIndex index;
  for (int k = 0; k < 160; ++k) index.Insert(name(k), k);
  std::vector<std::string> values;
  for (int k = 0; k < 10000; ++k) {
    char c[8];
    std::snprintf(c, sizeof c, "%d.%03d", k / 1000, k % 1000);
    values.push_back(c);
  }
  // In ASCII / and : sit just outside 0 to 9, and \xb0 is 0 with the top bit set, so a loose digit
  // test would accept them. Literals are split after \x80 and \x0e because a hex escape would
  // swallow the digits that follow.
  for (const char* c :
       {"1.2.3", "1.23e", "a.123", "1.12:", "1./23", "9.99/", "/.123", ":.123", "0,481", "0-481",
        "0.4\x80"
        "1",
        "0.48\xb0", "\xb0.481",
        "0.\x0e"
        "81",
        "-.125", "+.125", "00.12", "0.1e1"})
    values.push_back(c);
  std::string file;
  std::vector<double> expect(SimilarityMatrix::RowStart(index.Size()), 0.0);
  size_t cell = 0;
  for (const std::string& v : values) {
    // No ordered pair of names repeats: value number 10000, the token 1.2.3, goes to i = 80, j =
    // 62.
    int32_t i = static_cast<int32_t>(cell % 160), j = static_cast<int32_t>(cell / 160);
    ++cell;
    file += name(i) + ' ' + name(j) + ' ' + v + '\n';
    char* stop = nullptr;
    double want = std::strtod(v.c_str(), &stop);
    // A token that strtod cannot use up must leave its cell alone without failing the read, which
    // still has to return true.
    if (*stop == '\0') expect[SimilarityMatrix::Cell(i, j)] = want;
  }
  test::TempDir d;
  std::string path = d.Write("s.txt", file);
  SimilarityMatrix matrix;
  ASSERT_TRUE(ReadSimilarityMatrix(path.c_str(), index, matrix));
  size_t differ = 0;
  for (size_t c = 0; c < expect.size(); ++c)
    if (std::memcmp(&expect[c], &matrix.cells[c], sizeof(double)) != 0) ++differ;
  EXPECT_EQ(differ, 0u);
}

}  // namespace
}  // namespace cxeval
