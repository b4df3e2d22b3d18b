#include "go/identifier_list.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "common/reader.h"
#include "common/writer.h"

namespace cxeval {

int64_t ReadIdentifierList(const char* path, NameIndex& ids, FILE* out) {
  static constexpr ByteClass kLf("\n");
  ids.Clear();
  ByteReader in;
  if (!in.OpenOrReport(path, false, true)) {  // one pass: a pipe will do
    return 0;
  }
  int64_t lines = 0;
  std::string name;
  LineMessages messages(in);
  while (in.Peek() >= 0) {
    name.clear();
    int c = in.Append(name, kLf, true);
    if (!name.empty()) {
      ProteinNameFold(name);
      if (ids.Find(name) >= 0) {
        messages.Add("Error: duplicated id name ");
        messages.Add(name);
        messages.Add(" \n");
      } else {
        // Line numbers past the int range cannot be stored; such files are
        // far beyond any real identifier list.
        ids.Insert(name, static_cast<int32_t>(lines));
      }
    }
    ++lines;
    if (c == '\n') in.Advance();
  }
  messages.Release();
  std::fprintf(out, "#ids: %" PRId64 "\n", lines);
  return lines;
}

}  // namespace cxeval
