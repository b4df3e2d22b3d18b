/*
 * Numbers the distinct locations of the localization file, marking on the same pass which of a
 * given set of names occur as proteins, and writes the numbering to loc.ids.
 */
#include "loc/location_file.h"

#include <cstdio>

#include "common/writer.h"

namespace cxeval {

int32_t ScanLocationFile(const char* loc_file, NameIndex& locations, FILE* counts,
                         const NameIndex* names, std::vector<uint8_t>* found) {
  ByteReader in;
  if (!in.OpenOrReport(loc_file)) {
    return 0;
  }
  int32_t next = static_cast<int32_t>(locations.Size());
  std::string field;
  std::string name;
  // The callbacks do all the work. With `names` null the protein name is read past and the first
  // one is not called, so `names` and `found` must be given together.
  while (ReadLocationLine(
      in, names ? &name : nullptr, field,
      [&](std::string& protein) {
        ProteinNameFold(protein);
        int32_t k = names->Find(protein);
        if (k >= 0) (*found)[static_cast<size_t>(k)] = 1;
      },
      [&](const std::string& location) {
        // Getting `next` back means the name was new: Nucleus, Cytoplasm, Nucleus give 0, 1, 0.
        if (locations.FindOrInsert(location, next) == next) ++next;
      })) {
  }
  if (counts) std::fprintf(counts, "#number of localizations: %d\n", next);
  return next;
}

void WriteLocationIds(const NameIndex& locations) {
  OutFile out;
  if (!out.Open("loc.ids")) {
    std::printf("Error: cannot open file loc.ids for write\n");
    return;
  }
  locations.Iterate([&](std::string_view name, int32_t index) {
    out.Put(name);
    out.Put('\t');
    out.PutInt(index);
    out.Put('\n');
  });
  out.Close();
}

}  // namespace cxeval
