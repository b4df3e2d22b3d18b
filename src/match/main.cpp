// cxeval-match: match measures of predicted complexes against a reference set.
#include <getopt.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/input_checks.h"
#include "common/outputs.h"
#include "common/program.h"
#include "common/progress.h"
#include "common/reader.h"
#include "common/writer.h"
#include "match/run.h"

namespace {

using namespace cxeval;
using namespace cxeval::match;

// A printf format whose four %s are, in order, the program name three times and the preset list.
// UsageText passes exactly these, so a change in their number has to be made in both places, and a
// literal percent sign has to be doubled.
constexpr const char* kUsage =
    "Usage: %s [options] predicted_file reference_file\n"
    "       %s [options] -r reference_file predicted_file...\n"
    "       %s --distance clustering_a clustering_b\n"
    "Prints how well predicted complexes match reference complexes: in the first\n"
    "form one \"name<TAB>value\" line per measure, then the counts they rest on; in\n"
    "the second a tab-separated table, a row per predicted file, in the order given;\n"
    "in the third the distances between two partitions of the proteins they share\n"
    "(variation of information, split/join, Mirkin, Rand, adjusted Rand, Jaccard).\n"
    "  -r, --reference FILE      the reference complexes; the files after it are predictions\n"
    "  -o, --output FILE         first form: also write a detail table, a row per complex;\n"
    "                            second form: write the table there (.gz: gzip)\n"
    "  -t, --threads N           compare on N threads (default: the cores available)\n"
    "      --distance            the two files are clusterings: print how far apart they are\n"
    "      --preset NAME         a published convention in one word:\n"
    "%s"
    "      --min-overlap T       frac, precision, recall count pairs of omega above T\n"
    "                            (default 0.25)\n"
    "      --mmr-overlap T       the maximum matching takes pairs of omega above T\n"
    "                            (default 0.2)\n"
    "      --inclusive           omega equal to a threshold passes too\n"
    "      --ppv marginal|covered  PPV over the sum of the table (default), or over the\n"
    "                            predicted members found in some reference\n"
    "      --restrict-to FILE    cut the references to the proteins listed in FILE\n"
    "      --skip-numeric-proteins  leave out tokens of that list that read as numbers\n"
    "      --min-size N          ignore predictions of fewer than N proteins (default 1)\n"
    "      --duplicates keep-first|keep-all|drop-all  complexes with the same members\n"
    "                            (default keep-first)\n"
    "      --keep-duplicates     the same as --duplicates keep-all\n"
    "      --format FORMAT       layout of every file: cxeval (a label, then the members;\n"
    "                            the default), members (every token a member) or counted\n"
    "                            (an id, the number of members, then the members), or\n"
    "                            auto (the layout each file looks like, said on stderr)\n"
    "      --reference-format FORMAT  layout of the reference, when it differs\n"
    "      --cliques             also k-clique precision and recall, exact, per complex\n"
    "                            and distinct, and mmr_best, pwmmr\n"
    "      --max-clique K        count k-subsets up to K (implies --cliques; default:\n"
    "                            the largest prediction cut to the reference proteins)\n"
    "      --exclude FILE        predicted subsets inside a complex of FILE and inside no\n"
    "                            reference count neither way (implies --cliques)\n"
    "      --quiet               no warnings about the inputs (a layout other than the\n"
    "                            one given, names the reference does not share)\n"
    "  -h, --help                show this text\n"
    "  -V, --version             show the version\n";

// Rows past the largest complex are zeros; a bound keeps a typing slip from
// filling memory with them.
constexpr int64_t kMaxCliqueK = 1000000;

// Indexed by the value of Duplicates: --duplicates casts the position found here to the enum and
// ConventionText casts back. The order must therefore stay that of the enum.
constexpr const char* kDuplicateNames[] = {"keep-first", "keep-all", "drop-all"};

std::string UsageText() {
  std::string presets;
  for (const Preset& p : Presets())
    presets += std::string("                              ") + p.name + ": " + p.what + "\n";
  const char* name = "cxeval-match";
  // The first call only measures the text, so the list of presets can grow without a fixed buffer.
  int n = std::snprintf(nullptr, 0, kUsage, name, name, name, presets.c_str());
  // One byte more than the text, for the null that snprintf writes; the resize below cuts it off
  // again.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), kUsage, name, name, name, presets.c_str());
  text.resize(static_cast<size_t>(n));
  return text;
}

int UsageError(const std::string& message) { return cxeval::UsageError("cxeval-match", message); }

// A threshold in [0, 1); a value too small for a normal double is still a
// number (strtod reports it as a range error).
bool ParseOverlap(const char* text, double& value) {
  char* end;
  errno = 0;
  value = std::strtod(text, &end);
  // ERANGE stands for overflow as well, where strtod returns a huge value. The size tells them
  // apart: 1e-320 is taken, 1e999 refused.
  const bool underflow = errno == ERANGE && std::fabs(value) < 1;
  // Text without a number, or with anything after it such as 0.25x, is refused. NaN fails both
  // comparisons, and 1 itself is out of range.
  return end != text && *end == '\0' && (errno == 0 || underflow) && value >= 0 && value < 1;
}

// A whole number of at least 1; 0, -3, 5x and values beyond long long are refused. `value` is
// written even then, so callers must not go on with it after a false.
bool ParseCount(const char* text, int64_t& value) {
  char* end;
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  value = v;
  return end != text && *end == '\0' && errno == 0 && v >= 1;
}

std::string Shortest(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The conventions in effect, as the options that set them.
std::string ConventionText(const RunOptions& o) {
  // Thresholds, PPV and duplicates are always spelled out, the two flags only when set. Thresholds
  // of 0.25 and 0.2 with the marginal PPV and keep-first give "--min-overlap 0.25 --mmr-overlap
  // 0.2 --ppv marginal --duplicates keep-first".
  const Conventions& c = o.conventions;
  return "--min-overlap " + Shortest(c.min_overlap) + " --mmr-overlap " + Shortest(c.mmr_overlap) +
         (c.inclusive ? " --inclusive" : "") + " --ppv " +
         (c.ppv == PpvDenominator::kMarginal ? "marginal" : "covered") + " --duplicates " +
         kDuplicateNames[static_cast<int>(o.duplicates)] +
         (o.skip_numeric_proteins ? " --skip-numeric-proteins" : "");
}

// A prediction file named twice: the message, or "".
std::string RepeatedFile(const std::vector<const char*>& files) {
  // Device and inode together identify a file, so a second spelling of a path or a link to the
  // same file is found too.
  struct Id {
    bool exists;
    dev_t dev;
    ino_t ino;
  };
  std::vector<Id> ids;
  for (const char* f : files) {
    struct stat st;
    // A file that cannot be looked up is compared by name only; without the flag, two such files
    // would both have 0, 0 and seem the same.
    ids.push_back(stat(f, &st) == 0 ? Id{true, st.st_dev, st.st_ino} : Id{false, 0, 0});
  }
  // Reports the earliest repeat in the order given, against the first mention of that file: a.txt
  // followed by ./a.txt names ./a.txt as a.txt given again.
  for (size_t b = 0; b < files.size(); ++b) {
    for (size_t a = 0; a < b; ++a) {
      const bool same =
          std::strcmp(files[a], files[b]) == 0 ||
          (ids[a].exists && ids[b].exists && ids[a].dev == ids[b].dev && ids[a].ino == ids[b].ino);
      if (same)
        return std::string("Error: prediction file ") + files[b] + " is " + files[a] +
               " given again\n";
    }
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  SetMessageStream(stderr);
  QuietInputChecks(false);
  RunOptions o;
  o.threads = AvailableCores();
  const Preset* preset = nullptr;
  // Given options win over the preset, whatever their order.
  std::optional<double> min_overlap, mmr_overlap;
  // Each of these stays unset until its option is seen, which keeps "not given" apart from "given
  // with the default value". An explicit --min-overlap 0.25 therefore still replaces the threshold
  // of a preset.
  std::optional<bool> inclusive, skip_numbers;
  std::optional<PpvDenominator> ppv;
  std::optional<Duplicates> duplicates;
  std::optional<ComplexFormat> format, reference_format;
  std::optional<bool> format_auto, reference_format_auto;
  enum {
    // Starts above the range of a character, so that no long option can be taken for a short one
    // in the switch.
    kMinOverlap = 1000,
    kMmrOverlap,
    kInclusive,
    kPpv,
    kPreset,
    kRestrictTo,
    kSkipNumbers,
    kMinSize,
    kDuplicates,
    kKeepDuplicates,
    kFormat,
    kReferenceFormat,
    kCliques,
    kMaxClique,
    kExclude,
    kDistance,
    kQuiet
  };
  static const option kLong[] = {{"output", required_argument, nullptr, 'o'},
                                 {"reference", required_argument, nullptr, 'r'},
                                 {"threads", required_argument, nullptr, 't'},
                                 {"min-overlap", required_argument, nullptr, kMinOverlap},
                                 {"mmr-overlap", required_argument, nullptr, kMmrOverlap},
                                 {"inclusive", no_argument, nullptr, kInclusive},
                                 {"ppv", required_argument, nullptr, kPpv},
                                 {"preset", required_argument, nullptr, kPreset},
                                 {"restrict-to", required_argument, nullptr, kRestrictTo},
                                 {"skip-numeric-proteins", no_argument, nullptr, kSkipNumbers},
                                 {"min-size", required_argument, nullptr, kMinSize},
                                 {"duplicates", required_argument, nullptr, kDuplicates},
                                 {"keep-duplicates", no_argument, nullptr, kKeepDuplicates},
                                 {"format", required_argument, nullptr, kFormat},
                                 {"reference-format", required_argument, nullptr, kReferenceFormat},
                                 {"cliques", no_argument, nullptr, kCliques},
                                 {"max-clique", required_argument, nullptr, kMaxClique},
                                 {"exclude", required_argument, nullptr, kExclude},
                                 {"distance", no_argument, nullptr, kDistance},
                                 {"quiet", no_argument, nullptr, kQuiet},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, 'V'},
                                 {nullptr, 0, nullptr, 0}};
  // Parses optarg and prints the error itself; the caller only has to leave with status 2 on
  // false. `to` is set only by a valid number.
  auto threshold = [&](const char* option, std::optional<double>& to) {
    double v;
    if (!ParseOverlap(optarg, v)) {
      std::fprintf(stderr, "Error: %s takes a number from 0 to below 1, not %s\n", option, optarg);
      return false;
    }
    to = v;
    return true;
  };
  // The leading colon keeps getopt from printing its own messages and makes it return ':' for a
  // missing argument instead of '?'. Both end in the default case, where OptionError words the
  // message.
  for (int c; (c = getopt_long(argc, argv, ":o:r:t:hV", kLong, nullptr)) != -1;) {
    switch (c) {
      case 'o':
        // optarg points into argv, which lasts as long as the program, so the pointer can be kept
        // without a copy.
        o.output = optarg;
        break;
      case 'r':
        o.reference = optarg;
        // It is -r that chooses the table form, even when just one prediction follows.
        o.table = true;
        break;
      case 't': {
        int64_t t;
        if (!ParseCount(optarg, t)) {
          std::fprintf(stderr, "Error: --threads takes a whole number of at least 1, not %s\n",
                       optarg);
          return 2;
        }
        // Capped while still 64 bits wide: 1000 becomes 256, and a value such as 4294967297 cannot
        // wrap to 1 in the conversion to unsigned.
        o.threads = static_cast<unsigned>(std::min<int64_t>(t, 256));
        break;
      }
      case kMinOverlap:
        if (!threshold("--min-overlap", min_overlap)) return 2;
        break;
      case kMmrOverlap:
        if (!threshold("--mmr-overlap", mmr_overlap)) return 2;
        break;
      case kInclusive:
        inclusive = true;
        break;
      case kPpv:
        if (std::strcmp(optarg, "marginal") == 0) {
          ppv = PpvDenominator::kMarginal;
        } else if (std::strcmp(optarg, "covered") == 0) {
          ppv = PpvDenominator::kCovered;
        } else {
          std::fprintf(stderr, "Error: --ppv takes marginal or covered, not %s\n", optarg);
          return 2;
        }
        break;
      case kPreset:
        preset = PresetOption(optarg);
        if (!preset) return 2;
        break;
      case kRestrictTo:
        o.restrict_to = optarg;
        break;
      case kSkipNumbers:
        skip_numbers = true;
        break;
      case kMinSize:
        if (!ParseCount(optarg, o.min_size)) {
          std::fprintf(stderr, "Error: --min-size takes a whole number of at least 1, not %s\n",
                       optarg);
          return 2;
        }
        break;
      case kDuplicates: {
        int k = 0;
        while (k < 3 && std::strcmp(optarg, kDuplicateNames[k]) != 0) ++k;
        // The search stopped at 3, past the last name, so the word matches none of them.
        if (k == 3) {
          std::fprintf(stderr,
                       "Error: --duplicates takes keep-first, keep-all or drop-all, not %s\n",
                       optarg);
          return 2;
        }
        duplicates = static_cast<Duplicates>(k);
        break;
      }
      case kKeepDuplicates:
        // Shares its variable with --duplicates, so whichever of the two options comes last on the
        // command line decides.
        duplicates = Duplicates::kKeepAll;
        break;
      case kDistance:
        o.distance = true;
        break;
      case kFormat:
      // Both options run through this block, and `c` picks the message and the targets. The layout
      // and the auto flag are stored together, so a repeated option replaces both parts of its
      // earlier setting.
      case kReferenceFormat: {
        ComplexFormat f;
        bool automatic;
        if (!ParseFormatOption(c == kFormat ? "--format" : "--reference-format", optarg, f,
                               automatic))
          return 2;
        (c == kFormat ? format : reference_format) = f;
        (c == kFormat ? format_auto : reference_format_auto) = automatic;
        break;
      }
      case kCliques:
        o.cliques = true;
        break;
      case kMaxClique:
        // ParseCount lets 1 through, but a clique needs two proteins, hence the second test. The
        // upper test keeps to kMaxCliqueK.
        if (!ParseCount(optarg, o.max_clique) || o.max_clique < 2 || o.max_clique > kMaxCliqueK) {
          std::fprintf(stderr, "Error: --max-clique takes a whole number from 2 to %lld, not %s\n",
                       static_cast<long long>(kMaxCliqueK), optarg);
          return 2;
        }
        o.cliques = true;
        break;
      case kExclude:
        o.exclude = optarg;
        o.cliques = true;
        break;
      case kQuiet:
        QuietInputChecks(true);
        break;
      case 'h':
        // Help and version end the program as soon as they are reached. A bad option before them
        // is reported first: --threads 0 -h ends with the error.
        return PrintOnStdout(UsageText());
      case 'V':
        return PrintVersion("cxeval-match");
      default:
        return OptionError("cxeval-match", c, argc, argv);
    }
  }
  // A call with no arguments gets the full usage text instead of a message about missing files.
  if (argc == 1) return UsageOnStderr(UsageText());
  // These checks come before the file names are stored. A distance run then passes through the
  // two-file branch below, so the first clustering lands in o.predictions and the second in
  // o.reference, where RunDistance receives them.
  if (o.distance) {
    if (o.table || o.output || o.restrict_to || preset || o.cliques || o.exclude)
      return UsageError(
          "--distance takes two files and none of -r, -o, --restrict-to, --preset, --cliques");
    // After the option loop optind is the index of the first argument that is not an option, so
    // the difference is the number of files given.
    if (argc - optind != 2) return UsageError("give the two clusterings to compare");
  }
  if (o.table) {
    if (argc - optind < 1) return UsageError("give the predicted files after -r reference_file");
    o.predictions.assign(argv + optind, argv + argc);
    // Checked before any file is read; a repeat counts as a wrong command line and gives status 2,
    // like the option errors.
    std::string repeated = RepeatedFile(o.predictions);
    if (!repeated.empty()) {
      ReportError("%s", repeated.c_str());
      return 2;
    }
  } else {
    if (argc - optind != 2) return UsageError("give the predicted file and the reference file");
    // In the two-file form the prediction comes first and the reference second, the reverse of the
    // -r form.
    o.predictions = {argv[optind]};
    o.reference = argv[optind + 1];
  }
  // The preset has to be laid down first and the given options on top of it. The other way round,
  // it would overwrite what the user asked for.
  if (preset) {
    o.conventions = preset->conventions;
    o.duplicates = preset->duplicates;
    o.skip_numeric_proteins = preset->skip_numeric_proteins;
  }
  if (min_overlap) o.conventions.min_overlap = *min_overlap;
  if (mmr_overlap) o.conventions.mmr_overlap = *mmr_overlap;
  // The option can only switch this on, so a preset that is inclusive stays so. The same holds for
  // skip_numbers below.
  if (inclusive) o.conventions.inclusive = *inclusive;
  if (ppv) o.conventions.ppv = *ppv;
  if (duplicates) o.duplicates = *duplicates;
  if (skip_numbers) o.skip_numeric_proteins = *skip_numbers;
  // --format speaks for every file, so it sets the reference too, and --reference-format then
  // replaces that part. The order of these two lines matters, not the order on the command line:
  // "--reference-format counted --format members" still reads the reference as counted.
  if (format) o.format = o.reference_format = *format;
  if (reference_format) o.reference_format = *reference_format;
  // The auto flags follow the same rule as the layouts: first for all files, then for the
  // reference alone.
  if (format_auto) o.format_auto = o.reference_format_auto = *format_auto;
  if (reference_format_auto) o.reference_format_auto = *reference_format_auto;
  // Printed after the overrides, so the line shows the settings the run will use, which may differ
  // from those of the bare preset.
  if (preset) std::fprintf(stderr, "Preset %s: %s\n", preset->name, ConventionText(o).c_str());

  // Gathers the files the run will read, so that CheckOutputs sees them next to the output before
  // Run starts. A new option that names an input file has to be added here too.
  std::vector<const char*> inputs = o.predictions;
  inputs.push_back(o.reference);
  if (o.restrict_to) inputs.push_back(o.restrict_to);
  if (o.exclude) inputs.push_back(o.exclude);
  std::vector<const char*> outputs;
  if (o.output) outputs.push_back(o.output);
  std::string clash = CheckOutputs(inputs, outputs);
  if (!clash.empty()) {
    ReportError("%s", clash.c_str());
    // From here on a failure gives status 1; status 2 is kept for command lines that could not be
    // accepted.
    return 1;
  }

  std::string report;
  // The run fills `report` through the reference and prints none of it here. The lambda is what
  // lets RunCatchingFailures wrap either kind of run in the same way.
  const int status =
      RunCatchingFailures([&] { return o.distance ? RunDistance(o, report) : Run(o, report); });
  // The measures are printed only once the output files are in place.
  if (!FinishOutputs(status == 0)) return 1;
  std::fwrite(report.data(), 1, report.size(), stdout);
  // Output is buffered, so a full disk or a closed pipe may show only at the flush; ferror also
  // catches a failure in the fwrite before it. Without this check a cut-off report would end with
  // status 0.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    ReportError("Error: cannot write file (standard output)\n");
    return 1;
  }
  return 0;
}
