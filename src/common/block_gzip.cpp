#include "common/block_gzip.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#if CXEVAL_HAVE_ISAL
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#elif CXEVAL_HAVE_LIBDEFLATE
#include <libdeflate.h>
#else
#include <zlib.h>
#endif

namespace cxeval {

namespace {

constexpr size_t kHeader = 18;        // a member's header with the size field
constexpr size_t kTrailer = 8;        // CRC-32 and text size
constexpr size_t kMember = 1 << 16;   // largest member
constexpr size_t kMaxText = 1 << 16;  // largest text of a member that is read in parallel

uint32_t Le32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void PutLe16(unsigned char* p, size_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void PutLe32(unsigned char* p, uint32_t v) {
  PutLe16(p, v & 0xffff);
  PutLe16(p + 2, v >> 16);
}
// A member's trailer: the CRC and size of its text.
[[maybe_unused]] void PutTrailer(unsigned char* p, uint32_t crc, size_t n) {
  PutLe32(p, crc);
  PutLe32(p + 4, static_cast<uint32_t>(n));
}

// Slots: enough jobs ahead to keep every thread busy while the owner takes
// one back.
size_t SlotsFor(unsigned threads) { return 2 * static_cast<size_t>(threads) + 2; }

}  // namespace

size_t BgzfMemberSize(const unsigned char* p, size_t n) {
  // The size field is taken where block gzip writers put it: the first (and
  // usually only) extra subfield, with no file name or comment.
  if (n < kHeader || p[0] != 0x1f || p[1] != 0x8b || p[2] != 8 || p[3] != 4) return 0;
  size_t xlen = p[10] | p[11] << 8;
  if (xlen < 6 || p[12] != 'B' || p[13] != 'C' || p[14] != 2 || p[15] != 0) return 0;
  size_t size = (p[16] | p[17] << 8) + size_t{1};
  // Room for the extra field, some deflate data and the trailer.
  if (size < 12 + xlen + 1 + kTrailer) return 0;
  return size;
}

// A codec compresses (level > 0) or inflates whole members, with the fastest
// library the build has for each: ISA-L (about twice libdeflate's speed at
// its low levels, and a little faster at inflating 64 KiB members), then
// libdeflate, then zlib.
#if CXEVAL_HAVE_ISAL
struct BgzfCodec {
  std::unique_ptr<unsigned char[]> level_buf;  // the compressor's hash tables
  size_t level_buf_size = 0;
  int level;
  explicit BgzfCodec(int lvl) : level(std::clamp(lvl, 0, ISAL_DEF_MAX_LEVEL)) {
    if (lvl <= 0) return;
    level_buf_size = level == 1   ? ISAL_DEF_LVL1_DEFAULT
                     : level == 2 ? ISAL_DEF_LVL2_DEFAULT
                                  : ISAL_DEF_LVL3_DEFAULT;
    level_buf.reset(new unsigned char[level_buf_size]);
  }
  // The deflate data and the trailer (CRC and size) of `n` bytes of text;
  // 0 when they do not fit in `room`.
  size_t Deflate(const unsigned char* in, size_t n, unsigned char* out, size_t room) {
    isal_zstream z;
    isal_deflate_stateless_init(&z);
    z.level = static_cast<uint32_t>(level);
    z.level_buf = level_buf.get();
    z.level_buf_size = static_cast<uint32_t>(level_buf_size);
    z.gzip_flag = IGZIP_GZIP_NO_HDR;
    z.end_of_stream = 1;
    z.flush = NO_FLUSH;
    z.next_in = const_cast<unsigned char*>(in);
    z.avail_in = static_cast<uint32_t>(n);
    z.next_out = out;
    z.avail_out = static_cast<uint32_t>(room);
    if (isal_deflate_stateless(&z) != COMP_OK) return 0;
    return room - z.avail_out;
  }
  // Exactly `n` input bytes making exactly `size` output bytes whose CRC is
  // `crc`.
  bool Inflate(const unsigned char* in, size_t n, unsigned char* out, size_t size, uint32_t crc) {
    inflate_state st;
    isal_inflate_init(&st);
    st.next_in = const_cast<unsigned char*>(in);
    st.avail_in = static_cast<uint32_t>(n);
    st.next_out = out;
    st.avail_out = static_cast<uint32_t>(size);
    st.crc_flag = ISAL_GZIP_NO_HDR;  // the CRC of the output, with no header or trailer read
    return isal_inflate_stateless(&st) == ISAL_DECOMP_OK && st.avail_in == 0 && st.avail_out == 0 &&
           st.crc == crc;
  }
  static uint32_t Crc(const unsigned char* p, size_t n) { return crc32_gzip_refl(0, p, n); }
};
#elif CXEVAL_HAVE_LIBDEFLATE
struct BgzfCodec {
  libdeflate_compressor* c = nullptr;
  libdeflate_decompressor* d = nullptr;
  explicit BgzfCodec(int level) {
    if (level > 0) {
      c = libdeflate_alloc_compressor(std::clamp(level, 1, 12));
      if (!c) throw std::bad_alloc();
    } else {
      d = libdeflate_alloc_decompressor();
      if (!d) throw std::bad_alloc();
    }
  }
  ~BgzfCodec() {
    if (c) libdeflate_free_compressor(c);
    if (d) libdeflate_free_decompressor(d);
  }
  size_t Deflate(const unsigned char* in, size_t n, unsigned char* out, size_t room) {
    if (room < kTrailer) return 0;
    size_t len = libdeflate_deflate_compress(c, in, n, out, room - kTrailer);
    if (len == 0) return 0;
    PutTrailer(out + len, Crc(in, n), n);
    return len + kTrailer;
  }
  bool Inflate(const unsigned char* in, size_t n, unsigned char* out, size_t size, uint32_t crc) {
    size_t used = 0, made = 0;
    return libdeflate_deflate_decompress_ex(d, in, n, out, size, &used, &made) ==
               LIBDEFLATE_SUCCESS &&
           used == n && made == size && Crc(out, size) == crc;
  }
  static uint32_t Crc(const unsigned char* p, size_t n) { return libdeflate_crc32(0, p, n); }
};
#else
struct BgzfCodec {
  z_stream zs{};
  bool deflating;
  explicit BgzfCodec(int level) : deflating(level > 0) {
    int r = deflating
                ? deflateInit2(&zs, std::clamp(level, 1, 9), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY)
                : inflateInit2(&zs, -15);
    if (r != Z_OK) throw std::bad_alloc();
  }
  ~BgzfCodec() {
    if (deflating) {
      deflateEnd(&zs);
    } else {
      inflateEnd(&zs);
    }
  }
  size_t Deflate(const unsigned char* in, size_t n, unsigned char* out, size_t room) {
    if (room < kTrailer) return 0;
    deflateReset(&zs);
    zs.next_in = const_cast<unsigned char*>(in);
    zs.avail_in = static_cast<uInt>(n);
    zs.next_out = out;
    zs.avail_out = static_cast<uInt>(room - kTrailer);
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) return 0;
    size_t len = room - kTrailer - zs.avail_out;
    PutTrailer(out + len, Crc(in, n), n);
    return len + kTrailer;
  }
  bool Inflate(const unsigned char* in, size_t n, unsigned char* out, size_t size, uint32_t crc) {
    unsigned char none;
    inflateReset(&zs);
    zs.next_in = const_cast<unsigned char*>(in);
    zs.avail_in = static_cast<uInt>(n);
    zs.next_out = size ? out : &none;
    zs.avail_out = static_cast<uInt>(size);
    return inflate(&zs, Z_FINISH) == Z_STREAM_END && zs.avail_in == 0 && zs.avail_out == 0 &&
           Crc(out, size) == crc;
  }
  static uint32_t Crc(const unsigned char* p, size_t n) {
    return static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(n)));
  }
};
#endif

