/*
 * Reads the text of a summary output file into a Series and maps methods to names, row layouts and
 * plotted fields. ParseSummary drives the helpers above it: it cuts the text into lines, the lines
 * into fields and the fields into doubles, and stops at the first fault with a complete message in
 * `error`. The first data row fixes the layout, which then decides which fields must be plain
 * integers. The method functions work apart from the parser and share no state with it.
 */
#include "plot/plot.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace cxeval::plot {

namespace {

// A field that parses entirely as a number (as strtod reads it: "-nan" is the
// text a row holds for a quotient of zero totals).
bool ParseReal(std::string_view s, double& v) {
  // strtod reads nothing from an empty string and leaves `end` at its start, which the last test
  // would take for a full parse.
  if (s.empty()) return false;
  // strtod needs a terminated string, and a view into the middle of a file has no terminator of
  // its own.
  std::string z(s);
  char* end = nullptr;
  v = std::strtod(z.c_str(), &end);
  return end == z.c_str() + z.size();
}

// An optional minus and then 1 to 18 decimal digits, so "1e3", "+5" and "2.0" are refused although
// ParseReal takes them. Any 18-digit value also fits a long long, which the cast of the total in
// ParseSummary relies on.
bool ParseCount(std::string_view s, double& v) {
  size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
  if (i == s.size() || s.size() - i > 18) return false;
  for (size_t k = i; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return false;
  return ParseReal(s, v);
}

// Which fields (0-based) of a row are counts: the rest are ratios or sums.
bool IsCountField(Layout layout, size_t i) {
  // Indexes are one less than the field numbers: fields 2, 3 and 6 here, fields 2 to 5 in the
  // other layout.
  if (layout == Layout::kSimilarity) return i == 1 || i == 2 || i == 5;
  return i >= 1 && i <= 4;
}

// Splits at runs of blanks and tabs, so leading, trailing and doubled ones make no empty fields.
// The views point into `line` and live only as long as its text.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> f;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t s = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > s) f.push_back(line.substr(s, i - s));
  }
  return f;
}

std::string Malformed(size_t line, const std::string& file) {
  return "Error: malformed line " + std::to_string(line) + " in file " + file;
}

// A quotient of zero totals is a not-a-number, and only a row in which nothing
// was scored (field 2 is 0) holds one; an infinity, or a not-a-number in any
// other row, is nothing cxeval writes.
bool FiniteWhereDue(const Row& row) {
  // fields[1] exists because ParseSummary has already accepted only rows of 7 or 8 fields.
  const bool none_scored = row.fields[1] == 0;
  for (double v : row.fields)
    if (std::isinf(v) || (std::isnan(v) && !none_scored)) return false;
  return true;
}

}  // namespace

// On failure `out` may already hold the total, the layout and the rows before the faulty line, so
// use it only when true is returned. Its name and band are left alone.
bool ParseSummary(const std::string& text, const std::string& file, Series& out,
                  std::string& error) {
  out.rows.clear();
  // Empty text passes here and gets its own message after the loop. Past this test each line ends
  // in a newline, so the loop stops right after the last one and sees no extra blank line.
  if (!text.empty() && text.back() != '\n') {
    error = "Error: incomplete last line in file " + file;
    return false;
  }
  std::string_view rest(text);
  size_t line_no = 0;
  int fields = -1;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    ++line_no;
    // Accepts files with CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line_no == 1) {
      constexpr std::string_view kHeader = "#Total complexes: ";
      double total;
      if (line.substr(0, kHeader.size()) != kHeader ||
          !ParseCount(line.substr(kHeader.size()), total) || total < 0) {
        error = "Error: no \"#Total complexes\" line at the start of file " + file;
        return false;
      }
      out.total = static_cast<long long>(total);
      continue;
    }
    std::vector<std::string_view> f = SplitFields(line);
    // A blank line splits into no fields and is refused here as well.
    if (f.size() != 8 && f.size() != 7) {
      error = Malformed(line_no, file);
      return false;
    }
    // `fields` is -1 until the first data row sets it; a later row of the other length is an
    // error, not a change of layout.
    if (fields < 0) {
      fields = static_cast<int>(f.size());
      out.layout = fields == 8 ? Layout::kSimilarity : Layout::kCoherence;
    } else if (static_cast<int>(f.size()) != fields) {
      error = Malformed(line_no, file);
      return false;
    }
    Row row;
    row.fields.resize(f.size());
    for (size_t i = 0; i < f.size(); ++i) {
      bool ok = IsCountField(out.layout, i) ? ParseCount(f[i], row.fields[i])
                                            : ParseReal(f[i], row.fields[i]);
      if (!ok) {
        error = Malformed(line_no, file);
        return false;
      }
    }
    if (!FiniteWhereDue(row)) {
      error = "Error: non-finite value in line " + std::to_string(line_no) + " in file " + file;
      return false;
    }
    for (double v : row.fields) {
      // A not-a-number compares false here, so the rows that FiniteWhereDue lets keep one pass
      // this test too.
      if (std::fabs(v) > kLargestValue) {
        error = "Error: value out of range in line " + std::to_string(line_no) + " in file " + file;
        return false;
      }
    }
    out.rows.push_back(std::move(row));
  }
  if (line_no == 0) {
    error = "Error: empty file " + file;
    return false;
  }
  if (out.rows.empty()) {
    error = "Error: no rows in file " + file;
    return false;
  }
  return true;
}

// Gives a 1-based field number; subtract one to index Row::fields.
int RatioField(Layout layout, bool other_ratio) {
  if (layout == Layout::kSimilarity) return other_ratio ? 8 : 5;
  return other_ratio ? 7 : 6;
}

const char* MethodName(Method method) {
  switch (method) {
    case Method::kGo:
      return "GO";
    case Method::kIgo:
      return "iGO";
    case Method::kHuhLoc:
      return "Huh-loc";
    case Method::kUnknown:
      break;
  }
  return "";
}

// Matches the exact spelling, case included, and leaves `method` untouched on failure. kUnknown is
// not in the list, so its name "" cannot match an empty argument.
bool ParseMethod(std::string_view name, Method& method) {
  for (Method m : {Method::kGo, Method::kIgo, Method::kHuhLoc}) {
    if (name == MethodName(m)) {
      method = m;
      return true;
    }
  }
  return false;
}

Method MethodFromFileName(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  bool igo = false, loc = false;
  size_t i = 0;
  while (i < path.size()) {
    std::string word;
    while (i < path.size() && std::isalnum(static_cast<unsigned char>(path[i])))
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(path[i++])));
    // An empty word means path[i] is a separator; stepping over it is what keeps the loop moving.
    if (word.empty()) ++i;
    igo |= word == "igo";
    loc |= word == "loc" || word == "huh" || word == "huhloc" || word == "location" ||
           word == "locations" || word == "localization" || word == "localisation";
  }
  // Equal flags mean neither or both were seen. "out/run_igo.txt" gives the words run, igo and
  // txt, hence kIgo; "amigo.txt" is one longer word and gives kUnknown.
  return igo == loc ? Method::kUnknown : igo ? Method::kIgo : Method::kHuhLoc;
}

Layout LayoutOf(Method method) {
  return method == Method::kGo ? Layout::kSimilarity : Layout::kCoherence;
}

}  // namespace cxeval::plot
