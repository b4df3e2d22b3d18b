// cxeval-prepare complexes: a complex file as every program reads it, from
// the layouts predictors write, the catalogues biologists compare with, or
// GO's own complexes; member names mapped on the way.
#include "prepare/complexes.h"

#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/input_checks.h"
#include "common/name_index.h"
#include "common/reader.h"
#include "common/writer.h"
#include "ontology/gaf.h"
#include "prepare/catalogues.h"
#include "prepare/common.h"
#include "prepare/location_table.h"
#include "prepare/subcommands.h"

namespace cxeval::prepare {

namespace {

// Turns command-line options and input files into complexes held in memory, filters them, and
// writes them one per line. Parse checks the whole option set before anything is read;
// MakeComplexes then gathers the raw complexes, from catalogue files or through GoComplexes. It
// renames members through a NameMap, which must be filled before the first complex is handled,
// drops repeats and complexes of unwanted size, and composes a summary as it counts. Complexes
// writes the result and reports that summary last. State passes through the options, the list of
// complexes and the counters; nothing is kept in globals.
constexpr const char* kName = "complexes";
constexpr const char* kGoRoot = "GO:0032991";  // protein-containing complex

// The defaults quoted here are plain text, so a changed default must be changed here too:
// "default: 3" for --id-column, for instance, repeats the initial value of id_column in
// AnnotationOptions.
constexpr const char* kUsage =
    "Usage: cxeval-prepare complexes [--from FORMAT] [options] FILE... [-o OUT]\n"
    "       cxeval-prepare complexes --from go -g ONTOLOGY.obo -a ANNOTATIONS.gaf [options]\n"
    "Writes a complex file as every program of the package reads it: one complex per\n"
    "line, its label, then its members, separated by spaces.\n"
    "\n"
    "Formats (--from):\n"
    "  cxeval         a label, then the members\n"
    "  members        every token a member (MCL, ClusterONE); labels C1, C2, ... by line\n"
    "  counted        an id, the number of members, then the members\n"
    "  rows           one member per row, tab-separated (--complex-column, --member-column)\n"
    "  corum          CORUM allComplexes.txt (releases 3, 4 and 5)\n"
    "  complexportal  Complex Portal ComplexTAB\n"
    "  humap          hu.MAP 2 or 3 complexes (CSV)\n"
    "  go             GO's complexes: the cellular-component terms below GO:0032991\n"
    "                 (is_a, part_of), each with the genes annotated to it or below it\n"
    "  auto           each file: a catalogue by its header, else cxeval, members or\n"
    "                 counted, as its lines look (said on standard error)\n"
    "Without --from, the catalogues (corum, complexportal, humap) are recognised by\n"
    "their header line; the other formats must be named.\n"
    "\n"
    "  -o, --output FILE        write to FILE, gzip when it ends in .gz (default: standard "
    "output)\n"
    "      --names KIND         uniprot, symbol or entrez: the member column of a catalogue\n"
    "                           that has several (default: symbol where there is one)\n"
    "      --map FILE           rename members: lines \"FROM TO\" (tab or blanks); a name\n"
    "                           with several targets becomes all of them\n"
    "      --map-gaf GAF        rename members from GAF column 2 to column 3\n"
    "      --map-to 3|11        with --map-gaf: column 3, or 11 for its first synonym\n"
    "                           (default: 3)\n"
    "      --organism NAME      CORUM organism (\"Human\") or Complex Portal taxon id (9606)\n"
    "      --min-size N         leave out complexes of fewer than N members (default: 1)\n"
    "      --max-size N         leave out complexes of more than N members (default: no limit)\n"
    "      --dedup              leave out a complex whose members repeat an earlier one's\n"
    "      --sets all|none      Complex Portal molecule sets [P1,P2](0): keep all of their\n"
    "                           members, or leave them out (default: none)\n"
    "      --max-confidence N   hu.MAP: keep complexes of confidence 1 to N\n"
    "      --complex-column C   rows: the column of the complex id, a number from 1 or a\n"
    "                           header name (default: 1)\n"
    "      --member-column C    rows: the column of the member (default: 2)\n"
    "  -g, --obo FILE           go: the ontology, OBO 1.2/1.4\n"
    "  -a, --gaf FILE           go: the annotations, GAF 2.x\n"
    "      --drop CODES         go: evidence codes to leave out, or none (default: none)\n"
    "      --id-column 2|3|11   go: GAF column naming the genes: 2 database id, 3 symbol,\n"
    "                           11 first synonym (default: 3)\n"
    "      --min-genes N        go: leave out terms with fewer than N genes (default: 3)\n"
    "      --max-genes N        go: leave out terms with more than N genes (default: 100)\n"
    "  -h, --help               show this text\n"
    "      --version            show the version\n"
    "Names are compared as cxeval compares them (ASCII letter case ignored). Members\n"
    "without a mapping, molecules that are not proteins and names with a blank are\n"
    "left out; a summary of what was read, kept and left out goes to standard error.\n";

// MakeComplexes takes the base type, so it never learns the output path; only Parse and Complexes
// deal with it.
struct Options : ComplexesOptions {
  const char* output = nullptr;
};

// Returns -1 when the run should go on to Complexes; RunSubcommand takes a status of 0 or more as
// the end of the run. Values are checked one by one inside the loop, while conflicts between
// options wait until after it, so the order of options on the command line does not matter to
// them.
int Parse(int argc, char** argv, Options& o) {
  // These values come back from Next in the same variable as short option characters and the
  // shared long options 900 to 902, so they start above both. A value added here must stay
  // distinct from those and from -1 and kStop.
  enum {
    kFrom = 1000,
    kNames,
    kMap,
    kMapGaf,
    kMapTo,
    kOrganism,
    kMinSize,
    kMaxSize,
    kDedup,
    kSets,
    kMaxConfidence,
    kComplexColumn,
    kMemberColumn,
    kMinGenes,
    kMaxGenes,
  };
  // These flags record that an option was given at all, which its stored value could not show:
  // --min-genes with its default value still needs --from go.
  bool genes_given = false;
  bool sets_given = false, confidence_given = false, columns_given = false;
  auto bad = [](const char* what, const char* value) {
    return UsageError(kName, std::string("bad ") + what + " " + value);
  };
  OptionLoop options(kName, kUsage, argc, argv,
                     {&o.obo, &o.gaf, &o.output, &o.annotations.drop, &o.annotations.id_column},
                     {
                         {"from", required_argument, nullptr, kFrom},
                         {"names", required_argument, nullptr, kNames},
                         {"map", required_argument, nullptr, kMap},
                         {"map-gaf", required_argument, nullptr, kMapGaf},
                         {"map-to", required_argument, nullptr, kMapTo},
                         {"organism", required_argument, nullptr, kOrganism},
                         {"min-size", required_argument, nullptr, kMinSize},
                         {"max-size", required_argument, nullptr, kMaxSize},
                         {"dedup", no_argument, nullptr, kDedup},
                         {"sets", required_argument, nullptr, kSets},
                         {"max-confidence", required_argument, nullptr, kMaxConfidence},
                         {"complex-column", required_argument, nullptr, kComplexColumn},
                         {"member-column", required_argument, nullptr, kMemberColumn},
                         {"min-genes", required_argument, nullptr, kMinGenes},
                         {"max-genes", required_argument, nullptr, kMaxGenes},
                     });
  for (int c; (c = options.Next()) != -1;) {
    if (c == OptionLoop::kStop) return options.status();
    uint64_t v;
    switch (c) {
      case kFrom:
        // Three states result: a named layout sets layout_given, auto sets layout_auto, and
        // without --from both stay unset and the header decides. Both flags are assigned each
        // time, so the last of several --from options wins.
        o.layout_auto = std::string_view(optarg) == "auto";
        if (!o.layout_auto && !ParseLayout(optarg, o.layout)) return bad("--from", optarg);
        o.layout_given = !o.layout_auto;
        break;
      case kNames: {
        std::string s = optarg;
        if (s == "uniprot") {
          o.catalogue.names = NameKind::kUniprot;
        } else if (s == "symbol") {
          o.catalogue.names = NameKind::kSymbol;
        } else if (s == "entrez") {
          o.catalogue.names = NameKind::kEntrez;
        } else {
          return bad("--names", optarg);
        }
        break;
      }
      case kMap:
        o.map = optarg;
        break;
      case kMapGaf:
        o.map_gaf = optarg;
        break;
      case kMapTo:
        if (std::string(optarg) != "3" && std::string(optarg) != "11")
          return bad("--map-to", optarg);
        // The test above leaves only "3" and "11", so the first character is enough to tell them
        // apart.
        o.map_to = optarg[0] == '3' ? 3 : 11;
        break;
      case kOrganism:
        if (!*optarg) return bad("--organism", optarg);
        o.catalogue.organism = optarg;
        break;
      case kMinSize:
      case kMaxSize:
        // Both options share the parsing, and c picks the message and the field. v is read only
        // after ParseCount has succeeded, as it has no value before.
        if (!ParseCount(optarg, v)) return bad(c == kMinSize ? "--min-size" : "--max-size", optarg);
        (c == kMinSize ? o.min_size : o.max_size) = v;
        break;
      case kDedup:
        o.dedup = true;
        break;
      case kSets:
        if (std::string(optarg) != "all" && std::string(optarg) != "none")
          return bad("--sets", optarg);
        o.catalogue.all_set_members = optarg[0] == 'a';
        sets_given = true;
        break;
      case kMaxConfidence:
        // Confidences are counted from 1, so a limit of 0 would keep nothing and is refused as a
        // bad value.
        if (!ParseCount(optarg, v) || v == 0) return bad("--max-confidence", optarg);
        o.catalogue.max_confidence = v;
        confidence_given = true;
        break;
      case kComplexColumn:
      case kMemberColumn:
        if (!*optarg)
          return bad(c == kComplexColumn ? "--complex-column" : "--member-column", optarg);
        (c == kComplexColumn ? o.catalogue.complex_column : o.catalogue.member_column) = optarg;
        columns_given = true;
        break;
      case kMinGenes:
      case kMaxGenes:
        if (!ParseCount(optarg, v))
          return bad(c == kMinGenes ? "--min-genes" : "--max-genes", optarg);
        (c == kMinGenes ? o.min_genes : o.max_genes) = v;
        genes_given = true;
        break;
    }
  }
  // When getopt_long is done, optind stands at the first argument that is not an option; the rest
  // are the input files, kept in the order given.
  for (; optind < argc; ++optind) o.files.push_back(argv[optind]);
  const bool go = o.layout_given && o.layout == Layout::kGo;
  if (go) {
    if (!o.files.empty())
      return UsageError(kName, "--from go reads -g and -a, not " + std::string(o.files[0]));
    if (!o.obo || !o.gaf)
      return UsageError(kName, "--from go needs the ontology (-g) and the annotations (-a)");
  } else {
    // GO options without --from go are refused rather than ignored. "--drop none" passes, because
    // it leaves the list of codes empty, just as when the option is absent.
    if (o.obo || o.gaf || !o.annotations.drop.empty() || o.annotations.id_column != 3 ||
        genes_given)
      return UsageError(
          kName, "-g, -a, --drop, --id-column, --min-genes and --max-genes go with --from go");
    if (o.files.empty()) return UsageError(kName, "give the complex files");
  }
  if (o.annotations.id_column != 2 && o.annotations.id_column != 3 && o.annotations.id_column != 11)
    return UsageError(kName, "bad --id-column");
  if (o.map_to != 3 && !o.map_gaf) return UsageError(kName, "--map-to goes with --map-gaf");
  // This check and the two after it apply only to a named layout. With auto or without --from the
  // layout of each file is not known until it is read, so the options are accepted here.
  if (o.layout_given && !go && columns_given && o.layout != Layout::kRows)
    return UsageError(kName, "--complex-column and --member-column go with --from rows");
  if (o.layout_given && sets_given && o.layout != Layout::kComplexPortal)
    return UsageError(kName, "--sets goes with --from complexportal");
  if (o.layout_given && confidence_given && o.layout != Layout::kHumap)
    return UsageError(kName, "--max-confidence goes with --from humap");
  // These layouts have neither an organism nor a choice of name columns, so --organism and --names
  // would have no effect on them. hu.MAP has names to choose from but no organism, hence the
  // separate no_organism.
  const bool simple =
      o.layout_given &&
      (o.layout == Layout::kCxeval || o.layout == Layout::kMembers ||
       o.layout == Layout::kCounted || o.layout == Layout::kRows || o.layout == Layout::kGo);
  const bool no_organism = simple || (o.layout_given && o.layout == Layout::kHumap);
  if (no_organism && !o.catalogue.organism.empty())
    return UsageError(kName, "--organism goes with the catalogues (corum, complexportal)");
  if (simple && o.catalogue.names != NameKind::kDefault)
    return UsageError(kName, "--names goes with the catalogues (corum, complexportal, humap)");
  if (o.min_size > o.max_size) return UsageError(kName, "--min-size is above --max-size");
  if (o.output) {
    // Each input is compared with the output before any work, since writing over a file that is
    // still to be read would destroy it. Null entries, for options not given, are skipped.
    if (OutputRefused(o.output, {o.obo, o.gaf, o.map, o.map_gaf})) return kExitFailure;
    for (const char* f : o.files)
      if (OutputRefused(o.output, {f})) return kExitFailure;
  }
  return -1;
}

// GO's complexes: every term below the root, with the genes annotated to it
// or to a term below it, in byte order; terms in order of their ids.
bool GoComplexes(const ComplexesOptions& o, std::vector<RawComplex>& out,
                 uint64_t& terms_out_of_range) {
  // Annotations are carried upwards, from each gene's terms to their ancestors, and collected at
  // the terms below the root. Returns false once an error has been printed. The caller's
  // terms_out_of_range is added to, not reset.
  Ontology go;
  if (!LoadOntology(o.obo, go, kTruePathRelations, o.gaf)) return false;
  int64_t root = go.Find(kGoRoot);
  if (root < 0 || go.obsolete[root]) {
    ReportError("Error: file %s has no term %s (protein-containing complex)\n", o.obo, kGoRoot);
    return false;
  }
  // The terms below the root along is_a and part_of.
  std::vector<uint8_t> below(go.size(), 0);
  // The root is pushed without being marked in below, so it does not become a complex itself: with
  // B under A under the root, a gene annotated to B counts for B and A, but not for the root.
  std::vector<uint32_t> stack{static_cast<uint32_t>(root)};
  while (!stack.empty()) {
    uint32_t t = stack.back();
    stack.pop_back();
    for (uint32_t k = go.child_begin[t]; k < go.child_begin[t + 1]; ++k) {
      const GoEdge& e = go.children[k];
      // The mark doubles as the visited test. Setting it before the push means that a term reached
      // through several parents is expanded only once.
      if (!(kTruePathRelations & RelationBit(e.rel)) || below[e.term]) continue;
      below[e.term] = 1;
      stack.push_back(e.term);
    }
  }
  AnnotationOptions ann_options = o.annotations;
  // Clears the defaults, which select three aspects, so that only cellular-component annotations
  // remain.
  ann_options.aspects = {};
  ann_options.aspects[static_cast<int>(Aspect::kCC)] = true;
  GeneAnnotations ann;
  AnnotationStats stats;
  if (!ReadGeneAnnotations(o.gaf, go, ann_options, ann, stats)) return false;
  std::vector<std::vector<uint32_t>> genes(go.size());
  AncestorWalk walk(go);
  std::vector<uint32_t> direct;
  // The pairs ascend by gene, so the pairs of one gene stand together and the inner loop moves i
  // past them. With (0,5), (0,9), (1,5) the first round takes gene 0 with terms 5 and 9 and leaves
  // i at 2; the second takes gene 1. Unsorted pairs would split a gene into several rounds and
  // list it twice under a term.
  for (size_t i = 0; i < ann.pairs.size();) {
    uint32_t g = ann.pairs[i].first;
    direct.clear();
    for (; i < ann.pairs.size() && ann.pairs[i].first == g; ++i)
      direct.push_back(ann.pairs[i].second);
    // One walk per gene visits a term once even when several of the gene's terms lead to it, so
    // the gene enters each list once. Genes come in ascending index, which is byte order of their
    // names, so the lists need no sorting.
    walk.Run(direct.begin(), direct.end(), kTruePathRelations, [&](uint32_t t) {
      if (below[t]) genes[t].push_back(g);
    });
  }
  std::vector<uint32_t> terms;
  uint64_t with_genes = 0;
  for (uint32_t t = 0; t < go.size(); ++t) {
    if (genes[t].empty()) continue;
    ++with_genes;
    // Both limits are inclusive: with limits 3 and 100, a term with 3 or 100 genes stays, while
    // one with 2 or 101 is counted as out of range. Terms without genes were passed over before
    // and count nowhere.
    if (genes[t].size() < o.min_genes || genes[t].size() > o.max_genes) {
      ++terms_out_of_range;
      continue;
    }
    terms.push_back(t);
  }
  // Sorting by id makes the order of the output independent of the order of terms in the ontology
  // file.
  std::sort(terms.begin(), terms.end(),
            [&](uint32_t a, uint32_t b) { return go.ids[a] < go.ids[b]; });
  for (uint32_t t : terms) {
    RawComplex& c = out.emplace_back();
    c.label = go.ids[t];
    c.file = o.gaf;
    for (uint32_t g : genes[t]) c.members.push_back(ann.genes[g]);
  }
  // The %llu format needs exactly unsigned long long, and uint64_t is a different type on some
  // platforms.
  auto u = [](uint64_t v) { return static_cast<unsigned long long>(v); };
  ReportError("ontology: %llu terms (%llu obsolete)\n", u(go.size()), u(go.obsolete_count));
  ReportAnnotationStats(stats);
  ReportError(
      "complex terms with genes: %llu, %llu of them with fewer than %llu or more than %llu genes\n",
      u(with_genes), u(terms_out_of_range), u(o.min_genes), u(o.max_genes));
  return true;
}

// Folded name -> the names it maps to.
struct NameMap {
  // Gives each folded name its position in targets, so the two must grow together; Add is the
  // place where both do.
  NameIndex index;
  std::vector<std::vector<std::string>> targets;
  void Add(std::string_view from, std::string_view to) {
    std::string key(from);
    ProteinNameFold(key);
    // The next free position is offered as the value. With two lists present, a new name gets 2,
    // which equals targets.size(), and a third list is appended; a known name gets back 0 or 1 and
    // its list is extended.
    int32_t k = index.FindOrInsert(key, static_cast<int32_t>(targets.size()));
    if (static_cast<size_t>(k) == targets.size()) targets.emplace_back();
    std::vector<std::string>& t = targets[k];
    // Targets are compared exactly, so two spellings that differ in letter case are both stored;
    // MakeComplexes folds them later and keeps the first.
    if (std::find(t.begin(), t.end(), to) == t.end()) t.emplace_back(to);
  }
};

bool ReadMap(const char* path, NameMap& map) {
  ByteReader in;
  if (!in.Open(path, true, true)) {
    ReportError("Error: cannot open file %s for read\n", path);
    return false;
  }
  std::string error;
  ForEachLine(in, [&](std::string_view v, uint64_t n) {
    // The first test also catches a line of length zero, for which front() would be undefined; its
    // place before the '#' test matters.
    if (TrimBlanks(v).empty() || v.front() == '#') return true;
    // Tab-separated when there is a tab (names may hold spaces), else blanks.
    const char* seps = v.find('\t') != std::string_view::npos ? "\t" : " \t";
    // Only the first two fields count. "P1 ABC D" gives P1 and ABC, the rest being ignored,
    // whereas with a tab after P1 the target is the whole "ABC D". A line with one field leaves b
    // at npos and is an error.
    size_t a = v.find_first_not_of(seps);
    size_t a_end = v.find_first_of(seps, a);
    size_t b = a_end == std::string_view::npos ? a_end : v.find_first_not_of(seps, a_end);
    if (b == std::string_view::npos) {
      error = std::string("Error: a name without its target in file ") + path + " line " +
              std::to_string(n);
      return false;
    }
    size_t b_end = v.find_first_of(seps, b);
    map.Add(TrimBlanks(v.substr(a, a_end - a)),
            TrimBlanks(v.substr(b, b_end == std::string_view::npos ? b_end : b_end - b)));
    return true;
  });
  if (!error.empty()) {
    ReportError("%s\n", error.c_str());
    return false;
  }
  return true;
}

bool ReadMapGaf(const char* path, int to_column, NameMap& map) {
  // ForEachGafRow needs the counters, but they are not reported here. Each data row contributes,
  // whatever its qualifier or evidence, because only the two names matter; the many rows of one
  // gene add their target once.
  AnnotationStats stats;
  return ForEachGafRow(path, stats, [&](const GafRecord& rec) {
    std::string_view to = GeneName(rec, to_column);
    if (!rec.db_object_id.empty() && !to.empty()) map.Add(rec.db_object_id, to);
  });
}

// A blank separates the fields of an output line, so a name containing one would be read back as
// two members.
bool HasBlank(std::string_view s) {
  return s.find_first_of(" \t\n\r\v\f") != std::string_view::npos;
}

// With a mapping, members_read is the sum of mapped and unmapped, and several_targets is a part of
// mapped. Each complex reaching the filter is counted in exactly one of empty, small, large,
// duplicate and kept.
struct Summary {
  uint64_t members_read = 0, mapped = 0, unmapped = 0, several_targets = 0, unwritable = 0,
           repeated = 0;
  uint64_t empty = 0, small = 0, large = 0, duplicate = 0, kept = 0;
  std::vector<std::string> unmapped_names;  // the first few
};

}  // namespace

// Appends to kept and summary without clearing them, and returns false once an error has been
// printed. The steps depend on their order: read, expand nested complexes, load the maps, then
// rename and filter.
bool MakeComplexes(const ComplexesOptions& o, std::vector<RawComplex>& kept, std::string& summary) {
  std::vector<RawComplex> complexes;
  CatalogueCounts counts;
  uint64_t out_of_range = 0;
  std::string error;
  bool nested = false;
  if (o.layout_given && o.layout == Layout::kGo) {
    if (!GoComplexes(o, complexes, out_of_range)) return false;
    // Terms outside the gene limits were read but not returned, so they are added back: 40
    // complexes and 10 terms out of range give "50 read", which agrees with the 10 reported as
    // left out.
    counts.complexes = complexes.size() + out_of_range;
  } else {
    for (const char* f : o.files) {
      // A copy for each file, so that the layout recognised for one does not carry over to the
      // next.
      Layout layout = o.layout;
      if (o.layout_auto) {
        // A catalogue by its header, else the complex-file layout its lines
        // look like.
        if (!RecogniseLayout(f, layout, error)) {
          const ComplexFormat g = CheckComplexLayout(f, ComplexFormat::kCxeval, true, "--from");
          layout = g == ComplexFormat::kMembers   ? Layout::kMembers
                   : g == ComplexFormat::kCounted ? Layout::kCounted
                                                  : Layout::kCxeval;
        }
      }
      // Without --from, the header read tells the catalogue (a pipe is read
      // once).
      if (!ReadCatalogue(f, layout, !o.layout_given && !o.layout_auto, o.catalogue, complexes,
                         counts, error)) {
        ReportError("%s\n", error.c_str());
        return false;
      }
      nested = nested || layout == Layout::kComplexPortal;
    }
    // Expansion waits until all files are read, so a complex may refer to one that stands in a
    // later file.
    if (nested && !ExpandNested(complexes, counts, error)) {
      ReportError("%s\n", error.c_str());
      return false;
    }
  }

  NameMap map;
  // Both sources may be given and fill the same map. If one sends P1 to A and the other sends it
  // to B, P1 becomes both.
  const bool mapping = o.map || o.map_gaf;
  if (o.map && !ReadMap(o.map, map)) return false;
  if (o.map_gaf && !ReadMapGaf(o.map_gaf, o.map_to, map)) return false;

  Summary s;
  std::vector<std::string> members;
  std::vector<std::string> keys;  // folded members of the complex
  // The first set is cleared for every complex; the second lives through the whole loop, as
  // --dedup compares across complexes and files.
  std::unordered_set<std::string> seen_in_complex, seen_sets;
  std::string key, set_key;
  NameIndex unmapped_seen;
  for (RawComplex& c : complexes) {
    members.clear();
    keys.clear();
    seen_in_complex.clear();
    // Takes a name as it will be written. The first spelling is kept: after "Abc", "ABC" is
    // counted as a repeat. members and keys grow together here, one folded key for each name. It
    // overwrites the shared key, so callers must not rely on key after calling it.
    auto add = [&](const std::string& name) {
      if (HasBlank(name) || name.empty()) {
        ++s.unwritable;
        return;
      }
      key = name;
      ProteinNameFold(key);
      if (!seen_in_complex.insert(key).second) {
        ++s.repeated;
        return;
      }
      members.push_back(name);
      keys.push_back(key);
    };
    for (const std::string& m : c.members) {
      ++s.members_read;
      if (!mapping) {
        add(m);
        continue;
      }
      key = m;
      ProteinNameFold(key);
      int32_t k = map.index.Find(key);
      if (k < 0) {
        ++s.unmapped;
        // s.unmapped counts occurrences, while unmapped_seen holds distinct folded names. A name
        // missing in three complexes adds 3 to the count but is listed once, and only the first
        // five names are kept.
        if (unmapped_seen.Find(key) < 0) {
          unmapped_seen.Insert(key, 0);
          if (s.unmapped_names.size() < 5) s.unmapped_names.push_back(m);
        }
        continue;
      }
      // Counts the member, not its targets: a member with two targets is one mapped member, yet
      // may add two names. Members that share a target shrink to one name, the others being
      // counted as repeats.
      ++s.mapped;
      if (map.targets[k].size() > 1) ++s.several_targets;
      for (const std::string& t : map.targets[k]) add(t);
    }
    // Sizes are judged after renaming and removal of repeats: A, a and B make 2 members and fail a
    // minimum of 3. The empty case comes first, so such a complex is counted as without members,
    // not as too small.
    if (members.empty()) {
      ++s.empty;
      continue;
    }
    if (members.size() < o.min_size) {
      ++s.small;
      continue;
    }
    if (members.size() > o.max_size) {
      ++s.large;
      continue;
    }
    // The sorted folded names form one key, so order, letter case and label play no part. The
    // newline cannot occur in a name, as add refuses blanks, which keeps AB, C apart from A, BC.
    // Only keys are sorted, so members keep their order. Complexes dropped for their size never
    // enter the set.
    if (o.dedup) {
      std::sort(keys.begin(), keys.end());
      set_key.clear();
      for (const std::string& k : keys) {
        set_key += k;
        set_key += '\n';
      }
      if (!seen_sets.insert(set_key).second) {
        ++s.duplicate;
        continue;
      }
    }
    ++s.kept;
    RawComplex& k = kept.emplace_back();
    // The label is the first field of the line, so it must exist and hold no blank, or members
    // would be misread: an empty one becomes "_", and "26S core" becomes "26S_core".
    k.label = c.label.empty() ? "_" : c.label;
    for (char& ch : k.label)
      if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f') ch = '_';
    k.members = members;
    k.file = c.file;
    k.line = c.line;
  }

  std::string line = "complexes: " + std::to_string(counts.complexes) + " read, " +
                     std::to_string(s.kept) + " kept";
  std::string dropped;
  // Adds nothing for a count of zero, so an empty string afterwards means that nothing was left
  // out. Counts of 2 and 3 give, for example, "2 without members, 3 below --min-size".
  auto part = [&](std::string& to, uint64_t n, const char* what) {
    if (!n) return;
    to += to.empty() ? "" : ", ";
    to += std::to_string(n) + " " + what;
  };
  part(dropped, counts.other_organism, "of another organism");
  part(dropped, counts.low_confidence, "above --max-confidence");
  part(dropped, out_of_range, "outside --min-genes/--max-genes");
  part(dropped, s.empty, "without members");
  part(dropped, s.small, "below --min-size");
  part(dropped, s.large, "above --max-size");
  part(dropped, s.duplicate, "repeating an earlier member set");
  summary += line + (dropped.empty() ? "" : "; left out: ") + dropped + "\n";
  std::string members_line = "members: " + std::to_string(s.members_read) + " read";
  if (mapping) {
    members_line += ", " + std::to_string(s.mapped) + " mapped (" +
                    std::to_string(s.several_targets) + " to several names), " +
                    std::to_string(s.unmapped) + " unmapped";
  }
  std::string left;
  part(left, counts.unnamed, "without a name (None)");
  part(left, counts.non_protein, "molecules that are not proteins");
  part(left, counts.set_members, "molecule sets");
  part(left, counts.nested_missing, "complexes not in the files");
  part(left, s.unwritable, "names with a blank");
  part(left, s.repeated, "repeats within a complex");
  summary += members_line + (left.empty() ? "" : "; left out: ") + left + "\n";
  if (counts.nested_expanded)
    summary +=
        "nested complexes replaced by their members: " + std::to_string(counts.nested_expanded) +
        "\n";
  if (counts.blank_lines)
    summary += "empty lines skipped: " + std::to_string(counts.blank_lines) + "\n";
  if (!s.unmapped_names.empty()) {
    std::string names;
    for (const std::string& n : s.unmapped_names) names += (names.empty() ? "" : ", ") + n;
    // The dots appear when more distinct names were missing than are listed, that is, from the
    // sixth on.
    summary += "unmapped: " + names +
               (unmapped_seen.Size() > s.unmapped_names.size() ? ", ..." : "") + "\n";
  }
  return true;
}

namespace {

int Complexes(const Options& o) {
  std::vector<RawComplex> complexes;
  std::string summary;
  // The output is opened only after all complexes have been made, so a failure in reading ends the
  // run before any of it is written.
  if (!MakeComplexes(o, complexes, summary)) return kExitFailure;
  DataOutput out;
  if (!out.Open(o.output)) return kExitFailure;
  for (const RawComplex& c : complexes) {
    out.Put(c.label);
    for (const std::string& m : c.members) {
      out.Put(' ');
      out.Put(m);
    }
    out.Put('\n');
  }
  // The summary follows a successful commit, so it is not printed for a run whose output failed.
  if (!out.Commit()) return kExitFailure;
  ReportError("%s", summary.c_str());
  return kExitOk;
}

}  // namespace

int RunComplexes(int argc, char** argv) { return RunSubcommand(argc, argv, Parse, Complexes); }

}  // namespace cxeval::prepare
