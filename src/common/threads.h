// Helper threads as many as the system gives.
#pragma once

#include <system_error>
#include <thread>
#include <vector>

namespace cxeval {

// Starts threads running work(k) for k = 1 .. count - 1 and returns them for
// joining; the caller runs work(0) itself. A thread that cannot be created
// (ulimit -u, no address space for its stack) ends the starting: the work
// must be shared out so that fewer threads, or the caller alone, finish it.
template <class Work>
std::vector<std::thread> StartHelpers(unsigned count, Work& work) {
  std::vector<std::thread> helpers;
  if (count > 1) helpers.reserve(count - 1);
  for (unsigned k = 1; k < count; ++k) {
    try {
      helpers.emplace_back(work, k);
    } catch (const std::system_error&) {
      break;
    }
  }
  return helpers;
}

}  // namespace cxeval
