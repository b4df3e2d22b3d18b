#include "common/writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "common/outputs.h"

namespace cxeval {

namespace {
constexpr size_t kBufferSize = size_t{1} << 20;
}

OutFile::~OutFile() {
  if (fd_ >= 0) {
    Flush();
    ::close(fd_);  // never closed by Close: FinishOutputs will not keep it
  }
  std::free(buf_);
}

bool OutFile::Open(const char* path) {
  if (!buf_) {
    buf_ = static_cast<char*>(std::malloc(kBufferSize));
    if (!buf_) throw std::bad_alloc();
  }
  int fd = OpenOutput(path, id_);
  if (fd < 0) {
    MarkRunFailed();
    return false;
  }
  fd_ = fd;
  path_ = path;
  failed_ = false;
  p_ = buf_;
  end_ = buf_ + kBufferSize;
  return true;
}

void OutFile::Flush() {
  const char* s = buf_;
  while (!failed_ && s < p_) {
    ssize_t r = ::write(fd_, s, static_cast<size_t>(p_ - s));
    if (r < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
    } else {
      s += r;
    }
  }
  p_ = buf_;
}

void OutFile::PutSlow(std::string_view s) {
  while (!s.empty()) {
    if (p_ == end_) Flush();
    size_t n = std::min(s.size(), static_cast<size_t>(end_ - p_));
    std::char_traits<char>::copy(p_, s.data(), n);
    p_ += n;
    s.remove_prefix(n);
  }
}

void OutFile::PutInt(int64_t v) {
  char tmp[24];
  char* e = tmp + sizeof tmp;
  char* q = e;
  uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  do {
    *--q = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0) *--q = '-';
  Put(std::string_view(q, static_cast<size_t>(e - q)));
}

void OutFile::Printf(const char* fmt, ...) {
  char tmp[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(tmp, sizeof tmp, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof tmp) {
    Put(std::string_view(tmp, static_cast<size_t>(n)));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  va_start(ap, fmt);
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  va_end(ap);
  Put(std::string_view(big.data(), static_cast<size_t>(n)));
}

bool OutFile::Close() {
  if (fd_ < 0) return true;
  Flush();
  if (!CloseOutput(fd_, failed_ ? -1 : id_)) failed_ = true;
  fd_ = -1;
  if (failed_) {
    MarkRunFailed();
    ReportError("Error: cannot write file %s\n", path_.c_str());
    return false;
  }
  return true;
}

namespace {
FILE* message_stream = nullptr;  // null: standard output
}  // namespace

FILE* MessageStream() { return message_stream ? message_stream : stdout; }
void SetMessageStream(FILE* stream) { message_stream = stream; }

void ReportError(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(MessageStream(), fmt, ap);
  va_end(ap);
}

void PrintBytes(std::string_view s) { std::fwrite(s.data(), 1, s.size(), MessageStream()); }

void PrintWithName(const char* before, std::string_view name, const char* after) {
  FILE* out = MessageStream();
  std::fputs(before, out);
  std::fwrite(name.data(), 1, name.size(), out);
  std::fputs(after, out);
}

void SetUpStdout() {
  if (isatty(STDOUT_FILENO)) return;  // keep line buffering for a person watching
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

}  // namespace cxeval
