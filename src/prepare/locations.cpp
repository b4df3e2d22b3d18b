// cxeval-prepare locations: the localization file of the Huh-loc method,
// "GENE Loc1,Loc2,...", from GO cellular-component annotations mapped onto a
// table of compartments, or from a subcellular-location table.
#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/reader.h"
#include "common/writer.h"
#include "prepare/common.h"
#include "prepare/evidence_files.h"
#include "prepare/go_data.h"
#include "prepare/location_table.h"
#include "prepare/subcommands.h"

namespace cxeval::prepare {

namespace {

constexpr const char* kName = "locations";

// The built-in compartments, in the order in which a gene's locations are
// written.
struct Compartment {
  const char* id;
  const char* name;
};
// The order matters: AddCompartment numbers the names in this order, and FromGo lists a gene's
// locations by those numbers.
constexpr Compartment kCompartments[] = {
    {"GO:0005634", "nucleus"},
    {"GO:0005730", "nucleolus"},
    {"GO:0005694", "chromosome"},
    {"GO:0005829", "cytosol"},
    {"GO:0005856", "cytoskeleton"},
    {"GO:0005739", "mitochondrion"},
    {"GO:0005783", "endoplasmic reticulum"},
    {"GO:0005794", "Golgi apparatus"},
    {"GO:0005768", "endosome"},
    {"GO:0005764", "lysosome"},
    {"GO:0005777", "peroxisome"},
    {"GO:0005773", "vacuole"},
    {"GO:0005811", "lipid droplet"},
    {"GO:0005886", "plasma membrane"},
    {"GO:0030054", "cell junction"},
    {"GO:0005576", "extracellular region"},
};

// The defaults named here are set in ParseLocations, so the two must change together.
constexpr const char* kUsage =
    "Usage: cxeval-prepare locations -g ONTOLOGY.obo -a ANNOTATIONS.gaf [options] [-o OUT]\n"
    "       cxeval-prepare locations --from-table TABLE.tsv [options] [-o OUT]\n"
    "Writes the localization file of cxeval's Huh-loc method: one line per gene,\n"
    "\"GENE Loc1,Loc2,...\", genes in byte order. From GO, a gene is in a compartment\n"
    "when one of its cellular-component terms is the compartment's term or lies\n"
    "below it (is_a, part_of); locations follow the order of the compartment table.\n"
    "\n"
    "  -g, --obo FILE             the ontology, OBO 1.2/1.4 (plain or gzip)\n"
    "  -a, --gaf FILE             the annotations, GAF 2.x (plain or gzip)\n"
    "  -o, --output FILE          write to FILE, gzip when it ends in .gz\n"
    "                             (default: standard output)\n"
    "      --compartments FILE    \"GO:id Name\" lines in place of the built-in table\n"
    "      --drop CODES           evidence codes to leave out, or none (default: none)\n"
    "      --id-column 2|3|11     GAF column naming the genes: 2 database id, 3 symbol,\n"
    "                             11 first synonym (default: 3)\n"
    "      --skip-unmatched       leave out genes in none of the compartments\n"
    "                             (default: write them as \"ambiguous\")\n"
    "      --from-table FILE      a tab-separated table with a header line instead of GO\n"
    "      --gene-column NAME     its gene column (default: \"Gene name\")\n"
    "      --location-column NAME its location column, ';'-separated names; may be given\n"
    "                             more than once (default: \"Main location\")\n"
    "  -h, --help                 show this text\n"
    "      --version              show the version\n"
    "A summary goes to standard error.\n";

// Returns -1 when the options are complete and the work can start, otherwise the exit status to
// end with.
int ParseLocations(int argc, char** argv, LocationsOptions& o) {
  enum {
    // Starts above any character code, so a long option cannot be taken for a one-letter one.
    kCompartmentsOpt = 1000,
    kSkipUnmatched,
    kFromTable,
    kGeneColumn,
    kLocationColumn,
  };
  // The options shared with other subcommands are stored through these pointers; the switch below
  // handles just the long options added here.
  OptionLoop options(kName, kUsage, argc, argv,
                     {&o.obo, &o.gaf, &o.output, &o.annotations.drop, &o.annotations.id_column},
                     {
                         {"compartments", required_argument, nullptr, kCompartmentsOpt},
                         {"skip-unmatched", no_argument, nullptr, kSkipUnmatched},
                         {"from-table", required_argument, nullptr, kFromTable},
                         {"gene-column", required_argument, nullptr, kGeneColumn},
                         {"location-column", required_argument, nullptr, kLocationColumn},
                     });
  for (int c; (c = options.Next()) != -1;) {
    if (c == OptionLoop::kStop) return options.status();
    switch (c) {
      case kCompartmentsOpt:
        o.compartments = optarg;
        break;
      case kSkipUnmatched:
        o.skip_unmatched = true;
        break;
      case kFromTable:
        o.table = optarg;
        break;
      case kGeneColumn:
        o.gene_column = optarg;
        break;
      case kLocationColumn:
        // Repeated options add columns, and a gene's locations then follow the order in which the
        // columns were given.
        o.location_columns.emplace_back(optarg);
        break;
    }
  }
  if (optind < argc) return UsageError(kName, std::string("unexpected argument ") + argv[optind]);
  // A conflict is seen by a value that differs from its default, so an explicit --id-column 3
  // passes together with --from-table.
  if (o.table) {
    if (o.obo || o.gaf || o.compartments || !o.annotations.drop.empty() ||
        o.annotations.id_column != 3) {
      return UsageError(kName, "--from-table takes the place of the GO files and their options");
    }
  } else {
    if (!o.obo || !o.gaf) {
      return UsageError(kName, "give the ontology (-g) and the annotations (-a), or --from-table");
    }
    if (o.gene_column || !o.location_columns.empty()) {
      return UsageError(kName, "--gene-column and --location-column go with --from-table");
    }
  }
  // The defaults must wait until the checks above are done: set earlier, they would look like
  // table options and every GO run would be refused.
  if (!o.gene_column) o.gene_column = "Gene name";
  if (o.location_columns.empty()) o.location_columns.emplace_back("Main location");
  if (o.output && OutputRefused(o.output, {o.obo, o.gaf, o.compartments, o.table})) {
    return kExitFailure;
  }
  return -1;
}

// A gene name must be one token of the localization line.
bool WritableGene(std::string_view name) {
  // Location names may hold blanks themselves, as "plasma membrane" does, so the first blank of a
  // line has to be the end of the gene.
  return !name.empty() && name.find_first_of(" \t\r\n") == std::string_view::npos;
}

// The first two vectors run in parallel, one entry per compartment. Several terms may share a
// name, so names can be shorter than both.
struct Table {
  std::vector<uint32_t> terms;     // compartment -> term index
  std::vector<uint32_t> name_of;   // compartment -> index into names
  std::vector<std::string> names;  // distinct names, in order of first appearance
};

void AddCompartment(Table& table, uint32_t term, std::string_view name) {
  auto it = std::find(table.names.begin(), table.names.end(), name);
  table.terms.push_back(term);
  // For a new name the iterator is at the end, and its distance from the start is the index the
  // name is about to get: with two names stored, a third gets 2. The name is added last because
  // growing the vector would invalidate the iterator.
  table.name_of.push_back(static_cast<uint32_t>(it - table.names.begin()));
  if (it == table.names.end()) table.names.emplace_back(name);
}

bool ReadCompartments(const char* path, const Ontology& go, Table& table) {
  ByteReader in;
  if (!in.Open(path, false, true)) {
    ReportError("Error: cannot open file %s for read\n", path);
    return false;
  }
  std::string error;
  ForEachLine(in, [&](std::string_view v, uint64_t n) {
    v = TrimBlanks(v);
    if (v.empty() || v.front() == '#') return true;
    // The id ends at the first blank and the rest of the line is the name, inner blanks included:
    // "GO:0005886 plasma membrane" gives the name "plasma membrane".
    size_t blank = 0;
    while (blank < v.size() && !IsBlank(v[blank])) ++blank;
    std::string id(v.substr(0, blank));
    std::string_view name = TrimBlanks(v.substr(blank));
    int64_t t = go.Find(id);
    // The order of these tests matters: a term that was not found has a negative number and must
    // be caught before it is used as an index into the ontology's arrays.
    const char* what = nullptr;
    if (name.empty()) {
      what = "a compartment without name";
    } else if (!WritableLocation(name)) {
      what = "a compartment name with a comma, or \"ambiguous\"";
    } else if (t < 0) {
      what = "a term not in the ontology";
    } else if (go.obsolete[t]) {
      // A term without any aspect is let through; only one known to belong to another aspect is
      // refused.
      what = "an obsolete term";
    } else if (go.aspect[t] != Aspect::kCC && go.aspect[t] != Aspect::kNone) {
      // Compares term numbers rather than the ids as written, so two ids that lead to the same
      // term also count as a repeat.
      what = "a term that is not a cellular component";
    } else if (std::find(table.terms.begin(), table.terms.end(), t) != table.terms.end()) {
      what = "a term listed twice";
    }
    if (what) {
      error = std::string("Error: ") + what + " in file " + path + " line " + std::to_string(n);
      return false;
    }
    AddCompartment(table, static_cast<uint32_t>(t), name);
    return true;
  });
  if (!error.empty()) {
    in.CheckIntact();  // damaged gzip data is the error, not the line it made
    ReportError("%s\n", error.c_str());
    return false;
  }
  // Reached when the file holds nothing but blank lines and lines starting with #.
  if (table.terms.empty()) {
    ReportError("Error: no compartments in file %s\n", path);
    return false;
  }
  return true;
}

// One line per gene: its locations as indexes into `names`, or none for
// "ambiguous".
void LocationLines(const std::vector<std::string>& genes,
                   const std::vector<std::vector<uint32_t>>& locations,
                   const std::vector<std::string>& names, bool skip_unmatched, std::string& text,
                   LocationFileCounts& c) {
  // A gene 0 named "G1" with locations {0, 2} becomes "G1 " followed by names[0], a comma and
  // names[2]. Lines are appended, so text already present stays in front.
  for (size_t g = 0; g < genes.size(); ++g) {
    if (!WritableGene(genes[g])) {
      ++c.unwritable;
      continue;
    }
    if (locations[g].empty()) {
      // Leaves before any counter is touched, so skipped genes show up neither as written nor as
      // ambiguous. The ambiguous genes are a part of the written ones.
      if (skip_unmatched) continue;
      ++c.ambiguous;
    }
    ++c.written;
    text += genes[g];
    text += ' ';
    if (locations[g].empty()) text += "ambiguous";
    for (size_t i = 0; i < locations[g].size(); ++i) {
      if (i) text += ',';
      text += names[locations[g][i]];
    }
    text += '\n';
  }
}

// From the graph `go` (holding at least the true-path edges) and the
// annotations of o.gaf, or of `rows` when given.
bool FromGo(const Ontology& go, const GafRows* rows, const LocationsOptions& o, std::string& text,
            LocationFileCounts& counts) {
  Table table;
  std::string& missing = counts.missing;
  if (o.compartments) {
    if (!ReadCompartments(o.compartments, go, table)) return false;
  } else {
    // A cut-down ontology may lack a compartment; no gene could be in it then.
    for (const Compartment& c : kCompartments) {
      int64_t t = go.Find(c.id);
      if (t < 0 || go.obsolete[t]) {
        missing += missing.empty() ? "" : ", ";
        missing += c.name;
      } else {
        AddCompartment(table, static_cast<uint32_t>(t), c.name);
      }
    }
    // With none_found_is_empty the run goes on with an empty table, and every gene then comes out
    // without a location.
    if (table.terms.empty() && !o.none_found_is_empty) {
      ReportError("Error: none of the built-in compartments is in file %s\n", o.obo);
      return false;
    }
  }
  // Works on a copy so that the aspects can be replaced: whatever the caller set, only
  // cellular-component annotations are read.
  AnnotationOptions ann_options = o.annotations;
  ann_options.aspects = {};
  ann_options.aspects[static_cast<int>(Aspect::kCC)] = true;
  GeneAnnotations ann;
  if (!(rows ? ReadGeneAnnotations(*rows, go, ann_options, ann, counts.stats)
             : ReadGeneAnnotations(o.gaf, go, ann_options, ann, counts.stats)))
    return false;

  // Mark each gene's terms and their ancestors, then read the table off the marks.
  std::vector<uint32_t> mark(go.size(), UINT32_MAX);
  // Has an entry for every gene from the start, so a gene that gets no compartment keeps an empty
  // list and LocationLines can call it ambiguous.
  std::vector<std::vector<uint32_t>> locations(ann.genes.size());
  std::vector<uint8_t> has_name(table.names.size(), 0);
  AncestorWalk walk(go);
  std::vector<uint32_t> direct;
  // Takes one run of pairs with the same gene per round; the inner loop moves i on by at least
  // one. All pairs of a gene must stand together, since a second run would add its locations
  // again.
  for (size_t i = 0; i < ann.pairs.size();) {
    uint32_t g = ann.pairs[i].first;
    direct.clear();
    for (; i < ann.pairs.size() && ann.pairs[i].first == g; ++i) {
      direct.push_back(ann.pairs[i].second);
    }
    // Marks hold the gene's number, not a flag, so they need no clearing between genes: what an
    // earlier gene left behind does not equal g. The relations are named because the graph may
    // hold edges of other kinds, which must not place a gene in a compartment.
    walk.Run(direct.begin(), direct.end(), kTruePathRelations, [&](uint32_t t) { mark[t] = g; });
    std::fill(has_name.begin(), has_name.end(), 0);
    for (size_t c = 0; c < table.terms.size(); ++c) {
      // If the graph puts nucleolus below nucleus, a gene annotated to nucleolus marks both terms,
      // and with the built-in table sets names 0 and 1, giving "nucleus,nucleolus". Terms that
      // share a name set the same flag, so the name is written once.
      if (mark[table.terms[c]] == g) has_name[table.name_of[c]] = 1;
    }
    // Going through the names by number gives each gene the order of the table, whatever the order
    // of its annotations.
    for (uint32_t name = 0; name < has_name.size(); ++name) {
      if (has_name[name]) locations[g].push_back(name);
    }
  }
  counts.terms = go.size();
  counts.obsolete = go.obsolete_count;
  counts.compartments = table.terms.size();
  counts.annotated = ann.genes.size();
  LocationLines(ann.genes, locations, table.names, o.skip_unmatched, text, counts);
  return true;
}

}  // namespace

// Appends the lines to text and leaves the writing to the caller. With o.table set, the gene
// column must be set too, as it is turned into a string here; ParseLocations sees to that for the
// command line.
bool MakeLocationFile(const LocationsOptions& o, std::string& text, LocationFileCounts& c) {
  if (o.table) {
    LocationTable t;
    if (!ReadLocationTable(o.table, o.gene_column, o.location_columns, t)) return false;
    LocationLines(t.genes, t.locations, t.names, o.skip_unmatched, text, c);
    return true;
  }
  Ontology go;
  if (!LoadOntology(o.obo, go, kTruePathRelations, o.gaf)) return false;
  return FromGo(go, nullptr, o, text, c);
}

// Uses the loaded rows in any case, and the loaded graph when it has all the true-path relations.
// Further relations in it do no harm, because the walk in FromGo follows just the true-path ones.
// If one is lacking, the ontology is read again with the right edges. o.table is not looked at
// here.
bool MakeLocationFile(const GoData& data, const LocationsOptions& o, std::string& text,
                      LocationFileCounts& c) {
  LocationsOptions named = o;  // messages name the files read
  named.obo = data.obo();
  named.gaf = data.gaf();
  if ((data.follow() & kTruePathRelations) == kTruePathRelations)
    return FromGo(data.ontology(), &data.rows(), named, text, c);
  Ontology go;
  if (!LoadOntology(data.obo(), go, kTruePathRelations, data.gaf())) return false;
  return FromGo(go, &data.rows(), named, text, c);
}

namespace {

// The whole text is made before any output is written, so an error while reading leaves an
// existing output file as it was.
int Locations(const LocationsOptions& o) {
  std::string text;
  LocationFileCounts c;
  if (!MakeLocationFile(o, text, c)) return kExitFailure;
  // uint64_t is not unsigned long long on every platform, and %llu needs exactly that type.
  auto u = [](uint64_t v) { return static_cast<unsigned long long>(v); };
  // For a table, ReadLocationTable has already printed its own summary, and the ontology counts
  // were never filled.
  if (!o.table) {
    ReportError("ontology: %llu terms (%llu obsolete); compartments: %llu\n", u(c.terms),
                u(c.obsolete), u(c.compartments));
    if (!c.missing.empty()) {
      ReportError("built-in compartments not in the ontology: %s\n", c.missing.c_str());
    }
    ReportAnnotationStats(c.stats);
    ReportError("genes with cellular-component annotations: %llu\n", u(c.annotated));
  }
  if (!WriteData(o.output, text)) return kExitFailure;
  ReportError("genes written: %llu, %llu of them ambiguous\n", u(c.written), u(c.ambiguous));
  if (c.unwritable)
    ReportError("left out: %llu genes with a blank in their name\n", u(c.unwritable));
  return kExitOk;
}

}  // namespace

int RunLocations(int argc, char** argv) {
  return RunSubcommand(argc, argv, ParseLocations, Locations);
}

}  // namespace cxeval::prepare
