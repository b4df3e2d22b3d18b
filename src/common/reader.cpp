#include "common/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/outputs.h"
#include "common/progress.h"
#include "common/writer.h"

namespace cxeval {

namespace {
size_t default_block = size_t{1} << 20;
}

size_t ByteReader::DefaultBlock() { return default_block; }
void ByteReader::SetDefaultBlock(size_t block) { default_block = block < 2 ? 2 : block; }

ByteReader::ByteReader(size_t block) : block_(block < 2 ? 2 : block) {}

ByteReader::~ByteReader() { Close(); }

namespace {
bool IsStream(const struct stat& st) { return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode); }
}  // namespace

bool ByteReader::Open(const char* path, bool crlf, bool once) {
  Close();
  struct stat st;
  // Checked before opening too: opening a FIFO waits for a writer.
  if (!once && ::stat(path, &st) == 0 && IsStream(st)) return false;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (!once && IsStream(st))) {
    ::close(fd);
    return false;
  }
  if (!buf_) {
    buf_ = static_cast<unsigned char*>(std::malloc(block_ + 1));
    zin_ = static_cast<unsigned char*>(std::malloc(block_));
    if (!buf_ || !zin_) {
      ::close(fd);
      throw std::bad_alloc();
    }
  }
  fd_ = fd;
  path_ = path;
  crlf_ = crlf;
  file_size_ = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  if (!ResetStream()) {
    Close();
    return false;
  }
  ProgressStartFile(this);
  return true;
}

bool ByteReader::OpenOrReport(const char* path, bool crlf, bool once) {
  if (Open(path, crlf, once)) return true;
  ReportError("Error: cannot open file %s for read\n", path);
  MarkRunFailed();
  return false;
}

void ByteReader::Close() {
  if (fd_ >= 0) {
    ProgressEndFile(this);
    ::close(fd_);
    fd_ = -1;
  }
  if (zs_init_) {
    inflateEnd(&zs_);
    zs_init_ = false;
  }
  std::free(buf_);
  std::free(zin_);
  buf_ = zin_ = nullptr;
  p_ = e_ = nullptr;
}

void ByteReader::Rewind() {
  if (lseek(fd_, 0, SEEK_SET) != 0 || !ResetStream()) Fail("cannot read file");
}

