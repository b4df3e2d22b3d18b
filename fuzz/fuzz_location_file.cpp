// ScanLocationFile, WriteLocationIds and BuildLocationLists against a model of
// the localization file (protein name to the first blank, then comma-separated
// fields; CR removed; fields folded; empty and "ambiguous" fields skipped).
// Input: complex file, separator, localization file, and optionally a
// separator and other content that the list passes read instead: then the
// tables must stay inside what each pass sized and stay consistent.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/complex_file.h"
#include "common/name_index.h"
#include "common/outputs.h"
#include "fuzz_util.h"
#include "loc/location_file.h"
#include "loc/location_lists.h"

using namespace cxeval;

namespace {

struct Model {
  NameIndex locations;
  int32_t next = 0;
  std::vector<std::vector<int32_t>> lists;  // by location, sorted and unique
  std::vector<int64_t> counts;              // by protein
};

bool Blank(char c) { return c == ' ' || c == '\t'; }

Model Read(std::string_view s, const NameIndex& proteins) {
  Model m;
  m.counts.assign(proteins.Size(), 0);
  std::vector<std::pair<int32_t, std::string>> pairs;
  size_t i = 0, n = s.size();
  while (i < n) {
    std::string name;
    for (; i < n && !Blank(s[i]) && s[i] != '\n'; ++i)
      if (s[i] != '\r') name += s[i];
    ProteinNameFold(name);
    int32_t protein = name.empty() ? -1 : proteins.Find(name);
    while (i < n && Blank(s[i])) ++i;
    while (i < n && s[i] != '\n') {
      std::string field;
      for (; i < n && s[i] != ',' && s[i] != '\n'; ++i)
        if (s[i] != '\r') field += s[i];
      LocationNameFold(field);
      if (!field.empty() && field != "ambiguous") {
        if (m.locations.FindOrInsert(field, m.next) == m.next) ++m.next;
        if (protein >= 0) pairs.emplace_back(protein, field);
      }
      if (i < n && s[i] == ',') {
        ++i;
        while (i < n && Blank(s[i])) ++i;
      }
    }
    if (i < n) ++i;
  }
  m.lists.resize(m.locations.Size());
  for (auto& [p, f] : pairs) {
    m.lists[m.locations.Find(f)].push_back(p);
    ++m.counts[p];
  }
  for (auto& l : m.lists) {
    std::sort(l.begin(), l.end());
    l.erase(std::unique(l.begin(), l.end()), l.end());
  }
  return m;
}

void Check(const uint8_t* data, size_t size, bool& gzip) {
  uint8_t control;
  std::string_view text = fuzz::TakeControl(data, size, control);
  auto parts = fuzz::Split(text, 3);
  gzip = fuzz::LooksGzip(parts[0]) || fuzz::LooksGzip(parts[1]) || fuzz::LooksGzip(parts[2]);
  const bool changed = parts[2].data() != nullptr;
  fuzz::WriteFile("c.txt", parts[0]);
  fuzz::WriteFile("l.txt", parts[1]);
  NameIndex proteins, locations;
  int64_t largest = 0;
  ComplexScan("c.txt", proteins, largest);
  int32_t count = ScanLocationFile("l.txt", locations);
  Model m = Read(parts[1], proteins);
  if (count != m.next || locations.Size() != m.locations.Size()) fuzz::Mismatch(gzip);
  for (size_t k = 0; k < locations.Size(); ++k)
    if (m.locations.Find(locations.NameAt(k)) != static_cast<int32_t>(k)) fuzz::Mismatch(gzip);
  WriteLocationIds(locations);
  FinishOutputs(false);  // loc.ids is not checked here: remove its temporary
  if (changed) fuzz::WriteFile("l.txt", parts[2]);

  LocationProteinLists lists;
  ProteinLocationCounts counts;
  if (!BuildLocationLists(locations, lists, "l.txt", proteins, counts)) fuzz::Mismatch(gzip);
  if (lists.size() != locations.Size() || counts.size() != proteins.Size()) fuzz::Mismatch(gzip);
  for (size_t l = 0; l < lists.size(); ++l) {
    const int32_t* e = lists.Entries(l);
    std::vector<int32_t> got(e, e + lists.Count(l));
    if (!std::is_sorted(got.begin(), got.end()) ||
        std::adjacent_find(got.begin(), got.end()) != got.end())
      fuzz::Mismatch(gzip);
    for (int32_t p : got)
      if (p < 0 || static_cast<size_t>(p) >= proteins.Size()) fuzz::Mismatch(gzip);
    if (!changed && got != m.lists[l]) fuzz::Mismatch(gzip);
  }
  if (!changed && counts != m.counts) fuzz::Mismatch(gzip);
  ProteinLocations inverted = InvertLocationLists(lists, proteins.Size());
  if (inverted.start.size() != proteins.Size() + 1) fuzz::Mismatch(gzip);
}

}  // namespace

CXEVAL_READER_FUZZ_TARGET(Check)
