// ScanTermFile, ReadTermLists and InvertTermLists against a model of the term
// file ("TERM,PROTEIN,..." lines, CR before LF removed, empty fields skipped,
// proteins folded and numbered by first appearance). With the separator in the
// input, the second pass reads other content than the scan: then the tables
// sized by the scan must hold (AddressSanitizer watches their exact ends) and
// stay consistent.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/name_index.h"
#include "fuzz_util.h"
#include "igo/invert.h"
#include "igo/term_lists.h"

using namespace cxeval;

namespace {

// The model's answer for a whole file. names and lists run in parallel, one place per line, and
// next is both the count of distinct proteins and the number the next new one gets.
struct Model {
  NameIndex proteins;
  int32_t next = 0;
  std::vector<std::string> names;
  std::vector<std::vector<int32_t>> lists;
  int64_t annotations = 0;
};

// Builds the model line by line. For "T1,P2,,P1,P2" the proteins get P2=0 and P1=1, the empty
// field is skipped, the sorted list is 0,0,1 and annotations grows by 3: repeats stay.
Model Read(std::string_view raw) {
  std::string s;
  for (size_t i = 0; i < raw.size(); ++i)
    if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) s += raw[i];
  Model m;
  size_t i = 0;
  while (i < s.size()) {
    std::string name;
    for (; i < s.size() && s[i] != ',' && s[i] != '\n'; ++i) name += s[i];
    m.names.push_back(name);
    m.lists.emplace_back();
    while (i < s.size() && s[i] == ',') {
      ++i;
      std::string p;
      for (; i < s.size() && s[i] != ',' && s[i] != '\n'; ++i) p += s[i];
      if (p.empty()) continue;
      ProteinNameFold(p);
      int32_t k = m.proteins.FindOrInsert(p, m.next);
      // Getting back the number just offered means the name was new.
      if (k == m.next) ++m.next;
      m.lists.back().push_back(k);
      ++m.annotations;
    }
    std::sort(m.lists.back().begin(), m.lists.back().end());
    // Steps over the LF. A file that ends in LF gains no further line, while an empty line in the
    // middle counts as a term with an empty name.
    if (i < s.size()) ++i;
  }
  return m;
}

void Check(const uint8_t* data, size_t size, bool& gzip) {
  uint8_t control;
  std::string_view text = fuzz::TakeControl(data, size, control);
  const bool changed = text.find(fuzz::kSeparator) != std::string_view::npos;
  auto parts = fuzz::Split(text, 2);
  gzip = fuzz::LooksGzip(parts[0]) || fuzz::LooksGzip(parts[1]);
  fuzz::WriteFile("t.txt", parts[0]);
  NameIndex proteins;
  int64_t terms = -1, annotations = -1;
  if (!ScanTermFile(proteins, "t.txt", terms, annotations)) fuzz::Mismatch(gzip);
  Model m = Read(fuzz::Text(parts[0]));
  if (terms != static_cast<int64_t>(m.names.size()) || annotations != m.annotations ||
      proteins.Size() != m.proteins.Size())
    fuzz::Mismatch(gzip);
  // The counts in terms and annotations still describe the first part from here on.
  if (changed) fuzz::WriteFile("t.txt", parts[1]);

  // The flat table holds one entry per annotation and one more per term: 2 terms with 3
  // annotations give 5. Spare capacity would hide a write past the end, hence shrink_to_fit.
  TermProteinLists lists;
  lists.lists.resize(static_cast<size_t>(terms));
  lists.lists.shrink_to_fit();
  lists.flat.resize(static_cast<size_t>(terms + annotations));
  lists.flat.shrink_to_fit();
  TermNames names;
  if (!ReadTermLists("t.txt", names, proteins, annotations, lists)) fuzz::Mismatch(gzip);
  if (names.size() != lists.size()) fuzz::Mismatch(gzip);
  int64_t entries = 0;
  for (size_t t = 0; t < lists.size(); ++t) {
    const int32_t* e = lists.Entries(t);
    if (lists.Count(t) < 0 || !std::is_sorted(e, e + lists.Count(t))) fuzz::Mismatch(gzip);
    for (int32_t i = 0; i < lists.Count(t); ++i)
      if (e[i] < 0 || static_cast<size_t>(e[i]) >= proteins.Size()) fuzz::Mismatch(gzip);
    entries += lists.Count(t);
  }
  // Other content may yield fewer entries than were scanned, but more would not fit the table.
  if (entries > annotations) fuzz::Mismatch(gzip);
  // The model was read from the first part, so exact equality can be asked only when the file
  // stayed the same.
  if (!changed) {
    if (names != m.names) fuzz::Mismatch(gzip);
    for (size_t t = 0; t < lists.size(); ++t)
      if (std::vector<int32_t>(lists.Entries(t), lists.Entries(t) + lists.Count(t)) != m.lists[t])
        fuzz::Mismatch(gzip);
  }

  ProteinTermLists inverted;
  inverted.lists.resize(proteins.Size());
  inverted.lists.shrink_to_fit();
  inverted.flat.resize(proteins.Size() + static_cast<size_t>(annotations));
  inverted.flat.shrink_to_fit();
  InvertTermLists(lists, inverted);
  int64_t inverted_entries = 0;
  for (size_t p = 0; p < inverted.size(); ++p) {
    const int32_t* e = inverted.Entries(p);
    if (!std::is_sorted(e, e + inverted.Count(p))) fuzz::Mismatch(gzip);
    for (int32_t i = 0; i < inverted.Count(p); ++i)
      if (e[i] < 0 || static_cast<size_t>(e[i]) >= lists.size()) fuzz::Mismatch(gzip);
    inverted_entries += inverted.Count(p);
  }
  // Inverting regroups (term, protein) entries, so their number must stay the same, repeats
  // included.
  if (inverted_entries != entries) fuzz::Mismatch(gzip);
}

}  // namespace

CXEVAL_READER_FUZZ_TARGET(Check)
