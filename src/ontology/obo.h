// The Gene Ontology graph read from an OBO 1.2/1.4 file (go-basic.obo).
//
// Only [Term] stanzas count; of their tags `id`, `namespace`, `is_a`,
// `relationship: <type> <id>`, `alt_id` and `is_obsolete`. Terms get dense
// indexes in file order. Parent edges are kept for the relation types the
// reader is asked to follow, and only those are checked: a full go.obo holds
// has_part and occurs_in edges, some to other ontologies, that close cycles
// or name parents it does not define. An edge to the pseudo-root "all" (written
// by some exports for the three roots) is dropped unless "all" has a stanza.
// Obsolete terms keep no edges, and edges to them are dropped too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cxeval {

enum class Relation : uint8_t {
  kIsA,
  kPartOf,
  kRegulates,
  kPositivelyRegulates,
  kNegativelyRegulates,
  kOther,  // any other relationship type (has_part, occurs_in, ...)
};

// Bit of a relation in a mask of relations to follow.
constexpr uint32_t RelationBit(Relation r) { return uint32_t{1} << static_cast<int>(r); }
constexpr uint32_t kAllRelations = (RelationBit(Relation::kOther) << 1) - 1;

enum class Aspect : uint8_t { kNone, kBP, kMF, kCC };

// "biological_process" -> kBP, "molecular_function" -> kMF,
// "cellular_component" -> kCC, anything else kNone.
Aspect AspectOfNamespace(std::string_view ns);
// GAF column 9: "P" -> kBP, "F" -> kMF, "C" -> kCC, anything else kNone.
Aspect AspectOfCode(std::string_view code);

struct GoEdge {
  uint32_t term;  // the other end: the parent in `parents`, the child in `children`
  Relation rel;
};

struct Ontology {
  std::vector<std::string> ids;  // term index -> "GO:0008150"
  std::vector<Aspect> aspect;
  std::vector<std::string> names;  // term index -> "mitotic cell cycle" ("" when none)
  std::vector<uint8_t> obsolete;   // 1 for an obsolete term (it has no edges)
  // Edges of term t: parents[parent_begin[t] .. parent_begin[t + 1]), and the
  // same edges seen from the parent: children[child_begin[t] ..
  // child_begin[t + 1]). Edges of a term keep the order of its stanza.
  std::vector<uint32_t> parent_begin, child_begin;
  std::vector<GoEdge> parents, children;
  // Every id and alt_id -> term index (an alt_id maps to its main term).
  // Looked up by string_view without a copy: one lookup per annotation row.
  struct IdHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, uint32_t, IdHash, std::equal_to<>> lookup;
  uint64_t obsolete_count = 0;

  size_t size() const { return ids.size(); }
  // Index of `id` or alt_id, or -1 when absent.
  int64_t Find(std::string_view id) const;
};

// Reads `path` (plain or gzip, BOM skipped), keeping the edges of the
// relations in `follow`. On a malformed file (no [Term] stanza, a parent that
// is never defined, a duplicate id, a cycle along the parent edges kept, a
// stanza without id) returns false with `error` set to the whole message,
// "Error: ... in file PATH line N" (no line for a cycle: the terms are named),
// without a line end.
// An unreadable file: false, with the reader's usual message in `error`.
// Memory exhaustion is thrown as std::bad_alloc, a damaged stream as
// ReadFailure (already reported).
bool ReadOntology(const char* path, Ontology& out, std::string& error,
                  uint32_t follow = kAllRelations);

// True when a "[Term]" line is among the first lines of `path`: an ontology
// given where annotations were expected. False for an unreadable file.
bool HasTermStanza(const char* path);

// Term indexes ordered so that every parent comes before its children
// (following the edges of the relations in `follow`).
std::vector<uint32_t> TopologicalOrder(const Ontology& go, uint32_t follow = kAllRelations);

// The sets of columns that every term reaches, a chunk of columns at a
// time. Each term holds the columns `direct[direct_begin[t] ..
// direct_begin[t + 1])` (ascending, below `columns`); its set is the union of
// its own and those of all its descendants (or, `toward` kAncestors, all its
// ancestors) along the relations in `follow` (no cycle: ReadOntology refuses
// one). For each chunk [first, first + 64 * words) of the columns, in
// ascending order, `chunk(first, words)` is called, then `visit(t, row)` for
// every term whose set meets the chunk: bit b of row[w] is column first +
// 64 w + b. Bitsets over a topological order: the work is the edges times
// the words of the columns, the memory about `budget` bytes whatever the
// size of the closure.
enum class Toward { kDescendants, kAncestors };
struct ClosureCalls {
  std::function<void(uint64_t first, size_t words)> chunk;
  std::function<void(uint32_t term, const uint64_t* row)> visit;
};
void ForEachClosureBits(const Ontology& go, uint32_t follow, Toward toward, uint64_t columns,
                        const std::vector<uint64_t>& direct_begin,
                        const std::vector<uint32_t>& direct, const ClosureCalls& calls,
                        size_t budget = size_t{32} << 20);

// For every term, the sum of `weight` over the term and all its descendants
// along the relations in `follow`, each descendant once. `weight` holds at
// least go.size() values; those edges must form no cycle (ReadOntology
// refuses one).
std::vector<uint64_t> DescendantSums(const Ontology& go, const std::vector<uint64_t>& weight,
                                     uint32_t follow = kAllRelations,
                                     size_t budget = size_t{32} << 20);

}  // namespace cxeval
