/*
 * Holds what the subcommands of cxeval-prepare share: option parsing, guarded outputs, and the way
 * from annotation rows to sorted gene-term pairs. OptionLoop::Next stores the shared options
 * itself and hands the others to its caller. Guarded wraps a run so that its outputs are kept only
 * when it succeeds. Both ReadGeneAnnotations overloads meet in ReadAnnotations, which needs a
 * loaded Ontology and books the fate of the rows in AnnotationStats. Errors in reading are printed
 * here through ReportError, and the callers get only false.
 */
#include "prepare/common.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <unordered_map>

#include "common/name_index.h"
#include "common/outputs.h"
#include "common/program.h"
#include "common/reader.h"
#include "common/writer.h"
#include "ontology/gaf.h"
#include "prepare/go_data.h"

namespace cxeval::prepare {

bool ParseCount(const char* text, uint64_t& out) {
  if (!text || !*text) return false;
  uint64_t v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    uint64_t d = static_cast<uint64_t>(*p - '0');
    // Tests v * 10 + d <= UINT64_MAX without computing it. At v = 1844674407370955161 a further 5
    // gives just UINT64_MAX and passes, a 6 is refused.
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  out = v;
  return true;
}

namespace {

// Splits "a,b,c" into its items; false when one is empty.
bool SplitList(const char* text, std::vector<std::string>& items) {
  items.clear();
  std::string_view s(text ? text : "");
  for (;;) {
    size_t comma = s.find(',');
    std::string_view item = s.substr(0, comma);
    // Refuses "", "a,,b" and "a,", and a null text too, which was turned into an empty one above.
    if (item.empty()) return false;
    items.emplace_back(item);
    if (comma == std::string_view::npos) return true;
    s.remove_prefix(comma + 1);
  }
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

}  // namespace

bool ParseAspects(const char* text, std::array<bool, 4>& selected) {
  std::vector<std::string> items;
  if (!SplitList(text, items)) return false;
  // Only BP, MF and CC can be set, so ReadAnnotations leaves out rows of any other aspect. After
  // an unknown item `selected` holds just the items before it.
  selected = {false, false, false, false};
  for (const std::string& item : items) {
    std::string u = Upper(item);
    if (u == "BP") {
      selected[static_cast<int>(Aspect::kBP)] = true;
    } else if (u == "MF") {
      selected[static_cast<int>(Aspect::kMF)] = true;
    } else if (u == "CC") {
      selected[static_cast<int>(Aspect::kCC)] = true;
    } else {
      return false;
    }
  }
  return true;
}

bool ParseCodes(const char* text, std::vector<std::string>& codes) {
  if (!SplitList(text, codes)) return false;
  // ReadAnnotations compares the codes byte by byte, so "iea" has to become "IEA" here.
  for (std::string& c : codes) c = Upper(c);
  // Only "none" alone means no codes; in "none,IEA" it is kept as a code like the others.
  if (codes.size() == 1 && codes[0] == "NONE") codes.clear();
  return true;
}

bool ParseRelations(const char* text, uint32_t& mask) {
  std::vector<std::string> items;
  if (!SplitList(text, items)) return false;
  mask = 0;
  for (const std::string& item : items) {
    if (item == "all") {
      mask |= kTruePathRelations | RelationBit(Relation::kRegulates) |
              RelationBit(Relation::kPositivelyRegulates) |
              RelationBit(Relation::kNegativelyRegulates);
    } else if (item == "is_a") {
      mask |= RelationBit(Relation::kIsA);
    } else if (item == "part_of") {
      mask |= RelationBit(Relation::kPartOf);
    } else if (item == "regulates") {
      // Sets its own bit only; the positive and negative forms have to be named as well, or taken
      // in by "all".
      mask |= RelationBit(Relation::kRegulates);
    } else if (item == "positively_regulates") {
      mask |= RelationBit(Relation::kPositivelyRegulates);
    } else if (item == "negatively_regulates") {
      mask |= RelationBit(Relation::kNegativelyRegulates);
    } else {
      return false;
    }
  }
  return true;
}

bool ParseIdColumn(const char* text, int& column) {
  for (int c : {2, 3, 11}) {
    // Compared as text, so "02" or "+2" is refused.
    if (std::to_string(c) == text) {
      column = c;
      return true;
    }
  }
  return false;
}

std::string_view GeneName(const GafRecord& rec, int column) {
  if (column == 2) return rec.db_object_id;
  if (column == 3) return rec.db_object_symbol;
  // The part before the first '|', or the whole field without one; it is empty when the row has no
  // synonyms, which ReadAnnotations counts as no_gene.
  return rec.synonyms.substr(0, rec.synonyms.find('|'));
}

OptionLoop::OptionLoop(const char* subcommand, const char* usage, int argc, char** argv,
                       SharedOptions shared, std::initializer_list<option> own,
                       const char* short_options)
    : subcommand_(subcommand),
      usage_(usage),
      argc_(argc),
      argv_(argv),
      shared_(shared),
      short_(short_options) {
  // Next handles these codes itself, so an option in `own` with one of them would never reach the
  // caller. The short forms work only if short_options lists them.
  long_ = {{"obo", required_argument, nullptr, 'g'},
           {"gaf", required_argument, nullptr, 'a'},
           {"output", required_argument, nullptr, 'o'},
           {"drop", required_argument, nullptr, kDropOption},
           {"id-column", required_argument, nullptr, kIdColumnOption},
           {"help", no_argument, nullptr, 'h'},
           {"version", no_argument, nullptr, kVersionOption}};
  long_.insert(long_.end(), own.begin(), own.end());
  long_.push_back({nullptr, 0, nullptr, 0});
  // getopt keeps its position in globals; 0 makes it start afresh, so a second command line in one
  // process is read from its beginning.
  optind = 0;
  opterr = 0;
}

// Returns a code from `own`, the -1 at the end of the options, or what Stop returns; a shared
// option is stored and the loop goes on.
int OptionLoop::Next() {
  for (;;) {
    int c = getopt_long(argc_, argv_, short_, long_.data(), nullptr);
    switch (c) {
      case 'g':
        *shared_.obo = optarg;
        break;
      case 'a':
        *shared_.gaf = optarg;
        break;
      case 'o':
        *shared_.output = optarg;
        break;
      case kDropOption:
        if (!ParseCodes(optarg, *shared_.drop)) {
          return Stop(UsageError(subcommand_, std::string("bad --drop ") + optarg));
        }
        break;
      case kIdColumnOption:
        if (!ParseIdColumn(optarg, *shared_.id_column)) {
          return Stop(UsageError(subcommand_, std::string("bad --id-column ") + optarg));
        }
        break;
      case 'h':
        return Stop(PrintOnStdout(usage_));
      case kVersionOption:
        return Stop(PrintVersion("cxeval-prepare"));
      case ':':
      case '?':
        return Stop(OptionError(subcommand_, c, argc_, argv_));
      default:
        return c;
    }
  }
}

bool ReportGafError(const char* path, uint64_t line) {
  if (line == 0) {
    ReportError("Error: cannot open file %s for read\n", path);
  } else {
    // An ontology given as the annotations: say so rather than count columns.
    const char* hint = HasTermStanza(path) ? " (an ontology file: it goes with -g)" : "";
    ReportError("Error: too few columns in file %s line %llu%s\n", path,
                static_cast<unsigned long long>(line), hint);
  }
  return false;
}

int UsageError(const char* subcommand, const std::string& message) {
  // The cxeval:: is needed: without it the call would find this function again and never end.
  return cxeval::UsageError(("cxeval-prepare " + std::string(subcommand)).c_str(), message);
}

int OptionError(const char* subcommand, int code, int argc, char** argv) {
  return cxeval::OptionError(("cxeval-prepare " + std::string(subcommand)).c_str(), code, argc,
                             argv);
}

bool OutputRefused(const char* output, std::initializer_list<const char*> inputs) {
  if (!output || std::strcmp(output, "-") == 0) return false;
  std::vector<const char*> in;
  for (const char* p : inputs) {
    if (p) in.push_back(p);
  }
  std::string clash = CheckOutputs(in, {output});
  if (clash.empty()) return false;
  ReportError("%s", clash.c_str());
  return true;
}

int Guarded(const std::function<int()>& body) {
  FinishOutputs(false);  // nothing of an earlier run in this process is kept
  int status = RunCatchingFailures([&] {
    try {
      return body();
    } catch (const RunStopped&) {
      return kExitFailure;  // already reported
    }
  });
  // Outputs are kept only after kExitOk. A failure to finish them turns success into kExitFailure,
  // while an earlier failure keeps its own status.
  if (!FinishOutputs(status == kExitOk) && status == kExitOk) status = kExitFailure;
  return status;
}

bool LoadOntology(const char* path, Ontology& go, uint32_t follow, const char* annotations) {
  std::string error;
  if (ReadOntology(path, go, error, follow)) return true;
  // Only an ontology file without any term leads to the second look, and the hint is added only if
  // the annotations file does have a [Term] stanza.
  if (annotations && go.ids.empty() && error.rfind("Error: no [Term] stanza", 0) == 0 &&
      HasTermStanza(annotations)) {
    error += std::string(" (-g and -a swapped? ") + annotations + " is an ontology)";
  }
  ReportError("%s\n", error.c_str());
  return false;
}

void CaseMerges::Merge(std::string_view name, const std::string& first) {
  constexpr size_t kShown = 10;
  // The insert comes before the size test, so merged_ also holds the names not shown: of 13
  // different spellings 10 are printed and Finish reports 3. kShown must be the same in both.
  if (name == first || !merged_.emplace(name).second || merged_.size() > kShown) return;
  ReportError(
      "Warning: gene %s in file %s is merged with %s: cxeval does not tell names apart by "
      "letter case\n",
      std::string(name).c_str(), path_, first.c_str());
}

void CaseMerges::Finish() {
  constexpr size_t kShown = 10;
  if (merged_.size() > kShown)
    ReportError("Warning: %llu more gene names in file %s merged by letter case\n",
                static_cast<unsigned long long>(merged_.size() - kShown), path_);
}

namespace {

bool ReadAnnotations(const char* path, const GafRows* rows, const Ontology& go,
                     const AnnotationOptions& options, GeneAnnotations& out,
                     AnnotationStats& stats) {
  // Cleared first, so nothing from an earlier call is left, whatever the result.
  out = GeneAnnotations{};
  stats = AnnotationStats{};
  std::unordered_map<std::string, uint32_t> gene_index;  // in order of first appearance
  std::vector<std::string> names;
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  std::string key;
  CaseMerges merges(path);
  bool read = ForEachAnnotationRow(path, rows, stats, [&](const GafRecord& rec) {
    // A row is counted under the first test it fails, so the order of the tests decides which
    // number a row with several reasons adds to.
    if (rec.negated()) {
      ++stats.negated;
      return;
    }
    int64_t t = go.Find(rec.go_id);
    if (t < 0) {
      ++stats.unknown_term;
      return;
    }
    if (go.obsolete[t]) {
      ++stats.obsolete;
      return;
    }
    // The ontology's namespace decides; the row's column 9 only for a term
    // without one.
    Aspect aspect = go.aspect[t] != Aspect::kNone ? go.aspect[t] : AspectOfCode(rec.aspect);
    if (!options.aspects[static_cast<int>(aspect)]) {
      ++stats.other_aspect;
      return;
    }
    if (std::find(options.drop.begin(), options.drop.end(), rec.evidence) != options.drop.end()) {
      ++stats.dropped_evidence;
      return;
    }
    std::string_view gene = GeneName(rec, options.id_column);
    if (gene.empty()) {
      ++stats.no_gene;
      return;
    }
    ++stats.used;
    if (go.ids[t] != rec.go_id) ++stats.alt_ids;
    // The folded key finds the gene, while `names` keeps the spelling seen first.
    key.assign(gene);
    ProteinNameFold(key);
    auto [it, fresh] = gene_index.try_emplace(key, static_cast<uint32_t>(names.size()));
    if (fresh) {
      names.emplace_back(gene);
    } else {
      merges.Merge(gene, names[it->second]);
    }
    pairs.emplace_back(it->second, static_cast<uint32_t>(t));
  });
  if (!read) return false;
  merges.Finish();
  // Renumber the genes in byte order of their names.
  std::vector<uint32_t> order(names.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return names[a] < names[b]; });
  // The inverse of `order`: names c, a, b give the order 1, 2, 0 and the ranks 2, 0, 1, so a pair
  // of gene 0 moves to gene 2.
  std::vector<uint32_t> rank(names.size());
  out.genes.resize(names.size());
  for (uint32_t r = 0; r < order.size(); ++r) {
    rank[order[r]] = r;
    out.genes[r] = std::move(names[order[r]]);
  }
  for (auto& p : pairs) p.first = rank[p.first];
  std::sort(pairs.begin(), pairs.end());
  // unique drops only neighbours, hence the sort before it. Rows that differ only in evidence
  // become one pair, so `used` can exceed the number of pairs.
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  out.pairs = std::move(pairs);
  // Rows that were all left out still count as rows: the result is then true with no genes.
  return RequireRows(path, stats);
}

}  // namespace

bool ReadGeneAnnotations(const char* path, const Ontology& go, const AnnotationOptions& options,
                         GeneAnnotations& out, AnnotationStats& stats) {
  return ReadAnnotations(path, nullptr, go, options, out, stats);
}

bool ReadGeneAnnotations(const GafRows& rows, const Ontology& go, const AnnotationOptions& options,
                         GeneAnnotations& out, AnnotationStats& stats) {
  return ReadAnnotations(rows.path(), &rows, go, options, out, stats);
}

bool RequireRows(const char* path, const AnnotationStats& stats) {
  if (stats.rows > 0) return true;
  ReportError("Error: no annotation rows in file %s\n", path);
  return false;
}

void ReportAnnotationStats(const AnnotationStats& s) {
  // uint64_t may be unsigned long, which does not match %llu; the arguments below follow the order
  // of the text.
  auto u = [](uint64_t v) { return static_cast<unsigned long long>(v); };
  ReportError(
      "annotation rows: %llu, used %llu (%llu by an alt_id); left out: %llu NOT, %llu obsolete "
      "term, %llu term not in the ontology, %llu other ontology, %llu dropped evidence, %llu "
      "without gene\n",
      u(s.rows), u(s.used), u(s.alt_ids), u(s.negated), u(s.obsolete), u(s.unknown_term),
      u(s.other_aspect), u(s.dropped_evidence), u(s.no_gene));
}

}  // namespace cxeval::prepare
