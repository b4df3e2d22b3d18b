#include "common/complex_formats.h"

#include <cstring>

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
        if (field < 2) {
          error_ = "Error: an id without a count of members" + where;
          return kError;
        }
        if (!ParseWhole(count_text, count)) {
          error_ = "Error: the count of members \"" + std::string(count_text) +
                   "\" is not a whole number" + where;
          return kError;
        }
        if (count != rec.members.size()) {
          error_ = "Error: a count of " + std::string(count_text) + " members but " +
                   std::to_string(rec.members.size()) + " after it" + where;
          return kError;
        }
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
