// Preloaded (LD_PRELOAD) into a program under test to make the renames of
// its outputs fail on purpose:
//   CXEVAL_SHIM_FAIL_RENAME=NAME  a rename onto a file named NAME fails (EIO);
//   CXEVAL_SHIM_NO_EXCHANGE=1     renameat2 has no RENAME_EXCHANGE (EINVAL),
//                                 as on a file system without it.
// <cstdio> is left out: its declarations of rename are noexcept, which
// these definitions need not match.
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned kRenameExchange = 1u << 1;

bool Refused(const char* path) {
  const char* name = std::getenv("CXEVAL_SHIM_FAIL_RENAME");
  if (!name || !path) return false;
  const char* slash = std::strrchr(path, '/');
  return std::strcmp(slash ? slash + 1 : path, name) == 0;
}

template <typename F>
F Next(const char* symbol) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" {

int renameat2(int olddir, const char* from, int newdir, const char* to, unsigned flags) {
  using Fn = int (*)(int, const char*, int, const char*, unsigned);
  static Fn real = Next<Fn>("renameat2");
  if (Refused(to)) {
    errno = EIO;
    return -1;
  }
  if ((flags & kRenameExchange) && std::getenv("CXEVAL_SHIM_NO_EXCHANGE")) {
    errno = EINVAL;
    return -1;
  }
  return real(olddir, from, newdir, to, flags);
}

int rename(const char* from, const char* to) {
  using Fn = int (*)(const char*, const char*);
  static Fn real = Next<Fn>("rename");
  if (Refused(to)) {
    errno = EIO;
    return -1;
  }
  return real(from, to);
}

}  // extern "C"
