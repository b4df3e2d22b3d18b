// ReadIdentifierList against a model: one name per line, CR dropped, folded,
// valued by the line of its first appearance; every line counts.
#include <cstdlib>
#include <map>
#include <string>

#include "common/name_index.h"
#include "fuzz_util.h"
#include "go/identifier_list.h"

using namespace cxeval;

namespace {

void Check(const uint8_t* data, size_t size, bool& gzip) {
  uint8_t control;
  std::string_view text = fuzz::TakeControl(data, size, control);
  fuzz::WriteFile("ids.txt", text);
  gzip = fuzz::LooksGzip(text);
  text = fuzz::Text(text);
  std::map<std::string, int64_t> want;
  int64_t lines = 0;
  size_t i = 0;
  while (i < text.size()) {
    std::string name;
    for (; i < text.size() && text[i] != '\n'; ++i)
      if (text[i] != '\r') name += text[i];
    for (char& c : name)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!name.empty()) want.emplace(name, lines);
    ++lines;
    if (i < text.size()) ++i;
  }
  NameIndex ids;
  ids.Insert("STALE", 7);  // the reader starts from an empty index
  if (ReadIdentifierList("ids.txt", ids) != lines || ids.Size() != want.size())
    fuzz::Mismatch(gzip);
  for (const auto& [name, line] : want)
    if (ids.Find(name) != line) fuzz::Mismatch(gzip);
}

}  // namespace

CXEVAL_READER_FUZZ_TARGET(Check)
