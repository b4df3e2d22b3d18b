// Readers of the complex catalogues and layouts that `complexes` converts:
// member-per-row tables, CORUM, Complex Portal and hu.MAP. None prints: each
// returns false with the whole "Error: ..." message (file and line) set; a
// damaged gzip file is reported and raised as ReadFailure (common/reader.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cxeval::prepare {

// The layouts `complexes` reads; the first three are common/complex_formats.h's.
enum class Layout { kCxeval, kMembers, kCounted, kRows, kCorum, kComplexPortal, kHumap, kGo };

// "cxeval", "members", "counted", "rows", "corum", "complexportal", "humap", "go".
bool ParseLayout(std::string_view name, Layout& layout);
const char* LayoutName(Layout layout);

// Which member names a catalogue with several name columns gives.
enum class NameKind { kDefault, kUniprot, kSymbol, kEntrez };

struct CatalogueOptions {
  NameKind names = NameKind::kDefault;
  std::string organism;                  // empty: every organism
  uint64_t max_confidence = UINT64_MAX;  // hu.MAP: 1 is the most confident
  bool all_set_members = false;          // Complex Portal: keep every member of a molecule set
  std::string complex_column = "1";      // rows: number (from 1) or header name
  std::string member_column = "2";
};

// A complex as read: its catalogue id and member names as written.
struct RawComplex {
  std::string label;
  std::vector<std::string> members;
  const char* file = nullptr;  // where it was read, for errors
  uint64_t line = 0;
};

// What reading left out, besides whole complexes.
struct CatalogueCounts {
  uint64_t complexes = 0;        // read
  uint64_t other_organism = 0;   // complexes left out by --organism
  uint64_t low_confidence = 0;   // complexes left out by --max-confidence
  uint64_t non_protein = 0;      // members: small molecules, RNA, other molecules
  uint64_t set_members = 0;      // members of molecule sets left out
  uint64_t nested_missing = 0;   // members naming a complex the files lack
  uint64_t nested_expanded = 0;  // members replaced by the members of their complex
  uint64_t blank_lines = 0;      // skipped empty lines
  uint64_t unnamed = 0;          // members the catalogue names "None" (no such name)
};

// Recognises a catalogue by the header line of `path`: true with `layout`
// set, or false with `error` set (an unreadable file, a header of none of
// the catalogues; then with a guess among the simple layouts).
bool RecogniseLayout(const char* path, Layout& layout, std::string& error);

// Appends the complexes of `path` in `layout` (not kGo) to `out`; with
// `recognise`, in the catalogue layout (corum, complexportal, humap) its
// header line shows, set in `layout`, as RecogniseLayout tells it but in
// the same pass: a pipe may be read.
bool ReadCatalogue(const char* path, Layout& layout, bool recognise,
                   const CatalogueOptions& options, std::vector<RawComplex>& out,
                   CatalogueCounts& counts, std::string& error);

// Complex Portal: replaces every "CPX-..." member by the members of that
// complex among `complexes`, recursively; a cycle is an error.
bool ExpandNested(std::vector<RawComplex>& complexes, CatalogueCounts& counts, std::string& error);

}  // namespace cxeval::prepare
