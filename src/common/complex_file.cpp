#include "common/complex_file.h"

#include <cstdio>
#include <cstring>

namespace cxeval {

namespace {
constexpr ByteClass kBlankOrLf(" \t\n");
constexpr ByteClass kBlank(" \t");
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
  // LF bytes counted a block at a time, plus a last line without LF.
  int64_t lines = 0;
  bool open_line = false;
  char* b;
  char* e;
  while (in.Window(b, e)) {
    for (const char* q = b; (q = static_cast<const char*>(std::memchr(q, '\n', e - q))); ++q)
      ++lines;
    open_line = e[-1] != '\n';
    in.Seek(e);
  }
  return lines + (open_line ? 1 : 0);
}

}  // namespace cxeval
