// The summary output file: a header, a cumulative row at each checkpoint, and
// a final row.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <string>
#include <vector>

#include "common/writer.h"

namespace cxeval {

// Decides after each scored complex whether a row is due. The threshold is a
// running sum of the interval (not a multiple of it), so rounding falls where
// repeated addition puts it; it moves by one interval per row.
struct CheckpointSchedule {
  double threshold = 0.0;
  double interval = 0.02;
  int64_t total = 0;
  bool count_mode = false;  // measure c itself rather than c / total

  bool Due(int64_t scored) {
    double measure = count_mode ? static_cast<double>(scored)
                                : static_cast<double>(scored) / static_cast<double>(total);
    if (threshold <= measure) {
      threshold += interval;
      return true;
    }
    return false;
  }
};

// "iGO" and "Huh-loc": an interval of 1 or more counts scored complexes
// between rows, a smaller one is a fraction of all complexes.
inline bool CountMode(double interval) { return interval >= 1; }

class SummaryReport {
 public:
  // Creates or truncates the file; on failure prints
  // "Error: cannot open file %s for write" and returns false.
  bool Open(const char* path);
  // Writes "#Total complexes: %d" and starts the schedule.
  void Header(int64_t total, double interval, bool count_mode);
  // After a scored complex: writes a row through `row` when one is due.
  template <class Row>
  void Scored(int64_t scored, Row&& row) {
    if (schedule_.Due(scored)) row(out_);
  }
  // The final row, then the file is closed (a write failure is reported).
  template <class Row>
  void Finish(Row&& row) {
    row(out_);
    out_.Close();
  }
  int64_t total() const { return schedule_.total; }
  OutFile& out() { return out_; }

 private:
  OutFile out_;
  CheckpointSchedule schedule_;
};

// Row of the coherence methods: "%.3f %d %d %d %d\t%.3f %.3f\n" with the
// fraction scored / total, the four sums, a / b and a / d; through
// out.Printf (an output file, or RowText).
template <class Out>
void WriteCoherenceRow(Out& out, int64_t total, int64_t scored, int64_t overlap, int64_t usable,
                       int64_t members) {
  out.Printf("%.3f %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 "\t",
             static_cast<double>(scored) / static_cast<double>(total), scored, overlap, usable,
             members);
  out.Printf("%.3f %.3f\n", static_cast<double>(overlap) / static_cast<double>(usable),
             static_cast<double>(overlap) / static_cast<double>(members));
}

// The running totals of a coherence method's rows: complexes scored, the
// best overlaps, the members usable (annotated, localized) and all members.
struct CoherenceTotals {
  int64_t total = 0;
  int64_t scored = 0;
  int64_t overlap = 0;
  int64_t usable = 0;
  int64_t members = 0;

  void AddScored(int64_t best, int64_t usable_members, int64_t all_members) {
    scored += 1;
    overlap += best;
    usable += usable_members;
    members += all_members;
  }
  template <class Out>
  void Row(Out& out) const {
    WriteCoherenceRow(out, total, scored, overlap, usable, members);
  }
};

// A row as text, for programs that show the rows' fields elsewhere.
struct RowText {
  std::string text;
  void Printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // The fields of the row, as cut at spaces, the tab and the line end.
  std::vector<std::string> Fields() const;
};

}  // namespace cxeval
