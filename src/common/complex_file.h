// The complex file: one predicted complex per line, a label and its members.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/input_checks.h"
#include "common/name_index.h"
#include "common/reader.h"

namespace cxeval {

// First pass: every member name (cut at space, tab and LF, CR removed, folded)
// into `proteins` by first appearance. Returns the number of lines and sets
// `largest` to the most member tokens on one line. An unreadable file is
// reported; then 0 is returned and `largest` is left as it was. With
// `members`, the index of every member is appended to it, each line's
// followed by -1. With `labels`, the first labels are sampled into it.
int64_t ComplexScan(const char* path, NameIndex& proteins, int64_t& largest,
                    std::vector<int32_t>* members = nullptr, LabelSample* labels = nullptr);

// Number of lines: LF bytes, plus one for a last line without LF. An unreadable
// file is reported and counts 0.
int64_t LineCount(const char* path);

inline constexpr ByteClass kBlankOrLf(" \t\n");  // where a label ends

namespace complex_file_detail {

inline constexpr ByteClass kMemberEnd(" \n");
inline constexpr ByteClass kMemberEndOrTab(" \t\n");

// Bit k set when byte k of the 16 at `p` ends a member (space, LF, and tab
// when `kTab`) or is a CR.
template <bool kTab>
inline unsigned StopOrCrMask16(const char* p) {
#if defined(__SSE2__)
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i m =
      _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\n')));
  m = _mm_or_si128(m, _mm_cmpeq_epi8(x, _mm_set1_epi8('\r')));
  if (kTab) m = _mm_or_si128(m, _mm_cmpeq_epi8(x, _mm_set1_epi8('\t')));
  return static_cast<unsigned>(_mm_movemask_epi8(m));
#else
  unsigned m = 0;
  for (int i = 0; i < 16; ++i)
    if (p[i] == ' ' || p[i] == '\n' || p[i] == '\r' || (kTab && p[i] == '\t')) m |= 1u << i;
  return m;
#endif
}

// High bit of each byte of `w` that is 'a'..'z'.
inline uint64_t LowerCaseBytes(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  uint64_t low7 = w & (0x7F * kOnes);
  return (low7 + (0x80 - 'a') * kOnes) & ~(low7 + (0x80 - 'z' - 1) * kOnes) & ~w & (0x80 * kOnes);
}

// Removes the CR bytes of [s, s + n) in place; returns the length left.
inline size_t DropCr(char* s, size_t n) {
  size_t w = 0;
  for (size_t r = 0; r < n; ++r)
    if (s[r] != '\r') s[w++] = s[r];
  return w;
}

}  // namespace complex_file_detail

// The members of the rest of a line, from the cursor (the end of its label)
// up to and including its LF. Members are separated by spaces, and by tabs
// when `kTabSplits` (a tab belongs to a member otherwise); every CR is removed
// from a member and a member left empty is no member. Each member, folded, is
// looked up in `names` and handed to `on_member(data, size, index)` (index
// -1 when absent), in order, in writable memory valid until it returns: in the
// reader's block where the member lies whole, in `spill` where it crosses the
// end of a block. Returns the number of members.
//
// Members are handed over a few at a time, after the hash slots of their
// names have been asked for, so that the cache misses of the lookups overlap;
// always before the reader moves to another block, so nothing that a read
// prints comes earlier than it did. A callback that inserts into `names`
// must look again when it is given -1: an earlier member of the same batch
// may have brought the name in.
template <bool kTabSplits, class OnMember>
int64_t CutMembers(ByteReader& in, std::string& spill, const NameIndex& names,
                   OnMember&& on_member) {
  using namespace complex_file_detail;
  using Key = NameIndex::ShortKey;
  const ByteClass& stop = kTabSplits ? kMemberEndOrTab : kMemberEnd;
  constexpr size_t kBatch = 16;
  struct Pending {
    char* data;
    size_t size;
    Key key;
  } pending[kBatch];
  size_t waiting = 0;
  auto flush = [&] {
    for (size_t k = 0; k < waiting; ++k) {
      const Pending& m = pending[k];
      int32_t index = m.size <= NameIndex::kShortName
                          ? names.FindKey(m.key)
                          : names.Find(std::string_view(m.data, m.size));
      on_member(m.data, m.size, index);
    }
    waiting = 0;
  };
  int64_t members = 0;
  char* p;
  char* e;
  if (!in.Window(p, e)) return 0;
  for (;;) {
    while (p < e && (*p == ' ' || (kTabSplits && *p == '\t'))) ++p;
    if (p == e) {
      flush();
      in.Seek(e);
      if (!in.Window(p, e)) return members;
      continue;
    }
    if (*p == '\n') {
      flush();
      in.Seek(p + 1);
      return members;
    }
    char* q = p;
    bool found = false;
    while (e - q >= 16) {
      if (unsigned m = StopOrCrMask16<kTabSplits>(q)) {
        q += __builtin_ctz(m);
        found = true;
        break;
      }
      q += 16;
    }
    if (!found) {
      while (q < e && !stop[static_cast<unsigned char>(*q)] && *q != '\r') ++q;
      found = q < e;
    }
    bool cr = false;
    if (found && *q == '\r') {
      cr = true;
      while (q < e && !stop[static_cast<unsigned char>(*q)]) ++q;
      found = q < e;
    }
    if (!found) {
      // The member may go on in the next block: the reader joins it.
      flush();
      in.Seek(p);
      spill.clear();
      in.Append(spill, stop, true);
      if (!spill.empty()) {
        ProteinNameFold(spill);
        ++members;
        on_member(spill.data(), spill.size(), names.Find(spill));
      }
      if (!in.Window(p, e)) return members;
      continue;
    }
    size_t n = static_cast<size_t>(q - p);
    if (cr) n = DropCr(p, n);
    if (n) {
      Pending& m = pending[waiting++];
      m.data = p;
      m.size = n;
      if (n <= NameIndex::kShortName) {
        const bool wide = e - p >= 16;
        m.key = wide ? NameIndex::WideKeyOf(p, n) : NameIndex::KeyOf(p, n);
        if (LowerCaseBytes(m.key.lo) | LowerCaseBytes(m.key.hi)) {
          ProteinNameFold(p, n);
          m.key = wide ? NameIndex::WideKeyOf(p, n) : NameIndex::KeyOf(p, n);
        }
        names.Home(m.key);
      } else {
        ProteinNameFold(p, n);
      }
      ++members;
      if (waiting == kBatch) flush();
    }
    p = q;
  }
}

// The label of a scoring line: stored in `label`, or read past when it is
// null. False when no line is left.
inline bool StartScoringLine(ByteReader& in, std::string* label) {
  if (in.Peek() < 0) return false;
  if (label) {
    label->clear();
    in.Append(*label, kBlankOrLf, false);
  } else {
    in.SkipTo(kBlankOrLf);
  }
  return true;
}

// One line as the scoring passes cut it, as ComplexScan does: the label runs
// to the first space, tab or LF (a CR belongs to it); members are separated by
// spaces and tabs, every CR is removed from a member, and a member left empty
// is no member. `on_member` gets each member, folded, as a std::string_view (a
// callback taking a std::string gets `token`). With `label` null the label is
// read past. Returns false when no line is left.
template <class OnMember>
bool ReadScoringLine(ByteReader& in, std::string* label, std::string& token, OnMember&& on_member) {
  if (!StartScoringLine(in, label)) return false;
  static const NameIndex kNoNames;
  CutMembers<true>(in, token, kNoNames, [&](char* s, size_t n, int32_t) {
    if constexpr (std::is_invocable_v<OnMember&, std::string_view>) {
      on_member(std::string_view(s, n));
    } else {
      if (s != token.data()) token.assign(s, n);
      on_member(token);
    }
  });
  return true;
}

// The same, looking every member up in `proteins`: `on_member(name, index)`
// gets its index there, or -1.
template <class OnMember>
bool ReadScoringLine(ByteReader& in, std::string* label, std::string& token,
                     const NameIndex& proteins, OnMember&& on_member) {
  if (!StartScoringLine(in, label)) return false;
  CutMembers<true>(in, token, proteins, [&](char* s, size_t n, int32_t index) {
    on_member(std::string_view(s, n), index);
  });
  return true;
}

}  // namespace cxeval
