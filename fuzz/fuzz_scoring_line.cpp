// ReadScoringLine, the member splitting of the scoring passes, against a
// byte-by-byte model: label to the first space, tab or LF, members cut at
// space, tab and LF, CR dropped from members, empty members ignored, folded. Read with
// and without CRLF translation (the "iGO" pass reads with it).
#include <cstdlib>
#include <string>
#include <vector>

#include "common/complex_file.h"
#include "fuzz_util.h"

using namespace cxeval;

namespace {

struct Line {
  std::string label;
  std::vector<std::string> members;
  bool operator==(const Line&) const = default;
};

std::string DropCrBeforeLf(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  return out;
}

std::vector<Line> Model(std::string_view s) {
  std::vector<Line> lines;
  size_t i = 0, n = s.size();
  while (i < n) {
    Line line;
    auto blank = [&](size_t k) { return s[k] == ' ' || s[k] == '\t'; };
    for (; i < n && !blank(i) && s[i] != '\n'; ++i) line.label += s[i];
    while (i < n && blank(i)) ++i;
    while (i < n && s[i] != '\n') {
      std::string tok;
      for (; i < n && !blank(i) && s[i] != '\n'; ++i)
        if (s[i] != '\r') tok += s[i];
      if (!tok.empty()) {
        for (char& c : tok)
          if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        line.members.push_back(tok);
      }
      while (i < n && blank(i)) ++i;
    }
    lines.push_back(std::move(line));
    if (i < n) ++i;
  }
  return lines;
}

std::vector<Line> Read(bool crlf, bool with_label) {
  ByteReader in;
  if (!in.Open("c.txt", crlf)) std::abort();
  std::vector<Line> lines;
  std::string label, token;
  for (;;) {
    Line line;
    if (!ReadScoringLine(in, with_label ? &label : nullptr, token,
                         [&](const std::string& m) { line.members.push_back(m); }))
      break;
    if (with_label) line.label = label;
    lines.push_back(std::move(line));
  }
  return lines;
}

void Check(const uint8_t* data, size_t size, bool& gzip) {
  uint8_t control;
  std::string_view text = fuzz::TakeControl(data, size, control);
  fuzz::WriteFile("c.txt", text);
  gzip = fuzz::LooksGzip(text);
  bool crlf = control & 0x40;
  std::vector<Line> want = Model(crlf ? DropCrBeforeLf(text) : std::string(text));
  std::vector<Line> got = Read(crlf, true);
  if (got != want) fuzz::Mismatch(gzip);
  got = Read(crlf, false);
  for (Line& l : want) l.label.clear();
  if (got != want) fuzz::Mismatch(gzip);
}

}  // namespace

CXEVAL_READER_FUZZ_TARGET(Check)
