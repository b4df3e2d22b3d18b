#include "igo/term_lists.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "common/reader.h"
#include "common/writer.h"

namespace cxeval {

namespace {
constexpr ByteClass kCommaOrLf(",\n");
}  // namespace

bool ScanTermFile(NameIndex& proteins, const char* path, int64_t& terms, int64_t& annotations) {
  ByteReader in;
  if (!in.OpenOrReport(path, true)) {
    return false;
  }
  proteins.Clear();
  int64_t lines = 0;
  int64_t fields = 0;
  int32_t next = 0;
  std::string token;
  while (in.Peek() >= 0) {
    int c = in.SkipTo(kCommaOrLf);  // the term name
    ++lines;
    while (c == ',') {
      in.Advance();
      token.clear();
      c = in.Append(token, kCommaOrLf, false);
      if (!token.empty()) {
        ProteinNameFold(token);
        if (proteins.FindOrInsert(token, next) == next) ++next;
        ++fields;
      }
    }
    if (c == '\n') in.Advance();
  }
  terms = lines;
  annotations = fields;
  std::printf("#GO terms: %" PRId64 ", #proteins annotated: %" PRId32 "\n", lines, next);
  return true;
}

bool ReadTermLists(const char* path, TermNames& names, const NameIndex& proteins,
                   int64_t annotations, TermProteinLists& lists) {
  ByteReader in;
  if (!in.OpenOrReport(path, true)) {
    return false;
  }
  names.clear();
  const size_t terms = lists.lists.size();
  // The bounds only bite when the file changed since the scan. At most `terms`
  // lists holding at most `annotations` entries fit the flat buffer, and the
  // entry budget also keeps the inverted lists within theirs.
  int64_t entries_left = annotations;
  size_t fill = 0;
  std::vector<int32_t> scratch;
  std::string token;
  while (names.size() < terms && in.Peek() >= 0) {
    names.emplace_back();
    int c = in.Append(names.back(), kCommaOrLf, false);
    while (c == ',') {
      in.Advance();
      token.clear();
      c = in.Append(token, kCommaOrLf, false);
      if (token.empty()) continue;
      ProteinNameFold(token);
      int32_t index = proteins.Find(token);
      if (index < 0) {
        PrintWithName("Error: cannot find protein id ", token, " in the map\n");
      } else {
        scratch.push_back(index);
      }
    }
    int64_t n = static_cast<int64_t>(scratch.size());
    if (n > entries_left) n = entries_left;
    int32_t* list = lists.flat.data() + fill;
    lists.lists[names.size() - 1] = list;
    list[0] = static_cast<int32_t>(n);
    std::copy(scratch.begin(), scratch.begin() + n, list + 1);
    SortInts(list + 1, static_cast<size_t>(n));
    fill += static_cast<size_t>(n) + 1;
    entries_left -= n;
    scratch.clear();
    if (c == '\n') in.Advance();
  }
  lists.lists.resize(names.size());
  return true;
}

}  // namespace cxeval
