#include "common/complex_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/pages.h"

namespace cxeval {

int64_t ComplexScan(const char* path, NameIndex& proteins, int64_t& largest,
                    std::vector<int32_t>* lines, LabelSample* labels) {
  ByteReader in;
  if (!in.OpenOrReport(path)) {
    return 0;
  }
  // Room for every member a file of this size can hold (two bytes each at
  // least), up to a bound: pages never written cost nothing, while growing
  // by copies costs a fault for every fresh page on some machines.
  if (lines && in.file_size()) {
    size_t most =
        static_cast<size_t>(std::min<uint64_t>(in.file_size() / 2 + 1, uint64_t{1} << 26));
    // About what names of eight bytes fill is faulted in at once.
    ReserveFaulted(*lines, most, static_cast<size_t>(in.file_size() / 8));
  }
  int64_t complexes = 0;
  int64_t most = 0;
  int32_t next = static_cast<int32_t>(proteins.Size());
  std::string spill;
  std::string label;
  while (in.Peek() >= 0) {
    if (labels && !labels->Full()) {
      label.clear();
      in.Append(label, kBlankOrLf, false);
      labels->Add(label);
    } else {
      in.SkipTo(kBlankOrLf);  // the label
    }
    int64_t members = CutMembers<true>(in, spill, proteins, [&](char* s, size_t n, int32_t index) {
      if (index < 0) {
        index = proteins.FindOrInsert(std::string_view(s, n), next);
        if (index == next) ++next;
      }
      if (lines) lines->push_back(index);
    });
    if (lines) lines->push_back(-1);
    ++complexes;
    if (members > most) most = members;
  }
  largest = most;
  return complexes;
}

int64_t LineCount(const char* path) {
  ByteReader in;
  if (!in.OpenOrReport(path)) {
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
