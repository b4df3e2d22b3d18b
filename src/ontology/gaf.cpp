// GAF record parser: one line at a time into a reused buffer, the fields cut
// as views at the tabs.
#include "ontology/gaf.h"

namespace cxeval {

namespace {

// Turns a GAF stream into records. Open resets the line count and column minimum, then Next reads
// on until a data row, a malformed row or the end. A version header met on the way changes the
// minimum for later rows.
constexpr ByteClass kNewline("\n");

}  // namespace

bool GafRecord::negated() const {
  std::string_view q = qualifier;
  while (!q.empty()) {
    size_t bar = q.find('|');
    std::string_view part = q.substr(0, bar);
    // Whole parts are compared, so "NOT|enables" matches but "NOTE" does not.
    if (part == "NOT") return true;
    if (bar == std::string_view::npos) break;
    q.remove_prefix(bar + 1);
  }
  return false;
}

bool GafReader::Open(const char* path) {
  line_ = 0;
  min_columns_ = 15;
  return in_.Open(path, false, true);
}

ReadStatus GafReader::Next(GafRecord& rec) {
  for (;;) {
    buf_.clear();
    int c = in_.Append(buf_, kNewline, false);
    // A last line without a newline still leaves text in buf_ and is parsed; the call after it
    // returns kEnd.
    if (c < 0 && buf_.empty()) return ReadStatus::kEnd;
    if (c >= 0) in_.Advance();
    ++line_;
    std::string_view v(buf_);
    if (!v.empty() && v.back() == '\r') v.remove_suffix(1);
    if (v.empty()) continue;
    if (v.front() == '!') {
      // "!gaf-version: 1.0" allows the short rows of the first version.
      std::string_view h = v.substr(1);
      while (!h.empty() && (h.front() == ' ' || h.front() == '\t')) h.remove_prefix(1);
      if (h.substr(0, 12) == "gaf-version:") {
        h.remove_prefix(12);
        while (!h.empty() && (h.front() == ' ' || h.front() == '\t')) h.remove_prefix(1);
        min_columns_ = !h.empty() && h.front() == '1' ? 9 : 15;
      }
      continue;
    }
    std::string_view col[11];
    int n = 0;
    size_t start = 0;
    for (;;) {
      size_t tab = v.find('\t', start);
      // Columns past the eleventh are counted but not stored, since the minimum may be 15.
      if (n < 11) col[n] = v.substr(start, tab == std::string_view::npos ? tab : tab - start);
      ++n;
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    // The line is already consumed and counted, so the next call continues after it; rec is left
    // unchanged.
    if (n < min_columns_) return ReadStatus::kMalformed;
    rec.db_object_id = col[1];
    rec.db_object_symbol = col[2];
    rec.qualifier = col[3];
    rec.go_id = col[4];
    rec.evidence = col[6];
    rec.aspect = col[8];
    rec.synonyms = n > 10 ? col[10] : std::string_view();
    return ReadStatus::kRecord;
  }
}

}  // namespace cxeval
