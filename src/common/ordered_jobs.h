// Jobs done by a pool of threads and taken back in the order they were
// given, for work that must come out in file order (blocks of a compressed
// file, say). The owner fills a slot, submits it, and later takes the oldest
// job back; when no thread has started that job yet, the owner does it
// itself, so the pool also works with no thread at all (none could be
// created, or the file is one job long: threads start with the second job).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/thread_pool.h"

namespace cxeval {

class OrderedJobs {
 public:
  // `work(slot, worker)` does the job in `slot` (0 .. slots - 1) and must not
  // throw; `worker` is 0 .. threads - 1 for the pool's threads and `threads`
  // for the owner, so per-worker state can be set up in advance.
  OrderedJobs(size_t slots, unsigned threads, std::function<void(size_t, unsigned)> work);
  ~OrderedJobs();  // waits for the jobs being done, ends the threads
  OrderedJobs(const OrderedJobs&) = delete;
  OrderedJobs& operator=(const OrderedJobs&) = delete;

  size_t slots() const { return state_.size(); }
  unsigned threads() const { return threads_; }
  // Jobs given and not taken back, and the slot of the k-th oldest of them.
  size_t Queued() const { return tail_ - head_; }
  size_t Slot(size_t k) const { return (head_ + k) % state_.size(); }
  // Every slot holds a job not yet taken back.
  bool Full() const { return tail_ - head_ == state_.size(); }
  // No job is given and not taken back.
  bool Empty() const { return tail_ == head_; }
  // The slot the next job goes into (while not Full).
  size_t Next() const { return tail_ % state_.size(); }
  // The job in Next() is ready to be done.
  void Submit();
  // The slot of the oldest job once it is done, doing it here if no thread
  // has started it (the pool must not be Empty).
  size_t Oldest();
  // Whether the oldest job is done already (false when Empty).
  bool OldestDone();
  // The oldest job's slot is free again.
  void Release();
  // Drops every job: those not started are left undone, those being done
  // are waited for.
  void Clear();

 private:
  enum : uint8_t { kQueued, kRunning, kDone };
  void StartThreads();
  void Run(unsigned worker);

  std::function<void(size_t, unsigned)> work_;
  unsigned threads_;
  bool started_ = false;
  std::vector<uint8_t> state_;
  uint64_t head_ = 0;        // oldest job not taken back
  uint64_t tail_ = 0;        // next job to be given
  uint64_t started_to_ = 0;  // jobs before this one have been started
  bool stop_ = false;
  std::mutex mu_;
  std::condition_variable work_cv_;   // a job to start, or stop
  std::condition_variable done_cv_;   // a job done
  std::unique_ptr<ThreadPool> pool_;  // started with the second job
};

}  // namespace cxeval
