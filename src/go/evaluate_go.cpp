#include "go/evaluate_go.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/complex_file.h"
#include "common/name_index.h"
#include "common/progress.h"
#include "common/report.h"
#include "common/writer.h"
#include "go/co_members.h"
#include "go/complex_scoring.h"
#include "go/identifier_list.h"
#include "go/similarity_matrix.h"
#include "go/similarity_parts.h"

namespace cxeval {

namespace {

struct GoTotals {
  int64_t total = 0;
  int64_t scored = 0;       // c
  int64_t members = 0;      // M
  int64_t pairs = 0;        // P
  double similarity = 0.0;  // S
  double weighted = 0.0;    // W
};

void WriteGoRow(OutFile& out, const GoTotals& t) {
  out.Printf("%.3f %" PRId64 " %" PRId64 " %.1f %.3f\t",
             static_cast<double>(t.scored) / static_cast<double>(t.total), t.scored, t.members,
             t.weighted, t.weighted / static_cast<double>(t.members));
  out.Printf("%" PRId64 " %.1f %.3f\n", t.pairs, t.similarity,
             t.similarity / static_cast<double>(t.pairs));
}

// How the pairs are kept and summed. Automatic: dense when the whole matrix
// is small, else sparse, each complex summed by whichever walk is shorter.
// CXEVAL_GO_PAIRS=dense, table or lists forces one way, so that tests can
// show that all give the same bytes.
enum class PairMode { kAuto, kDense, kTable, kLists };

PairMode PairModeFromEnvironment() {
  const char* e = std::getenv("CXEVAL_GO_PAIRS");
  if (!e) return PairMode::kAuto;
  if (std::strcmp(e, "dense") == 0) return PairMode::kDense;
  if (std::strcmp(e, "table") == 0) return PairMode::kTable;
  if (std::strcmp(e, "lists") == 0) return PairMode::kLists;
  return PairMode::kAuto;
}

// Segments of a gzipped similarity file read ahead, at most (48 MiB with two
// threads): about what gzip inflates while the complexes are read. A plain
// file gets two.
constexpr unsigned kReadAheadSegments = 12;

// Dense up to this many bytes of cells: within the fixed memory allowance,
// and faster than the sparse pairs there.
constexpr uint64_t kDenseBytes = uint64_t{32} << 20;

// Past this many threads the scoring pass waits on the one that reads the
// complex file, and each thread's marks cost four bytes a protein.
constexpr unsigned kScoringThreads = 8;

// Sum over all pairs of positions, j ascending outside, i ascending inside;
// with the indexes sorted, index i is the smaller of each pair.
double DensePairSum(const SimilarityMatrix& matrix, const int32_t* idx, size_t m) {
  const double* cells = matrix.cells.get();
  double sum = 0.0;
  if (m < 64) {
    // Scattered cells: ask for all of them first, so that the misses overlap.
    for (size_t j = 1; j < m; ++j) {
      const double* row = cells + SimilarityMatrix::RowStart(static_cast<uint64_t>(idx[j]));
      for (size_t i = 0; i < j; ++i) __builtin_prefetch(row + idx[i]);
    }
    for (size_t j = 1; j < m; ++j) {
      const double* row = cells + SimilarityMatrix::RowStart(static_cast<uint64_t>(idx[j]));
      for (size_t i = 0; i < j; ++i) sum += row[idx[i]];
    }
    return sum;
  }
  // A large complex reads scattered cells of rows far apart: fetch the cells
  // of the next row while the current one is summed.
  for (size_t j = 1; j < m; ++j) {
    const double* row = cells + SimilarityMatrix::RowStart(static_cast<uint64_t>(idx[j]));
    if (j + 1 < m) {
      const double* next = cells + SimilarityMatrix::RowStart(static_cast<uint64_t>(idx[j + 1]));
      for (size_t i = 0; i <= j; ++i) __builtin_prefetch(next + idx[i]);
    }
    for (size_t i = 0; i < j; ++i) sum += row[idx[i]];
  }
  return sum;
}

// The same sum over the stored pairs only. A pair never given adds 0.0, and
// a sum that starts at +0.0 is unchanged by adding +0.0 or -0.0, so leaving
// those out changes no bit. Per position j (ascending), either every
// earlier position is looked up in the list of b, or the stored partners a <= b
// of b = idx[j] are walked in ascending order, each added once per earlier
// member with that index: the same values in the same order.
double SparsePairSum(const SimilarityMatrix& matrix, const int32_t* idx, size_t m,
                     std::vector<int32_t>& marks, PairMode mode) {
  const SimilarityMatrix::PartnerList* lists = matrix.partners.data();
  uint64_t listed = 0;
  for (size_t j = 0; j < m; ++j)
    listed += static_cast<uint64_t>(lists[idx[j]].end - lists[idx[j]].begin);
  // A lookup searches a list in a scattered place; a list entry is the next
  // one.
  bool walk_lists = mode == PairMode::kLists ||
                    (mode != PairMode::kTable && SimilarityMatrix::WalkLists(listed, m));
  double sum = 0.0;
  if (!walk_lists) {
    for (size_t j = 1; j < m; ++j) {
      uint32_t b = static_cast<uint32_t>(idx[j]);
      for (size_t i = 0; i < j; ++i) {
        uint64_t key = PairTable::Key(static_cast<uint32_t>(idx[i]), b);
        if (!matrix.MaybeStored(key)) continue;
        if (const double* v = matrix.Find(key)) sum += *v;
      }
    }
    return sum;
  }
  if (marks.size() != matrix.n) marks.assign(matrix.n, 0);  // on first use
  for (size_t j = 0; j < m; ++j) ++marks[idx[j]];
  size_t same = 0;  // earlier positions holding idx[j]
  for (size_t j = 0; j < m; ++j) {
    int32_t b = idx[j];
    same = j > 0 && idx[j - 1] == b ? same + 1 : 0;
    if (j + 1 < m) {  // the next list lies elsewhere: asked for while this one is walked
      __builtin_prefetch(lists[idx[j + 1]].begin);
    }
    for (const PairEntry* e = lists[b].begin; e != lists[b].end; ++e) {
      int32_t a = static_cast<int32_t>(static_cast<uint32_t>(e->key));
      int32_t times = a < b ? marks[a] : static_cast<int32_t>(same);
      for (int32_t t = 0; t < times; ++t) sum += e->value;
    }
  }
  for (size_t j = 0; j < m; ++j) marks[idx[j]] = 0;
  return sum;
}

// The co-member table, built on a thread of its own while the identifier
// list is read here. What the list prints is held back until the table is
// built: a table that cannot be built ends the run as it did when it came
// first, with nothing printed by the list.
std::unique_ptr<CoMembers> CoMembersBesideIdentifiers(std::vector<int32_t>&& lines,
                                                      uint64_t proteins, const char* ids_file,
                                                      NameIndex& ids) {
  std::unique_ptr<CoMembers> share;
  std::exception_ptr build_failed;
  auto build = [&] {
    try {
      share = std::make_unique<CoMembers>(std::move(lines), proteins);
    } catch (...) {
      build_failed = std::current_exception();
    }
  };
  char* held = nullptr;
  size_t held_size = 0;
  // The list prints its count on standard output and its messages on the
  // message stream: held together only when they are one stream.
  FILE* hold = MessageStream() == stdout ? open_memstream(&held, &held_size) : nullptr;
  std::thread builder;
  if (hold) {
    try {
      builder = std::thread(build);
    } catch (const std::system_error&) {  // no thread: one after the other
    }
  }
  if (!builder.joinable()) {
    if (hold) std::fclose(hold);
    std::free(held);
    build();
    if (build_failed) std::rethrow_exception(build_failed);
    ReadIdentifierList(ids_file, ids);
    return share;
  }
  FILE* messages = MessageStream();
  SetMessageStream(hold);
  std::exception_ptr read_failed;
  try {
    ReadIdentifierList(ids_file, ids, hold);
  } catch (...) {
    read_failed = std::current_exception();
  }
  SetMessageStream(messages);
  builder.join();
  std::fclose(hold);
  std::unique_ptr<char, decltype(&std::free)> text(held, &std::free);
  if (build_failed) std::rethrow_exception(build_failed);
  std::fwrite(held, 1, held_size, messages);
  if (read_failed) std::rethrow_exception(read_failed);
  return share;
}

}  // namespace

void EvaluateGO(const char* cmplx_file, const char* prtn_gosim_file, double interval,
                const char* prtn_id_file, const char* output_file) {
  NameIndex proteins;
  NameIndex ids;
  int64_t largest = 0;
  // The similarity file is read ahead while the complexes are: time that
  // inflating a gzipped file would otherwise add to the run.
  SimilarityPrefetch ahead;
  ahead.Start(prtn_gosim_file, SimilarityThreads(), kReadAheadSegments);
  ProgressStep("reading complexes");
  GoTotals t;
  PairMode mode = PairModeFromEnvironment();
  std::vector<int32_t> lines;
  t.total = ComplexScan(cmplx_file, proteins, largest, &lines);
  bool dense = mode == PairMode::kDense ||
               (mode == PairMode::kAuto &&
                SimilarityMatrix::RowStart(proteins.Size()) <= kDenseBytes / sizeof(double));
  std::unique_ptr<CoMembers> share;
  ProgressStep("reading identifiers");
  if (dense) {
    ReadIdentifierList(prtn_id_file, ids);
  } else {
    share = CoMembersBesideIdentifiers(std::move(lines), proteins.Size(), prtn_id_file, ids);
  }
  std::vector<int32_t>().swap(lines);

  ByteReader in;
  if (!in.OpenOrReport(cmplx_file)) {
    return;
  }
  SummaryReport report;
  if (!report.Open(output_file)) return;
  report.Header(t.total, interval, false);

  ProgressStep("reading similarities");
  SimilarityMatrix matrix;
  matrix.lookups = mode == PairMode::kTable;
  if (!ReadSimilarityMatrix(prtn_gosim_file, proteins, matrix, share.get(), &ahead)) {
    report.out().Close();  // the header alone: nothing can be scored
    return;
  }

  ProgressStep("scoring complexes");
  share.reset();
  // Each scoring thread has marks of its own.
  unsigned threads = std::min(SimilarityThreads(), kScoringThreads);
  std::vector<std::vector<int32_t>> marks(threads);
  auto pair_sum = [&](const int32_t* members, size_t m, unsigned thread) {
    return matrix.sparse ? SparsePairSum(matrix, members, m, marks[thread], mode)
                         : DensePairSum(matrix, members, m);
  };
  ScoreComplexes(in, proteins, threads, pair_sum, [&](size_t m, double sum) {
    int64_t pairs = static_cast<int64_t>(m) * static_cast<int64_t>(m - 1) / 2;
    t.similarity += sum;
    t.members += static_cast<int64_t>(m);
    t.pairs += pairs;
    t.scored += 1;
    t.weighted += (sum / static_cast<double>(pairs)) * static_cast<double>(m);
    report.Scored(t.scored, [&](OutFile& out) { WriteGoRow(out, t); });
  });
  in.Close();
  report.Finish([&](OutFile& out) { WriteGoRow(out, t); });
  std::printf("score: %.3f\n", t.weighted / static_cast<double>(t.members));
}

}  // namespace cxeval
