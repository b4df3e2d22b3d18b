// Reading the complex files and the protein list of cxeval-match.
#include <algorithm>
#include <cstring>

#include "common/complex_file.h"
#include "common/outputs.h"
#include "common/reader.h"
#include "common/writer.h"
#include "match/match.h"

namespace cxeval::match {

namespace {

// A label ends only at a space, tab or newline, while the names of a protein list are split at the
// wider set below.
constexpr ByteClass kLabelEnd(" \t\n");
constexpr ByteClass kWhite(" \t\n\r\f\v");

// Consumes a UTF-8 byte-order mark. Returns the bytes taken when they turn
// out to be the start of something else (they then begin the first token).
std::string SkipBom(ByteReader& in) {
  // The bytes are matched one at a time and each match is consumed before the next is seen. An
  // input starting EF BB 41 thus returns the two bytes EF BB, with 41 still unread, and the caller
  // has to put them back in front of its first token.
  static constexpr int kBom[3] = {0xEF, 0xBB, 0xBF};
  std::string taken;
  for (int b : kBom) {
    if (in.Peek() != b) return taken;
    taken += static_cast<char>(b);
    in.Advance();
  }
  return {};
}

// The hash depends on the order of the ids, so equal sets hash alike only when both are sorted and
// free of repeats, as ComplexSetBuilder::Add leaves them.
uint64_t HashMembers(std::span<const int32_t> ids) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ ids.size();
  for (int32_t id : ids) {
    h ^= static_cast<uint32_t>(id);
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
  }
  return h;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads every line of `in`: the label, then the members, each looked up in
// `names` and given an id by `resolve(data, size, index)`.
template <class Resolve>
void ReadLines(ByteReader& in, const NameIndex& names, ComplexSetBuilder& builder,
               Resolve&& resolve) {
  std::string label = SkipBom(in);
  // Bytes taken by a failed mark are the start of the first label. The flag keeps the first round
  // from clearing them, and makes that round run even when the input ends right after them.
  bool bom_bytes = !label.empty();
  std::string spill;
  std::vector<int32_t> ids;
  while (bom_bytes || in.Peek() >= 0) {
    if (!bom_bytes) label.clear();
    bom_bytes = false;
    in.Append(label, kLabelEnd, true);
    ids.clear();
    CutMembers<true>(in, spill, names, [&](char* s, size_t n, int32_t index) {
      ids.push_back(index >= 0 ? index : resolve(s, n));
    });
    builder.Add(label, ids);
  }
  builder.Finish();
}

// Feeds the complexes of `reader` to `builder`; false at a line that breaks
// the layout.
template <class Resolve>
bool ReadRecords(ComplexReader& reader, const NameIndex& names, ComplexSetBuilder& builder,
                 DropCounts& drops, Resolve&& resolve) {
  ComplexRecord rec;
  std::vector<int32_t> ids;
  for (;;) {
    const ComplexReader::Status status = reader.Next(rec);
    // An error returns before Finish, so the set is left partial, possibly with first copies that
    // kDropAll would remove. The set is complete only after true.
    if (status == ComplexReader::kError) return false;
    if (status == ComplexReader::kEnd) break;
    ids.clear();
    for (std::string_view m : rec.members) {
      int32_t index = names.Find(m);
      ids.push_back(index >= 0 ? index : resolve(m));
    }
    builder.Add(rec.label, ids);
  }
  builder.Finish();
  // Blank lines come from the reader's own count and join the complexes that the builder found
  // empty.
  drops.empty += static_cast<int64_t>(reader.blank_lines());
  return true;
}

}  // namespace

// Appends one end offset to each of the two offset arrays, which must grow in step. Complexes of 3
// and then 2 members, added to an empty set, push 3 and then 5 onto `start`.
void ComplexSet::Add(std::string_view label, std::span<const int32_t> ids) {
  members.insert(members.end(), ids.begin(), ids.end());
  start.push_back(static_cast<int64_t>(members.size()));
  labels += label;
  label_start.push_back(static_cast<int64_t>(labels.size()));
}

// Complex-set identity: kept member sets by hash in an open-addressing
// table of complex indexes, compared whole on a hash hit.
class ComplexSetBuilder::Seen {
 public:
  // The complex of `set` equal to `ids`, or -1 after recording `ids` as the
  // next complex of `set`.
  int64_t FindOrAdd(const ComplexSet& set, std::span<const int32_t> ids) {
    // At most half the slots are ever used, so the probe loop below always meets a free one and
    // ends. The first call grows the table from nothing to 16 slots; these hold 8 sets, and the
    // ninth doubles them to 32.
    if (2 * (used_ + 1) > slots_.size()) Grow();
    const uint64_t h = HashMembers(ids);
    // The mask stands for a modulo, which works because the slot count is a power of two.
    size_t i = h & (slots_.size() - 1);
    for (; slots_[i].index >= 0; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].hash != h) continue;
      auto m = set.Members(slots_[i].index);
      if (std::equal(m.begin(), m.end(), ids.begin(), ids.end())) return slots_[i].index;
    }
    // The index recorded is the one the set's next complex will get. The caller must therefore add
    // `ids` to `set` after a -1, before any other lookup.
    slots_[i] = {h, static_cast<int64_t>(set.size())};
    ++used_;
    return -1;
  }

 private:
  // A free slot is told by index -1, not by its hash, since 0 is a possible hash.
  struct Slot {
    uint64_t hash = 0;
    int64_t index = -1;
  };
  void Grow() {
    // `old` is made at the new size and then swapped, so slots_ becomes the larger, empty table
    // and `old` holds the entries to move. The stored hashes place them again without reading the
    // member sets.
    std::vector<Slot> old(std::max<size_t>(16, 2 * slots_.size()));
    old.swap(slots_);
    for (const Slot& s : old) {
      if (s.index < 0) continue;
      size_t i = s.hash & (slots_.size() - 1);
      while (slots_[i].index >= 0) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = s;
    }
  }
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

