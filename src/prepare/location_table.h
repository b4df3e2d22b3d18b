// Text helpers of the locations subcommand, and the reader of
// subcellular-location tables (tab-separated, a header line, a gene column
// and location columns of ';'-separated names).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/reader.h"

namespace cxeval::prepare {

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

inline std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Calls each(line, number) for the lines of `in` (BOM skipped, a CR before
// the LF dropped), numbers from 1, until it returns false.
template <class Each>
void ForEachLine(ByteReader& in, Each&& each) {
  static constexpr ByteClass kNewline("\n");
  static constexpr std::string_view kBom = "\xEF\xBB\xBF";
  std::string buf;
  for (uint64_t n = 1;; ++n) {
    buf.clear();
    int c = in.Append(buf, kNewline, false);
    if (c < 0 && buf.empty()) return;
    if (c >= 0) in.Advance();
    std::string_view v(buf);
    if (n == 1 && v.substr(0, kBom.size()) == kBom) v.remove_prefix(kBom.size());
    if (!v.empty() && v.back() == '\r') v.remove_suffix(1);
    if (!each(v, n) || c < 0) return;
  }
}

// Whether the localization format can hold a location name: no comma, no
// line end, not empty, and not the word the evaluator ignores.
bool WritableLocation(std::string_view name);

struct LocationTable {
  std::vector<std::string> genes;                // byte order
  std::vector<std::vector<uint32_t>> locations;  // per gene, indexes into names
  std::vector<std::string> names;                // in order of first appearance
};

// Reads the table: rows of one gene merged, each location once per gene in
// order of appearance, rows without gene skipped. Prints a summary line, or
// the error (file and line) and returns false.
bool ReadLocationTable(const char* path, const std::string& gene_column,
                       const std::vector<std::string>& location_columns, LocationTable& out);

}  // namespace cxeval::prepare
