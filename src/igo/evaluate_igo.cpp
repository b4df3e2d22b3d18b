#include "igo/evaluate_igo.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/complex_file.h"
#include "common/input_checks.h"
#include "common/lists.h"
#include "common/outputs.h"
#include "common/progress.h"
#include "common/reader.h"
#include "common/report.h"
#include "common/writer.h"

namespace cxeval {

int32_t TermOverlapCounter::Score(const int32_t* found, size_t n,
                                  const ProteinTermLists& protein_terms,
                                  std::vector<TermHit>& hits) {
  hits.clear();
  // Each term is touched at most once per complex: room for all of them and
  // the one slot that is written past the last, so that appending needs no
  // test (a branch on a count's first increment is mispredicted about every
  // other time).
  if (touched_.size() <= count_.size()) touched_.resize(count_.size() + 1);
  int32_t* const count = count_.data();
  int32_t* const touched = touched_.data();
  size_t touches = 0;
  for (size_t i = 0; i < n;) {
    const int32_t p = found[i];
    size_t j = i + 1;
    while (j < n && found[j] == p) ++j;
    // The next member's list is elsewhere in a table larger than the cache.
    if (j < n) __builtin_prefetch(protein_terms.lists[static_cast<size_t>(found[j])]);
    const int64_t k = static_cast<int64_t>(j - i);  // p's repeats among the members
    i = j;
    const int32_t m = protein_terms.Count(static_cast<size_t>(p));
    const int32_t* terms = protein_terms.Entries(static_cast<size_t>(p));
    if (k == 1) {
      // The usual member, named once: each distinct term counts one (the
      // list is ascending, so a term named twice comes twice in a row, and
      // its count is then no longer zero).
      int32_t previous = -1;
      for (int32_t a = 0; a < m; ++a) {
        const int32_t t = terms[a];
        int32_t& c = count[t];
        touched[touches] = t;
        touches += c == 0;
        c += t != previous;
        previous = t;
      }
      continue;
    }
    for (int32_t a = 0; a < m;) {
      const int32_t t = terms[a];
      int32_t b = a + 1;
      while (b < m && terms[b] == t) ++b;
      const int64_t r = b - a;  // times term t names p
      a = b;
      int32_t& c = count[t];
      touched[touches] = t;
      touches += c == 0;
      c += static_cast<int32_t>(std::min(k, r));
    }
  }
  // TermHitOrder as one integer per hit: overlap descending in the high
  // half, term ascending in the low one, so the sort compares single words.
  int32_t best = 0;
  if (first_only_) {
    int32_t first = -1;
    for (size_t a = 0; a < touches; ++a) {
      const int32_t t = touched[a];
      const int32_t c = count[t];
      if (c > best || (c == best && t < first)) best = c, first = t;
      count[t] = 0;
    }
    if (best >= 2) hits.push_back(TermHit{first, best});
    return best;
  }
  if (keys_.size() < touches) keys_.resize(touches);
  uint64_t* const keys = keys_.data();
  size_t n_keys = 0;
  for (size_t a = 0; a < touches; ++a) {
    const int32_t t = touched[a];
    const int32_t c = count[t];
    best = std::max(best, c);
    keys[n_keys] =
        (uint64_t{static_cast<uint32_t>(INT32_MAX - c)} << 32) | static_cast<uint32_t>(t);
    n_keys += c >= 2;
    count[t] = 0;
  }
  std::sort(keys, keys + n_keys);
  hits.resize(n_keys);
  for (size_t a = 0; a < n_keys; ++a)
    hits[a] = TermHit{static_cast<int32_t>(static_cast<uint32_t>(keys[a])),
                      INT32_MAX - static_cast<int32_t>(keys[a] >> 32)};
  return best;
}

int32_t TermOverlapCounter::Best(const int32_t* found, size_t n, const TermCover& cover) {
  if (touched_.size() <= count_.size()) touched_.resize(count_.size() + 1);
  int32_t* const count = count_.data();
  int32_t* const touched = touched_.data();
  size_t touches = 0;
  // The lists are short and far apart: ask for all of them first.
  for (size_t i = 0; i < n; ++i) __builtin_prefetch(cover.Begin(static_cast<size_t>(found[i])));
  for (size_t i = 0; i < n; ++i) {
    const size_t p = static_cast<size_t>(found[i]);
    for (const int32_t *t = cover.Begin(p), *end = cover.End(p); t != end; ++t) {
      touched[touches] = *t;
      touches += count[*t]++ == 0;
    }
  }
  int32_t best = 0;
  for (size_t a = 0; a < touches; ++a) {
    best = std::max(best, count[touched[a]]);
    count[touched[a]] = 0;
  }
  return best;
}

namespace {

// A term covering two or more members, and at least half of them rounded up.
bool Coherent(int64_t overlap, int64_t members) {
  return overlap >= 2 && overlap >= (members + 1) / 2;
}

}  // namespace

IgoComplexScore ScoreIgoComplex(TermOverlapCounter& counter, int32_t* found, size_t n,
                                int64_t members, const ProteinTermLists& protein_terms,
                                std::vector<TermHit>& hits) {
  hits.clear();
  IgoComplexScore score;
  score.found = static_cast<int64_t>(n);
  score.members = members;
  if (n < 2) return score;
  SortInts(found, n);
  score.best = counter.Score(found, n, protein_terms, hits);
  score.coherent = Coherent(hits.empty() ? 0 : hits[0].overlap, members);
  return score;
}

bool ScoreIgoOverlap(TermOverlapCounter& counter, int32_t* found, size_t n, int64_t members,
                     const TermCover& cover, IgoComplexScore& score) {
  if (n < 2 || cover.start.empty()) return false;
  SortInts(found, n);
  if (std::adjacent_find(found, found + n) != found + n) return false;
  score = IgoComplexScore();
  score.found = static_cast<int64_t>(n);
  score.members = members;
  // The first hit holds the best overlap.
  score.best = counter.Best(found, n, cover);
  score.coherent = Coherent(score.best, members);
  return true;
}

namespace {

// A member of the current line: its folded name in the line's byte store, and
// its protein index or -1.
struct MemberSlot {
  size_t offset;
  size_t size;
  int32_t protein;
};

// The detail file lists every term of every found member: millions of short
// names. Each term's "name; " is laid out once in one padded byte store, and a
// member's line is assembled with fixed 16-byte copies. A protein comes back
// in many complexes (popular ones in thousands), so the lines are kept, up to
// a budget, and a line once made is copied whole from then on.
class TermLineWriter {
 public:
  TermLineWriter(const TermNames& names, const ProteinTermLists& protein_terms)
      : kept_(protein_terms.size(), Kept{kNotKept, 0}), budget_(Budget()) {
    offset_.reserve(names.size() + 1);
    for (const std::string& name : names) {
      offset_.push_back(text_.size());
      text_ += name;
      text_ += "; ";
    }
    offset_.push_back(text_.size());
    text_.append(kPad, '\0');
    for (size_t p = 0; p < protein_terms.size() && all_lines_ <= budget_; ++p) {
      const int32_t* terms = protein_terms.Entries(p);
      for (int32_t i = 0; i < protein_terms.Count(p); ++i) all_lines_ += Length(terms[i]);
    }
  }
  // The name of term `t`.
  std::string_view Name(int32_t t) const {
    return std::string_view(text_.data() + offset_[static_cast<size_t>(t)], Length(t) - 2);
  }
  // The terms of `protein`, "name; " back to back.
  std::string_view Line(size_t protein, const ProteinTermLists& protein_terms) {
    const Kept k = kept_[protein];
    if (k.offset != kNotKept) return std::string_view(store_.data() + k.offset, k.size);
    const int32_t* terms = protein_terms.Entries(protein);
    const int32_t n = protein_terms.Count(protein);
    size_t size = 0;
    for (int32_t i = 0; i < n; ++i) size += Length(terms[i]);
    if (store_.capacity() == 0) store_.reserve(std::min(all_lines_, budget_) + kPad);
    if (size <= budget_ - used_ && used_ + size + kPad <= store_.capacity()) {
      store_.resize(used_ + size + kPad);
      Assemble(terms, n, store_.data() + used_);
      kept_[protein] = Kept{static_cast<uint32_t>(used_), static_cast<uint32_t>(size)};
      used_ += size;
      return std::string_view(store_.data() + used_ - size, size);
    }
    if (line_.size() < size + kPad) line_.resize(size + kPad);
    Assemble(terms, n, line_.data());
    return std::string_view(line_.data(), size);
  }

