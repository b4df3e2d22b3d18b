// Checks of inputs that read without error yet make little sense: files given
// in the wrong places, complexes that are not a label and blank-separated
// members. They only warn, on standard error: what cxeval writes elsewhere
// stays as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cxeval {

// "Warning: MESSAGE" on standard error.
void Warn(const std::string& message);

// What the first line of `path` looks like, as a clause ("a term file
// (\"GO:id,name,...\" lines)"); "" when it cannot be told or read.
std::string LooksLike(const char* path);

// ", which looks like KIND" when `path` looks like some kind of file other
// than `expected` (a LooksLike text); "" otherwise.
std::string LooksLikeOther(const char* path, const std::string& expected);

// The kinds LooksLike tells.
extern const char* const kSimilarityKind;
extern const char* const kTermKind;
extern const char* const kLocationKind;

// The first labels of a complex file, folded as names are.
struct LabelSample {
  static constexpr size_t kMost = 1000;
  std::vector<std::string> labels;
  bool Full() const { return labels.size() >= kMost; }
  void Add(std::string_view label);
};

// "METHOD: FOUND of PROTEINS complex proteins WHAT in file PATH" on standard
// error: how much of the complexes the evidence covers.
void ReportCoverage(const char* method, int64_t found, int64_t proteins, const char* what,
                    const char* path);

// Warns when the complex file's lines hold a label and nothing else (its
// members separated by something other than spaces and tabs).
void CheckMembersSeparated(const char* path, int64_t lines, int64_t largest);

// Warns when the labels of a complex file are names of the evidence about as
// often as its members are: a file of members only, whose first member each
// line loses to the label.
void CheckLabels(const char* path, int64_t label_hits, int64_t labels, int64_t member_hits,
                 int64_t members);

// Parses the interval argument as cxeval does (atof), and warns when it
// does not read entirely as a number or lies outside (low, high], the
// default then being used. `high` 0: no upper bound.
void CheckInterval(const char* text, const char* method, bool fraction);

}  // namespace cxeval
