// GafReader against a model of GAF rows: lines split at LF, a BOM skipped on
// the first, one CR before the LF dropped, empty and '!' lines skipped
// ("!gaf-version: 1" lowering the column minimum from 15 to 9), fields cut at
// tabs. Every record, its line number and every malformed row must agree.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_util.h"
#include "ontology/gaf.h"

using namespace cxeval;

namespace {

struct Row {
  ReadStatus status;
  uint64_t line;
  std::vector<std::string> fields;  // columns 2, 3, 4, 5, 7, 9 and negated()
};

// Whether ByteReader itself skips a byte-order mark at the start of a file;
// the GAF reader skips one on its first line as well.
bool ByteReaderSkipsBom() {
  static const bool skips = [] {
    fuzz::WriteFile("bom.txt", "\xEF\xBB\xBFx");
    ByteReader in;
    if (!in.Open("bom.txt")) std::abort();
    return in.Peek() == 'x';
  }();
  return skips;
}

std::vector<Row> Model(std::string_view s) {
  std::vector<Row> rows;
  if (ByteReaderSkipsBom() && s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
  int min_columns = 15;
  uint64_t n = 0;
  while (!s.empty()) {
    size_t lf = s.find('\n');
    std::string_view line = s.substr(0, lf);
    s.remove_prefix(lf == std::string_view::npos ? s.size() : lf + 1);
    ++n;
    if (n == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line[0] == '!') {
      std::string_view h = line.substr(1);
      while (!h.empty() && (h[0] == ' ' || h[0] == '\t')) h.remove_prefix(1);
      if (h.substr(0, 12) == "gaf-version:") {
        h.remove_prefix(12);
        while (!h.empty() && (h[0] == ' ' || h[0] == '\t')) h.remove_prefix(1);
        min_columns = !h.empty() && h[0] == '1' ? 9 : 15;
      }
      continue;
    }
    std::vector<std::string> cols;
    std::string cur;
    for (char c : line) {
      if (c == '\t') {
        cols.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    cols.push_back(cur);
    if (static_cast<int>(cols.size()) < min_columns) {
      rows.push_back({ReadStatus::kMalformed, n, {}});
      continue;
    }
    bool negated = false;
    std::string q = cols[3] + "|";
    for (size_t b = 0, e; (e = q.find('|', b)) != std::string::npos; b = e + 1) {
      if (q.substr(b, e - b) == "NOT") negated = true;
    }
    rows.push_back({ReadStatus::kRecord,
                    n,
                    {cols[1], cols[2], cols[3], cols[4], cols[6], cols[8], negated ? "1" : "0"}});
  }
  return rows;
}

void Check(const uint8_t* data, size_t size, bool& gzip) {
  uint8_t control;
  std::string_view text = fuzz::TakeControl(data, size, control);
  gzip = fuzz::LooksGzip(text);
  fuzz::WriteFile("a.gaf", text);
  GafReader reader;
  if (!reader.Open("a.gaf")) std::abort();
  std::vector<Row> got;
  GafRecord rec;
  for (ReadStatus st; (st = reader.Next(rec)) != ReadStatus::kEnd;) {
    Row r{st, reader.line(), {}};
    if (st == ReadStatus::kRecord) {
      r.fields = {std::string(rec.db_object_id), std::string(rec.db_object_symbol),
                  std::string(rec.qualifier),    std::string(rec.go_id),
                  std::string(rec.evidence),     std::string(rec.aspect),
                  rec.negated() ? "1" : "0"};
    }
    got.push_back(std::move(r));
  }
  if (gzip) return;
  std::vector<Row> want = Model(text);
  if (got.size() != want.size()) fuzz::Mismatch(gzip);
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i].status != want[i].status || got[i].line != want[i].line ||
        got[i].fields != want[i].fields) {
      fuzz::Mismatch(gzip);
    }
  }
}

}  // namespace

CXEVAL_READER_FUZZ_TARGET(Check)
