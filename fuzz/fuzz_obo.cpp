// ReadOntology on any bytes, following the relations the control byte picks:
// the result is the same with the reader's block chosen by the control byte
// and with the default block, and a graph that is accepted is consistent: ids
// and alt_ids found where they belong, the child lists the mirror of the
// parent lists, obsolete terms without edges, only edges of the relations
// followed, a topological order that holds every term, and descendant sums
// equal to those of a walk. A rejected file gives one "Error: " text without
// a line end.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "fuzz_util.h"
#include "ontology/obo.h"

using namespace cxeval;

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

void CheckGraph(const Ontology& go, uint32_t follow) {
  size_t n = go.size();
  Require(go.aspect.size() == n && go.obsolete.size() == n);
  Require(go.parent_begin.size() == n + 1 && go.child_begin.size() == n + 1);
  Require(go.parent_begin[n] == go.parents.size() && go.child_begin[n] == go.children.size());
  uint64_t obsolete = 0;
  std::vector<std::tuple<uint32_t, uint32_t, int>> up, down;  // (child, parent, relation)
  for (uint32_t t = 0; t < n; ++t) {
    Require(go.Find(go.ids[t]) == t);
    obsolete += go.obsolete[t];
    Require(go.parent_begin[t] <= go.parent_begin[t + 1]);
    Require(go.child_begin[t] <= go.child_begin[t + 1]);
    for (uint32_t i = go.parent_begin[t]; i < go.parent_begin[t + 1]; ++i) {
      const GoEdge& e = go.parents[i];
      Require(e.term < n && !go.obsolete[t] && !go.obsolete[e.term]);
      Require((follow & RelationBit(e.rel)) != 0);
      up.emplace_back(t, e.term, static_cast<int>(e.rel));
    }
    for (uint32_t i = go.child_begin[t]; i < go.child_begin[t + 1]; ++i) {
      Require(go.children[i].term < n);
      down.emplace_back(go.children[i].term, t, static_cast<int>(go.children[i].rel));
    }
  }
  Require(obsolete == go.obsolete_count);
  for (const auto& [id, t] : go.lookup) Require(t < n);
  std::sort(up.begin(), up.end());
  std::sort(down.begin(), down.end());
  Require(up == down);
  std::vector<uint32_t> order = TopologicalOrder(go);
  Require(order.size() == n);
  std::vector<size_t> pos(n);
  for (size_t i = 0; i < n; ++i) pos[order[i]] = i;
  for (const auto& [child, parent, rel] : up) Require(pos[parent] < pos[child]);
  if (n > 3000) return;  // the walk below is quadratic
  std::vector<uint64_t> weight(n);
  for (uint32_t t = 0; t < n; ++t) weight[t] = t % 7;
  std::vector<uint64_t> sums = DescendantSums(go, weight);
  for (uint32_t t = 0; t < n; ++t) {
    std::vector<uint8_t> seen(n, 0);
    std::vector<uint32_t> stack{t};
    seen[t] = 1;
    uint64_t sum = 0;
    while (!stack.empty()) {
      uint32_t c = stack.back();
      stack.pop_back();
      sum += weight[c];
      for (uint32_t i = go.child_begin[c]; i < go.child_begin[c + 1]; ++i) {
        if (!seen[go.children[i].term])
          seen[go.children[i].term] = 1, stack.push_back(go.children[i].term);
      }
    }
    Require(sums[t] == sum);
  }
}

void Check(const uint8_t* data, size_t size, bool& gzip) {
  uint8_t control;
  std::string_view text = fuzz::TakeControl(data, size, control);
  gzip = fuzz::LooksGzip(text);
  fuzz::WriteFile("go.obo", text);
  Ontology a, b;
  std::string ea, eb;
  // Bits 5 and 6 of the control byte: every relation, is_a and part_of, all
  // but the other ones, is_a alone.
  const uint32_t kFollow[] = {
      kAllRelations, RelationBit(Relation::kIsA) | RelationBit(Relation::kPartOf),
      kAllRelations & ~RelationBit(Relation::kOther), RelationBit(Relation::kIsA)};
  const uint32_t follow = kFollow[(control >> 5) & 3];
  bool ok = ReadOntology("go.obo", a, ea, follow);
  ByteReader::SetDefaultBlock(size_t{1} << 16);
  Require(ReadOntology("go.obo", b, eb, follow) == ok);
  Require(ea == eb && a.ids == b.ids && a.lookup == b.lookup && a.obsolete == b.obsolete);
  Require(a.parent_begin == b.parent_begin);
  for (size_t i = 0; i < a.parents.size(); ++i) {
    Require(a.parents[i].term == b.parents[i].term && a.parents[i].rel == b.parents[i].rel);
  }
  if (ok) {
    Require(ea.empty());
    CheckGraph(a, follow);
  } else {
    Require(ea.rfind("Error: ", 0) == 0 && ea.find('\n') == std::string::npos);
  }
}

}  // namespace

CXEVAL_READER_FUZZ_TARGET(Check)
