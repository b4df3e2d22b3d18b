#include "cli/cli.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "common/progress.h"
#include "common/reader.h"
#include "go/evaluate_go.h"
#include "igo/evaluate_igo.h"
#include "loc/evaluate_loc.h"

namespace cxeval {

namespace {

constexpr double kDefaultInterval = 0.02;

void PrintUsage(const char* program) {
  std::printf("Usage:\n");
  std::printf("\t%s cmplx_file iGO infgo_prtnlist_file interval_size(integer) output_file\n",
              program);
  std::printf("\t%s cmplx_file Huh-loc loc_file interval_size output_file\n", program);
  std::printf(
      "\t%s cmplx_file GO prtn_gosim_file prtn_id_file interval_size(integer) output_file\n",
      program);
}

// Runs one pipeline; memory exhaustion and unreadable input end it cleanly.
template <class Pipeline>
void Run(Pipeline&& pipeline) {
  try {
    pipeline();
  } catch (const std::bad_alloc&) {
    std::printf("Error: out of memory\n");
  } catch (const std::length_error&) {
    std::printf("Error: out of memory\n");
  } catch (const ReadFailure&) {
    // already reported by the reader
  }
  ProgressDone();
}

}  // namespace

double CoherenceInterval(const char* text) {
  double v = std::atof(text);
  if (std::isnan(v) || v <= 0) return kDefaultInterval;
  return v;
}

double SimilarityInterval(const char* text) {
  double v = std::atof(text);
  if (std::isnan(v) || v <= 0 || v >= 1) return kDefaultInterval;
  return v;
}

int RunCli(int argc, char** argv) {
  const char* program = argc > 0 && argv[0] ? argv[0] : "cxeval";
  if (argc != 6 && argc != 7) {
    PrintUsage(program);
    return 0;
  }
  const char* method = argv[2];
  if (std::strcmp(method, "iGO") == 0) {
    double interval = CoherenceInterval(argv[4]);
    Run([&] { EvaluateIGO(argv[1], argv[3], interval, argv[5]); });
  } else if (std::strcmp(method, "Huh-loc") == 0) {
    double interval = CoherenceInterval(argv[4]);
    Run([&] { EvaluateLocalization(argv[1], argv[3], interval, argv[5]); });
  } else if (std::strcmp(method, "GO") == 0) {
    if (argc != 7) {
      PrintUsage(program);
      return 0;
    }
    double interval = SimilarityInterval(argv[5]);
    Run([&] { EvaluateGO(argv[1], argv[3], interval, argv[4], argv[6]); });
  } else {
    std::printf("Valid value for the method parameter: 'Huh-loc', 'GO', 'iGO'\n");
  }
  return 0;
}

}  // namespace cxeval