ComplexSetBuilder::ComplexSetBuilder(const ReadOptions& options, ComplexSet& set, DropCounts& drops)
    : options_(options), set_(set), drops_(drops), seen_(std::make_unique<Seen>()) {}

// Defined here, where Seen is a complete type, as the unique_ptr holding it needs for its
// deletion.
ComplexSetBuilder::~ComplexSetBuilder() = default;

// Sorts and filters `ids` in place. The tests run in a fixed order and a complex is counted under
// the first that drops it. Duplicates are looked for last, so complexes that differ only in
// proteins removed by the restriction count as equal.
void ComplexSetBuilder::Add(std::string_view label, std::vector<int32_t>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (ids.empty()) {
    ++drops_.empty;
    return;
  }
  if (options_.allowed) {
    const std::vector<char>& allowed = *options_.allowed;
    const int64_t original = static_cast<int64_t>(ids.size());
    std::erase_if(ids, [&](int32_t id) {
      // An id past the end of `allowed` belongs to a name that came in after the list was read, so
      // it is not on the list.
      return id < 0 || static_cast<size_t>(id) >= allowed.size() || !allowed[id];
    });
    if (!KeptByRestriction(original, static_cast<int64_t>(ids.size()))) {
      ++drops_.restricted;
      return;
    }
  }
  if (static_cast<int64_t>(ids.size()) < options_.min_size) {
    ++drops_.small;
    return;
  }
  if (options_.duplicates != Duplicates::kKeepAll) {
    int64_t earlier = seen_->FindOrAdd(set_, ids);
    if (earlier >= 0) {
      ++drops_.duplicate;
      // The flag makes the first copy count once only: of three equal complexes the second adds 2
      // and the third adds 1, which gives 3 dropped.
      if (options_.duplicates == Duplicates::kDropAll && !repeated_[earlier]) {
        repeated_[earlier] = 1;
        ++drops_.duplicate;  // the first copy goes too
      }
      return;
    }
    // repeated_ is indexed by complex, so it gets one entry for each complex added to the set.
    // This also requires the set to be empty when the builder starts.
    if (options_.duplicates == Duplicates::kDropAll) repeated_.push_back(0);
  }
  set_.Add(label, ids);
}

// First copies can go only now, since a repeat may come as late as the last line. Outside kDropAll
// repeated_ stays empty and the set is left as it is. No Add may follow, because the flags are
// cleared here.
void ComplexSetBuilder::Finish() {
  if (std::find(repeated_.begin(), repeated_.end(), 1) == repeated_.end()) return;
  ComplexSet kept;
  for (size_t k = 0; k < set_.size(); ++k)
    if (!repeated_[k]) kept.Add(set_.Label(k), set_.Members(k));
  set_ = std::move(kept);
  repeated_.clear();
}

