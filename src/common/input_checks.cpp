/*
 * Looks at the start of input files, and at counts the callers have gathered, to warn about inputs
 * that parse but were probably given in the wrong place. FirstLine fetches one telling line,
 * LooksLike turns it into a description, and the evidence checks compare that text with the kind
 * they expected. The warnings go through Warn, which g_quiet silences; the coverage report does
 * not. Nothing here stops a run: the results only tell the caller which layout to read or whether
 * a warning was given.
 */
#include "common/input_checks.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/name_index.h"
#include "common/progress.h"
#include "common/reader.h"
#include "common/writer.h"

namespace cxeval {

// LooksLike returns these same texts and its callers compare them by value, so the wording of a
// kind has to come from here on both sides.
const char* const kSimilarityKind = "a similarity file (\"name name value\" lines)";
const char* const kTermKind = "a term file (\"GO:id,name,name\" lines)";
const char* const kLocationKind = "a localization file (\"name location,location\" lines)";

namespace {

constexpr size_t kFirstLineMost = 1 << 16;  // enough of a line to tell its kind

// True when strtod consumes the whole token: "0.5" passes, "0.5x" does not. Spellings that strtod
// knows, such as "1e-3" or "nan", pass too.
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
    // The budget of 4 * 65536 = 262144 bytes is shared by all the lines skipped, so a long run of
    // comments cannot make this check read a huge file to its end.
    while (c >= 0 && read < 4 * kFirstLineMost) {
      line.clear();
      while (read++ < 4 * kFirstLineMost && (c = in.Get()) >= 0 && c != '\n')
        if (c != '\r' && line.size() < kFirstLineMost) line += static_cast<char>(c);
      if (!line.empty() && line[0] != '#') break;
    }
  } catch (const ReadFailure&) {
    // A damaged stream counts as a line that tells nothing; callers treat the empty string as
    // "unknown".
    return "";
  }
  return line;
}

}  // namespace

namespace {
bool g_quiet = false;
}  // namespace

void QuietInputChecks(bool quiet) { g_quiet = quiet; }

void Warn(const std::string& message) {
  if (g_quiet) return;
  ProgressClear();
  std::string line = "Warning: " + message + "\n";
  // cxeval's messages go to standard output, its warnings never do; the
  // other programs' (and the bindings') messages go where they are caught.
  FILE* stream = MessageStream() == stdout ? stderr : MessageStream();
  // Written as bytes, not as a format, so a % in a path or name prints as it stands.
  std::fwrite(line.data(), 1, line.size(), stream);
}

ComplexFormat CheckComplexLayout(const char* path, ComplexFormat format, bool automatic,
                                 const char* option) {
  const LayoutGuess g = GuessComplexLayout(path);
  if (automatic) {
    // Without a sample there is nothing to choose by, so the caller's format is the fallback.
    if (!g.known) {
      Warn(std::string("the layout of file ") + path +
           " cannot be sampled (empty, or a pipe): read as " + ComplexFormatName(format) + " (" +
           ComplexFormatText(format) + ")");
      return format;
    }
    // Quiet drops only the notice; the guessed layout is still the one returned.
    if (g_quiet) return g.format;
    ProgressClear();
    std::fprintf(MessageStream() == stdout ? stderr : MessageStream(), "File %s read as %s (%s)\n",
                 path, ComplexFormatName(g.format), ComplexFormatText(g.format));
    return g.format;
  }
  if (!g.known || g.format == format) return format;
  // A counted file with a few bad lines: the reader names them.
  if (format == ComplexFormat::kCounted && g.counted * 2 >= g.lines) return format;
  // Reached only when the sample contradicts the given format. For a file to be read as counted,
  // that means under half of the lines fit: 60 of 100 stays silent above, 40 of 100 comes here.
  std::string message = std::string("file ") + path + " looks like the " +
                        ComplexFormatName(g.format) + " layout (" + ComplexFormatText(g.format) +
                        ")";
  if (g.format == ComplexFormat::kCounted)
    message += ": on " + std::to_string(g.counted) + " of the " + std::to_string(g.lines) +
               " lines sampled the second field counts the members after it";
  else if (g.format == ComplexFormat::kCxeval)
    message += ": its first fields do not look like its members";
  else
    message += ": its first fields look like its members";
  // "--format counted", or in Python "format=\"counted\"".
  const std::string o = option;
  // The advice copies the caller's syntax: an option ending in "=" gives format="counted", any
  // other gives --format counted.
  const std::string give = !o.empty() && o.back() == '='
                               ? o + "\"" + ComplexFormatName(g.format) + "\""
                               : o + " " + ComplexFormatName(g.format);
  message += std::string(", but is read as ") + ComplexFormatName(format) + " (" +
             ComplexFormatText(format) + "): give " + give;
  Warn(message);
  // The warning changes nothing: an explicit format is obeyed even when the file looks different.
  return format;
}

