// The simple layouts that complex files come in, read by every program:
//   cxeval   a label, then the members (what cxeval itself reads)
//   members  every token a member; the label is "C" and the line number
//   counted  an id, the number of members, then the members
// Tokens are separated by spaces and tabs. The reader never prints: an
// unreadable file or a line that breaks its layout is returned as a status
// with the whole message in error(), for the caller to print. A damaged
// compressed stream is reported by the byte reader and raised as ReadFailure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/reader.h"

namespace cxeval {

enum class ComplexFormat { kCxeval, kMembers, kCounted };

// "cxeval", "members" or "counted"; false for any other name.
bool ParseComplexFormat(std::string_view name, ComplexFormat& format);
const char* ComplexFormatName(ComplexFormat format);
// For usage texts and errors.
inline constexpr const char* kComplexFormatNames = "cxeval, members or counted";
// The same, with "auto": the layout the file looks like.
inline constexpr const char* kComplexFormatChoices = "cxeval, members, counted or auto";
// The value of a layout option (--format): a layout, or "auto" (the layout
// the file looks like; `format` is then kCxeval). False after printing
// "Error: OPTION takes cxeval, members, counted or auto, not TEXT".
bool ParseFormatOption(const char* option, const char* text, ComplexFormat& format,
                       bool& automatic);
// What a layout is, for messages: "a label, then the members".
const char* ComplexFormatText(ComplexFormat format);

// The layout a complex file looks like, from a sample of its first lines
// (those that hold a token): counted when the second field is a whole number
// equal to the members after it on nearly every line; else members when the
// first fields look like the other fields (the same shape of letters and
// digits, or names that occur as members), labels when they do not.
struct LayoutGuess {
  bool known = false;  // false: nothing to sample (empty, unreadable, a pipe)
  ComplexFormat format = ComplexFormat::kCxeval;
  int64_t lines = 0;       // sampled
  int64_t counted = 0;     // lines whose second field counts the members after it
  int64_t label_like = 0;  // lines whose first field does not look like a member
};
LayoutGuess GuessComplexLayout(const char* path);

// One complex. Views into the reader's line buffer, valid until the next call.
struct ComplexRecord {
  std::string_view label;
  std::vector<std::string_view> members;  // in file order, repeats kept
  uint64_t line = 0;                      // 1-based
};

class ComplexReader {
 public:
  enum Status { kComplex, kEnd, kError };

  // Opens `path` (plain or gzip, a byte-order mark skipped, a pipe read once).
  // With `fold`, members come folded as cxeval compares them (the label
  // never is). False when the file cannot be opened, with error() set.
  bool Open(const char* path, ComplexFormat format, bool fold = true);

  // The next complex. Every CR byte is removed. In the cxeval layout every
  // line is a complex, an empty one without label or members; in the other
  // two an empty line is skipped and counted (blank_lines()). kError: the
  // line breaks the layout (a count that is not a number or disagrees with
  // the members after it), with error() set.
  Status Next(ComplexRecord& rec);

  // "Error: ... in file PATH line N", without a line end.
  const std::string& error() const { return error_; }
  uint64_t blank_lines() const { return blank_lines_; }
  const std::string& path() const { return in_.path(); }
  // For a caller that defers read-failure messages or hides progress
  // (ByteReader::DeferFailure, ShowProgress) while reading on another thread.
  ByteReader& byte_reader() { return in_; }

 private:
  ByteReader in_;
  ComplexFormat format_ = ComplexFormat::kCxeval;
  bool fold_ = true;
  std::string buf_;
  std::string label_;  // the made-up label of the members layout
  uint64_t line_ = 0;
  uint64_t blank_lines_ = 0;
  std::string error_;
};

// A whole file read through ComplexReader: labels as written, members as
// the reader gives them, empty complexes kept.
struct ComplexList {
  std::vector<std::string> labels;
  std::vector<std::vector<std::string>> members;
  uint64_t blank_lines = 0;
  size_t size() const { return labels.size(); }
};

// False with `error` set ("Error: ...", no line end) when the file cannot be
// opened or breaks its layout; `out` then holds the complexes before it.
bool ReadComplexes(const char* path, ComplexFormat format, ComplexList& out, std::string& error,
                   bool fold = true);

}  // namespace cxeval
