#include "loc/location_file.h"

#include <cstdio>

#include "common/writer.h"

namespace cxeval {

int32_t ScanLocationFile(const char* loc_file, NameIndex& locations, FILE* counts) {
  ByteReader in;
  if (!in.OpenOrReport(loc_file)) {
    return 0;
  }
  int32_t next = static_cast<int32_t>(locations.Size());
  std::string field;
  while (ReadLocationLine(
      in, nullptr, field, [](const std::string&) {},
      [&](const std::string& location) {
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
