// Buffered byte reader used for every input file.
//
// Every byte value is an ordinary character; the end of the file is the only
// sentinel (-1). Input is read in large blocks and scanned with a cursor, so the
// per-byte cost is a pointer compare. Gzip input is recognised by its magic
// bytes and inflated on the fly (zero bytes after the last member are
// ignored, as gzip ignores them). A UTF-8 byte-order mark at the start of the
// text (after inflation) is skipped. A read error in the middle of a file is
// never taken for its end: it is reported and raised as ReadFailure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace cxeval {

class BlockInflater;

// A set of byte values, looked up by table.
struct ByteClass {
  bool in[256] = {};
  constexpr ByteClass() = default;
  constexpr explicit ByteClass(std::string_view bytes) {
    for (char c : bytes) in[static_cast<unsigned char>(c)] = true;
  }
  constexpr bool operator[](unsigned char c) const { return in[c]; }
};

// Raised after a read error or corrupt compressed data has been reported (and
// the run marked failed).
struct ReadFailure {};

class ByteReader {
 public:
  explicit ByteReader(size_t block = DefaultBlock());
  // Block size of readers made from now on (at least 2); tests and fuzzing
  // use tiny blocks to reach every block-boundary path.
  static size_t DefaultBlock();
  static void SetDefaultBlock(size_t block);
  ~ByteReader();
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;

  // Opens `path`; false if it cannot be opened or its first read fails (a
  // directory, say), so such a file is handled as an unreadable one.
  // With `crlf`, a CR right before a LF is removed, as text-mode reading does
  // on platforms that translate line ends.
  // A pipe or socket is refused unless `once` says that this is the only
  // pass over the file: a second pass would find it drained (a wrong result)
  // or wait forever for a writer.
  bool Open(const char* path, bool crlf = false, bool once = false);
  // Open, or print "Error: cannot open file %s for read", mark the run failed
  // (common/outputs.h) and return false.
  bool OpenOrReport(const char* path, bool crlf = false, bool once = false);
  void Close();
  // Starts again from the first byte.
  void Rewind();
  bool is_open() const { return fd_ >= 0; }
  // The file is gzip and is inflated as it is read.
  bool inflating() const { return gz_; }
  const std::string& path() const { return path_; }

  // The current byte, or -1 at the end of the file.
  int Peek() {
    if (p_ < e_) return *p_;
    return Fill() ? *p_ : -1;
  }
  // Consumes the current byte (there must be one).
  void Advance() { ++p_; }
  // Reads one byte, or -1 at the end.
  int Get() {
    int c = Peek();
    if (c >= 0) ++p_;
    return c;
  }

  // Appends bytes to `out` up to the first byte of `stop` (left unread) or the
  // end; CR bytes are dropped when `drop_cr`. Returns the stop byte or -1.
  int Append(std::string& out, const ByteClass& stop, bool drop_cr);
  // Consumes bytes up to the first byte of `stop`. Returns it or -1.
  int SkipTo(const ByteClass& stop);
  // Consumes bytes that are in `set`. Returns the first other byte or -1.
  int SkipWhile(const ByteClass& set);
  // Skips bytes of `sep`, then yields the next token up to a byte of `sep` or
  // the end. The token stays valid, and writable, until the next call on this
  // reader. Returns false when the file ends before a token starts.
  bool NextToken(const ByteClass& sep, char*& data, size_t& size);

  // For hot loops that scan the buffered block themselves: Window gives the
  // unread bytes [begin, end) of the current block, refilling it when none are
  // left (false at the end of the file); Seek moves the cursor to `to`, which
  // must lie in that window or at its end.
  bool Window(char*& begin, char*& end) {
    if (p_ >= e_ && !Fill()) return false;
    begin = reinterpret_cast<char*>(p_);
    end = reinterpret_cast<char*>(e_);
    return true;
  }
  void Seek(char* to) { p_ = reinterpret_cast<unsigned char*>(to); }

  // Copies up to `cap` unread bytes to `dst`: once the start of the file is
  // past and nothing is buffered, straight from the file or the inflater,
  // with no copy through the block. 0 at the end of the file.
  size_t Read(char* dst, size_t cap);

  // Reads the rest of a gzip file, discarding it, so that damaged
  // compressed data is reported and raised (ReadFailure) as a read reports
  // it. Deflate shows damage only at a member's end: bytes inflated before it
  // may be garbage that reads as a malformed line. A parser calls this
  // before it reports a malformed line, so that the file's damage is named
  // rather than what the damage made. Nothing for plain text.
  void CheckIntact();

  // With `defer`, a read failure is still raised but its message is kept
  // until ReportDeferredFailure, for a caller that must first report what it
  // read before it.
  void DeferFailure(bool defer) { defer_failure_ = defer; }
  // Off while another thread reads through this reader: the progress line,
  // and a binding's polls for Ctrl-C (common/stop.h), belong to the main
  // thread.
  void ShowProgress(bool show) { progress_ = show; }
  void ReportDeferredFailure();

  // Bytes of the underlying file consumed so far, and its size (0 if unknown).
  uint64_t file_offset() const { return raw_offset_; }
  uint64_t file_size() const { return file_size_; }

 private:
  bool Fill();
  size_t ReadRaw(unsigned char* dst, size_t cap);
  size_t ReadInflated(unsigned char* dst, size_t cap);
  [[noreturn]] void Fail(const char* what);
  bool ResetStream();

  struct Inflater;  // zlib, or a faster inflater where the build has one
  // Whether raw bytes remain: read ahead and handed back, or in the file.
  bool RawDone() const { return raw_eof_ && pre_ >= pre_end_; }

  std::string path_;
  int fd_ = -1;
  bool defer_failure_ = false;
  bool progress_ = true;
  std::string deferred_;
  int bom_seen_ = -1;      // bytes of a byte-order mark held back; -1: past the start
  bool gz_zeros_ = false;  // zero bytes after a member: nothing else may follow
  bool crlf_ = false;
  bool pending_cr_ = false;
  bool eof_ = false;
  bool gz_ = false;
  bool gz_end_ = false;  // the last gzip member ended cleanly
  size_t block_;
  static constexpr size_t kLead = 4;  // room before a block: a held-back CR or mark
  unsigned char* buf_ = nullptr;      // kLead + block_ bytes
  unsigned char* p_ = nullptr;
  unsigned char* e_ = nullptr;
  unsigned char* zin_ = nullptr;  // compressed input, block_ bytes
  unsigned char* pre_ = nullptr;  // plain bytes read while looking for the gzip magic
  unsigned char* pre_end_ = nullptr;
  std::unique_ptr<Inflater> z_;
  std::unique_ptr<BlockInflater> blocks_;  // in use while blocks_on_
  bool blocks_on_ = false;
  bool raw_eof_ = false;
  uint64_t raw_offset_ = 0;
  uint64_t file_size_ = 0;
  std::string spill_;  // a token that crosses a block boundary
};

// Messages about the lines of one input, printed in order (PrintBytes).
// Those of a gzip input are held until it has been read to its end: deflate
// finds damage only at a member's end, so a damaged stream is named alone
// (ReadFailure drops what is held), not by what the damage made of its
// lines. Plain input, and held messages past 1 MiB, go out at once.
class LineMessages {
 public:
  explicit LineMessages(const ByteReader& in) : hold_(in.inflating()) {}
  void Add(std::string_view text);
  // At the end of the input: prints what is held.
  void Release();

 private:
  static constexpr size_t kMostHeld = size_t{1} << 20;
  bool hold_;
  std::string held_;
};

}  // namespace cxeval
