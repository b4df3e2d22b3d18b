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
  bool open = gz_ || (file_ && file_ != stdout) || fd_ >= 0;
  if (gz_) gzclose(gz_);
  if (file_ && file_ != stdout) std::fclose(file_);
  if (fd_ >= 0) CloseOutput(fd_, id_);
  gz_ = nullptr;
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
  // The stream gets its own descriptor, so that closing it leaves fd_ to
  // CloseOutput.
  int dup = fd_ >= 0 ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1;
  if (dup >= 0) {
    if (gzip) {
      char mode[] = "wb6";
      mode[2] = static_cast<char>('0' + std::clamp(gzip_level, 1, 9));
      gz_ = gzdopen(dup, mode);
    } else {
      file_ = ::fdopen(dup, "wb");
    }
    if (!gz_ && !file_) ::close(dup);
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
      const char* p = buf_.data();
      size_t left = buf_.size();
      while (left > 0 && !failed_) {
        unsigned n = static_cast<unsigned>(std::min<size_t>(left, 1u << 30));
        if (gzwrite(gz_, p, n) != static_cast<int>(n)) failed_ = true;
        p += n;
        left -= n;
      }
    } else if (file_) {
      if (std::fwrite(buf_.data(), 1, buf_.size(), file_) != buf_.size()) failed_ = true;
    }
  }
  buf_.clear();
}

bool DataOutput::Commit() {
  Flush();
  if (file_ == stdout) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) failed_ = true;
    file_ = nullptr;
  } else if (gz_) {
    if (gzclose(gz_) != Z_OK) failed_ = true;
    gz_ = nullptr;
  } else if (file_) {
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

}  // namespace cxeval
