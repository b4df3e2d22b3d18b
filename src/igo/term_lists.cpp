#include "igo/term_lists.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string_view>

#include "common/reader.h"
#include "common/writer.h"

namespace cxeval {

namespace {
constexpr ByteClass kCommaOrLf(",\n");

// Bit k set when byte k of the 16 at `p` is a comma or a LF.
inline unsigned CommaOrLfMask16(const char* p) {
#if defined(__SSE2__)
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<unsigned>(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(',')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\n')))));
#else
  unsigned m = 0;
  for (int i = 0; i < 16; ++i)
    if (p[i] == ',' || p[i] == '\n') m |= 1u << i;
  return m;
#endif
}

// The protein fields of the rest of a line, the cursor on the comma or LF
// after its term name: each non-empty field, folded, goes to
// `on_field(name)`, in the reader's block where it lies whole and in `spill`
// where it crosses the end of a block. Consumes the LF; returns at the end of
// the line or of the file.
template <class OnField>
void CutFields(ByteReader& in, std::string& spill, OnField&& on_field) {
  char* p;
  char* e;
  if (!in.Window(p, e) || *p != ',') {
    if (in.Peek() == '\n') in.Advance();
    return;
  }
  ++p;  // the comma
  for (;;) {
    char* q = p;
    bool found = false;
    while (e - q >= 16) {
      if (unsigned m = CommaOrLfMask16(q)) {
        q += __builtin_ctz(m);
        found = true;
        break;
      }
      q += 16;
    }
    if (!found) {
      while (q < e && *q != ',' && *q != '\n') ++q;
      found = q < e;
    }
    if (!found) {  // the field goes on in the next block
      in.Seek(p);
      spill.clear();
      int c = in.Append(spill, kCommaOrLf, false);
      if (!spill.empty()) {
        ProteinNameFold(spill);
        on_field(std::string_view(spill));
      }
      if (c < 0) return;
      if (!in.Window(p, e)) return;
      in.Seek(p + 1);
      if (c == '\n') return;
      if (!in.Window(p, e)) return;
      continue;
    }
    if (q > p) {
      ProteinNameFold(p, static_cast<size_t>(q - p));
      on_field(std::string_view(p, static_cast<size_t>(q - p)));
    }
    if (*q == '\n') {
      in.Seek(q + 1);
      return;
    }
    p = q + 1;
    if (p == e) {
      in.Seek(e);
      if (!in.Window(p, e)) return;
    }
  }
}
}  // namespace

bool ScanTermFile(NameIndex& proteins, const char* path, int64_t& terms, int64_t& annotations,
                  FILE* counts) {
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
    in.SkipTo(kCommaOrLf);  // the term name
    ++lines;
    CutFields(in, token, [&](std::string_view name) {
      if (proteins.FindOrInsert(name, next) == next) ++next;
      ++fields;
    });
  }
  terms = lines;
  annotations = fields;
  if (counts)
    std::fprintf(counts, "#GO terms: %" PRId64 ", #proteins annotated: %" PRId32 "\n", lines, next);
  return true;
}

bool ReadTermLists(const char* path, TermNames& names, const NameIndex& proteins,
                   int64_t annotations, TermProteinLists& lists, TermListOrder order) {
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
    in.Append(names.back(), kCommaOrLf, false);
    CutFields(in, token, [&](std::string_view name) {
      int32_t index = proteins.Find(name);
      if (index < 0) {
        PrintWithName("Error: cannot find protein id ", name, " in the map\n");
      } else {
        scratch.push_back(index);
      }
    });
    int64_t n = static_cast<int64_t>(scratch.size());
    if (n > entries_left) n = entries_left;
    int32_t* list = lists.flat.data() + fill;
    lists.lists[names.size() - 1] = list;
    list[0] = static_cast<int32_t>(n);
    std::copy(scratch.begin(), scratch.begin() + n, list + 1);
    if (order == TermListOrder::kAscending) SortInts(list + 1, static_cast<size_t>(n));
    fill += static_cast<size_t>(n) + 1;
    entries_left -= n;
    scratch.clear();
  }
  lists.lists.resize(names.size());
  return true;
}

}  // namespace cxeval
