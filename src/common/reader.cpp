#include "common/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/block_gzip.h"
#include "common/outputs.h"
#include "common/pages.h"
#include "common/progress.h"
#include "common/stop.h"
#include "common/writer.h"

#if CXEVAL_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#else
#include <zlib.h>
#endif

namespace cxeval {

// One gzip member at a time: Start begins a member, Run inflates into [dst,
// dst + cap) and says whether the member ended or the data is corrupt.
#if CXEVAL_HAVE_ISAL
struct ByteReader::Inflater {
  inflate_state st;
  // The header is read here, with a record that lasts across calls: left to
  // isal_inflate, a header cut between two reads (one with an extra field,
  // as block gzip members have) is read with fields of the first part lost.
  isal_gzip_header hdr;
  bool in_header = true;
  size_t header_seen = 0;  // header bytes of this member consumed so far
  void Start() {
    isal_inflate_reset(&st);
    st.crc_flag = ISAL_GZIP;
    isal_gzip_header_init(&hdr);
    in_header = true;
    header_seen = 0;
  }
  void Input(unsigned char* p, size_t n) {
    st.next_in = p;
    st.avail_in = static_cast<uint32_t>(n);
  }
  size_t avail_in() const { return st.avail_in; }
  unsigned char* next_in() const { return st.next_in; }
  enum Status { kMore, kEnd, kCorrupt };
  Status Run(unsigned char* dst, size_t cap, size_t& written) {
    written = 0;
    if (in_header) {
      // Reserved flag bits make a member damaged, as zlib and gzip hold;
      // isal_read_gzip_header passes them.
      constexpr size_t kFlagByte = 3;
      if (header_seen <= kFlagByte && st.avail_in > kFlagByte - header_seen &&
          (st.next_in[kFlagByte - header_seen] & 0xe0) != 0)
        return kCorrupt;
      const uint32_t before = st.avail_in;
      int r = isal_read_gzip_header(&st, &hdr);
      header_seen += before - st.avail_in;
      if (r == ISAL_END_INPUT) return kMore;
      if (r != ISAL_DECOMP_OK) return kCorrupt;
      in_header = false;
    }
    st.next_out = dst;
    st.avail_out = static_cast<uint32_t>(cap);
    int r = isal_inflate(&st);
    written = cap - st.avail_out;
    if (r < 0) return kCorrupt;
    return st.block_state == ISAL_BLOCK_FINISH ? kEnd : kMore;
  }
  Inflater() {
    isal_inflate_init(&st);
    Start();
  }
};
#else
struct ByteReader::Inflater {
  z_stream zs{};
  void Start() { inflateReset(&zs); }
  void Input(unsigned char* p, size_t n) {
    zs.next_in = p;
    zs.avail_in = static_cast<uInt>(n);
  }
  size_t avail_in() const { return zs.avail_in; }
  unsigned char* next_in() const { return zs.next_in; }
  enum Status { kMore, kEnd, kCorrupt };
  Status Run(unsigned char* dst, size_t cap, size_t& written) {
    zs.next_out = dst;
    zs.avail_out = static_cast<uInt>(cap);
    int r = inflate(&zs, Z_NO_FLUSH);
    written = cap - zs.avail_out;
    if (r == Z_STREAM_END) return kEnd;
    return r == Z_OK || r == Z_BUF_ERROR ? kMore : kCorrupt;
  }
  Inflater() {
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~Inflater() { inflateEnd(&zs); }
};
#endif

namespace {
size_t default_block = size_t{1} << 20;
// Compressed bytes per job of block members inflated in parallel: about
// 0.7 MB of text. Twice that size and each job's buffers, touched fresh once,
// cost more page faults (4,600 against 3,200 on a 476 MB file) than the
// hand-offs of twice as many jobs.
constexpr size_t kBlockJob = size_t{256} << 10;
}  // namespace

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
  const bool fresh = !buf_;
  if (fresh) {
    buf_ = static_cast<unsigned char*>(std::malloc(kLead + block_));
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
  if (fresh) {  // the first read fills both blocks up to the file's size
    size_t touch =
        file_size_ ? static_cast<size_t>(std::min<uint64_t>(block_, file_size_)) : block_;
    PrefaultPages(zin_, touch);
    PrefaultPages(buf_ + kLead, touch);
  }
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
  z_.reset();
  blocks_.reset();
  blocks_on_ = false;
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
  p_ = e_ = buf_ + kLead;
  eof_ = pending_cr_ = raw_eof_ = gz_end_ = gz_zeros_ = false;
  bom_seen_ = 0;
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
  blocks_on_ = gz_;
  if (gz_) {
    // Block gzip members first; from the first other member on, one member
    // at a time.
    if (!blocks_)
      blocks_ = std::make_unique<BlockInflater>(
          [this](unsigned char* dst, size_t cap) { return ReadRaw(dst, cap); },
          std::min(block_, kBlockJob));
    blocks_->Reset(zin_, n);
    if (!z_) z_ = std::make_unique<Inflater>();
    z_->Input(zin_, 0);
    gz_end_ = true;
  } else {
    pre_ = zin_;
    pre_end_ = zin_ + n;
  }
  return true;
}

void ByteReader::Fail(const char* what) {
  if (defer_failure_) {
    deferred_ = std::string("Error: ") + what + " " + path_ + "\n";
  } else {
    ProgressDone();  // the message starts on a clean line
    ReportError("Error: %s %s\n", what, path_.c_str());
  }
  MarkRunFailed();
  eof_ = true;
  p_ = e_;
  throw ReadFailure{};
}

void ByteReader::CheckIntact() {
  if (fd_ < 0 || !gz_) return;
  p_ = e_;
  while (Fill()) p_ = e_;
}

void LineMessages::Add(std::string_view text) {
  if (!hold_) {
    PrintBytes(text);
    return;
  }
  held_.append(text);
  if (held_.size() > kMostHeld) {
    Release();
    hold_ = false;
  }
}

void LineMessages::Release() {
  PrintBytes(held_);
  held_.clear();
}

void ByteReader::ReportDeferredFailure() {
  if (deferred_.empty()) return;
  ProgressDone();
  PrintBytes(deferred_);
  deferred_.clear();
}

namespace {
// Copies up to `cap` bytes of [from, end) to `dst` and moves `from` past them.
size_t TakeBuffered(unsigned char*& from, const unsigned char* end, void* dst, size_t cap) {
  size_t n = static_cast<size_t>(end - from);
  if (n > cap) n = cap;
  std::memcpy(dst, from, n);
  from += n;
  return n;
}
}  // namespace

size_t ByteReader::ReadRaw(unsigned char* dst, size_t cap) {
  if (pre_ < pre_end_) return TakeBuffered(pre_, pre_end_, dst, cap);
  if (raw_eof_) return 0;
  for (;;) {
    ssize_t r = ::read(fd_, dst, cap);
    if (r >= 0) {
      if (r == 0) raw_eof_ = true;
      raw_offset_ += static_cast<uint64_t>(r);
      if (progress_) ProgressUpdate(this);
      return static_cast<size_t>(r);
    }
    if (errno != EINTR) Fail("cannot read file");
  }
}

size_t ByteReader::ReadInflated(unsigned char* dst, size_t cap) {
  if (blocks_on_) {
    if (size_t n = blocks_->Read(dst, cap)) return n;
    // What follows the block members is read member by member.
    blocks_on_ = false;
    std::string_view rest = blocks_->Rest();
    pre_ = reinterpret_cast<unsigned char*>(const_cast<char*>(rest.data()));
    pre_end_ = pre_ + rest.size();
  }
  size_t produced = 0;
  while (produced == 0) {
    if (z_->avail_in() == 0 && !RawDone()) z_->Input(zin_, ReadRaw(zin_, block_));
    if (gz_end_) {
      if (z_->avail_in() == 0) {
        if (RawDone()) break;  // clean end after a complete member
        continue;
      }
      // Zero bytes after a member, up to the end, are padding; anything else
      // must be a further member.
      if (gz_zeros_ || *z_->next_in() == 0) {
        gz_zeros_ = true;
        unsigned char* p = z_->next_in();
        size_t n = z_->avail_in();
        size_t k = 0;
        while (k < n && p[k] == 0) ++k;
        if (k < n) Fail("corrupt gzip data in file");
        z_->Input(p + n, 0);
        continue;
      }
      z_->Start();  // a further member follows
      gz_end_ = false;
    }
    size_t written = 0;
    Inflater::Status r = z_->Run(dst, cap, written);
    produced = written;
    if (r == Inflater::kEnd) {
      gz_end_ = true;
    } else if (r == Inflater::kCorrupt) {
      Fail("corrupt gzip data in file");
    } else if (written == 0 && z_->avail_in() == 0 && RawDone()) {
      Fail("truncated gzip data in file");
    }
  }
  return produced;
}

bool ByteReader::Fill() {
  if (eof_ || fd_ < 0) return false;
  if (progress_) PollStop();  // a reader of the main thread: a binding's call may stop here
  for (;;) {
    unsigned char* dst = buf_ + kLead;
    size_t n = gz_ ? ReadInflated(dst, block_) : ReadRaw(dst, block_);
    unsigned char* start = dst;
    unsigned char* end = dst + n;
    if (bom_seen_ >= 0) {
      // A byte-order mark at the start is skipped; its first bytes are held
      // back until the text shows whether the whole mark is there.
      static const unsigned char kBom[3] = {0xEF, 0xBB, 0xBF};
      int held = bom_seen_;
      while (bom_seen_ < 3 && start < end && *start == kBom[bom_seen_]) {
        ++start;
        ++bom_seen_;
      }
      if (bom_seen_ == 3) {
        bom_seen_ = -1;
      } else if (start < end || n == 0) {
        // No mark: the bytes taken for one go back in front.
        start -= bom_seen_ - held;
        start -= held;
        std::memcpy(start, kBom, static_cast<size_t>(held));
        bom_seen_ = -1;
      }
    }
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

size_t ByteReader::Read(char* dst, size_t cap) {
  if (cap > (size_t{1} << 30)) cap = size_t{1} << 30;  // inflaters count in 32 bits
  for (;;) {
    if (p_ < e_) return TakeBuffered(p_, e_, dst, cap);
    if (eof_ || fd_ < 0 || cap == 0) return 0;
    // The mark at the start and the CR translation need the block.
    if (crlf_ || pending_cr_ || bom_seen_ >= 0) {
      if (!Fill()) return 0;
      continue;
    }
    if (progress_) PollStop();
    unsigned char* d = reinterpret_cast<unsigned char*>(dst);
    size_t n = gz_ ? ReadInflated(d, cap) : ReadRaw(d, cap);
    if (n == 0) eof_ = true;
    return n;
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
