// The standard headers most library files include, for the bindings' builds
// to parse once (CMake's CXEVAL_PCH, the R package's Makevars) rather than in
// each of some 70 files, about a third of their compile time. No file
// includes it by name: every file still includes what it uses.
#ifndef CXEVAL_COMMON_PRECOMPILED_H
#define CXEVAL_COMMON_PRECOMPILED_H

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#endif  // CXEVAL_COMMON_PRECOMPILED_H
