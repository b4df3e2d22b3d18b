// What the cxeval-prepare subcommands share: strict option values, the
// guard that turns memory exhaustion and damaged input into exit 1, and the
// annotation reading with its filters.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/data_output.h"
#include "common/program.h"
#include "ontology/gaf.h"
#include "ontology/obo.h"

struct option;

namespace cxeval::prepare {

class GafRows;

// Exit statuses of every subcommand.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // a file could not be read or written, damaged input, no memory
constexpr int kExitUsage = 2;

// A whole unsigned decimal number (no sign, no blanks, no overflow).
bool ParseCount(const char* text, uint64_t& out);
// "BP,MF,CC" in any order and subset (case ignored) -> selected[Aspect].
bool ParseAspects(const char* text, std::array<bool, 4>& selected);
// Comma-separated evidence codes, upper-cased, or "none" for the empty list.
bool ParseCodes(const char* text, std::vector<std::string>& codes);
// "2", "3" or "11": the GAF column that names a gene (database id, symbol,
// or the first of the synonyms).
bool ParseIdColumn(const char* text, int& column);
// The gene name of a row in GAF column 2, 3 or 11 (its first synonym).
std::string_view GeneName(const GafRecord& rec, int column);

// Prints "Error: MESSAGE" and a hint at SUBCOMMAND's help on standard error;
// returns kExitUsage.
int UsageError(const char* subcommand, const std::string& message);

// The usage error for getopt_long's ':' (missing value) or '?' (unknown
// option) under an option string that starts with ':' (getopt itself quiet).
int OptionError(const char* subcommand, int code, int argc, char** argv);

// True (after printing the error) when `output` names the same file as one
// of `inputs` (null entries skipped) or cannot be written; the tests and the
// messages are those of CheckOutputs (common/outputs.h). The run then ends
// with kExitFailure before its work, as every program of the package does.
bool OutputRefused(const char* output, std::initializer_list<const char*> inputs);

// The options that the subcommands share: -g/--obo, -a/--gaf, -o/--output,
// -h/--help, --version, --drop and --id-column, one spelling and one parser
// for all.
inline constexpr const char* kSharedShortOptions = ":g:a:o:h";
inline constexpr int kDropOption = 900;
inline constexpr int kIdColumnOption = 901;
inline constexpr int kVersionOption = 902;  // --version, answered by each subcommand
struct SharedOptions {
  const char** obo;
  const char** gaf;
  const char** output;
  std::vector<std::string>* drop;
  int* id_column;
};
// getopt_long over a subcommand's arguments with the shared options taken on
// the way, and -h/--help (USAGE on standard output), --version and a missing
// value or unknown option answered: Next gives the subcommand's own options,
// -1 at the end, or kStop when the run ends here with status().
class OptionLoop {
 public:
  static constexpr int kStop = -2;
  OptionLoop(const char* subcommand, const char* usage, int argc, char** argv, SharedOptions shared,
             std::initializer_list<option> own, const char* short_options = kSharedShortOptions);
  int Next();
  int status() const { return status_; }

 private:
  int Stop(int status) {
    status_ = status;
    return kStop;
  }
  const char* subcommand_;
  const char* usage_;
  int argc_;
  char** argv_;
  SharedOptions shared_;
  std::vector<option> long_;
  const char* short_;
  int status_ = kExitOk;
};

// Runs a subcommand's body as one run of common/outputs.h: memory exhaustion
// prints "Error: out of memory", a damaged input stream (already reported)
// or RunStopped ends it, all with kExitFailure; the outputs are renamed into
// place only when the body returns kExitOk (FinishOutputs), else removed.
int Guarded(const std::function<int()>& body);
// Thrown to end a run at a failure already reported; Guarded ends it with
// kExitFailure.
struct RunStopped {};

// A subcommand's whole run under Guarded: `parse` fills the options, or
// gives the status that ends the run there (>= 0); then `body`.
template <class Options>
int RunSubcommand(int argc, char** argv, int (*parse)(int, char**, Options&),
                  int (*body)(const Options&)) {
  return Guarded([&] {
    Options o;
    int status = parse(argc, argv, o);
    return status >= 0 ? status : body(o);
  });
}

// Annotation rows kept by ReadGeneAnnotations, and what was left out.
// id_column: 2 database id, 3 symbol, 11 first synonym.
struct AnnotationOptions {
  std::array<bool, 4> aspects{false, true, true, true};  // indexed by Aspect
  std::vector<std::string> drop;                         // evidence codes left out
  int id_column = 3;                                     // 2: database id, 3: symbol
};

struct AnnotationStats {
  uint64_t rows = 0;  // data rows of the file
  uint64_t used = 0;  // rows behind the pairs
  uint64_t negated = 0, dropped_evidence = 0, other_aspect = 0, obsolete = 0, unknown_term = 0,
           no_gene = 0;
  uint64_t alt_ids = 0;  // used rows that named a term by an alt_id
};

struct GeneAnnotations {
  std::vector<std::string> genes;  // in byte order
  // Distinct (gene, term) pairs, ascending by gene, then by term index.
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
};

// Gene names that differ from an earlier one only in letter case (fly's dl
// and Dl) are one gene, as cxeval folds them: said aloud, the first few by
// name, then a count.
class CaseMerges {
 public:
  explicit CaseMerges(const char* path) : path_(path) {}
  // `name` was folded into the gene first written `first` (no message when
  // they are the same).
  void Merge(std::string_view name, const std::string& first);
  // The count of those not named.
  void Finish();

