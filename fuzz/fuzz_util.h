// Shared pieces of the fuzz targets: a private scratch directory that the
// process works in, input files written there, and the input split into parts.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "common/reader.h"

namespace cxeval::fuzz {

// Creates a per-process temporary directory and makes it the current one, so
// the pipelines' side files ("cmplx-go.txt", "loc.ids") land there; it is
// removed at exit. Standard output (the system's messages) goes to /dev/null.
inline void EnterScratchDir() {
  static std::string dir;
  if (!dir.empty()) return;
  std::string tmpl = (std::filesystem::temp_directory_path() / "cxeval-fuzz-XXXXXX").string();
  if (!mkdtemp(tmpl.data()) || chdir(tmpl.c_str()) != 0) std::abort();
  dir = tmpl;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
}

inline void WriteFile(const char* name, std::string_view data) {
  FILE* f = std::fopen(name, "wb");
  if (!f) std::abort();
  if (!data.empty() && std::fwrite(data.data(), 1, data.size(), f) != data.size()) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

inline std::string ReadFile(const char* name) {
  std::string s;
  FILE* f = std::fopen(name, "rb");
  if (!f) std::abort();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

// A file that starts with the gzip magic bytes is inflated by the reader; the
// models know plain text only, and a damaged stream ends a pass with
// ReadFailure, as it ends a run.
inline bool LooksGzip(std::string_view s) {
  return s.size() >= 2 && s[0] == '\x1f' && s[1] == '\x8b';
}

// A model check that failed: a finding, unless the input was compressed.
inline void Mismatch(bool gzip) {
  if (!gzip) std::abort();
}

// The text the readers see in a plain file: a byte-order mark at its start
// is skipped. (In a compressed one the models do not follow.)
inline std::string_view Text(std::string_view s) {
  if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
  return s;
}

// Parts of the input are separated by this marker; missing parts are empty.
inline constexpr std::string_view kSeparator = "\xff\xfe\xfd";

inline std::vector<std::string_view> Split(std::string_view data, size_t parts) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < parts) {
    size_t at = data.find(kSeparator);
    if (at == std::string_view::npos) break;
    out.push_back(data.substr(0, at));
    data.remove_prefix(at + kSeparator.size());
  }
  out.push_back(data);
  out.resize(parts);
  return out;
}

// The first input byte, when there is one, picks the reader block size (tiny
// blocks reach every block-boundary path) and is removed from the data.
inline std::string_view TakeControl(const uint8_t* data, size_t size, uint8_t& control) {
  control = size ? data[0] : 0;
  ByteReader::SetDefaultBlock(control & 0x80 ? size_t{1} << 16 : 2 + (control & 0x1f));
  if (size) return std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1);
  return {};
}

}  // namespace cxeval::fuzz

// The libFuzzer entry points: every run works in the private scratch directory.
#define CXEVAL_FUZZ_SCRATCH_DIR()                      \
  extern "C" int LLVMFuzzerInitialize(int*, char***) { \
    cxeval::fuzz::EnterScratchDir();                   \
    return 0;                                          \
  }

// A reader target: `check(data, size, gzip)` compares a reader with its model;
// only damaged compressed data may end a pass with ReadFailure.
#define CXEVAL_READER_FUZZ_TARGET(check)                                    \
  CXEVAL_FUZZ_SCRATCH_DIR()                                                 \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
    bool gzip = false;                                                      \
    try {                                                                   \
      check(data, size, gzip);                                              \
    } catch (const cxeval::ReadFailure&) {                                  \
      if (!gzip) std::abort();                                              \
    }                                                                       \
    return 0;                                                               \
  }
