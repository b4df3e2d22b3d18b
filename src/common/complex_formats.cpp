#include "common/complex_formats.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "common/name_index.h"

namespace cxeval {

namespace {

constexpr ByteClass kNewline("\n");

struct FormatName {
  const char* name;
  ComplexFormat format;
};
constexpr FormatName kFormats[] = {{"cxeval", ComplexFormat::kCxeval},
                                   {"members", ComplexFormat::kMembers},
                                   {"counted", ComplexFormat::kCounted}};

// Tokens of `line` separated by spaces and tabs.
template <class Each>
void SplitBlanks(std::string_view line, Each&& each) {
  size_t i = 0;
  const size_t n = line.size();
  while (i < n) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < n && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) each(line.substr(start, i - start));
  }
}

// A whole decimal number without sign; false on overflow.
bool ParseWhole(std::string_view s, uint64_t& out) {
  if (s.empty()) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    uint64_t d = static_cast<uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  out = v;
  return true;
}

}  // namespace

bool ParseComplexFormat(std::string_view name, ComplexFormat& format) {
  for (const FormatName& f : kFormats) {
    if (name == f.name) {
      format = f.format;
      return true;
    }
  }
  return false;
}

bool ParseFormatOption(const char* option, const char* text, ComplexFormat& format,
                       bool& automatic) {
  ComplexFormat f = ComplexFormat::kCxeval;
  automatic = std::strcmp(text, "auto") == 0;
  if (!automatic && !ParseComplexFormat(text, f)) {
    std::fprintf(stderr, "Error: %s takes %s, not %s\n", option, kComplexFormatChoices, text);
    return false;
  }
  format = f;
  return true;
}

const char* ComplexFormatText(ComplexFormat format) {
  switch (format) {
    case ComplexFormat::kCxeval:
      return "a label, then the members";
    case ComplexFormat::kMembers:
      return "members only";
    case ComplexFormat::kCounted:
      return "an id, the member count, then the members";
  }
  return "?";
}

namespace {

// Letters and digits by class, the rest as it is: "YAL001C" -> "AAA999A",
// "C12" -> "A99". Labels made of a prefix and a number rarely share the
// shape of protein names.
std::string Shape(std::string_view t) {
  std::string s(t);
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z')
      c = 'A';
    else if (c >= 'a' && c <= 'z')
      c = 'a';
    else if (c >= '0' && c <= '9')
      c = '9';
  }
  return s;
}

}  // namespace

LayoutGuess GuessComplexLayout(const char* path) {
  constexpr int64_t kSampleLines = 2000;
  LayoutGuess g;
  // A pipe is read once, by the reader itself.
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return g;
  std::vector<std::vector<std::string>> lines;
  try {
    // Small blocks: the sample is a few hundred KiB at most, and a default
    // block costs more to fill than the sample takes to read.
    ByteReader in(size_t{1} << 16);
    // A damaged file is reported once, when it is read.
    in.DeferFailure(true);
    if (!in.Open(path)) return g;
    in.ShowProgress(false);
    std::string buf;
    while (static_cast<int64_t>(lines.size()) < kSampleLines && in.Peek() >= 0) {
      buf.clear();
      if (in.Append(buf, kNewline, true) >= 0) in.Advance();
      std::vector<std::string> tokens;
      SplitBlanks(buf, [&](std::string_view t) { tokens.emplace_back(t); });
      if (!tokens.empty()) lines.push_back(std::move(tokens));
    }
  } catch (const ReadFailure&) {
    return g;  // the reader says what went wrong when it reads the file
  }
  if (lines.empty()) return g;
  g.known = true;
  g.lines = static_cast<int64_t>(lines.size());
  // How common a first field's shape is among the members, against how
  // common a member's shape is among the other members: about as common in
  // a file of members only, rare for labels ("C1", "C12", "cluster_7").
  std::unordered_map<std::string, int64_t> shapes;
  int64_t members = 0;
  for (const auto& t : lines) {
    uint64_t count = 0;
    if (t.size() >= 2 && ParseWhole(t[1], count) && count == t.size() - 2) ++g.counted;
    for (size_t k = 1; k < t.size(); ++k) ++shapes[Shape(t[k])];
    members += static_cast<int64_t>(t.size()) - 1;
  }
  double first_share = 0, member_share = 0;
  int64_t member_lines = 0;
  for (const auto& t : lines) {
    auto it = shapes.find(Shape(t[0]));
    const int64_t f = it == shapes.end() ? 0 : it->second;
    if (f == 0) ++g.label_like;
    if (members > 0) first_share += static_cast<double>(f) / static_cast<double>(members);
    if (t.size() >= 2 && members > 1) {
      ++member_lines;
      member_share +=
          static_cast<double>(shapes[Shape(t[1])] - 1) / static_cast<double>(members - 1);
    }
  }
  first_share /= static_cast<double>(g.lines);
  if (member_lines > 0) member_share /= static_cast<double>(member_lines);
  // Nearly every line: a stray line of another kind does not decide.
  if (g.counted * 10 >= g.lines * 9) {
    g.format = ComplexFormat::kCounted;
  } else if (member_share > 0 && first_share >= 0.3 * member_share) {
    g.format = ComplexFormat::kMembers;
  } else {
    g.format = ComplexFormat::kCxeval;
  }
  return g;
}

