// cxeval-match: match measures of predicted complexes against a reference set.
#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/data_output.h"
#include "common/outputs.h"
#include "common/progress.h"
#include "common/reader.h"
#include "common/writer.h"
#include "match/match.h"

#ifndef CXEVAL_VERSION
#define CXEVAL_VERSION "unknown"
#endif

namespace {

using namespace cxeval;
using namespace cxeval::match;

constexpr const char* kUsage =
    "Usage: %s [options] predicted_file reference_file\n"
    "Prints how well the predicted complexes match the reference complexes, one\n"
    "\"name<TAB>value\" line per measure, then the counts they rest on.\n"
    "  -o, --output FILE       also write a detail table, one row per complex (.gz: gzip)\n"
    "      --min-overlap T     a match needs an overlap score above T (default 0.25)\n"
    "      --restrict-to FILE  cut the references to the proteins listed in FILE\n"
    "      --min-size N        ignore predictions of fewer than N proteins (default 1)\n"
    "      --keep-duplicates   keep complexes that repeat an earlier member set\n"
    "  -h, --help              show this text\n"
    "  -V, --version           show the version\n";

struct Options {
  const char* predicted = nullptr;
  const char* reference = nullptr;
  const char* restrict_to = nullptr;
  const char* output = nullptr;
  double min_overlap = 0.25;
  int64_t min_size = 1;
  bool keep_duplicates = false;
};

int UsageError(const char* program) {
  std::fprintf(stderr, kUsage, program);
  return 2;
}

bool ParseOverlap(const char* text, double& value) {
  char* end;
  errno = 0;
  value = std::strtod(text, &end);
  return end != text && *end == '\0' && errno == 0 && value >= 0 && value < 1;
}

bool ParseSize(const char* text, int64_t& value) {
  char* end;
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  value = v;
  return end != text && *end == '\0' && errno == 0 && v >= 1;
}

// The detail table through a temporary file that FinishOutputs renames into
// place; gzip when the name ends in ".gz".
bool WriteDetail(const char* path, const std::string& text) {
  DataOutput out;
  if (!out.Open(path)) return false;
  out.Put(text);
  return out.Commit();
}

// Reads, matches, writes the detail table; `report` gets the lines for
// standard output. The status to exit with.
int Match(const Options& o, std::string& report) {
  NameIndex proteins;
  std::vector<char> allowed;
  if (o.restrict_to) {
    ProgressStep("reading the protein list");
    if (!ReadProteinList(o.restrict_to, proteins, allowed)) return 1;
  }
  ProgressStep("reading predictions");
  ComplexSet predictions;
  DropCounts prediction_drops;
  ReadOptions read;
  read.min_size = o.min_size;
  read.keep_duplicates = o.keep_duplicates;
  if (!ReadComplexFile(o.predicted, proteins, read, predictions, prediction_drops)) return 1;

  ProgressStep("reading references");
  ComplexSet references;
  DropCounts reference_drops;
  read.min_size = 1;
  read.allowed = o.restrict_to ? &allowed : nullptr;
  if (!ReadComplexFile(o.reference, proteins, read, references, reference_drops)) return 1;
  if (references.size() == 0) {
    if (reference_drops.restricted > 0) {
      ReportError("Error: no reference complex of file %s is kept by --restrict-to %s\n",
                  o.reference, o.restrict_to);
    } else {
      ReportError("Error: no reference complexes in file %s\n", o.reference);
    }
    return 1;
  }

  ProgressStep("matching");
  Measures m = Evaluate(references, predictions, proteins.Size(), o.min_overlap);
  if (o.output && !WriteDetail(o.output, FormatDetail(m, references, predictions))) return 1;
  report = FormatMeasures(m, references, predictions, reference_drops, prediction_drops);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  SetMessageStream(stderr);
  const char* program = argc > 0 ? argv[0] : "cxeval-match";
  Options o;
  enum { kMinOverlap = 1000, kRestrictTo, kMinSize, kKeepDuplicates };
  static const option kLong[] = {{"output", required_argument, nullptr, 'o'},
                                 {"min-overlap", required_argument, nullptr, kMinOverlap},
                                 {"restrict-to", required_argument, nullptr, kRestrictTo},
                                 {"min-size", required_argument, nullptr, kMinSize},
                                 {"keep-duplicates", no_argument, nullptr, kKeepDuplicates},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, 'V'},
                                 {nullptr, 0, nullptr, 0}};
  for (int c; (c = getopt_long(argc, argv, "o:hV", kLong, nullptr)) != -1;) {
    switch (c) {
      case 'o':
        o.output = optarg;
        break;
      case kMinOverlap:
        if (!ParseOverlap(optarg, o.min_overlap)) {
          std::fprintf(stderr, "Error: --min-overlap takes a number from 0 to below 1, not %s\n",
                       optarg);
          return 2;
        }
        break;
      case kRestrictTo:
        o.restrict_to = optarg;
        break;
      case kMinSize:
        if (!ParseSize(optarg, o.min_size)) {
          std::fprintf(stderr, "Error: --min-size takes a whole number of at least 1, not %s\n",
                       optarg);
          return 2;
        }
        break;
      case kKeepDuplicates:
        o.keep_duplicates = true;
        break;
      case 'h':
        std::printf(kUsage, program);
        return 0;
      case 'V':
        std::printf("cxeval-match %s\n", CXEVAL_VERSION);
        return 0;
      default:
        return UsageError(program);
    }
  }
  if (argc - optind != 2) return UsageError(program);
  o.predicted = argv[optind];
  o.reference = argv[optind + 1];
  std::vector<const char*> inputs = {o.predicted, o.reference};
  if (o.restrict_to) inputs.push_back(o.restrict_to);
  std::vector<const char*> outputs;
  if (o.output) outputs.push_back(o.output);
  std::string clash = OutputClash(inputs, outputs);
  if (!clash.empty()) {
    ReportError("%s", clash.c_str());
    return 1;
  }

  int status = 1;
  std::string report;
  try {
    status = Match(o, report);
  } catch (const std::bad_alloc&) {
    ReportError("Error: out of memory\n");
    MarkRunFailed();
  } catch (const std::length_error&) {
    ReportError("Error: out of memory\n");
    MarkRunFailed();
  } catch (const ReadFailure&) {
    // already reported by the reader
  }
  ProgressDone();
  // The measures are printed only once the detail table is in place.
  if (!FinishOutputs(status == 0)) return 1;
  std::fwrite(report.data(), 1, report.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    ReportError("Error: cannot write file (standard output)\n");
    return 1;
  }
  return 0;
}