// ---------------------------------------------------------------- writing

struct BlockGzipWriter::Job {
  std::string text;
  std::unique_ptr<unsigned char[]> out;
  size_t out_cap = 0;
  size_t out_len = 0;
};

namespace {

// One member holding `n` (at most kBgzfText) bytes of `text` at `out`; its size.
size_t CompressMember(BgzfCodec& codec, const unsigned char* text, size_t n, unsigned char* out) {
  std::memcpy(out, kBgzfEnd.data(), kHeader);
  unsigned char* data = out + kHeader;
  size_t len = codec.Deflate(text, n, data, kMember - kHeader);
  if (len == 0) {  // text that does not compress: one stored deflate block
    data[0] = 1;
    PutLe16(data + 1, n);
    PutLe16(data + 3, ~n & 0xffff);
    std::memcpy(data + 5, text, n);
    PutTrailer(data + n + 5, BgzfCodec::Crc(text, n), n);
    len = n + 5 + kTrailer;
  }
  size_t size = kHeader + len;
  PutLe16(out + 16, size - 1);
  return size;
}

}  // namespace

BlockGzipWriter::BlockGzipWriter(int fd, int level) : fd_(fd), level_(level < 1 ? 1 : level) {
  unsigned threads = DefaultThreads();
  for (unsigned w = 0; w <= threads; ++w) codecs_.push_back(std::make_unique<BgzfCodec>(level_));
  size_t slots = SlotsFor(threads);
  for (size_t i = 0; i < slots; ++i) jobs_.push_back(std::make_unique<Job>());
  pool_ = std::make_unique<OrderedJobs>(slots, threads, [this](size_t slot, unsigned worker) {
    Job& j = *jobs_[slot];
    BgzfCodec& codec = *codecs_[worker];
    const unsigned char* p = reinterpret_cast<const unsigned char*>(j.text.data());
    size_t left = j.text.size();
    j.out_len = 0;
    while (left > 0) {
      size_t n = std::min(left, kBgzfText);
      j.out_len += CompressMember(codec, p, n, j.out.get() + j.out_len);
      p += n;
      left -= n;
    }
  });
}

