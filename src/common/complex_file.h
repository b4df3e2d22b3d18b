// The complex file: one predicted complex per line, a label and its members.
#pragma once

#include <cstdint>
#include <string>

#include "common/name_index.h"
#include "common/reader.h"

namespace cxeval {

// First pass: every member name (cut at space, tab and LF, CR removed, folded)
// into `proteins` by first appearance. Returns the number of lines and sets
// `largest` to the most member tokens on one line. An unreadable file is
// reported; then 0 is returned and `largest` is left as it was.
int64_t ComplexScan(const char* path, NameIndex& proteins, int64_t& largest);

// Number of lines: LF bytes, plus one for a last line without LF. An unreadable
// file is reported and counts 0.
int64_t LineCount(const char* path);

inline constexpr ByteClass kSpaceOrLf(" \n");
inline constexpr ByteClass kSpace(" ");

// One line as the scoring passes cut it: the label runs to the first space or
// LF (tab and CR belong to it); members are separated by spaces only, a tab
// belongs to a member, every CR is removed from a member, and a member left
// empty is no member. `on_member` gets each member, folded, in a writable
// buffer. With `label` null the label is read past. Returns false when no line
// is left.
template <class OnMember>
bool ReadScoringLine(ByteReader& in, std::string* label, std::string& token, OnMember&& on_member) {
  if (in.Peek() < 0) return false;
  if (label) {
    label->clear();
    in.Append(*label, kSpaceOrLf, false);
  } else {
    in.SkipTo(kSpaceOrLf);
  }
  int c = in.SkipWhile(kSpace);
  while (c >= 0 && c != '\n') {
    token.clear();
    in.Append(token, kSpaceOrLf, true);
    if (!token.empty()) {
      ProteinNameFold(token);
      on_member(token);
    }
    c = in.SkipWhile(kSpace);
  }
  if (c == '\n') in.Advance();
  return true;
}

}  // namespace cxeval
