// OBO reader: one pass over the lines collects the [Term] stanzas and their
// parent references by id; the references are resolved once every id is
// known, since a stanza may name a parent defined further down.
#include "ontology/obo.h"

#include <algorithm>
#include <cstring>

#include "common/reader.h"

namespace cxeval {

Aspect AspectOfNamespace(std::string_view ns) {
  if (ns == "biological_process") return Aspect::kBP;
  if (ns == "molecular_function") return Aspect::kMF;
  if (ns == "cellular_component") return Aspect::kCC;
  return Aspect::kNone;
}

Aspect AspectOfCode(std::string_view code) {
  if (code == "P") return Aspect::kBP;
  if (code == "F") return Aspect::kMF;
  if (code == "C") return Aspect::kCC;
  return Aspect::kNone;
}

int64_t Ontology::Find(std::string_view id) const {
  auto it = lookup.find(id);
  return it == lookup.end() ? -1 : static_cast<int64_t>(it->second);
}

namespace {

constexpr ByteClass kNewline("\n");

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The first word of a tag value: up to a blank or the start of a trailing
// "! comment" or "{modifiers}".
std::string_view FirstWord(std::string_view v) {
  size_t i = 0;
  while (i < v.size() && !IsBlank(v[i]) && v[i] != '!' && v[i] != '{') ++i;
  return v.substr(0, i);
}

Relation RelationOfName(std::string_view name) {
  if (name == "is_a") return Relation::kIsA;
  if (name == "part_of") return Relation::kPartOf;
  if (name == "regulates") return Relation::kRegulates;
  if (name == "positively_regulates") return Relation::kPositivelyRegulates;
  if (name == "negatively_regulates") return Relation::kNegativelyRegulates;
  return Relation::kOther;
}

struct PendingEdge {
  uint32_t child;
  Relation rel;
  std::string parent;
  uint64_t line;
};

struct PendingAlt {
  uint32_t term;
  std::string id;
  uint64_t line;
};

struct Stanza {
  bool open = false;  // inside a [Term] stanza
  uint64_t header_line = 0;
  std::string id;
  uint64_t id_line = 0;
  bool duplicate_id = false;  // a second id tag
  uint64_t duplicate_line = 0;
  Aspect aspect = Aspect::kNone;
  bool obsolete = false;
  std::string name;
  std::vector<std::pair<std::string, uint64_t>> alt_ids;
  std::vector<PendingEdge> edges;  // child filled in when the stanza closes

  void Reset(uint64_t line) {
    open = true;
    header_line = line;
    id.clear();
    id_line = 0;
    duplicate_id = false;
    aspect = Aspect::kNone;
    obsolete = false;
    name.clear();
    alt_ids.clear();
    edges.clear();
  }
};

std::string At(const char* path, uint64_t line) {
  return std::string(" in file ") + path + " line " + std::to_string(line);
}

class OboParser {
 public:
  OboParser(const char* path, Ontology& out, std::string& error, uint32_t follow)
      : path_(path), out_(out), error_(error), follow_(follow) {}

  bool Run(ByteReader& in) {
    std::string line;
    uint64_t n = 0;
    for (;;) {
      line.clear();
      int c = in.Append(line, kNewline, false);
      if (c < 0 && line.empty()) break;
      if (c >= 0) in.Advance();
      ++n;
      std::string_view v(line);
      if (!Line(Trim(v), n)) return false;
      if (c < 0) break;
    }
    if (!Close()) return false;
    // A GAF or any other text given in its place reads as no term at all.
    if (out_.ids.empty()) {
      error_ = std::string("Error: no [Term] stanza in file ") + path_;
      return false;
    }
    return Resolve();
  }

 private:
  bool Line(std::string_view v, uint64_t n) {
    if (v.empty() || v.front() == '!') return true;
    if (v.front() == '[') {
      if (!Close()) return false;
      if (v == "[Term]") st_.Reset(n);
      return true;
    }
    if (!st_.open) return true;  // header lines and other stanzas
    size_t colon = v.find(':');
    if (colon == std::string_view::npos) return true;
    std::string_view tag = Trim(v.substr(0, colon));
    std::string_view value = Trim(v.substr(colon + 1));
    if (tag == "id") {
      if (!st_.id.empty()) {
        if (!st_.duplicate_id) st_.duplicate_line = n;
        st_.duplicate_id = true;
      } else {
        st_.id = FirstWord(value);
        st_.id_line = n;
      }
    } else if (tag == "name") {
      st_.name = std::string(value);
    } else if (tag == "namespace") {
      st_.aspect = AspectOfNamespace(FirstWord(value));
    } else if (tag == "is_a") {
      std::string_view p = FirstWord(value);
      if (!p.empty() && Followed(Relation::kIsA))
        st_.edges.push_back({0, Relation::kIsA, std::string(p), n});
    } else if (tag == "relationship") {
      std::string_view type = FirstWord(value);
      std::string_view p = FirstWord(Trim(value.substr(type.size())));
      if (!type.empty() && !p.empty() && Followed(RelationOfName(type))) {
        st_.edges.push_back({0, RelationOfName(type), std::string(p), n});
      }
    } else if (tag == "alt_id") {
      std::string_view a = FirstWord(value);
      if (!a.empty()) st_.alt_ids.emplace_back(std::string(a), n);
    } else if (tag == "is_obsolete") {
      st_.obsolete = FirstWord(value) == "true";
    }
    return true;
  }