const char* ComplexFormatName(ComplexFormat format) {
  for (const FormatName& f : kFormats)
    if (f.format == format) return f.name;
  return "?";
}

bool ComplexReader::Open(const char* path, ComplexFormat format, bool fold) {
  format_ = format;
  fold_ = fold;
  line_ = 0;
  blank_lines_ = 0;
  error_.clear();
  if (!in_.Open(path, true, true)) {
    error_ = std::string("Error: cannot open file ") + path + " for read";
    return false;
  }
  return true;
}

ComplexReader::Status ComplexReader::Next(ComplexRecord& rec) {
  for (;;) {
    // A last line of CR bytes alone is a line, as cxeval counts it.
    if (in_.Peek() < 0) return kEnd;
    buf_.clear();
    // Every CR goes, as the scoring passes drop it from a member.
    int c = in_.Append(buf_, kNewline, true);
    if (c >= 0) in_.Advance();
    ++line_;
    rec.line = line_;
    rec.members.clear();
    rec.label = {};
    std::string_view v(buf_);
    size_t first = v.find_first_not_of(" \t");
    if (format_ != ComplexFormat::kCxeval && first == std::string_view::npos) {
      ++blank_lines_;
      if (c < 0) return kEnd;
      continue;
    }
    // Members are folded in place; labels keep their letter case.
    auto member = [&](std::string_view t) {
      if (fold_) ProteinNameFold(buf_.data() + (t.data() - buf_.data()), t.size());
      rec.members.push_back(t);
    };
    switch (format_) {
      case ComplexFormat::kCxeval: {
        // The label runs to the first blank, even an empty one.
        size_t end = v.find_first_of(" \t");
        if (end == std::string_view::npos) end = v.size();
        rec.label = v.substr(0, end);
        SplitBlanks(v.substr(end), member);
        return kComplex;
      }
      case ComplexFormat::kMembers: {
        label_.assign(1, 'C');
        label_ += std::to_string(line_);
        rec.label = label_;
        SplitBlanks(v, member);
        return kComplex;
      }
      case ComplexFormat::kCounted: {
        int field = 0;
        std::string_view count_text;
        SplitBlanks(v, [&](std::string_view t) {
          if (field == 0) {
            rec.label = t;
          } else if (field == 1) {
            count_text = t;
          } else {
            member(t);
          }
          ++field;
        });
        uint64_t count = 0;
        const std::string where = " in file " + in_.path() + " line " + std::to_string(line_);
        // Damaged gzip data is the error, not the line it made.
        auto fail = [&](std::string message) {
          error_ = std::move(message);
          in_.CheckIntact();
          return kError;
        };
        if (field < 2) return fail("Error: an id without a count of members" + where);
        if (!ParseWhole(count_text, count))
          return fail("Error: the count of members \"" + std::string(count_text) +
                      "\" is not a whole number" + where);
        if (count != rec.members.size())
          return fail("Error: a count of " + std::string(count_text) + " members but " +
                      std::to_string(rec.members.size()) + " after it" + where);
        return kComplex;
      }
    }
    return kEnd;
  }
}

bool ReadComplexes(const char* path, ComplexFormat format, ComplexList& out, std::string& error,
                   bool fold) {
  out = ComplexList{};
  ComplexReader reader;
  if (!reader.Open(path, format, fold)) {
    error = reader.error();
    return false;
  }
  ComplexRecord rec;
  for (;;) {
    ComplexReader::Status status = reader.Next(rec);
    if (status == ComplexReader::kEnd) break;
    if (status == ComplexReader::kError) {
      error = reader.error();
      out.blank_lines = reader.blank_lines();
      return false;
    }
    out.labels.emplace_back(rec.label);
    out.members.emplace_back(rec.members.begin(), rec.members.end());
  }
  out.blank_lines = reader.blank_lines();
  return true;
}

}  // namespace cxeval
