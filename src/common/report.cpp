/*
 * Writes the summary's opening line and sets up its checkpoint schedule, and formats a row as text
 * that can be cut into fields.
 */
#include "common/report.h"

#include <cstdarg>
#include <cstdio>

namespace cxeval {

bool SummaryReport::Open(const char* path) {
  if (!out_.Open(path)) {
    ReportError("Error: cannot open file %s for write\n", path);
    return false;
  }
  return true;
}

void SummaryReport::Header(int64_t total, double interval, bool count_mode) {
  // The threshold starts at 0, so the first scored complex gets a row: in count mode with interval
  // 10, rows fall at 1, 10, 20.
  schedule_ = CheckpointSchedule{0.0, interval, total, count_mode};
  out_.Printf("#Total complexes: %" PRId64 "\n", total);
}

void RowText::Printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  // Measuring the length uses up `ap`, so the pass that writes needs its own copy.
  va_copy(again, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  if (n > 0) {
    size_t at = text.size();
    text.resize(at + static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data() + at, static_cast<size_t>(n) + 1, fmt, again);
    text.resize(at + static_cast<size_t>(n));
  }
  va_end(again);
}

std::vector<std::string> RowText::Fields() const {
  std::vector<std::string> fields;
  size_t start = 0;
  // Runs one past the last byte so that a field ending the text is closed too.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ' ' || text[i] == '\t' || text[i] == '\n') {
      if (i > start) fields.emplace_back(text, start, i - start);
      start = i + 1;
    }
  }
  return fields;
}

}  // namespace cxeval
