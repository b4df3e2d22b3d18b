// GO annotation files, GAF 2.x: tab-separated, comment lines start with '!'.
// Reader in two layers: the byte stream below, the record parser here; the
// parser never prints, it returns a status and the caller reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/reader.h"

namespace cxeval {

enum class ReadStatus { kRecord, kEnd, kMalformed };

// Fields of one row (1-based GAF column numbers). Views into the reader's
// line buffer, valid until the next call.
struct GafRecord {
  std::string_view db_object_id;      // column 2
  std::string_view db_object_symbol;  // column 3
  std::string_view qualifier;         // column 4: "NOT", "NOT|enables", "enables", ...
  std::string_view go_id;             // column 5
  std::string_view evidence;          // column 7
  std::string_view aspect;            // column 9: P, F or C
  std::string_view synonyms;          // column 11: "|"-separated, may be empty
  // True when the qualifier holds NOT (alone or as "NOT|relation").
  bool negated() const;
};

class GafReader {
 public:
  // Opens `path` (plain or gzip, BOM skipped); false when it cannot be read
  // (nothing printed).
  bool Open(const char* path);
  // The next data row. Comment lines and empty lines are skipped; a row with
  // fewer than 15 columns (or fewer than 9 when the file says gaf-version 1)
  // is kMalformed (line() tells which); reading may go on past it.
  ReadStatus Next(GafRecord& rec);
  // 1-based line number of the row last returned.
  uint64_t line() const { return line_; }
  const std::string& path() const { return in_.path(); }
  // ByteReader::CheckIntact: before a malformed row is reported.
  void CheckIntact() { in_.CheckIntact(); }

 private:
  ByteReader in_;
  std::string buf_;
  uint64_t line_ = 0;
  int min_columns_ = 15;
};

}  // namespace cxeval
