/*
 * Keeps one stop check and one flag for the whole process. The thread that set the check runs it,
 * from polls at most once per 20 ms, and records a yes in the flag; other threads read just the
 * flag. Once set, the flag stays until SetStopCheck clears it.
 */
#include "common/stop.h"

#include <chrono>
#include <thread>

namespace cxeval {

namespace stop_internal {
std::atomic<bool> armed{false};
}  // namespace stop_internal

namespace {

using Clock = std::chrono::steady_clock;
// Often enough for a prompt stop, seldom enough that asking costs nothing.
constexpr auto kGap = std::chrono::milliseconds(20);

std::atomic<bool> requested{false};
std::function<bool()> check;
std::thread::id owner;
Clock::time_point last;

bool Ask() {
  if (!requested.load(std::memory_order_relaxed) && check()) requested.store(true);
  return requested.load(std::memory_order_relaxed);
}

}  // namespace

void SetStopCheck(std::function<bool()> c) {
  check = std::move(c);
  owner = std::this_thread::get_id();
  last = Clock::now();
  requested.store(false);
  stop_internal::armed.store(static_cast<bool>(check));
}

void stop_internal::Poll() {
  if (requested.load(std::memory_order_relaxed)) throw Stopped();
  // `check` and `last` are plain variables, so other threads must leave before touching them.
  if (std::this_thread::get_id() != owner) return;
  const Clock::time_point now = Clock::now();
  if (now - last < kGap) return;
  last = now;
  if (Ask()) throw Stopped();
}

bool StopAsked() {
  if (!stop_internal::armed.load()) return false;
  if (std::this_thread::get_id() != owner) return requested.load();
  // Asks without waiting out the 20 ms gap, so the answer is current.
  return Ask();
}

}  // namespace cxeval
