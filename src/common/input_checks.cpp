#include "common/input_checks.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/name_index.h"
#include "common/progress.h"
#include "common/reader.h"

namespace cxeval {

const char* const kSimilarityKind = "a similarity file (\"name name value\" lines)";
const char* const kTermKind = "a term file (\"GO:id,name,name\" lines)";
const char* const kLocationKind = "a localization file (\"name location,location\" lines)";

namespace {

constexpr size_t kFirstLineMost = 1 << 16;  // enough of a line to tell its kind

bool IsNumber(const std::string& s) {
  if (s.empty()) return false;
  char* end = nullptr;
  std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size();
}

// The first line that is neither empty nor a comment, CR removed, cut at
// kFirstLineMost bytes; a few times that is read at most.
std::string FirstLine(const char* path) {
  ByteReader in;
  std::string line;
  try {
    if (!in.Open(path)) return "";
    in.ShowProgress(false);
    int c = 0;
    size_t read = 0;
    while (c >= 0 && read < 4 * kFirstLineMost) {
      line.clear();
      while (read++ < 4 * kFirstLineMost && (c = in.Get()) >= 0 && c != '\n')
        if (c != '\r' && line.size() < kFirstLineMost) line += static_cast<char>(c);
      if (!line.empty() && line[0] != '#') break;
    }
  } catch (const ReadFailure&) {
    return "";
  }
  return line;
}

}  // namespace

void Warn(const std::string& message) {
  ProgressClear();
  std::string line = "Warning: " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string LooksLike(const char* path) {
  const std::string line = FirstLine(path);
  if (line.empty()) return "";
  if (line.rfind("format-version:", 0) == 0 || line.rfind("[Term]", 0) == 0)
    return "an ontology (OBO) file";
  if (line.rfind("!gaf-version", 0) == 0 || line[0] == '!') return "an annotation (GAF) file";
  std::vector<std::string> tokens;
  size_t tabs = 0;
  for (size_t i = 0; i < line.size();) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) tabs += line[i++] == '\t';
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) tokens.emplace_back(line, i, j - i);
    i = j;
  }
  if (tabs >= 14) return "an annotation (GAF) file";
  if (tokens.size() == 3 && IsNumber(tokens[2])) return kSimilarityKind;
  if (tokens.size() == 1) {
    if (tokens[0].find(',') == std::string::npos) return "an identifier list (one name per line)";
    if (tokens[0].rfind("GO:", 0) == 0) return kTermKind;
    return "a comma-separated file";
  }
  if (tokens.size() == 2 && tokens[0].rfind("GO:", 0) != 0) return kLocationKind;
  if (tokens.size() >= 3) return "a complex file (a label and members per line)";
  return "";
}

std::string LooksLikeOther(const char* path, const std::string& expected) {
  std::string kind = LooksLike(path);
  if (kind.empty() || kind == expected) return "";
  return ", which looks like " + kind;
}

void LabelSample::Add(std::string_view label) {
  if (Full()) return;
  labels.emplace_back(label);
  ProteinNameFold(labels.back());
}

void ReportCoverage(const char* method, int64_t found, int64_t proteins, const char* what,
                    const char* path) {
  ProgressClear();
  std::fprintf(stderr, "%s: %" PRId64 " of %" PRId64 " complex proteins %s in file %s\n", method,
               found, proteins, what, path);
}

void CheckMembersSeparated(const char* path, int64_t lines, int64_t largest) {
  if (lines == 0 || largest > 0) return;
  Warn(std::string("every line of file ") + path +
       " holds one token: a complex is a label, then its members separated by spaces or tabs");
}

void CheckLabels(const char* path, int64_t label_hits, int64_t labels, int64_t member_hits,
                 int64_t members) {
  if (labels == 0 || members == 0 || member_hits == 0) return;
  // Labels name no protein; in a file of members only they name one about
  // as often as the other tokens do.
  const double label_rate = static_cast<double>(label_hits) / static_cast<double>(labels);
  const double member_rate = static_cast<double>(member_hits) / static_cast<double>(members);
  if (label_hits < 2 || label_rate < 0.5 * member_rate) return;
  Warn(std::string("the first tokens of the lines of file ") + path +
       " are proteins of the evidence as often as the members are: cxeval takes the first "
       "token of a line as its label; for a file of members only, see cxeval-prepare "
       "complexes --from members");
}

void CheckInterval(const char* text, const char* method, bool fraction) {
  const double v = std::atof(text);
  char* end = nullptr;
  std::strtod(text, &end);
  const bool whole = *text && end && *end == '\0';
  const bool in_range = !std::isnan(v) && v > 0 && (!fraction || v < 1);
  if (whole && in_range) return;
  std::string message = std::string("interval_size \"") + text + "\"";
  if (!whole || std::isnan(v)) {
    message += " is not a number";
    if (in_range) {
      char read[64];
      std::snprintf(read, sizeof read, "%g", v);
      message += std::string("; read as ") + read;
    }
  } else {
    message += fraction ? std::string(" is not between 0 and 1 (") + method +
                              " takes a fraction of all complexes)"
                        : std::string(" is not above 0");
  }
  if (!in_range) message += "; 0.02 is used";
  Warn(message);
}

}  // namespace cxeval