 private:
  const char* path_;
  std::unordered_set<std::string> merged_;
};

// "cannot open" (line 0) or "too few columns" at `line`; returns false.
bool ReportGafError(const char* path, uint64_t line);

// The one loop over the rows of a GAF file: visit(rec) for every data row,
// counted in stats.rows. False after printing the error (an unreadable file,
// a row with too few columns); a damaged stream is raised as ReadFailure.
template <class Visit>
bool ForEachGafRow(const char* path, AnnotationStats& stats, Visit&& visit) {
  GafReader reader;
  if (!reader.Open(path)) return ReportGafError(path, 0);
  GafRecord rec;
  for (;;) {
    ReadStatus status = reader.Next(rec);
    if (status == ReadStatus::kEnd) return true;
    if (status == ReadStatus::kMalformed) {
      reader.CheckIntact();  // damaged gzip data is the error, not the row it made
      return ReportGafError(path, reader.line());
    }
    ++stats.rows;
    visit(rec);
  }
}
// Reads a GAF file against `go`: NOT rows, dropped evidence codes, terms of
// other aspects (by the ontology's namespace, or by column 9 for a term
// without namespace), obsolete terms and ids the
// ontology does not know are counted and left out; an alt_id means its term.
// False after printing the error (unreadable file, a row with too few
// columns); a damaged stream is raised as ReadFailure.
bool ReadGeneAnnotations(const char* path, const Ontology& go, const AnnotationOptions& options,
                         GeneAnnotations& out, AnnotationStats& stats);
// The same over rows already read (GoData), which name their file.
bool ReadGeneAnnotations(const GafRows& rows, const Ontology& go, const AnnotationOptions& options,
                         GeneAnnotations& out, AnnotationStats& stats);
// False, after "Error: no annotation rows in file PATH", for a file without
// a data row (only comments, or empty): nothing would be written from it.
bool RequireRows(const char* path, const AnnotationStats& stats);
// One summary line of the counts on the message stream.
void ReportAnnotationStats(const AnnotationStats& stats);

constexpr uint32_t kTruePathRelations =
    RelationBit(Relation::kIsA) | RelationBit(Relation::kPartOf);
// "is_a,part_of,regulates,positively_regulates,negatively_regulates" in any
// subset, or "all" for those five.
bool ParseRelations(const char* text, uint32_t& mask);

// Visits the terms and all their ancestors along the relations of a mask,
// each once per walk. One walker serves many walks without clearing.
class AncestorWalk {
 public:
  explicit AncestorWalk(const Ontology& go) : go_(go), stamp_(go.size(), 0) {}
  // Calls visit(term) for every term of [begin, end) and every ancestor.
  template <class It, class Visit>
  void Run(It begin, It end, uint32_t mask, Visit&& visit) {
    if (++walk_ == 0) {  // the stamps wrapped around
      std::fill(stamp_.begin(), stamp_.end(), 0);
      walk_ = 1;
    }
    stack_.clear();
    for (It it = begin; it != end; ++it) Push(*it);
    while (!stack_.empty()) {
      uint32_t t = stack_.back();
      stack_.pop_back();
      visit(t);
      for (uint32_t i = go_.parent_begin[t]; i < go_.parent_begin[t + 1]; ++i) {
        if (mask & RelationBit(go_.parents[i].rel)) Push(go_.parents[i].term);
      }
    }
  }

 private:
  void Push(uint32_t t) {
    if (stamp_[t] != walk_) {
      stamp_[t] = walk_;
      stack_.push_back(t);
    }
  }
  const Ontology& go_;
  std::vector<uint32_t> stamp_;
  std::vector<uint32_t> stack_;
  uint32_t walk_ = 0;
};

// Reads the ontology with the edges of the relations in `follow` (the only
// ones checked), printing its error; false then. An ontology without terms
// whose `annotations` file holds them is named as the swap it is.
bool LoadOntology(const char* path, Ontology& go, uint32_t follow,
                  const char* annotations = nullptr);

}  // namespace cxeval::prepare
