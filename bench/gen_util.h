// What the benchmark data generators share: a generator with a fixed
// definition, a buffered writer and gene-symbol-like names.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace cxeval::bench {

// xoshiro256** seeded by splitmix64: fast, and the same on every platform.
struct Rng {
  uint64_t s[4];
  explicit Rng(uint64_t seed) {
    for (auto& x : s) {
      seed += 0x9E3779B97F4A7C15ull;
      uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      x = z ^ (z >> 31);
    }
  }
  static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t Next() {
    uint64_t r = Rotl(s[1] * 5, 7) * 9;
    uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotl(s[3], 45);
    return r;
  }
  // Uniform in [0, n).
  uint32_t Below(uint64_t n) { return static_cast<uint32_t>((Next() >> 32) * n >> 32); }
  // Uniform in (0, 1].
  double Unit() { return (static_cast<double>(Next() >> 11) + 1.0) * (1.0 / 9007199254740992.0); }
};

// Buffered writer; the files are large.
class Out {
 public:
  explicit Out(const std::string& path) : f_(std::fopen(path.c_str(), "wb")) {
    if (!f_) {
      std::perror(path.c_str());
      std::exit(1);
    }
    buf_.reserve(kSize + 4096);
  }
  ~Out() {
    Flush();
    if (std::fclose(f_) != 0) {
      std::perror("close");
      std::exit(1);
    }
  }
  void Put(const char* s, size_t n) {
    buf_.append(s, n);
    if (buf_.size() >= kSize) Flush();
  }
  void Put(const std::string& s) { Put(s.data(), s.size()); }
  void Put(char c) {
    buf_.push_back(c);
    if (buf_.size() >= kSize) Flush();
  }
  void PutUint(uint64_t v) {
    char tmp[24];
    int n = std::snprintf(tmp, sizeof tmp, "%llu", static_cast<unsigned long long>(v));
    Put(tmp, static_cast<size_t>(n));
  }
  // A value in [0, 1000] thousandths as "d.ddd".
  void PutMilli(unsigned v) {
    char tmp[5] = {static_cast<char>('0' + v / 1000), '.', static_cast<char>('0' + v / 100 % 10),
                   static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
    Put(tmp, 5);
  }

 private:
  static constexpr size_t kSize = size_t{1} << 22;
  void Flush() {
    if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size()) {
      std::perror("write");
      std::exit(1);
    }
    buf_.clear();
  }
  FILE* f_;
  std::string buf_;
};

// Gene-symbol-like names: 2 to 5 letters chosen by hash, then the decimal
// index. Letters and digits never mix, so every index has its own name.
inline std::vector<std::string> MakeNames(size_t n) {
  std::vector<std::string> names(n);
  for (size_t i = 0; i < n; ++i) {
    uint64_t h = (i + 1) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    std::string s;
    int letters = 2 + static_cast<int>(h % 4);
    h /= 4;
    for (int k = 0; k < letters; ++k) {
      s.push_back(static_cast<char>('A' + h % 26));
      h /= 26;
    }
    s += std::to_string(i);
    names[i] = s;
  }
  return names;
}

}  // namespace cxeval::bench
