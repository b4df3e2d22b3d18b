// Data written to standard output or to a file given by name, gzip-compressed
// when the name ends in ".gz"; a file appears whole or not at all.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "common/block_gzip.h"

namespace cxeval {

// The data output of a program: standard output, or a temporary file in the
// target's directory (common/outputs.h) that FinishOutputs renames into place
// when the run succeeds, so a failed run leaves no partial file. Block gzip,
// compressed on every thread, when the name ends in ".gz".
class DataOutput {
 public:
  DataOutput() = default;
  ~DataOutput();
  DataOutput(const DataOutput&) = delete;
  DataOutput& operator=(const DataOutput&) = delete;

  // `path` null or "-" means standard output. False after printing the error.
  // `gzip_level` (1 fastest .. 9 smaller) applies to ".gz" names.
  bool Open(const char* path, int gzip_level = kDefaultGzipLevel);
  static constexpr int kDefaultGzipLevel = 2;
  void Put(std::string_view s) {
    buf_.append(s);
    if (buf_.size() >= kFlushAt) Flush();
  }
  void Put(char c) {
    buf_.push_back(c);
    if (buf_.size() >= kFlushAt) Flush();
  }
  // Whether a write has failed so far, compressed or not: a long run stops
  // there (Commit reports it). Compressed data is written a few MiB behind
  // what was put, as its members are done.
  bool failed() const { return failed_; }
  // Writes the rest and closes the file; false after printing "Error: cannot
  // write file PATH" (the run is then marked failed). A DataOutput destroyed
  // without Commit also fails the run.
  bool Commit();

 private:
  static constexpr size_t kFlushAt = size_t{1} << 20;
  void Flush();
  void Discard();

  std::string path_;  // as given; empty for standard output
  int fd_ = -1;       // the output's descriptor (common/outputs.h)
  int id_ = -1;
  FILE* file_ = nullptr;                 // writes to a duplicate of fd_, or stdout
  std::unique_ptr<BlockGzipWriter> gz_;  // writes to fd_
  bool failed_ = false;
  std::string buf_;
};

// `text` as the whole of a DataOutput; false after printing the error.
bool WriteData(const char* path, std::string_view text);

}  // namespace cxeval
