// Checks of inputs that read without error yet make little sense: files given
// in the wrong places, complexes that are not a label and blank-separated
// members. They only warn, on standard error: what cxeval writes elsewhere
// stays as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/complex_formats.h"

namespace cxeval {

// "Warning: MESSAGE" on standard error (where the messages are caught, when
// the program does not print them on standard output).
void Warn(const std::string& message);
// --quiet: Warn prints nothing.
void QuietInputChecks(bool quiet);

// The layout complex file `path` is read in. With `automatic`, the layout it
// looks like (GuessComplexLayout), said on standard error; else `format`,
// with a warning when the file looks like another layout. `option` is how
// the caller changes the layout ("--format", "format=").
ComplexFormat CheckComplexLayout(const char* path, ComplexFormat format, bool automatic,
                                 const char* option);

// Warns when fewer than 10% of the `proteins` distinct proteins of file
// `path` occur in the other input (`other_kind` `other_path`, as "reference
// file" or "similarity file"), naming three of each side's names.
void CheckSharedNames(const char* path, int64_t proteins, int64_t shared,
                      const std::vector<std::string>& examples, const char* other_path,
                      const char* other_kind, const std::vector<std::string>& other_examples);

// The same for inputs that need not be files (complexes a binding was
// given in memory): `what` and `other` name them in the message ("file
// a.txt", "prediction 2"; "reference file r.txt", "the reference"), the
// short forms where their names are listed.
void CheckSharedNamesOf(const std::string& what, const std::string& short_what, int64_t proteins,
                        int64_t shared, const std::vector<std::string>& examples,
                        const std::string& other, const std::string& short_other,
                        const std::vector<std::string>& other_examples);

// What the first line of `path` looks like, as a clause ("a term file
// (\"GO:id,name,...\" lines)"); "" when it cannot be told or read.
std::string LooksLike(const char* path);

// The first `most` blank-separated tokens of the first line of `path` that
// is not empty or a comment.
std::vector<std::string> FirstLineNames(const char* path, size_t most);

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

// Evidence that read without error but gave nothing of its kind (`read` 0:
// no triple, term or location), or covers none of the `proteins` complex
// proteins (`covered` 0), was most likely given in the wrong place: one
// warning naming the file and what it looks like, `hint` after the first
// kind. True when it warned.
enum class EvidenceKind { kSimilarity, kTerms, kLocations };
bool CheckEvidenceCoverage(EvidenceKind kind, const char* path, int64_t read, int64_t covered,
                           int64_t proteins, const char* hint = "");

// Before evidence file `path` is read: when it is a regular uncompressed
// file whose first line looks like another kind of file (not a complex file, whose
// first line a header of the right kind may resemble), one warning, so that
// it comes before the error each of its lines will give. True when it
// warned; CheckEvidenceCoverage then need not warn again.
bool CheckEvidenceKindFirst(EvidenceKind kind, const char* path, const char* hint = "");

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