void CheckSharedNames(const char* path, int64_t proteins, int64_t shared,
                      const std::vector<std::string>& examples, const char* other_path,
                      const char* other_kind, const std::vector<std::string>& other_examples) {
  CheckSharedNamesOf(std::string("file ") + path, path, proteins, shared, examples,
                     std::string(other_kind) + " " + other_path, other_path, other_examples);
}

// Warns when under a tenth is shared, in whole numbers: of 2000 proteins, 199 shared warns and 200
// does not. It stays silent without proteins, or when the other side has no names to show.
void CheckSharedNamesOf(const std::string& what, const std::string& short_what, int64_t proteins,
                        int64_t shared, const std::vector<std::string>& examples,
                        const std::string& other, const std::string& short_other,
                        const std::vector<std::string>& other_examples) {
  // Another namespace (gene symbols against UniProt ids, another species)
  // shares next to nothing, and every measure comes out 0.
  if (proteins == 0 || other_examples.empty() || shared * 10 >= proteins) return;
  auto list = [](const std::vector<std::string>& names) {
    std::string s;
    for (size_t k = 0; k < names.size() && k < 3; ++k) s += (k ? ", " : "") + names[k];
    return s;
  };
  Warn("only " + std::to_string(shared) + " of the " + std::to_string(proteins) + " proteins of " +
       what + " occur in " + other + ": are the names of one kind? " + short_what + " has " +
       list(examples) + "; " + short_other + " has " + list(other_examples));
}

// The tests run from the most telling sign to the weakest: header tags, then the number of tabs,
// then the count and shape of the tokens. Their order matters, since a later test would also
// accept some lines meant for an earlier one. An empty result means the line fits no kind.
std::string LooksLike(const char* path) {
  const std::string line = FirstLine(path);
  if (line.empty()) return "";
  if (line.rfind("format-version:", 0) == 0 || line.rfind("[Term]", 0) == 0)
    return "an ontology (OBO) file";
  if (line.rfind("!gaf-version", 0) == 0 || line[0] == '!') return "an annotation (GAF) file";
  std::vector<std::string> tokens;
  // Tabs are counted apart from tokens, because an empty column leaves no token and a column with
  // spaces leaves several.
  size_t tabs = 0;
  for (size_t i = 0; i < line.size();) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) tabs += line[i++] == '\t';
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) tokens.emplace_back(line, i, j - i);
    i = j;
  }
  // Fourteen tabs separate fifteen columns, however many of them are empty.
  if (tabs >= 14) return "an annotation (GAF) file";
  // Has to precede the test for three or more tokens, which would call "P1 P2 0.7" a complex file.
  if (tokens.size() == 3 && IsNumber(tokens[2])) return kSimilarityKind;
  if (tokens.size() == 1) {
    // A single token is split by its commas: "P1" is a list entry, "GO:1,P1,P2" a term line and
    // "a,b" just comma-separated.
    if (tokens[0].find(',') == std::string::npos) return "an identifier list (one name per line)";
    if (tokens[0].rfind("GO:", 0) == 0) return kTermKind;
    return "a comma-separated file";
  }
  if (tokens.size() == 2 && tokens[0].rfind("GO:", 0) != 0) return kLocationKind;
  if (tokens.size() >= 3) return "a complex file (a label and members per line)";
  return "";
}

// Splits the line as LooksLike does. Fewer than `most` names come back when the line is short, and
// none when the file cannot be read.
std::vector<std::string> FirstLineNames(const char* path, size_t most) {
  std::vector<std::string> names;
  const std::string line = FirstLine(path);
  for (size_t i = 0; i < line.size() && names.size() < most;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) names.emplace_back(line, i, j - i);
    i = j;
  }
  return names;
}

// The result starts with a comma, so callers append it straight after a path; an unknown or
// matching kind adds nothing to the message.
std::string LooksLikeOther(const char* path, const std::string& expected) {
  std::string kind = LooksLike(path);
  if (kind.empty() || kind == expected) return "";
  return ", which looks like " + kind;
}

// Labels past the first kMost are ignored without notice. The stored copy is folded, not the
// caller's text.
void LabelSample::Add(std::string_view label) {
  if (Full()) return;
  labels.emplace_back(label);
  ProteinNameFold(labels.back());
}

// Goes to standard error even when warnings are quiet, unlike the output of Warn.
void ReportCoverage(const char* method, int64_t found, int64_t proteins, const char* what,
                    const char* path) {
  ProgressClear();
  std::fprintf(stderr, "%s: %" PRId64 " of %" PRId64 " complex proteins %s in file %s\n", method,
               found, proteins, what, path);
}

