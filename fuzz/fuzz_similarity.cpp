// ReadSimilarityMatrix against a model: white-space separated triples, names
// folded and looked up in the proteins of a complex file, the value parsed
// whole as strtod parses it (a bad value drops its triple), the last triple of
// a pair wins, an incomplete last triple is dropped; a value must be finite.
// Read densely on one thread, and sparsely (only pairs that share a complex)
// in tiny parts on three threads. Input: the complex file,
// the separator, the similarity file.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/complex_file.h"
#include "common/name_index.h"
#include "fuzz_util.h"
#include "go/co_members.h"
#include "go/similarity_matrix.h"
#include "go/similarity_parts.h"

using namespace cxeval;

namespace {

bool White(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::vector<std::string> Tokens(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && White(s[i])) ++i;
    if (i == s.size()) break;
    size_t b = i;
    while (i < s.size() && !White(s[i])) ++i;
    out.emplace_back(s.substr(b, i - b));
  }
  return out;
}

std::string Fold(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

void Check(const uint8_t* data, size_t size, bool& gzip) {
  uint8_t control;
  std::string_view text = fuzz::TakeControl(data, size, control);
  auto parts = fuzz::Split(text, 2);
  gzip = fuzz::LooksGzip(parts[0]) || fuzz::LooksGzip(parts[1]);
  fuzz::WriteFile("c.txt", parts[0]);
  fuzz::WriteFile("s.txt", parts[1]);
  NameIndex proteins;
  int64_t largest = 0;
  std::vector<int32_t> lines;
  ComplexScan("c.txt", proteins, largest, &lines);
  uint64_t n = proteins.Size();
  std::vector<double> want(SimilarityMatrix::RowStart(n), 0.0);
  std::vector<std::string> tok = Tokens(fuzz::Text(parts[1]));
  for (size_t t = 0; t + 2 < tok.size(); t += 3) {
    char* end = nullptr;
    const std::string& v = tok[t + 2];
    double value = std::strtod(v.c_str(), &end);
    if (end != v.c_str() + v.size()) continue;  // also a token with a NUL inside
    if (!std::isfinite(value)) continue;
    int32_t i = proteins.Find(Fold(tok[t]));
    int32_t j = proteins.Find(Fold(tok[t + 1]));
    if (i >= 0 && j >= 0) want[SimilarityMatrix::Cell(i, j)] = value;
  }
  // Dense on one thread.
  setenv("CXEVAL_THREADS", "1", 1);
  SetSimilarityPartBytes(0);
  SimilarityMatrix matrix;
  if (!ReadSimilarityMatrix("s.txt", proteins, matrix) || matrix.n != n) fuzz::Mismatch(gzip);
  if (!want.empty() &&
      std::memcmp(want.data(), matrix.cells.get(), want.size() * sizeof(double)) != 0)
    fuzz::Mismatch(gzip);

  // Sparse, in tiny parts on three threads: the pairs that share a line of
  // the complex file (a protein with itself when a line names it twice).
  std::vector<char> share(want.size(), 0);
  for (size_t b = 0; b < lines.size();) {
    size_t e = b;
    while (lines[e] >= 0) ++e;
    for (size_t x = b; x < e; ++x)
      for (size_t y = b; y < x; ++y) share[SimilarityMatrix::Cell(lines[x], lines[y])] = 1;
    b = e + 1;
  }
  setenv("CXEVAL_THREADS", "3", 1);
  SetSimilarityPartBytes(1 + control % 5);
  // Blocks of pairs with no room of their own, a page of it, or the usual.
  const char* span[] = {"0", "4096", ""};
  if (*span[control / 5 % 3]) {
    setenv("CXEVAL_PAIR_SPAN", span[control / 5 % 3], 1);
  } else {
    unsetenv("CXEVAL_PAIR_SPAN");
  }
  CoMembers co(std::move(lines), n);
  SimilarityMatrix sparse;
  if (!ReadSimilarityMatrix("s.txt", proteins, sparse, &co) || !sparse.sparse) fuzz::Mismatch(gzip);
  for (uint64_t j = 0; j < n; ++j) {
    for (uint64_t i = 0; i <= j; ++i) {
      uint64_t c = SimilarityMatrix::Cell(i, j);
      double expect = share[c] ? want[c] : 0.0;
      double got = sparse.Value(static_cast<int32_t>(i), static_cast<int32_t>(j));
      if (std::memcmp(&expect, &got, sizeof got) != 0) fuzz::Mismatch(gzip);
    }
  }
  SetSimilarityPartBytes(0);
}

}  // namespace

CXEVAL_READER_FUZZ_TARGET(Check)
