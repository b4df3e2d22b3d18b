/*
 * Gathers output in memory and hands it on about a megabyte at a time to standard output, a plain
 * stream or a block gzip writer. Open picks the sink, Flush moves the buffer there and remembers a
 * failure, and Commit closes the sink and reports. Discard drops whatever Commit did not finish,
 * so Commit must come last.
 */
#include "common/data_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "common/outputs.h"
#include "common/writer.h"

namespace cxeval {

DataOutput::~DataOutput() { Discard(); }

void DataOutput::Discard() {
  // Taken before the handles are reset. Standard output does not count, so dropping it does not
  // fail the run.
  bool open = gz_ || (file_ && file_ != stdout) || fd_ >= 0;
  // The gzip writer goes first, as it writes to fd_.
  gz_.reset();
  if (file_ && file_ != stdout) std::fclose(file_);
  if (fd_ >= 0) CloseOutput(fd_, id_);
  file_ = nullptr;
  fd_ = -1;
  id_ = -1;
  if (open) MarkRunFailed();  // never keep a file that was not finished
}

bool DataOutput::Open(const char* path, int gzip_level) {
  Discard();
  failed_ = false;
  buf_.clear();
  buf_.reserve(kFlushAt + 4096);
  if (!path || std::strcmp(path, "-") == 0) {
    path_.clear();
    file_ = stdout;
    return true;
  }
  path_ = path;
  bool gzip = path_.size() >= 3 && path_.compare(path_.size() - 3, 3, ".gz") == 0;
  fd_ = OpenOutput(path, id_);
  if (fd_ >= 0 && gzip) {
    gz_ = std::make_unique<BlockGzipWriter>(fd_, gzip_level);
  } else if (fd_ >= 0) {
    // The stream gets its own descriptor, so that closing it leaves fd_ to
    // CloseOutput.
    int dup = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (dup >= 0) file_ = ::fdopen(dup, "wb");
    if (dup >= 0 && !file_) ::close(dup);
  }
  if (!gz_ && !file_) {
    Discard();
    ReportError("Error: cannot open file %s for write\n", path);
    return false;
  }
  return true;
}

void DataOutput::Flush() {
  if (!failed_ && !buf_.empty()) {
    if (gz_) {
      gz_->Write(buf_);  // hands the bytes over, and buf_ a spare buffer
      buf_.reserve(kFlushAt + 4096);
      if (gz_->failed()) failed_ = true;
    } else if (file_) {
      if (std::fwrite(buf_.data(), 1, buf_.size(), file_) != buf_.size()) failed_ = true;
    }
  }
  // Cleared even after a failure, so a caller that keeps putting data does not fill memory.
  buf_.clear();
}

bool DataOutput::Commit() {
  Flush();
  if (file_ == stdout) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) failed_ = true;
    file_ = nullptr;
  } else if (gz_) {
    if (!gz_->Finish()) failed_ = true;
    gz_.reset();
  } else if (file_) {
    // Closing flushes the stream's own buffer, so a full disk may show only here.
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
  }
  if (fd_ >= 0 && !CloseOutput(fd_, id_)) failed_ = true;
  fd_ = -1;
  id_ = -1;
  if (failed_) {
    ReportError("Error: cannot write file %s\n",
                path_.empty() ? "(standard output)" : path_.c_str());
    MarkRunFailed();
    return false;
  }
  return true;
}

bool WriteData(const char* path, std::string_view text) {
  DataOutput out;
  if (!out.Open(path)) return false;
  out.Put(text);
  return out.Commit();
}

}  // namespace cxeval