// Accepts a whole string made of an optional sign, digits with an optional point, and an optional
// exponent, or one of three words in either case. "5.", ".5" and "-1.5e3" pass; ".", "1e" and "3a"
// do not.
bool LooksNumeric(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::string_view rest = s.substr(i);
  auto same_word = [&](const char* word) {
    // The length is compared first because std::equal takes no end for `word` and would read past
    // it.
    return rest.size() == std::strlen(word) &&
           std::equal(rest.begin(), rest.end(), word,
                      [](char a, char b) { return (a | 0x20) == b; });
  };
  if (same_word("inf") || same_word("infinity") || same_word("nan")) return true;
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exponent = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == s.size();
}

bool ReadProteinList(const char* path, NameIndex& proteins, std::vector<char>& allowed,
                     bool skip_numbers) {
  ByteReader in;
  if (!in.OpenOrReport(path, false, true)) return false;
  int32_t next = static_cast<int32_t>(proteins.Size());
  auto add = [&](std::string_view name) {
    if (skip_numbers && LooksNumeric(name)) return;
    // A known name returns its old id; only a name that took `next` moves the counter, which keeps
    // the ids without gaps.
    int32_t id = proteins.FindOrInsert(name, next);
    if (id == next) ++next;
    // Growing to the size of the index gives names known earlier, but not on the list, a 0.
    if (static_cast<size_t>(id) >= allowed.size()) allowed.resize(proteins.Size(), 0);
    allowed[id] = 1;
  };
  std::string first = SkipBom(in);
  // Bytes left over from a failed mark are joined with the rest of their token before folding, or
  // the first name would lose its start.
  if (!first.empty()) {
    in.Append(first, kWhite, false);
    ProteinNameFold(first);
    add(first);
  }
  char* data;
  size_t size;
  while (in.NextToken(kWhite, data, size)) {
    ProteinNameFold(data, size);
    add(std::string_view(data, size));
  }
  return true;
}

bool ReadComplexFile(const char* path, NameIndex& proteins, const ReadOptions& options,
                     ComplexSet& set, DropCounts& drops, ComplexFormat format) {
  ComplexSetBuilder builder(options, set, drops);
  int32_t next = static_cast<int32_t>(proteins.Size());
  if (format != ComplexFormat::kCxeval) {
    ComplexReader reader;
    const bool read = reader.Open(path, format) &&
                      ReadRecords(reader, proteins, builder, drops, [&](std::string_view name) {
                        // ReadRecords calls this only after Find has missed in the same index, so
                        // the name is new and `next` is always used up.
                        return proteins.FindOrInsert(name, next++);
                      });
    if (!read) {
      ReportError("%s\n", reader.error().c_str());
      MarkRunFailed();
    }
    return read;
  }
  ByteReader in;
  if (!in.OpenOrReport(path, false, true)) return false;
  ReadLines(in, proteins, builder, [&](char* s, size_t n) {
    // An earlier member of the same batch may have brought the name in.
    int32_t index = proteins.FindOrInsert(std::string_view(s, n), next);
    if (index == next) ++next;
    return index;
  });
  return true;
}

// Leaves `known` unchanged and numbers new names after it: with 10 known names and 3 unknown ones
// the next gets id 13. An `unknown` index filled by earlier calls carries on its numbering,
// provided `known` has kept its size.
void ReadComplexStream(ByteReader& in, const NameIndex& known, NameIndex& unknown,
                       const ReadOptions& options, ComplexSet& set, DropCounts& drops) {
  ComplexSetBuilder builder(options, set, drops);
  const int32_t base = static_cast<int32_t>(known.Size());
  ReadLines(in, known, builder, [&](char* s, size_t n) {
    const int32_t next = base + static_cast<int32_t>(unknown.Size());
    return unknown.FindOrInsert(std::string_view(s, n), next);
  });
}

// Numbers names as ReadComplexStream does. On false the error is left in `reader` for the caller
// to report.
bool ReadComplexRecords(ComplexReader& reader, const NameIndex& known, NameIndex& unknown,
                        const ReadOptions& options, ComplexSet& set, DropCounts& drops) {
  ComplexSetBuilder builder(options, set, drops);
  const int32_t base = static_cast<int32_t>(known.Size());
  return ReadRecords(reader, known, builder, drops, [&](std::string_view name) {
    return unknown.FindOrInsert(name, base + static_cast<int32_t>(unknown.Size()));
  });
}

}  // namespace cxeval::match
