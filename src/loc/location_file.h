// The localization file: one protein per line, then its locations separated by
// commas ("P1 Nucleus,Cytoplasm"), and the location index file "loc.ids".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/name_index.h"
#include "common/reader.h"

namespace cxeval {

inline constexpr ByteClass kLocNameEnd(" \t\n");
inline constexpr ByteClass kLocBlank(" \t");
inline constexpr ByteClass kLocFieldEnd(",\n");

// Reads one line. The protein name runs to the first space, tab or LF (a comma
// does not end it; CR is removed); it goes to `name`, not folded, then
// `on_name(name)` is called, or it is read past when `name` is null. Then come
// comma-separated fields: each runs to a comma or LF, CR removed, blanks inside
// and at its end kept, blanks after a comma skipped. Each field is folded;
// `on_field(field)` gets every one that is neither empty nor "ambiguous".
// Returns false when no line is left. Every pass over the file reads it here.
template <class OnName, class OnField>
bool ReadLocationLine(ByteReader& in, std::string* name, std::string& field, OnName&& on_name,
                      OnField&& on_field) {
  if (in.Peek() < 0) return false;
  if (name) {
    name->clear();
    in.Append(*name, kLocNameEnd, true);
    on_name(*name);
  } else {
    in.SkipTo(kLocNameEnd);
  }
  int c = in.SkipWhile(kLocBlank);
  while (c >= 0 && c != '\n') {
    field.clear();
    c = in.Append(field, kLocFieldEnd, true);
    LocationNameFold(field);
    if (!field.empty() && field != "ambiguous") on_field(field);
    if (c == ',') {
      in.Advance();
      c = in.SkipWhile(kLocBlank);
    }
  }
  if (c == '\n') in.Advance();
  return true;
}

// Numbers every distinct location name of `loc_file` by first appearance into
// `locations` (empty on entry) and prints "#number of localizations: %d".
// Returns the number of locations; 0 (after the read error) if the file cannot
// be opened.
// `counts` takes that line (null: not printed).
// With `names`, every protein name, folded, is looked up there and the
// entries found are marked in `found` (sized as `names`).
int32_t ScanLocationFile(const char* loc_file, NameIndex& locations, FILE* counts = stdout,
                         const NameIndex* names = nullptr, std::vector<uint8_t>* found = nullptr);

// Writes "loc.ids" in the current directory: "name\tindex" lines in byte order
// of the names. A file that cannot be created is reported; nothing else stops.
void WriteLocationIds(const NameIndex& locations);

}  // namespace cxeval