BlockGzipWriter::~BlockGzipWriter() { pool_.reset(); }

namespace {
bool WriteAll(int fd, const unsigned char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, std::min<size_t>(n, size_t{1} << 30));
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}
}  // namespace

void BlockGzipWriter::Write(std::string& text) {
  if (failed_) text.clear();
  if (text.empty()) return;
  if (pool_->Full()) WriteOldest();
  Job& j = *jobs_[pool_->Next()];
  size_t need = (text.size() + kBgzfText - 1) / kBgzfText * kMember;
  if (j.out_cap < need) {  // grown seldom: fresh pages cost as much as compressing them
    need = std::max(need, 2 * j.out_cap);
    j.out.reset();
    j.out.reset(new unsigned char[need]);
    j.out_cap = need;
  }
  j.text.swap(text);
  text.clear();
  pool_->Submit();
  while (pool_->OldestDone()) WriteOldest();
}

void BlockGzipWriter::WriteOldest() {
  Job& j = *jobs_[pool_->Oldest()];
  if (!failed_ && !WriteAll(fd_, j.out.get(), j.out_len)) failed_ = true;
  pool_->Release();
}

bool BlockGzipWriter::Finish() {
  if (failed_) pool_->Clear();  // nothing more is written
  while (!pool_->Empty()) WriteOldest();
  if (!failed_ &&
      !WriteAll(fd_, reinterpret_cast<const unsigned char*>(kBgzfEnd.data()), kBgzfEnd.size()))
    failed_ = true;
  return !failed_;
}

// ---------------------------------------------------------------- reading

struct BlockInflater::Job {
  struct Member {
    size_t at, size, text, out;  // where in `in`, its size, text size, where in `out`
  };
  Bytes in;
  size_t used = 0;  // bytes of `in` that its members take; the rest went on
  std::vector<Member> members;
  Bytes out;
  size_t good = 0;        // output of the members before a failed one
  size_t bad = SIZE_MAX;  // where in `in` the failed member starts
};

void BlockInflater::Bytes::Reserve(size_t n) {
  if (n <= cap) return;
  n = std::max(n, cap * 2);  // fresh pages cost as much as the work on them: grow seldom
  std::unique_ptr<unsigned char[]> q(new unsigned char[n]);
  if (len) std::memcpy(q.get(), p.get(), len);
  p = std::move(q);
  cap = n;
}

BlockInflater::BlockInflater(std::function<size_t(unsigned char*, size_t)> read, size_t job_bytes)
    : read_(std::move(read)), job_bytes_(std::max<size_t>(job_bytes, 1)) {
  unsigned threads = DefaultThreads();
  for (unsigned w = 0; w <= threads; ++w) codecs_.push_back(std::make_unique<BgzfCodec>(0));
  size_t slots = SlotsFor(threads);
  for (size_t i = 0; i < slots; ++i) jobs_.push_back(std::make_unique<Job>());
  pool_ = std::make_unique<OrderedJobs>(slots, threads, [this](size_t slot, unsigned worker) {
    Job& j = *jobs_[slot];
    BgzfCodec& codec = *codecs_[worker];
    j.good = 0;
    j.bad = SIZE_MAX;
    for (const Job::Member& m : j.members) {
      const unsigned char* p = j.in.p.get() + m.at;
      size_t xlen = p[10] | p[11] << 8;
      unsigned char* out = j.out.p.get() + m.out;
      if (!codec.Inflate(p + 12 + xlen, m.size - 12 - xlen - kTrailer, out, m.text,
                         Le32(p + m.size - kTrailer))) {
        j.bad = m.at;
        return;
      }
      j.good = m.out + m.text;
    }
  });
}

