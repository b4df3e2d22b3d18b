// The reader over gzip input, plain and block gzip, against zlib: a file of
// members (any number, then zero bytes of padding) reads as zlib inflates it,
// and a file zlib finds damaged ends the pass with ReadFailure, never with
// short or other bytes. With control bit 0x40 the input is text instead,
// written through the package's block gzip writer and read back: zlib and
// the reader must both give the text. Control bit 0x20 reads on three
// threads instead of one.
#include <zlib.h>

#include <cstdlib>
#include <string>

#include "common/data_output.h"
#include "common/ordered_jobs.h"
#include "common/outputs.h"
#include "fuzz_util.h"

using namespace cxeval;

namespace {

// What a reader of concatenated gzip members makes of `s`; false when it is
// damaged (cut short, bad data, CRC or size, something else than zero bytes
// after a member).
bool Inflate(std::string_view s, std::string& out) {
  z_stream zs{};
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) std::abort();
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
  zs.avail_in = static_cast<uInt>(s.size());
  char buf[4096];
  bool ok = true;
  for (;;) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    int r = inflate(&zs, Z_NO_FLUSH);
    out.append(buf, sizeof buf - zs.avail_out);
    if (r == Z_STREAM_END) {
      size_t k = 0;
      while (k < zs.avail_in && zs.next_in[k] == 0) ++k;
      if (k > 0) {  // padding: nothing else may follow
        ok = k == zs.avail_in;
        break;
      }
      if (zs.avail_in == 0) break;
      inflateReset(&zs);
    } else if (r != Z_OK && !(r == Z_BUF_ERROR && zs.avail_in > 0)) {
      ok = false;  // damaged, or cut short
      break;
    }
  }
  inflateEnd(&zs);
  return ok;
}

std::string ReadAll(const char* path, size_t chunk) {
  ByteReader in;
  if (!in.Open(path)) std::abort();
  std::string s(chunk, '\0'), all;
  while (size_t n = in.Read(s.data(), chunk)) all.append(s.data(), n);
  return all;
}

void Check(const uint8_t* data, size_t size, bool& gzip) {
  uint8_t control;
  std::string_view input = fuzz::TakeControl(data, size, control);
  SetDefaultThreads(control & 0x20 ? 3 : 1);
  const size_t chunk = 1 + (control & 0x1f) * 37;
  if (control & 0x40) {
    FinishOutputs(false);
    DataOutput out;
    if (!out.Open("w.gz")) std::abort();
    // In two pieces, so that a member may hold the end of one and the start
    // of the other.
    out.Put(input.substr(0, input.size() / 3));
    out.Put(input.substr(input.size() / 3));
    if (!out.Commit() || !FinishOutputs(true)) std::abort();
    std::string file = fuzz::ReadFile("w.gz"), inflated;
    if (!Inflate(file, inflated) || inflated != input) std::abort();
    if (ReadAll("w.gz", chunk) != fuzz::Text(input)) std::abort();
    return;
  }
  fuzz::WriteFile("f.gz", input);
  gzip = fuzz::LooksGzip(input);
  if (!gzip) return;  // the other readers' targets cover plain text
  std::string want;
  bool ok = Inflate(input, want);
  std::string got;
  try {
    got = ReadAll("f.gz", chunk);
  } catch (const ReadFailure&) {
    FinishOutputs(false);
    if (ok) std::abort();  // zlib read it whole
    return;
  }
  if (!ok || got != fuzz::Text(want)) std::abort();
}

}  // namespace

CXEVAL_READER_FUZZ_TARGET(Check)
