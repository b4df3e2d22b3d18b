// The one thread pool of the programs: a job's tasks shared out over the
// threads it could start and the calling thread. A thread that cannot be
// started (ulimit -u, no address space for its stack) leaves fewer helpers,
// down to none, and then the caller does every task itself: the work and its
// results are the same, never an exception from the starting.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace cxeval {

// Threads to use: those set by SetDefaultThreads (a program's -t), else
// CXEVAL_THREADS, else the cores this process may run on.
unsigned DefaultThreads();
void SetDefaultThreads(unsigned threads);
// The cores this process may run on (its affinity mask), at least 1.
unsigned AvailableCores();

class ThreadPool {
 public:
  // `task(k, who)` for task k of a job; `who` is 0 on the calling thread and
  // 1 .. size() - 1 on the helpers, so per-thread state can be set up in
  // advance. Tasks of one job may run in any order and at once.
  using Task = std::function<void(size_t task, unsigned who)>;

  // Up to `threads` threads in all, the caller counted (0 counts as 1).
  // Helpers block the asynchronous signals: those stay with the caller.
  explicit ThreadPool(unsigned threads);
  ~ThreadPool();  // ends the helpers (the job must be finished)
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Threads that take tasks, the caller counted: 1 .. threads.
  unsigned size() const { return static_cast<unsigned>(helpers_.size()) + 1; }

  // Hands tasks 0 .. tasks-1 to the helpers and returns at once; the caller
  // may do other work before Finish.
  void Start(size_t tasks, Task task);
  // The caller takes tasks until none is left, then waits for the helpers;
  // the first exception a task threw is thrown again here (tasks not begun
  // by then are skipped).
  void Finish();
  // Start and Finish.
  void Run(size_t tasks, Task task) {
    Start(tasks, std::move(task));
    Finish();
  }
  // task(k, who) for k = 0 .. tasks-1 on up to `threads` threads, the
  // caller counted; no more threads are started than there are tasks.
  static void ForEach(size_t tasks, unsigned threads, const Task& task);

 private:
  void Claim(unsigned who);
  void Loop(unsigned who);

  Task task_;
  std::vector<std::thread> helpers_;
  std::mutex mu_;
  std::condition_variable start_;
  std::condition_variable done_;
  uint64_t generation_ = 0;
  size_t tasks_ = 0;   // written only while no helper claims
  size_t next_ = 0;    // the next task to hand out (under mu_)
  size_t active_ = 0;  // helpers not yet through the current job
  bool stop_ = false;
  std::exception_ptr error_;
};

}  // namespace cxeval