BlockInflater::~BlockInflater() { pool_.reset(); }

void BlockInflater::Reset(const unsigned char* first, size_t n) {
  pool_->Clear();
  current_ = nullptr;
  pos_ = 0;
  raw_end_ = scan_end_ = false;
  carry_.len = 0;
  carry_.Reserve(n);
  if (n) std::memcpy(carry_.p.get(), first, n);
  carry_.len = n;
}

std::string_view BlockInflater::Rest() const {
  return std::string_view(reinterpret_cast<const char*>(carry_.p.get()), carry_.len);
}

bool BlockInflater::FillJob(Job& job) {
  Bytes& in = job.in;
  in.len = 0;
  in.Reserve(std::max(carry_.len, job_bytes_ + kMember));
  if (carry_.len) std::memcpy(in.p.get(), carry_.p.get(), carry_.len);
  in.len = carry_.len;
  carry_.len = 0;
  // Reads until `upto` bytes are in (or the file ends); a read asks for a
  // whole job's bytes when it can.
  auto ensure = [&](size_t upto) {
    while (in.len < upto && !raw_end_) {
      in.Reserve(upto);
      size_t want = std::max(upto, std::min(in.cap, job_bytes_)) - in.len;
      size_t got = read_(in.p.get() + in.len, want);
      if (got == 0) raw_end_ = true;
      in.len += got;
    }
  };
  const size_t out_cap = std::max(4 * job_bytes_, kMaxText);
  job.members.clear();
  size_t at = 0, out = 0;
  for (;;) {
    if (at >= job_bytes_ && !job.members.empty()) break;  // the job is full
    ensure(at + kHeader);
    size_t size = BgzfMemberSize(in.p.get() + at, in.len - at);
    if (size == 0) {  // another kind of member, padding, a cut header, or the end
      scan_end_ = true;
      break;
    }
    ensure(at + size);
    if (in.len - at < size) {  // cut short: the member-by-member reader says so
      scan_end_ = true;
      break;
    }
    size_t text = Le32(in.p.get() + at + size - 4);
    if (text > kMaxText) {  // not as a block gzip writer makes them
      scan_end_ = true;
      break;
    }
    if (out + text > out_cap && !job.members.empty()) break;
    job.members.push_back({at, size, text, out});
    at += size;
    out += text;
  }
  // What follows goes to the next job, or is the rest.
  job.used = at;
  carry_.Reserve(in.len - at);
  if (in.len > at) std::memcpy(carry_.p.get(), in.p.get() + at, in.len - at);
  carry_.len = in.len - at;
  if (job.members.empty()) return false;
  job.out.Reserve(out_cap);  // once: a buffer that grew by steps would be fresh pages each time
  return true;
}

void BlockInflater::Feed() {
  while (!scan_end_ && !pool_->Full()) {
    Job& j = *jobs_[pool_->Next()];
    if (FillJob(j)) pool_->Submit();
  }
}

void BlockInflater::GiveUp() {
  // The raw bytes from the failed member on: the rest of its job, the jobs
  // read after it (each begins where the one before stopped; their threads
  // only read them), what was read after those.
  Bytes rest;
  auto add = [&](const Bytes& from, size_t at, size_t end) {
    rest.Reserve(rest.len + end - at);
    if (end > at) std::memcpy(rest.p.get() + rest.len, from.p.get() + at, end - at);
    rest.len += end - at;
  };
  add(current_->in, current_->bad, current_->used);
  for (size_t k = 1; k < pool_->Queued(); ++k) {
    const Job& j = *jobs_[pool_->Slot(k)];
    add(j.in, 0, j.used);
  }
  add(carry_, 0, carry_.len);
  pool_->Clear();
  current_ = nullptr;
  carry_ = std::move(rest);
  scan_end_ = true;
}

size_t BlockInflater::Read(unsigned char* dst, size_t cap) {
  for (;;) {
    if (current_) {
      size_t n = std::min(cap, current_->good - pos_);
      if (n > 0) {
        std::memcpy(dst, current_->out.p.get() + pos_, n);
        pos_ += n;
        return n;
      }
      if (cap == 0) return 0;
      if (current_->bad != SIZE_MAX) {
        GiveUp();
        return 0;
      }
      current_ = nullptr;
      pool_->Release();
    }
    Feed();
    if (pool_->Empty()) return 0;
    current_ = jobs_[pool_->Oldest()].get();
    pos_ = 0;
  }
}

}  // namespace cxeval