// Reads the first bytes of the file to tell gzip from plain text. They are kept
// in zin_ either way: as compressed input, or as plain bytes that ReadRaw hands
// out first. False if the first read fails.
bool ByteReader::ResetStream() {
  p_ = e_ = buf_ + 1;
  eof_ = pending_cr_ = raw_eof_ = gz_end_ = false;
  raw_offset_ = 0;
  pre_ = pre_end_ = nullptr;
  size_t n = 0;
  while (n < 2) {
    ssize_t r = ::read(fd_, zin_ + n, block_ - n);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) {
      raw_eof_ = true;
      break;
    }
    n += static_cast<size_t>(r);
  }
  raw_offset_ = n;
  gz_ = n >= 2 && zin_[0] == 0x1f && zin_[1] == 0x8b;
  if (gz_) {
    if (!zs_init_) {
      zs_ = z_stream{};
      if (inflateInit2(&zs_, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
      zs_init_ = true;
    } else {
      inflateReset(&zs_);
    }
    zs_.next_in = zin_;
    zs_.avail_in = static_cast<uInt>(n);
  } else {
    pre_ = zin_;
    pre_end_ = zin_ + n;
  }
  return true;
}

void ByteReader::Fail(const char* what) {
  ProgressDone();  // the message starts on a clean line
  ReportError("Error: %s %s\n", what, path_.c_str());
  MarkRunFailed();
  eof_ = true;
  p_ = e_;
  throw ReadFailure{};
}

size_t ByteReader::ReadRaw(unsigned char* dst, size_t cap) {
  if (pre_ < pre_end_) {
    size_t n = static_cast<size_t>(pre_end_ - pre_);
    if (n > cap) n = cap;
    std::memcpy(dst, pre_, n);
    pre_ += n;
    return n;
  }
  if (raw_eof_) return 0;
  for (;;) {
    ssize_t r = ::read(fd_, dst, cap);
    if (r >= 0) {
      if (r == 0) raw_eof_ = true;
      raw_offset_ += static_cast<uint64_t>(r);
      ProgressUpdate(this);
      return static_cast<size_t>(r);
    }
    if (errno != EINTR) Fail("cannot read file");
  }
}

size_t ByteReader::ReadInflated(unsigned char* dst, size_t cap) {
  zs_.next_out = dst;
  zs_.avail_out = static_cast<uInt>(cap);
  while (zs_.avail_out == cap) {
    if (zs_.avail_in == 0 && !raw_eof_) {
      size_t n = ReadRaw(zin_, block_);
      zs_.next_in = zin_;
      zs_.avail_in = static_cast<uInt>(n);
    }
    if (gz_end_) {
      if (zs_.avail_in == 0) {
        if (raw_eof_) break;  // clean end after a complete member
        continue;
      }
      inflateReset(&zs_);  // a further member follows
      gz_end_ = false;
    }
    if (zs_.avail_in == 0 && raw_eof_) Fail("truncated gzip data in file");
    int r = inflate(&zs_, Z_NO_FLUSH);
    if (r == Z_STREAM_END) {
      gz_end_ = true;
    } else if (r != Z_OK && r != Z_BUF_ERROR) {
      Fail("corrupt gzip data in file");
    }
  }
  return cap - zs_.avail_out;
}

bool ByteReader::Fill() {
  if (eof_ || fd_ < 0) return false;
  for (;;) {
    unsigned char* dst = buf_ + 1;
    size_t n = gz_ ? ReadInflated(dst, block_) : ReadRaw(dst, block_);
    unsigned char* start = dst;
    unsigned char* end = dst + n;
    if (pending_cr_) {
      *--start = '\r';
      pending_cr_ = false;
    }
    if (n == 0) {
      eof_ = true;
      if (start == end) return false;
      p_ = start;
      e_ = end;
      return true;
    }
    if (crlf_) {
      if (end[-1] == '\r') {  // its LF may come with the next block
        pending_cr_ = true;
        --end;
      }
      unsigned char* w = start;
      unsigned char* r = start;
      while (r < end) {
        unsigned char* cr = static_cast<unsigned char*>(std::memchr(r, '\r', end - r));
        unsigned char* stop = cr ? cr : end;
        if (w != r) std::memmove(w, r, stop - r);
        w += stop - r;
        r = stop;
        if (cr) {
          if (cr + 1 < end && cr[1] == '\n') {
            r = cr + 1;
          } else {
            *w++ = '\r';
            r = cr + 1;
          }
        }
      }
      end = w;
    }
    if (start == end) continue;
    p_ = start;
    e_ = end;
    return true;
  }
}

int ByteReader::Append(std::string& out, const ByteClass& stop, bool drop_cr) {
  for (;;) {
    if (p_ >= e_ && !Fill()) return -1;
    unsigned char* q = p_;
    if (drop_cr) {
      while (q < e_ && !stop[*q] && *q != '\r') ++q;
    } else {
      while (q < e_ && !stop[*q]) ++q;
    }
    out.append(reinterpret_cast<const char*>(p_), q - p_);
    p_ = q;
    if (q < e_) {
      if (stop[*q]) return *q;
      ++p_;  // a CR to drop
    }
  }
}

int ByteReader::SkipTo(const ByteClass& stop) {
  for (;;) {
    if (p_ >= e_ && !Fill()) return -1;
    while (p_ < e_ && !stop[*p_]) ++p_;
    if (p_ < e_) return *p_;
  }
}

int ByteReader::SkipWhile(const ByteClass& set) {
  for (;;) {
    if (p_ >= e_ && !Fill()) return -1;
    while (p_ < e_ && set[*p_]) ++p_;
    if (p_ < e_) return *p_;
  }
}

bool ByteReader::NextToken(const ByteClass& sep, char*& data, size_t& size) {
  if (SkipWhile(sep) < 0) return false;
  unsigned char* s = p_;
  while (p_ < e_ && !sep[*p_]) ++p_;
  if (p_ < e_) {
    data = reinterpret_cast<char*>(s);
    size = static_cast<size_t>(p_ - s);
    return true;
  }
  spill_.assign(reinterpret_cast<const char*>(s), p_ - s);
  while (Fill()) {
    unsigned char* q = p_;
    while (q < e_ && !sep[*q]) ++q;
    spill_.append(reinterpret_cast<const char*>(p_), q - p_);
    p_ = q;
    if (q < e_) break;
  }
  data = spill_.data();
  size = spill_.size();
  return true;
}

}  // namespace cxeval
