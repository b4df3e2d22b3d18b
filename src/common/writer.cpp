#include "common/writer.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "common/outputs.h"
#include "common/thread_pool.h"

namespace cxeval {

namespace {

constexpr size_t kBufferSize = size_t{1} << 20;

// Writes every byte; 0, or the errno of the write that failed.
int WriteAll(int fd, const char* s, size_t n) {
  while (n > 0) {
    ssize_t r = ::write(fd, s, n);
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    s += r;
    n -= static_cast<size_t>(r);
  }
  return 0;
}

}  // namespace

// One buffer in flight: the caller hands it over when the writer is idle and
// takes the writer's failure back at the next hand-over or at the end.
struct OutFile::Writer {
  std::mutex mutex;
  std::condition_variable changed;
  const char* data = nullptr;  // the buffer being written; null when idle
  size_t size = 0;
  bool stop = false;
  bool failed = false;
  std::unique_ptr<ThreadPool> thread;  // one helper running Run

  void Run(int fd) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return data || stop; });
      if (!data) return;
      const char* d = data;
      size_t n = size;
      bool skip = failed;  // after a failure nothing more is written
      lock.unlock();
      int error = skip ? 0 : WriteAll(fd, d, n);
      // The pipe's SIGPIPE went to this thread, which blocks it: it is sent
      // again to the process, so that the run ends as an inline write would
      // have ended it (the main thread removes the temporaries).
      if (error == EPIPE) ::kill(::getpid(), SIGPIPE);
      lock.lock();
      if (error) failed = true;
      data = nullptr;
      changed.notify_all();
    }
  }
};

OutFile::~OutFile() {
  if (fd_ >= 0) {
    Drain();
    ::close(fd_);  // never closed by Close: FinishOutputs will not keep it
  }
  std::free(buf_);
  std::free(spare_);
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
  // A target written directly may be this process's standard output: its
  // bytes follow what was printed before them, never run beside it.
  inline_only_ = id_ < 0;
  p_ = buf_;
  end_ = buf_ + kBufferSize;
  return true;
}

void OutFile::WriteInline() {
  if (id_ < 0) std::fflush(stdout);
  if (!failed_ && WriteAll(fd_, buf_, static_cast<size_t>(p_ - buf_)) != 0) failed_ = true;
  p_ = buf_;
}

bool OutFile::StartWriter() {
  if (!spare_) spare_ = static_cast<char*>(std::malloc(kBufferSize));
  Writer* w = spare_ ? new (std::nothrow) Writer : nullptr;
  if (!w) return false;
  // The pool's helper leaves the asynchronous signals to this thread.
  try {
    w->thread = std::make_unique<ThreadPool>(2);
  } catch (const std::exception&) {  // no memory for it
  }
  if (!w->thread || w->thread->size() < 2) {  // no thread
    delete w;
    return false;
  }
  w->thread->Start(1, [w, fd = fd_](size_t, unsigned) { w->Run(fd); });
  writer_ = w;
  return true;
}

void OutFile::HandOff() {
  Writer& w = *writer_;
  {
    std::unique_lock<std::mutex> lock(w.mutex);
    w.changed.wait(lock, [&w] { return !w.data; });
    if (w.failed) failed_ = true;
    if (!failed_ && p_ > buf_) {
      w.data = buf_;
      w.size = static_cast<size_t>(p_ - buf_);
      std::swap(buf_, spare_);
      w.changed.notify_all();
    }
  }
  p_ = buf_;
  end_ = buf_ + kBufferSize;
}

void OutFile::StopWriter() {
  {
    std::lock_guard<std::mutex> lock(writer_->mutex);
    writer_->stop = true;
    writer_->changed.notify_all();
  }
  writer_->thread->Finish();
  if (writer_->failed) failed_ = true;
  delete writer_;
  writer_ = nullptr;
}

void OutFile::Spill() {
  if (!writer_ && !inline_only_ && !failed_ && !StartWriter()) inline_only_ = true;
  if (writer_) {
    HandOff();
  } else {
    WriteInline();
  }
}

void OutFile::Drain() {
  if (writer_) {
    HandOff();
    StopWriter();
  } else {
    WriteInline();
  }
}

void OutFile::PutSlow(std::string_view s) {
  while (!s.empty()) {
    if (p_ == end_) Spill();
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
  Drain();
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
