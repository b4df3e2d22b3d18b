#include "go/evaluate_go.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/complex_file.h"
#include "common/input_checks.h"
#include "common/name_index.h"
#include "common/progress.h"
#include "common/report.h"
#include "common/thread_pool.h"
#include "common/writer.h"
#include "go/co_members.h"
#include "go/complex_scoring.h"
#include "go/go_score.h"
#include "go/identifier_list.h"
#include "go/similarity_matrix.h"
#include "go/similarity_parts.h"

namespace cxeval {

namespace {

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

constexpr char kGoHint[] = " (GO takes the similarity file, then the identifier list)";

// Proteins looked up in the identifier list to tell labels from members.
constexpr int64_t kMembersSampled = 100000;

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
  ThreadPool builder(hold && SimilarityThreads() > 1 ? 2 : 1);
  if (builder.size() < 2) {  // no thread: one after the other
    if (hold) std::fclose(hold);
    std::free(held);
    build();
    if (build_failed) std::rethrow_exception(build_failed);
    ReadIdentifierList(ids_file, ids);
    return share;
  }
  builder.Start(1, [&](size_t, unsigned) { build(); });
  FILE* messages = MessageStream();
  SetMessageStream(hold);
  std::exception_ptr read_failed;
  try {
    ReadIdentifierList(ids_file, ids, hold);
  } catch (...) {
    read_failed = std::current_exception();
  }
  SetMessageStream(messages);
  builder.Finish();
  std::fclose(hold);
  std::unique_ptr<char, decltype(&std::free)> text(held, &std::free);
  if (build_failed) std::rethrow_exception(build_failed);
  std::fwrite(held, 1, held_size, messages);
  if (read_failed) std::rethrow_exception(read_failed);
  return share;
}

// How much of the complexes the similarity file covers, and warnings where
// it looks like a file given in the wrong place.
void CheckSimilarityEvidence(const char* cmplx_file, const char* gosim_file,
                             const NameIndex& proteins, const NameIndex& ids,
                             const LabelSample& labels, const SimilarityMatrix& matrix,
                             bool warned) {
  const int64_t n = static_cast<int64_t>(proteins.Size());
  ReportCoverage("GO", matrix.proteins_named, n, "have a similarity triple", gosim_file);
  if (!warned)
    CheckEvidenceCoverage(EvidenceKind::kSimilarity, gosim_file, matrix.triples,
                          matrix.proteins_named, n, kGoHint);
  // The identifier list holds the proteins GO knows: labels that are in it
  // as often as members are say the file has no labels.
  int64_t label_hits = 0, member_hits = 0, members = 0;
  for (const std::string& label : labels.labels) label_hits += ids.Find(label) >= 0;
  for (; members < std::min(n, kMembersSampled); ++members)
    member_hits += ids.Find(proteins.NameAt(static_cast<size_t>(members))) >= 0;
  CheckLabels(cmplx_file, label_hits, static_cast<int64_t>(labels.labels.size()), member_hits,
              members);
}

}  // namespace

void EvaluateGO(const char* cmplx_file, const char* prtn_gosim_file, double interval,
                const char* prtn_id_file, const char* output_file) {
  const bool warned = CheckEvidenceKindFirst(EvidenceKind::kSimilarity, prtn_gosim_file, kGoHint);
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
  LabelSample labels;
  t.total = ComplexScan(cmplx_file, proteins, largest, &lines, &labels);
  CheckMembersSeparated(cmplx_file, t.total, largest);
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
  CheckSimilarityEvidence(cmplx_file, prtn_gosim_file, proteins, ids, labels, matrix, warned);

  ProgressStep("scoring complexes");
  share.reset();
  unsigned threads = std::min(SimilarityThreads(), kScoringThreads);
  GoPairSum pair_sum(matrix, threads, mode);
  auto sum_pairs = [&](const int32_t* members, size_t m, unsigned thread) {
    return pair_sum.Ascending(members, m, thread);
  };
  ScoreComplexes(in, proteins, threads, sum_pairs, [&](size_t m, double sum) {
    t.Add(m, sum);
    report.Scored(t.scored, [&](OutFile& out) { WriteGoRow(out, t); });
  });
  in.Close();
  report.Finish([&](OutFile& out) { WriteGoRow(out, t); });
  std::printf("score: %.3f\n", t.weighted / static_cast<double>(t.members));
}

}  // namespace cxeval
