#include "go/similarity_matrix.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "common/reader.h"
#include "common/writer.h"

namespace cxeval {

namespace {

constexpr ByteClass kWhite(" \t\n\v\f\r");  // what "%s" separates at

void ReportIncompleteTriple(const char* path) {
  std::printf("Error: incomplete triple at the end of file %s\n", path);
}

}  // namespace

bool ParseSimilarityValue(const char* s, size_t n, double& value) {
  if (n == 0) return false;
  auto [end, ec] = std::from_chars(s, s + n, value);
  if (ec == std::errc() && end == s + n) return true;
  // Slow path for what from_chars leaves out: a leading '+', hexadecimal,
  // values out of range (strtod gives infinity or a denormal), ...
  std::string copy(s, n);
  if (std::memchr(copy.data(), '\0', n)) return false;
  char* stop = nullptr;
  value = std::strtod(copy.c_str(), &stop);
  return stop == copy.c_str() + n;
}

bool ReadSimilarityMatrix(const char* path, const NameIndex& proteins, SimilarityMatrix& matrix) {
  ByteReader in;
  if (!in.Open(path)) {
    std::printf("Error: cannot open file %s for read\n", path);
    return false;
  }
  uint64_t n = proteins.Size();
  uint64_t cells = SimilarityMatrix::RowStart(n);
  matrix.n = n;
  matrix.cells.reset(static_cast<double*>(std::calloc(cells ? cells : 1, sizeof(double))));
  if (!matrix.cells) throw std::bad_alloc();
  double* m = matrix.cells.get();

  // Real files come grouped by their first protein: remember the last one.
  std::string last_first;
  int32_t last_index = -1;
  bool have_last = false;

  char* tok;
  size_t len;
  while (in.NextToken(kWhite, tok, len)) {
    ProteinNameFold(tok, len);
    int32_t i;
    if (have_last && len == last_first.size() && std::memcmp(tok, last_first.data(), len) == 0) {
      i = last_index;
    } else {
      i = proteins.Find(std::string_view(tok, len));
      last_first.assign(tok, len);
      last_index = i;
      have_last = true;
    }
    if (!in.NextToken(kWhite, tok, len)) {
      ReportIncompleteTriple(path);
      break;
    }
    ProteinNameFold(tok, len);
    int32_t j = proteins.Find(std::string_view(tok, len));
    if (!in.NextToken(kWhite, tok, len)) {
      ReportIncompleteTriple(path);
      break;
    }
    double value;
    if (!ParseSimilarityValue(tok, len, value)) {
      PrintWithName("Error: invalid similarity value ", std::string_view(tok, len), " in file ");
      std::printf("%s\n", path);
      continue;
    }
    if (i >= 0 && j >= 0) m[SimilarityMatrix::Cell(i, j)] = value;
  }
  return true;
}

}  // namespace cxeval
