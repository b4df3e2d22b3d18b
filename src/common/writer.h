// Buffered output file. It is written to a temporary file beside its target
// and renamed into place by FinishOutputs when the run succeeds (see
// common/outputs.h). Write errors (a full disk, say) are remembered and
// reported once, when the file is closed, so a truncated file never passes
// silently.
//
// A large output is written beside the work that makes it: once an output has
// filled its buffer, full buffers go to a thread of its own that writes them
// while the caller fills the other buffer (the copy into the page cache costs
// about as much as making the bytes). Small outputs never start a thread, nor
// does a target written directly (a device, a descriptor such as
// /dev/stdout, whose bytes keep their order with printed messages), and where
// no thread can be had the buffers are written inline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace cxeval {

class OutFile {
 public:
  OutFile() = default;
  ~OutFile();
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  // Starts the output `path`; the file itself is replaced only by
  // FinishOutputs. False if it cannot be written (the run is marked failed).
  bool Open(const char* path);
  bool is_open() const { return fd_ >= 0; }

  void Put(std::string_view s) {
    if (static_cast<size_t>(end_ - p_) >= s.size()) {
      std::char_traits<char>::copy(p_, s.data(), s.size());
      p_ += s.size();
    } else {
      PutSlow(s);
    }
  }
  void Put(char c) {
    if (p_ == end_) Spill();
    *p_++ = c;
  }
  void PutInt(int64_t v);
  // printf-style formatting, for the few lines whose floating-point fields
  // must come out exactly as printf writes them.
  void Printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  // Flushes and closes; prints "Error: cannot write file %s" and marks the
  // run failed if any write failed. Returns false then.
  bool Close();

 private:
  struct Writer;

  void PutSlow(std::string_view s);
  // The buffer is full: hands it to the writer thread (started on the first
  // call) or writes it.
  void Spill();
  // Writes what is buffered and waits until every byte is written.
  void Drain();
  void WriteInline();
  bool StartWriter();
  void HandOff();
  void StopWriter();

  std::string path_;
  int fd_ = -1;
  int id_ = -1;  // the output's number in common/outputs.h
  bool failed_ = false;
  bool inline_only_ = false;  // no writer thread could be had for this output
  char* buf_ = nullptr;       // being filled
  char* p_ = nullptr;
  char* end_ = nullptr;
  char* spare_ = nullptr;     // the other buffer, once there is a writer
  Writer* writer_ = nullptr;  // the thread writing the other buffer
};

// The stream that the shared readers and writers print their "Error: "
// lines to: standard output for cxeval (its messages go there), standard
// error for the other programs, which keep standard output for data.
FILE* MessageStream();
void SetMessageStream(FILE* stream);
// One formatted message line on the message stream.
void ReportError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Writes bytes to the message stream through stdio, so they keep their order
// with printf. Names may hold any byte, NUL included.
void PrintBytes(std::string_view s);
// A message with a name in it: `before`, the name's bytes, `after`.
void PrintWithName(const char* before, std::string_view name, const char* after);

// Gives stdout a large buffer; messages can number in the millions.
void SetUpStdout();

}  // namespace cxeval