  bool Followed(Relation r) const { return (follow_ & RelationBit(r)) != 0; }

  // Ends the open [Term] stanza, if any, and files its term.
  bool Close() {
    if (!st_.open) return true;
    st_.open = false;
    if (st_.id.empty()) {
      error_ = "Error: [Term] stanza without id" + At(path_, st_.header_line);
      return false;
    }
    if (st_.duplicate_id) {
      error_ = "Error: second id in one [Term] stanza" + At(path_, st_.duplicate_line);
      return false;
    }
    uint32_t t = static_cast<uint32_t>(out_.ids.size());
    if (!out_.lookup.emplace(st_.id, t).second) {
      error_ = "Error: duplicate id " + st_.id + At(path_, st_.id_line);
      return false;
    }
    out_.ids.push_back(st_.id);
    out_.aspect.push_back(st_.aspect);
    out_.names.push_back(st_.name);
    out_.obsolete.push_back(st_.obsolete ? 1 : 0);
    if (st_.obsolete) ++out_.obsolete_count;
    for (auto& [a, line] : st_.alt_ids) {
      if (a != st_.id) alts_.push_back({t, std::move(a), line});
    }
    if (!st_.obsolete) {
      for (auto& e : st_.edges) {
        e.child = t;
        edges_.push_back(std::move(e));
      }
    }
    return true;
  }

  // Alt_ids after every main id (an alt_id may not reuse one), then the
  // parent references, then the two edge lists.
  bool Resolve() {
    for (auto& a : alts_) {
      auto [it, fresh] = out_.lookup.emplace(a.id, a.term);
      if (!fresh && it->second != a.term) {
        error_ = "Error: duplicate id " + a.id + At(path_, a.line);
        return false;
      }
    }
    size_t n = out_.ids.size();
    std::vector<GoEdge> resolved;
    resolved.reserve(edges_.size());
    std::vector<uint32_t> child_of;
    child_of.reserve(edges_.size());
    for (const auto& e : edges_) {
      auto it = out_.lookup.find(e.parent);
      // Files exported from some GO databases hang the three roots below a
      // pseudo-term "all" that has no stanza of its own.
      if (it == out_.lookup.end() && e.parent == "all") continue;
      if (it == out_.lookup.end()) {
        error_ = "Error: undefined parent " + e.parent + At(path_, e.line);
        return false;
      }
      if (out_.obsolete[it->second]) continue;  // obsolete terms stay without edges
      resolved.push_back({it->second, e.rel});
      child_of.push_back(e.child);
    }
    // Edges were filed stanza by stanza, so they are already grouped by child.
    out_.parent_begin.assign(n + 1, 0);
    out_.child_begin.assign(n + 1, 0);
    for (size_t i = 0; i < resolved.size(); ++i) {
      ++out_.parent_begin[child_of[i] + 1];
      ++out_.child_begin[resolved[i].term + 1];
    }
    for (size_t t = 0; t < n; ++t) {
      out_.parent_begin[t + 1] += out_.parent_begin[t];
      out_.child_begin[t + 1] += out_.child_begin[t];
    }
    out_.parents = std::move(resolved);
    out_.children.resize(out_.parents.size());
    std::vector<uint32_t> fill(out_.child_begin.begin(), out_.child_begin.end() - 1);
    for (size_t i = 0; i < out_.parents.size(); ++i) {
      const GoEdge& e = out_.parents[i];
      out_.children[fill[e.term]++] = {child_of[i], e.rel};
    }
    return CheckAcyclic();
  }

  bool CheckAcyclic() {
    std::vector<uint32_t> order = TopologicalOrder(out_);
    if (order.size() == out_.size()) return true;
    // Every term left out has a parent that was left out too; walking up from
    // one of them must come back to a term already seen.
    std::vector<uint8_t> placed(out_.size(), 0);
    for (uint32_t t : order) placed[t] = 1;
    uint32_t start = 0;
    while (placed[start]) ++start;
    std::vector<int64_t> seen_at(out_.size(), -1);
    std::vector<uint32_t> path;
    uint32_t t = start;
    while (seen_at[t] < 0) {
      seen_at[t] = static_cast<int64_t>(path.size());
      path.push_back(t);
      for (uint32_t i = out_.parent_begin[t]; i < out_.parent_begin[t + 1]; ++i) {
        if (!placed[out_.parents[i].term]) {
          t = out_.parents[i].term;
          break;
        }
      }
    }
    error_ = "Error: cycle of parent edges ";
    for (size_t i = static_cast<size_t>(seen_at[t]); i < path.size(); ++i) {
      error_ += out_.ids[path[i]];
      error_ += " -> ";
    }
    error_ += out_.ids[t];
    error_ += " in file ";
    error_ += path_;
    return false;
  }

