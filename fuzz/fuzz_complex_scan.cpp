// ComplexScan and LineCount against a byte-by-byte model of the complex file
// grammar (label to the first blank, members cut at space, tab and LF, CR
// dropped, folded, numbered by first appearance).
#include <cstdlib>
#include <string>
#include <vector>

#include "common/complex_file.h"
#include "common/name_index.h"
#include "fuzz_util.h"

using namespace cxeval;

namespace {

// Checks two readers of a complex file against one small model. Check writes the fuzzed text to
// c.txt, runs ComplexScan on it, and compares the complex count, the largest member count and the
// name index with what Scan derives from the same text. Scan fills Model in one pass, and a name's
// position in its vector is the number the index must give it. Last, the line count has to equal
// both LineCount's result and the number of complexes, since a blank line is a complex too.
struct Model {
  int64_t complexes = 0;
  int64_t largest = 0;
  std::vector<std::string> names;
};

Model Scan(std::string_view s) {
  Model m;
  NameIndex seen;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  size_t i = 0, n = s.size();
  while (i < n) {
    while (i < n && !blank(s[i]) && s[i] != '\n') ++i;
    while (i < n && blank(s[i])) ++i;
    int64_t members = 0;
    while (i < n && s[i] != '\n') {
      std::string tok;
      for (; i < n && !blank(s[i]) && s[i] != '\n'; ++i)
        if (s[i] != '\r') tok += s[i];
      if (!tok.empty()) {
        for (char& c : tok)
          if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // The number is the size of names before the push, so inserting and pushing must keep this
        // order. Repeats still count as members: "c A a" has two members and one name.
        if (seen.Find(tok) < 0) {
          seen.Insert(tok, static_cast<int32_t>(m.names.size()));
          m.names.push_back(tok);
        }
        ++members;
      }
      while (i < n && blank(s[i])) ++i;
    }
    ++m.complexes;
    if (members > m.largest) m.largest = members;
    if (i < n) ++i;
  }
  return m;
}

void Check(const uint8_t* data, size_t size, bool& gzip) {
  uint8_t control;
  std::string_view text = fuzz::TakeControl(data, size, control);
  fuzz::WriteFile("c.txt", text);
  gzip = fuzz::LooksGzip(text);
  NameIndex proteins;
  int64_t largest = -1;
  int64_t complexes = ComplexScan("c.txt", proteins, largest);
  text = fuzz::Text(text);
  Model m = Scan(text);
  if (complexes != m.complexes || largest != m.largest || proteins.Size() != m.names.size())
    fuzz::Mismatch(gzip);
  for (size_t k = 0; k < m.names.size(); ++k)
    if (proteins.NameAt(k) != m.names[k] || proteins.Find(m.names[k]) != static_cast<int32_t>(k))
      fuzz::Mismatch(gzip);
  int64_t lines = 0;
  for (char c : text) lines += c == '\n';
  // An unterminated last line still counts: "a\nb" has one LF but two lines.
  if (!text.empty() && text.back() != '\n') ++lines;
  if (LineCount("c.txt") != lines || lines != complexes) fuzz::Mismatch(gzip);
}

}  // namespace

CXEVAL_READER_FUZZ_TARGET(Check)
