#include "cli/cli.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/input_checks.h"
#include "common/outputs.h"
#include "common/program.h"
#include "common/progress.h"
#include "common/reader.h"
#include "common/writer.h"
#include "go/evaluate_go.h"
#include "igo/evaluate_igo.h"
#include "loc/evaluate_loc.h"

namespace cxeval {

namespace {

constexpr double kDefaultInterval = 0.02;

std::string UsageText(const std::string& program) {
  return "Usage:\n"
         "\t" +
         program +
         " cmplx_file iGO infgo_prtnlist_file interval_size(integer) output_file\n"
         "\t" +
         program +
         " cmplx_file Huh-loc loc_file interval_size output_file\n"
         "\t" +
         program +
         " cmplx_file GO prtn_gosim_file prtn_id_file interval_size(fraction) output_file\n";
}

void PrintUsage(const char* program) {
  std::string text = UsageText(program);
  std::fwrite(text.data(), 1, text.size(), stdout);  // the name may hold any byte
}

constexpr const char* kHelp =
    "Scores predicted protein complexes (cmplx_file: one per line, a label, then the\n"
    "members) against one kind of evidence and writes cumulative rows and a final row\n"
    "to output_file:\n"
    "  GO       mean GO semantic similarity of the member pairs (prtn_gosim_file:\n"
    "           \"name name value\" lines; prtn_id_file: one name per line)\n"
    "  iGO      the most members one GO term covers (infgo_prtnlist_file:\n"
    "           \"GO:id,name,name,...\" lines)\n"
    "  Huh-loc  the most members that share one location (loc_file:\n"
    "           \"name location,location\" lines)\n"
    "interval_size: how often a row is written; GO a fraction of all complexes\n"
    "(0.02 when not strictly between 0 and 1); iGO and Huh-loc below 1 a fraction,\n"
    "from 1 on a number of scored complexes (0.02 when not above 0).\n"
    "  -h, --help  show this text (as the only argument)\n"
    "  --version   show the version\n"
    "The evidence files are made by cxeval-prepare; see man cxeval.\n";

// Runs one pipeline; memory exhaustion and unreadable input end it cleanly
// (its messages go to standard output, the message stream of cxeval).
template <class Pipeline>
void Run(Pipeline&& pipeline) {
  RunCatchingFailures([&] {
    pipeline();
    return 0;
  });
}

// Refuses a run whose outputs would overwrite an input or each other, before
// anything is opened. False (after the message) on a clash.
bool OutputsAreSafe(const std::vector<const char*>& inputs,
                    const std::vector<const char*>& outputs) {
  std::string clash = OutputClash(inputs, outputs);
  if (clash.empty()) return true;
  ReportError("%s", clash.c_str());
  return false;
}

// The exit status of a run that went to its end: 1 when a file failed or
// standard output could not be written, and then its outputs are not kept.
int Finish() {
  bool ok = !RunFailed();
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "Error: cannot write standard output\n");
    std::clearerr(stdout);
    ok = false;
  }
  return FinishOutputs(ok) ? 0 : 1;
}

// iGO and Huh-loc take one argument less than GO: a seventh is not used.
void WarnExtraArgument(int argc, char** argv, const char* form) {
  if (argc < 7) return;
  Warn(std::string("argument \"") + argv[6] + "\" ignored: " + argv[2] + " takes " + form);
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
  FinishOutputs(false);  // nothing of an earlier, unfinished use counts
  const char* program = argc > 0 && argv[0] ? argv[0] : "cxeval";
  // Only alone: any other count of arguments is the fixed positional form.
  if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0))
    return PrintOnStdout(UsageText(program) + kHelp);
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return PrintVersion("cxeval");
  if (argc != 6 && argc != 7) {
    PrintUsage(program);
    return 2;
  }
  const char* method = argv[2];
  if (std::strcmp(method, "iGO") == 0) {
    if (!OutputsAreSafe({argv[1], argv[3]}, {argv[5], "cmplx-go.txt"})) return 1;
    WarnExtraArgument(argc, argv, "cmplx_file iGO infgo_prtnlist_file interval_size output_file");
    CheckInterval(argv[4], method, false);
    double interval = CoherenceInterval(argv[4]);
    Run([&] { EvaluateIGO(argv[1], argv[3], interval, argv[5]); });
  } else if (std::strcmp(method, "Huh-loc") == 0) {
    if (!OutputsAreSafe({argv[1], argv[3]}, {argv[5], "loc.ids"})) return 1;
    WarnExtraArgument(argc, argv, "cmplx_file Huh-loc loc_file interval_size output_file");
    CheckInterval(argv[4], method, false);
    double interval = CoherenceInterval(argv[4]);
    Run([&] { EvaluateLocalization(argv[1], argv[3], interval, argv[5]); });
  } else if (std::strcmp(method, "GO") == 0) {
    if (argc != 7) {
      PrintUsage(program);
      return 2;
    }
    if (!OutputsAreSafe({argv[1], argv[3], argv[4]}, {argv[6]})) return 1;
    CheckInterval(argv[5], method, true);
    double interval = SimilarityInterval(argv[5]);
    Run([&] { EvaluateGO(argv[1], argv[3], interval, argv[4], argv[6]); });
  } else {
    std::printf("Valid value for the method parameter: 'Huh-loc', 'GO', 'iGO'\n");
    return 2;
  }
  return Finish();
}

}  // namespace cxeval
