/*
 * Collects the terms of each gene and the row count of each term from annotation rows, then turns
 * name lists or complex files into the gene pairs to score. Both ReadGeneTerms overloads run one
 * shared pass that fills an index of folded names. The other readers look names up in that index,
 * so the annotations must be read first. A gene's number is its position in the name list, and
 * names not found there are numbered past its end. Pairs within complexes take two steps, members
 * first and then pairs, so that the caller can choose the genes to keep in between.
 */
#include "prepare/gene_terms.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "common/complex_file.h"
#include "common/reader.h"
#include "common/writer.h"
#include "ontology/gaf.h"
#include "prepare/go_data.h"

namespace cxeval::prepare {

namespace {

// The order of the filters decides what a row counts for. A row that passes the term checks and
// names a gene adds to the term's count and the total; only after that can a blank in the name or
// a dropped evidence code stop it.
bool ReadTerms(const char* path, const GafRows* rows, const Ontology& go,
               const GeneTermOptions& options, GeneTerms& out, AnnotationStats& stats) {
  const uint32_t n = static_cast<uint32_t>(go.size());
  std::unordered_map<std::string, uint32_t> extra;
  std::unordered_set<uint64_t> seen;  // gene << 32 | term
  CaseMerges merges(path);
  out.rows.assign(n, 0);
  std::string name;
  bool read = ForEachAnnotationRow(path, rows, stats, [&](const GafRecord& rec) {
    if (rec.negated()) {
      ++stats.negated;
      return;
    }
    int64_t t = go.Find(rec.go_id);
    if (options.gosemsim) {
      if (AspectOfCode(rec.aspect) != options.aspect) {
        ++stats.other_aspect;
        return;
      }
      // Find can also answer for an alternative id, which shows as a term whose own id differs
      // from the row's. Here such an id gets a number of its own, like an unknown one. With n =
      // 100 and two extra ids so far, the next is 102: its text is extra_ids[2] and its count
      // rows[102], so both vectors must grow together.
      if (t < 0 || go.ids[t] != rec.go_id) {
        auto [it, fresh] = extra.try_emplace(std::string(rec.go_id), n + extra.size());
        if (fresh) {
          out.extra_ids.emplace_back(rec.go_id);
          out.rows.push_back(0);
        }
        t = it->second;
      }
    } else {
      if (t < 0) {
        ++stats.unknown_term;
        return;
      }
      if (go.obsolete[t]) {
        ++stats.obsolete;
        return;
      }
      if (go.aspect[t] != options.aspect) {
        ++stats.other_aspect;
        return;
      }
      if (go.ids[t] != rec.go_id) ++stats.alt_ids;
    }
    std::string_view gene = GeneName(rec, options.id_column);
    if (gene.empty()) {
      ++stats.no_gene;
      return;
    }
    ++out.rows[t];
    ++out.total;
    // The similarity file separates names by white space.
    if (gene.find_first_of(" \t\r\v\f") != std::string_view::npos) {
      ++out.blank_name_rows;
      return;
    }
    if (std::find(options.drop.begin(), options.drop.end(), rec.evidence) != options.drop.end()) {
      ++stats.dropped_evidence;
      // The gene is annotated all the same; it may end up without terms.
    } else {
      ++stats.used;
    }
    name.assign(gene);
    ProteinNameFold(name);
    // The first spelling of a gene stays in names; later rows whose folded name is the same join
    // that gene.
    int32_t g = out.index.Find(name);
    if (g < 0) {
      g = static_cast<int32_t>(out.names.size());
      out.index.Insert(name, g);
      out.names.emplace_back(gene);
      out.terms.emplace_back();
    } else {
      merges.Merge(gene, out.names[g]);
    }
    // The code is tested again only here because the gene must be entered first: a gene whose rows
    // all have dropped codes keeps its number and an empty term list.
    if (std::find(options.drop.begin(), options.drop.end(), rec.evidence) != options.drop.end())
      return;
    // Repeated rows raise the term's row count each time but list the term once per gene. By now t
    // is not negative, so the two halves of the key cannot mix.
    if (seen.insert(uint64_t(g) << 32 | uint64_t(t)).second) out.terms[g].push_back(t);
  });
  if (!read) return false;
  merges.Finish();
  return RequireRows(path, stats);
}

}  // namespace

bool ReadGeneTerms(const char* path, const Ontology& go, const GeneTermOptions& options,
                   GeneTerms& out, AnnotationStats& stats) {
  return ReadTerms(path, nullptr, go, options, out, stats);
}

bool ReadGeneTerms(const GafRows& rows, const Ontology& go, const GeneTermOptions& options,
                   GeneTerms& out, AnnotationStats& stats) {
  return ReadTerms(rows.path(), &rows, go, options, out, stats);
}

namespace {

// The number of a folded name: a gene, or past the genes an unknown name.
uint32_t Number(std::string_view name, const GeneTerms& genes, NameIndex& unknown_index,
                std::vector<std::string>& unknown) {
  int32_t g = genes.index.Find(name);
  if (g >= 0) return static_cast<uint32_t>(g);
  int32_t u = unknown_index.Find(name);
  if (u < 0) {
    u = static_cast<int32_t>(unknown.size());
    unknown_index.Insert(name, u);
    unknown.emplace_back(name);
  }
  // With 100 genes, the first unknown name becomes 100 and the second 101, and unknown[number -
  // 100] gives back the folded name.
  return static_cast<uint32_t>(genes.names.size() + u);
}

constexpr ByteClass kWhite(" \t\r\n\f\v");

// Every white-space separated token of `path`, folded.
template <class Visit>
bool ForEachName(const char* path, Visit&& visit) {
  ByteReader in;
  if (!in.OpenOrReport(path, false, true)) return false;
  char* data;
  size_t size;
  std::string name;
  while (in.NextToken(kWhite, data, size)) {
    // The buffer is reused for the next token, so a visitor that needs the name later must copy
    // it.
    name.assign(data, size);
    ProteinNameFold(name);
    visit(name);
  }
  return true;
}

}  // namespace

bool ReadComplexMembers(const std::vector<const char*>& paths, const GeneTerms& genes,
                        ComplexMembers& out) {
  // Shared by all paths, so a name missing from the annotations counts once however many files
  // hold it.
  NameIndex unknown;
  std::string token;
  for (const char* path : paths) {
    ByteReader in;
    if (!in.OpenOrReport(path, false, true)) return false;
    for (;;) {
      bool more = ReadScoringLine(in, nullptr, token, [&](std::string_view name) {
        int32_t g = genes.index.Find(name);
        if (g >= 0) {
          out.genes.push_back(static_cast<uint32_t>(g));
        } else if (unknown.Find(name) < 0) {
          unknown.Insert(name, 0);
          ++out.unknown_names;
        }
      });
      if (!more) break;
      // Complexes with 2, 0 and 3 known members give the ends 2, 2, 5; one without known members
      // still takes its place as an empty range.
      out.end.push_back(out.genes.size());
    }
  }
  return true;
}

void PairsWithin(const ComplexMembers& members, const std::vector<uint8_t>& keep,
                 PairRequest& out) {
  std::unordered_set<uint64_t> seen;
  std::vector<uint32_t> kept;
  size_t begin = 0;
  for (size_t end : members.end) {
    kept.clear();
    for (size_t i = begin; i < end; ++i)
      if (keep[members.genes[i]]) kept.push_back(members.genes[i]);
    begin = end;
    for (size_t i = 0; i < kept.size(); ++i) {
      for (size_t j = i + 1; j < kept.size(); ++j) {
        // The key is ordered but the stored pair is not: members 7, 3 in one complex and 3, 7 in
        // the next share the key (3, 7), and only (7, 3) is written.
        uint32_t a = std::min(kept[i], kept[j]), b = std::max(kept[i], kept[j]);
        if (seen.insert(uint64_t(a) << 32 | b).second) out.pairs.emplace_back(kept[i], kept[j]);
      }
    }
  }
}

bool GenesFromList(const char* path, const GeneTerms& genes, std::vector<std::string>& unknown,
                   PairRequest& out) {
  NameIndex unknown_index;
  std::unordered_set<uint32_t> seen;
  // Set before reading, so an empty list still counts as a list.
  out.all_pairs = true;
  return ForEachName(path, [&](const std::string& name) {
    uint32_t g = Number(name, genes, unknown_index, unknown);
    if (seen.insert(g).second) out.genes.push_back(g);
  });
}

bool PairsFromList(const char* path, const GeneTerms& genes, std::vector<std::string>& unknown,
                   PairRequest& out) {
  NameIndex unknown_index;
  bool first = true;
  uint32_t a = 0;
  bool ok = ForEachName(path, [&](const std::string& name) {
    uint32_t g = Number(name, genes, unknown_index, unknown);
    if (first) {
      a = g;
    } else {
      out.pairs.emplace_back(a, g);
    }
    // Names alternate between first and second of a pair, across line ends too. After an odd
    // number of names this is false, which the check below relies on.
    first = !first;
  });
  if (ok && !first) {
    ReportError("Error: a name without its pair at the end of file %s\n", path);
    return false;
  }
  return ok;
}

}  // namespace cxeval::prepare
