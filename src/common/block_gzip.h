// Block gzip (BGZF): a file of gzip members of at most 64 KiB each, every one
// carrying its own size in a "BC" extra field and ending with the standard
// empty member. Any gzip reader reads it as one stream; knowing where each
// member ends without inflating it lets several threads compress and
// inflate such a file at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/ordered_jobs.h"

namespace cxeval {

// Text bytes in one member: its compressed form always fits the 16-bit size.
inline constexpr size_t kBgzfText = 0xff00;
// The empty member that ends a block gzip file.
inline constexpr std::string_view kBgzfEnd(
    "\x1f\x8b\x08\x04\0\0\0\0\0\xff\x06\0\x42\x43\x02\0\x1b\0\x03\0\0\0\0\0\0\0\0\0", 28);

// The size of the block gzip member that starts at `p` (`n` bytes there),
// from its header: 0 when the header is not one of a block gzip member, or
// fewer than 18 bytes are there.
size_t BgzfMemberSize(const unsigned char* p, size_t n);

struct BgzfCodec;  // libdeflate where the build has it, else zlib

// Compresses text into block gzip members on DefaultThreads() threads and
// writes them, in order, to a descriptor as they are done. After a failed
// write nothing more is compressed or written.
class BlockGzipWriter {
 public:
  // `level`: 1 fastest .. 9 (smallest with zlib; up to 12 with libdeflate).
  BlockGzipWriter(int fd, int level);
  ~BlockGzipWriter();
  BlockGzipWriter(const BlockGzipWriter&) = delete;
  BlockGzipWriter& operator=(const BlockGzipWriter&) = delete;

  // Takes the bytes of `text` to compress; `text` comes back empty (with the
  // capacity of a buffer done with, so the caller reuses it).
  void Write(std::string& text);
  // Writes the rest and the end member; false if any write failed.
  bool Finish();
  // A write has failed (known as soon as the members that failed were due).
  bool failed() const { return failed_; }

 private:
  struct Job;
  void WriteOldest();

  int fd_;
  int level_;
  bool failed_ = false;
  std::vector<std::unique_ptr<Job>> jobs_;
  std::vector<std::unique_ptr<BgzfCodec>> codecs_;  // one per worker and the owner
  std::unique_ptr<OrderedJobs> pool_;               // last: stopped before the jobs go
};

// Inflates a run of block gzip members on DefaultThreads() threads, read
// ahead a few jobs of members at a time. The owner (one thread at a time)
// calls Read; members whose header says they are block gzip members are
// inflated, checked (CRC and size) and handed out in order. The bytes from
// the first other member on (a plain gzip member, padding, a member cut
// short, or one that did not inflate as its header says) are left in Rest()
// for a reader that goes member by member: whether a file is damaged, and
// where, is decided as any gzip reader decides it.
class BlockInflater {
 public:
  // `read(dst, cap)` gives the raw bytes of the file that follow those given
  // to Reset (0 at the end). `job_bytes`: compressed bytes per job (more when
  // one member needs more).
  BlockInflater(std::function<size_t(unsigned char*, size_t)> read, size_t job_bytes);
  ~BlockInflater();
  BlockInflater(const BlockInflater&) = delete;
  BlockInflater& operator=(const BlockInflater&) = delete;

  // Starts again on a file whose first bytes are `first`.
  void Reset(const unsigned char* first, size_t n);
  // Up to `cap` inflated bytes into `dst`; 0 when the block members end:
  // Rest() then holds the raw bytes that follow the last one handed out.
  size_t Read(unsigned char* dst, size_t cap);
  std::string_view Rest() const;

 private:
  struct Job;
  void Feed();  // fills free slots with jobs while members are found
  bool FillJob(Job& job);
  void GiveUp();  // from the current job's failed member on, all is Rest()

  std::function<size_t(unsigned char*, size_t)> read_;
  size_t job_bytes_;
  struct Bytes {  // a buffer that is never zeroed
    std::unique_ptr<unsigned char[]> p;
    size_t cap = 0, len = 0;
    void Reserve(size_t n);  // keeps the bytes
  };
  Bytes carry_;  // raw bytes read and not yet in a job
  bool raw_end_ = false;
  bool scan_end_ = false;   // no more block members: carry_ is the rest
  Job* current_ = nullptr;  // the job being handed out
  size_t pos_ = 0;
  std::vector<std::unique_ptr<Job>> jobs_;
  std::vector<std::unique_ptr<BgzfCodec>> codecs_;
  std::unique_ptr<OrderedJobs> pool_;  // last: stopped before the jobs go
};

}  // namespace cxeval