bool CheckEvidenceCoverage(EvidenceKind kind, const char* path, int64_t read, int64_t covered,
                           int64_t proteins, const char* hint) {
  const char* looks = kind == EvidenceKind::kSimilarity ? kSimilarityKind
                      : kind == EvidenceKind::kTerms    ? kTermKind
                                                        : kLocationKind;
  const char* what = kind == EvidenceKind::kSimilarity ? "similarity triple"
                     : kind == EvidenceKind::kTerms    ? "term"
                                                       : "location";
  // Tested before coverage, since a file that gave nothing also covers nothing, and this message
  // is the more exact one. It warns even when there are no complex proteins.
  if (read == 0) {
    Warn(std::string("no ") + what + " was read from file " + path + LooksLikeOther(path, looks) +
         hint);
    return true;
  }
  // One covered protein is enough to stay silent, and with no complex proteins a coverage of 0
  // says nothing about the file.
  if (covered > 0 || proteins == 0) return false;
  switch (kind) {
    case EvidenceKind::kSimilarity:
      Warn(std::string("no complex protein occurs in similarity file ") + path);
      break;
    case EvidenceKind::kTerms:
      Warn(std::string("none of the complex proteins is in a term list of file ") + path +
           LooksLikeOther(path, looks));
      break;
    case EvidenceKind::kLocations:
      Warn(std::string("none of the complex proteins has a location in file ") + path +
           LooksLikeOther(path, looks));
      break;
  }
  return true;
}

bool CheckEvidenceKindFirst(EvidenceKind kind, const char* path, const char* hint) {
  // A pipe's first line would be lost to the reader; a damaged gzip stream
  // would be reported twice and fail the run here: both are told after.
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (FILE* f = std::fopen(path, "rb")) {
    unsigned char magic[2] = {0, 0};
    const size_t n = std::fread(magic, 1, 2, f);
    std::fclose(f);
    // These two bytes open every gzip stream. A file shorter than that is taken as uncompressed.
    if (n == 2 && magic[0] == 0x1f && magic[1] == 0x8b) return false;
  }
  const char* expected = kind == EvidenceKind::kSimilarity ? kSimilarityKind
                         : kind == EvidenceKind::kTerms    ? kTermKind
                                                           : kLocationKind;
  const std::string looks = LooksLike(path);
  // A header such as "name1 name2 score" has three tokens and no number, so LooksLike calls it a
  // complex file; warning on that would hit good evidence files. The prefix must keep matching
  // LooksLike's wording.
  if (looks.empty() || looks == expected || looks.rfind("a complex file", 0) == 0) return false;
  Warn(std::string("file ") + path + " looks like " + looks + ", not " + expected + hint);
  return true;
}

void CheckMembersSeparated(const char* path, int64_t lines, int64_t largest) {
  // A single line with a member is enough to show that the separators work, so only a file without
  // any is reported.
  if (lines == 0 || largest > 0) return;
  Warn(std::string("every line of file ") + path +
       " holds one token: a complex is a label, then its members separated by spaces or tabs");
}

void CheckLabels(const char* path, int64_t label_hits, int64_t labels, int64_t member_hits,
                 int64_t members) {
  // Zero labels or members would divide by zero below. With no member hits the threshold would be
  // 0, and the comparison would mean nothing.
  if (labels == 0 || members == 0 || member_hits == 0) return;
  // Labels name no protein; in a file of members only they name one about
  // as often as the other tokens do.
  const double label_rate = static_cast<double>(label_hits) / static_cast<double>(labels);
  const double member_rate = static_cast<double>(member_hits) / static_cast<double>(members);
  // With 2500 of 5000 members found the member rate is 0.5 and the threshold 0.25: 300 of 1000
  // labels (0.3) warns, 200 (0.2) does not. A single label hit is put down to chance.
  if (label_hits < 2 || label_rate < 0.5 * member_rate) return;
  Warn(std::string("the first tokens of the lines of file ") + path +
       " are proteins of the evidence as often as the members are: cxeval takes the first "
       "token of a line as its label; for a file of members only, see cxeval-prepare "
       "complexes --from members");
}

// Only words the warning; the caller parses the value itself. "0.05x" is reported as not a number
// but read as 0.05, and "abc" as not a number with the default used. "1.5" is out of range only
// for a fraction, where 1 itself is excluded too.
void CheckInterval(const char* text, const char* method, bool fraction) {
  const double v = std::atof(text);
  char* end = nullptr;
  std::strtod(text, &end);
  // The check of *text is needed for an empty argument, where strtod stops at once on the
  // terminator and would seem to have read everything.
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
  // The 0.02 is plain text here, so it has to agree with the default that the caller applies.
  if (!in_range) message += "; 0.02 is used";
  Warn(message);
}

}  // namespace cxeval