  const char* path_;
  Ontology& out_;
  std::string& error_;
  uint32_t follow_;
  Stanza st_;
  std::vector<PendingEdge> edges_;
  std::vector<PendingAlt> alts_;
};

}  // namespace

bool ReadOntology(const char* path, Ontology& out, std::string& error, uint32_t follow) {
  out = Ontology{};
  error.clear();
  ByteReader in;
  if (!in.Open(path, false, true)) {
    error = std::string("Error: cannot open file ") + path + " for read";
    return false;
  }
  OboParser parser(path, out, error, follow);
  if (parser.Run(in)) return true;
  in.CheckIntact();  // damaged gzip data is the error, not the lines it made
  return false;
}

bool HasTermStanza(const char* path) {
  ByteReader in;
  if (!in.Open(path, false, true)) return false;
  in.DeferFailure(true);  // only a guess for a message: a damaged file says no
  std::string line;
  try {
    // The header of an OBO file is short; a GAF is not read to its end.
    for (int n = 0; n < 1000; ++n) {
      line.clear();
      int c = in.Append(line, kNewline, false);
      if (c < 0 && line.empty()) return false;
      if (c >= 0) in.Advance();
      if (Trim(line) == "[Term]") return true;
      if (c < 0) return false;
    }
  } catch (const ReadFailure&) {
  }
  return false;
}

std::vector<uint32_t> TopologicalOrder(const Ontology& go, uint32_t follow) {
  size_t n = go.size();
  std::vector<uint32_t> waiting(n, 0);  // parents not yet placed
  std::vector<uint32_t> order;
  order.reserve(n);
  for (uint32_t t = 0; t < n; ++t) {
    for (uint32_t i = go.parent_begin[t]; i < go.parent_begin[t + 1]; ++i)
      waiting[t] += (follow & RelationBit(go.parents[i].rel)) != 0;
    if (waiting[t] == 0) order.push_back(t);
  }
  for (size_t i = 0; i < order.size(); ++i) {
    uint32_t p = order[i];
    for (uint32_t k = go.child_begin[p]; k < go.child_begin[p + 1]; ++k) {
      if (!(follow & RelationBit(go.children[k].rel))) continue;
      uint32_t c = go.children[k].term;
      if (--waiting[c] == 0) order.push_back(c);
    }
  }
  return order;
}

void ForEachClosureBits(const Ontology& go, uint32_t follow, Toward toward, uint64_t columns,
                        const std::vector<uint64_t>& direct_begin,
                        const std::vector<uint32_t>& direct, const ClosureCalls& calls,
                        size_t budget) {
  const uint32_t n = static_cast<uint32_t>(go.size());
  if (n == 0 || columns == 0) return;
  // Terms in the order their sets are made: children first for the sets
  // below, parents first for the sets above; `from` are the terms whose sets
  // make a term's.
  std::vector<uint32_t> order = TopologicalOrder(go, follow);
  const bool down = toward == Toward::kDescendants;
  if (down) std::reverse(order.begin(), order.end());
  const std::vector<uint32_t>& edge_begin = down ? go.child_begin : go.parent_begin;
  const std::vector<GoEdge>& edges = down ? go.children : go.parents;
  std::vector<uint32_t> from_begin(n + 1, 0), from;
  for (uint32_t t = 0; t < n; ++t) {
    for (uint32_t k = edge_begin[t]; k < edge_begin[t + 1]; ++k)
      if (follow & RelationBit(edges[k].rel)) from.push_back(edges[k].term);
    from_begin[t + 1] = static_cast<uint32_t>(from.size());
  }
  const uint64_t all_words = (columns + 63) / 64;
  const uint64_t fit = std::max<uint64_t>(1, budget / (sizeof(uint64_t) * n));
  const size_t words = static_cast<size_t>(std::min(all_words, fit));
  std::vector<uint64_t> rows(static_cast<size_t>(n) * words);
  std::vector<uint8_t> filled(n, 0);
  std::vector<uint64_t> cursor(direct_begin.begin(), direct_begin.begin() + n);
  for (uint64_t first = 0; first < columns; first += 64 * static_cast<uint64_t>(words)) {
    const size_t w = static_cast<size_t>(std::min<uint64_t>(words, (columns - first + 63) / 64));
    const uint64_t end = first + 64 * static_cast<uint64_t>(w);
    if (calls.chunk) calls.chunk(first, w);
    for (const uint32_t t : order) {
      uint64_t* row = rows.data() + static_cast<size_t>(t) * w;
      bool any = false;
      for (uint32_t k = from_begin[t]; k < from_begin[t + 1]; ++k) {
        const uint32_t c = from[k];
        if (!filled[c]) continue;
        const uint64_t* from = rows.data() + static_cast<size_t>(c) * w;
        if (any) {
          for (size_t i = 0; i < w; ++i) row[i] |= from[i];
        } else {
          std::copy(from, from + w, row);
          any = true;
        }
      }
      for (uint64_t& k = cursor[t]; k < direct_begin[t + 1] && direct[k] < end; ++k) {
        if (!any) std::fill(row, row + w, 0), any = true;
        const uint64_t bit = direct[k] - first;
        row[bit >> 6] |= uint64_t{1} << (bit & 63);
      }
      filled[t] = any;
      if (any) calls.visit(t, row);
    }
  }
}

namespace {

// A bit plane of a word's column weights: the columns whose weight has bit
// `shift` set.
struct Plane {
  uint64_t mask;
  unsigned shift;
};

// The weight of the columns set in `row`: a word whose columns weigh the
// same is one popcount, any other one per bit plane.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
__attribute__((target_clones("popcnt", "default")))
#endif
#endif
uint64_t
WeighRow(const uint64_t* row, size_t words, const uint64_t* same, const uint32_t* plane_begin,
         const Plane* planes) {
  uint64_t sum = 0;
  for (size_t j = 0; j < words; ++j) {
    const uint64_t x = row[j];
    if (x == 0) continue;
    if (same[j]) {
      sum += static_cast<uint64_t>(__builtin_popcountll(x)) * same[j];
      continue;
    }
    for (uint32_t p = plane_begin[j]; p < plane_begin[j + 1]; ++p)
      sum += static_cast<uint64_t>(__builtin_popcountll(x & planes[p].mask)) << planes[p].shift;
  }
  return sum;
}

}  // namespace

std::vector<uint64_t> DescendantSums(const Ontology& go, const std::vector<uint64_t>& weight,
                                     uint32_t follow, size_t budget) {
  const uint32_t n = static_cast<uint32_t>(go.size());
  std::vector<uint64_t> sum(n, 0);
  // The weighted terms are the columns, lightest first: most words then hold
  // one weight.
  std::vector<uint32_t> by_weight;
  for (uint32_t t = 0; t < n; ++t)
    if (weight[t] != 0) by_weight.push_back(t);
  std::stable_sort(by_weight.begin(), by_weight.end(),
                   [&](uint32_t a, uint32_t b) { return weight[a] < weight[b]; });
  std::vector<uint32_t> column(n, 0);
  for (uint32_t c = 0; c < by_weight.size(); ++c) column[by_weight[c]] = c;
  std::vector<uint64_t> begin(n + 1, 0);
  std::vector<uint32_t> direct;
  direct.reserve(by_weight.size());
  for (uint32_t t = 0; t < n; ++t) {
    if (weight[t] != 0) direct.push_back(column[t]);
    begin[t + 1] = direct.size();
  }

  std::vector<uint64_t> same;
  std::vector<uint32_t> plane_begin;
  std::vector<Plane> planes;
  ClosureCalls calls;
  calls.chunk = [&](uint64_t first, size_t words) {
    same.assign(words, 0);
    plane_begin.assign(1, 0);
    planes.clear();
    for (size_t j = 0; j < words; ++j) {
      const uint64_t lo = first + 64 * j, hi = std::min<uint64_t>(lo + 64, by_weight.size());
      uint64_t any = 0, all = ~uint64_t{0};
      for (uint64_t c = lo; c < hi; ++c) any |= weight[by_weight[c]], all &= weight[by_weight[c]];
      if (any == all) {
        same[j] = any;
      } else {
        for (unsigned b = 0; b < 64 && (any >> b) != 0; ++b) {
          uint64_t mask = 0;
          for (uint64_t c = lo; c < hi; ++c)
            if ((weight[by_weight[c]] >> b) & 1) mask |= uint64_t{1} << (c - lo);
          if (mask) planes.push_back({mask, b});
        }
      }
      plane_begin.push_back(static_cast<uint32_t>(planes.size()));
    }
  };
  calls.visit = [&](uint32_t t, const uint64_t* row) {
    sum[t] += WeighRow(row, same.size(), same.data(), plane_begin.data(), planes.data());
  };
  ForEachClosureBits(go, follow, Toward::kDescendants, by_weight.size(), begin, direct, calls,
                     budget);
  return sum;
}

}  // namespace cxeval