 private:
  static constexpr size_t kPad = 16;
  static constexpr uint32_t kNotKept = UINT32_MAX;
  struct Kept {
    uint32_t offset;
    uint32_t size;
  };
  // The bytes of kept lines: about all of them for a proteome's annotations.
  static size_t Budget() {
    // Tests make it small, so that kept and assembled lines mix.
    if (const char* env = std::getenv("CXEVAL_LINE_BYTES")) {
      long b = std::strtol(env, nullptr, 10);
      if (b >= 0) return std::min(static_cast<size_t>(b), size_t{1} << 30);
    }
    return size_t{32} << 20;
  }
  size_t Length(int32_t t) const {
    return offset_[static_cast<size_t>(t) + 1] - offset_[static_cast<size_t>(t)];
  }
  // Writes the line at `w`, which has kPad bytes to spare past its end.
  void Assemble(const int32_t* terms, int32_t n, char* w) const {
    for (int32_t i = 0; i < n; ++i) {
      const char* r = text_.data() + offset_[static_cast<size_t>(terms[i])];
      size_t len = Length(terms[i]);
      for (size_t k = 0; k < len; k += kPad)
        std::memcpy(w + k, r + k, kPad);  // may copy past: padded
      w += len;
    }
  }
  std::string text_;
  std::vector<size_t> offset_;
  std::vector<char> line_;
  std::vector<Kept> kept_;   // per protein
  std::vector<char> store_;  // the kept lines, never moved once reserved
  size_t budget_;
  size_t used_ = 0;
  size_t all_lines_ = 0;  // the bytes of every protein's line, up to the budget
};

void Tally(ComplexTally& tally, const std::string& label, const std::vector<MemberSlot>& members,
           const std::string& member_bytes, const std::vector<int32_t>& found,
           std::vector<uint8_t>& seen, NameIndex& unknown, int32_t& next_unknown,
           const NameIndex& proteins) {
  ++tally.lines;
  tally.largest = std::max(tally.largest, static_cast<int64_t>(members.size()));
  for (int32_t p : found) {
    tally.found += !seen[static_cast<size_t>(p)];
    seen[static_cast<size_t>(p)] = 1;
  }
  if (tally.labels < static_cast<int64_t>(LabelSample::kMost)) {
    std::string folded = label;
    ProteinNameFold(folded);
    ++tally.labels;
    tally.label_hits += proteins.Find(folded) >= 0;
    tally.members += static_cast<int64_t>(members.size());
    tally.member_hits += static_cast<int64_t>(found.size());
  }
  for (const MemberSlot& m : members) {
    if (m.protein >= 0) continue;
    std::string_view name(member_bytes.data() + m.offset, m.size);
    if (unknown.FindOrInsert(name, next_unknown) == next_unknown) ++next_unknown;
  }
}

}  // namespace

void ScoreTermCoherence(const char* cmplx_file, const NameIndex& proteins,
                        const ProteinTermLists& protein_terms, const char* output_file,
                        double interval, const TermNames& names, ComplexTally* tally) {
  ProgressStep("scoring complexes");
  IgoTotals t;
  t.total = LineCount(cmplx_file);
  ByteReader in;
  if (!in.OpenOrReport(cmplx_file, true)) {
    return;
  }
  SummaryReport report;
  if (!report.Open(output_file)) return;
  OutFile detail;
  if (!detail.Open("cmplx-go.txt")) {
    std::printf("Error: cannot open file cmplx-go.txt for write\n");
    return;
  }
  report.Header(t.total, interval, CountMode(interval));

  // Reused for every line: nothing is allocated per complex once they have grown.
  std::string label;
  std::string token;
  std::string member_bytes;
  std::vector<MemberSlot> members;
  std::vector<int32_t> found;
  std::vector<TermHit> hits;
  TermOverlapCounter counter(names.size());
  TermLineWriter term_lines(names, protein_terms);
  // Distinct names, for the tally: known ones by index, the others apart.
  std::vector<uint8_t> seen(tally ? proteins.Size() : 0);
  NameIndex unknown;
  int32_t next_unknown = 0;

  while (ReadScoringLine(in, &label, token, proteins, [&](std::string_view name, int32_t index) {
    members.push_back(MemberSlot{member_bytes.size(), name.size(), index});
    member_bytes += name;
    if (index >= 0) found.push_back(index);
  })) {
    if (tally)
      Tally(*tally, label, members, member_bytes, found, seen, unknown, next_unknown, proteins);
    const IgoComplexScore score =
        ScoreIgoComplex(counter, found.data(), found.size(), static_cast<int64_t>(members.size()),
                        protein_terms, hits);
    if (score.Scored()) {
      t.Add(score);
      report.Scored(t.scored, [&](OutFile& out) { t.Row(out); });
    }

    detail.Put(label);
    detail.Put("\t \t");
    for (const TermHit& h : hits) {
      detail.Put(term_lines.Name(h.term));
      detail.Put(": ");
      detail.PutInt(h.overlap);
      detail.Put("; ");
    }
    detail.Put('\n');
    for (const MemberSlot& s : members) {
      std::string_view name(member_bytes.data() + s.offset, s.size);
      if (s.protein < 0) {
        detail.Put('\t');
        detail.Put(name);
        detail.Put("\t \n");
        continue;
      }
      detail.Put(" \t");
      detail.Put(name);
      detail.Put('\t');
      detail.Put(term_lines.Line(static_cast<size_t>(s.protein), protein_terms));
      detail.Put('\n');
    }
    detail.Put("\n\n");

    members.clear();
    member_bytes.clear();
    found.clear();
  }
  in.Close();
  detail.Close();
  report.Finish([&](OutFile& out) { t.Row(out); });
  std::printf("#clusters: %" PRId64 ", #coherent clusters: %" PRId64 "\n", t.scored, t.coherent);
  if (tally) tally->missing = next_unknown;
}

void EvaluateIGO(const char* cmplx_file, const char* infgo_prtnlist_file, double interval,
                 const char* output_file) {
  NameIndex proteins;
  TermNames names;
  ProteinTermLists protein_terms;
  {
    ProgressStep("reading term file");
    int64_t terms = 0;
    int64_t annotations = 0;
    bool scanned = ScanTermFile(proteins, infgo_prtnlist_file, terms, annotations);
    TermProteinLists term_proteins;
    term_proteins.lists.resize(static_cast<size_t>(terms));
    term_proteins.flat.resize(static_cast<size_t>(terms + annotations));
    ProgressStep("reading term lists");
    bool read = ReadTermLists(infgo_prtnlist_file, names, proteins, annotations, term_proteins,
                              TermListOrder::kAsRead);
    if (!scanned || !read) return;  // nothing to score against

    ProgressStep("inverting term lists");
    const size_t p = proteins.Size();
    protein_terms.lists.resize(p);
    protein_terms.flat.resize(p + static_cast<size_t>(annotations));
    InvertTermLists(term_proteins, protein_terms);
  }  // the term-to-protein lists are not needed for scoring
  ComplexTally tally;
  ScoreTermCoherence(cmplx_file, proteins, protein_terms, output_file, interval, names, &tally);
  if (RunFailed()) return;  // the error says enough
  ReportCoverage("iGO", tally.found, tally.found + tally.missing, "are in a term list",
                 infgo_prtnlist_file);
  CheckEvidenceCoverage(EvidenceKind::kTerms, infgo_prtnlist_file,
                        static_cast<int64_t>(names.size()), tally.found,
                        tally.found + tally.missing);
  CheckMembersSeparated(cmplx_file, tally.lines, tally.largest);
  CheckLabels(cmplx_file, tally.label_hits, tally.labels, tally.member_hits, tally.members);
}

}  // namespace cxeval
