#include "common/complex_file.h"

#include <cstdio>

namespace cxeval {

namespace {
constexpr ByteClass kBlankOrLf(" \t\n");
constexpr ByteClass kBlank(" \t");
constexpr ByteClass kLf("\n");
}  // namespace

int64_t ComplexScan(const char* path, NameIndex& proteins, int64_t& largest) {
  ByteReader in;
  if (!in.Open(path)) {
    std::printf("Error: cannot open file %s for read\n", path);
    return 0;
  }
  int64_t complexes = 0;
  int64_t most = 0;
  int32_t next = static_cast<int32_t>(proteins.Size());
  std::string token;
  while (in.Peek() >= 0) {
    in.SkipTo(kBlankOrLf);  // the label
    int c = in.SkipWhile(kBlank);
    int64_t members = 0;
    while (c >= 0 && c != '\n') {
      token.clear();
      in.Append(token, kBlankOrLf, true);
      if (!token.empty()) {
        ProteinNameFold(token);
        if (proteins.FindOrInsert(token, next) == next) ++next;
        ++members;
      }
      c = in.SkipWhile(kBlank);
    }
    ++complexes;
    if (members > most) most = members;
    if (c == '\n') in.Advance();
  }
  largest = most;
  return complexes;
}

int64_t LineCount(const char* path) {
  ByteReader in;
  if (!in.Open(path)) {
    std::printf("Error: cannot open file %s for read\n", path);
    return 0;
  }
  int64_t lines = 0;
  while (in.Peek() >= 0) {
    ++lines;
    if (in.SkipTo(kLf) < 0) break;
    in.Advance();
  }
  return lines;
}

}  // namespace cxeval
