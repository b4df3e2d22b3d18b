// Gzip compression for tests that feed compressed input to the reader.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>

#include "common/block_gzip.h"

namespace cxeval::test {

// One gzip member holding `data`.
inline std::string Gzip(const std::string& data) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    ADD_FAILURE() << "deflateInit2";
    return {};
  }
  std::string out(deflateBound(&zs, data.size()) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Block gzip made with zlib, apart from the package's own writer: members of
// at most `text` bytes each, each with its size in a "BC" extra field, then
// the empty end member unless `end` is false.
inline std::string Bgzf(const std::string& data, size_t text = 1000, bool end = true) {
  auto le = [](std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i) & 0xff);
  };
  auto member = [&](const std::string& part) {
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string packed(deflateBound(&zs, part.size()) + 16, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
    zs.avail_in = static_cast<uInt>(part.size());
    zs.next_out = reinterpret_cast<Bytef*>(packed.data());
    zs.avail_out = static_cast<uInt>(packed.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    packed.resize(zs.total_out);
    deflateEnd(&zs);
    std::string m("\x1f\x8b\x08\x04\0\0\0\0\0\xff\x06\0BC\x02\0", 16);
    le(m, static_cast<uint32_t>(18 + packed.size() + 8 - 1), 2);
    m += packed;
    le(m,
       static_cast<uint32_t>(
           crc32(0, reinterpret_cast<const Bytef*>(part.data()), static_cast<uInt>(part.size()))),
       4);
    le(m, static_cast<uint32_t>(part.size()), 4);
    return m;
  };
  std::string out;
  for (size_t i = 0; i < data.size(); i += text) out += member(data.substr(i, text));
  if (end) out += member("");
  return out;
}

enum class Damage { kTruncated, kCorrupt, kBadCrc };

// `gz` damaged in its middle; kBadCrc: the CRC of the member that holds the
// middle (block gzip: the first member whose end is past it).
inline std::string Damaged(const std::string& gz, Damage how) {
  if (how == Damage::kTruncated) return gz.substr(0, gz.size() / 2);
  std::string bad = gz;
  if (how == Damage::kBadCrc) {
    size_t end = bad.size();
    for (size_t at = 0; at < bad.size();) {
      size_t size =
          BgzfMemberSize(reinterpret_cast<const unsigned char*>(bad.data()) + at, bad.size() - at);
      if (size == 0) break;
      at += size;
      if (at > bad.size() / 2) {
        end = at;
        break;
      }
    }
    bad[end - 8] = static_cast<char>(~bad[end - 8]);
    return bad;
  }
  for (size_t i = bad.size() / 2; i < bad.size() / 2 + 16; ++i) bad[i] = static_cast<char>(~bad[i]);
  return bad;
}

}  // namespace cxeval::test
