#include "common/report.h"

#include <cinttypes>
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
  schedule_ = CheckpointSchedule{0.0, interval, total, count_mode};
  out_.Printf("#Total complexes: %" PRId64 "\n", total);
}

void WriteCoherenceRow(OutFile& out, int64_t total, int64_t scored, int64_t overlap, int64_t usable,
                       int64_t members) {
  out.Printf("%.3f %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 "\t",
             static_cast<double>(scored) / static_cast<double>(total), scored, overlap, usable,
             members);
  out.Printf("%.3f %.3f\n", static_cast<double>(overlap) / static_cast<double>(usable),
             static_cast<double>(overlap) / static_cast<double>(members));
}

}  // namespace cxeval
