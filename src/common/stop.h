// Stopping a binding's long call (Ctrl-C) between blocks of its work.
//
// A binding sets a check for the length of one call, on the thread that runs
// it (the interpreter's: only there may the interpreter be asked); the
// library polls between blocks (reader chunks, predictions, random
// baselines, similarity rows and blocks), and the first poll after the check
// said stop throws Stopped, which the binding catches once the run is wound
// up. On another thread a poll reads only the flag the check's thread set,
// so helpers stop at their next block too. The check runs at most every few
// milliseconds; without one (the programs, whose signals end the process) a
// poll is one relaxed atomic load.
#pragma once

#include <atomic>
#include <functional>

namespace cxeval {

// Thrown by PollStop when the call is to stop.
struct Stopped {};

namespace stop_internal {
extern std::atomic<bool> armed;
void Poll();
}  // namespace stop_internal

// Sets `check` (true: stop the call) for the calls this thread makes from now
// on, and clears the flag; an empty function removes it. Not while the work
// runs.
void SetStopCheck(std::function<bool()> check);

// Throws Stopped when the call is to stop.
inline void PollStop() {
  if (stop_internal::armed.load(std::memory_order_relaxed)) stop_internal::Poll();
}

// Whether the call is to stop, asking the check now when on its thread (an
// output about to be put in place). Never throws.
bool StopAsked();

}  // namespace cxeval
