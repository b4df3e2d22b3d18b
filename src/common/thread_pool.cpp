/*
 * Shares a job's numbered tasks between helper threads and the caller through one counter under a
 * mutex. Start publishes the job and wakes the helpers; they claim tasks until none is left, then
 * count themselves out, while Finish claims alongside them and waits for that count to reach zero.
 * A job must be finished before the next Start, since Claim calls `task_` without the lock.
 */
#include "common/thread_pool.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <cstdlib>
#include <system_error>

namespace cxeval {

namespace {
unsigned threads_setting = 0;
}

void SetDefaultThreads(unsigned threads) { threads_setting = threads; }

unsigned AvailableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  unsigned h = std::thread::hardware_concurrency();
  return h ? h : 1;
}

unsigned DefaultThreads() {
  if (threads_setting) return threads_setting;
  if (const char* env = std::getenv("CXEVAL_THREADS")) {
    long t = std::strtol(env, nullptr, 10);
    // Text that does not start with a number gives 0 and falls through to the core count; 1000 is
    // cut to 256.
    if (t >= 1) return t > 256 ? 256u : static_cast<unsigned>(t);
  }
  return AvailableCores();
}

ThreadPool::ThreadPool(unsigned threads) {
  if (threads < 2) return;
  // Asynchronous signals stay with the caller's thread: the handlers that
  // remove temporaries read a list only that thread changes. Faults and
  // SIGXFSZ stay with the thread that causes them.
  sigset_t all, saved;
  sigfillset(&all);
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT, SIGXFSZ})
    sigdelset(&all, s);
  // A new thread inherits its creator's mask, so the signals are blocked before the helpers start
  // and the caller's mask is restored afterwards.
  pthread_sigmask(SIG_BLOCK, &all, &saved);
  try {
    helpers_.reserve(threads - 1);
    for (unsigned w = 1; w < threads; ++w) helpers_.emplace_back([this, w] { Loop(w); });
  } catch (const std::exception&) {
    // No thread, or no memory for one: those started share the work.
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  start_.notify_all();
  for (std::thread& t : helpers_) t.join();
}

void ThreadPool::Start(size_t tasks, Task task) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    task_ = std::move(task);
    tasks_ = tasks;
    next_ = 0;
    error_ = nullptr;
    // Counts every helper, even one that will find no task left, since each passes through Claim
    // and counts down once per generation.
    active_ = helpers_.size();
    ++generation_;
  }
  start_.notify_all();
}

void ThreadPool::Finish() {
  Claim(0);
  std::unique_lock<std::mutex> lock(mu_);
  done_.wait(lock, [this] { return active_ == 0; });
  task_ = nullptr;
  if (error_) {
    std::exception_ptr e = error_;
    error_ = nullptr;
    std::rethrow_exception(e);
  }
}

void ThreadPool::Claim(unsigned who) {
  std::unique_lock<std::mutex> lock(mu_);
  while (next_ < tasks_) {
    size_t k = next_++;
    lock.unlock();
    try {
      task_(k, who);
    } catch (...) {
      lock.lock();
      if (!error_) error_ = std::current_exception();
      next_ = tasks_;  // the rest is not begun
      continue;
    }
    lock.lock();
  }
}

void ThreadPool::Loop(unsigned who) {
  uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mu_);
      // A helper not yet waiting when Start notified still sees the changed generation, so it does
      // not miss the job.
      start_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
    }
    Claim(who);
    std::lock_guard<std::mutex> lock(mu_);
    if (--active_ == 0) done_.notify_all();
  }
}

void ThreadPool::ForEach(size_t tasks, unsigned threads, const Task& task) {
  // 3 tasks on 8 threads start 2 helpers beside the caller; 0 tasks start none.
  if (threads > tasks) threads = static_cast<unsigned>(tasks);
  ThreadPool pool(threads);
  pool.Run(tasks, task);
}

}  // namespace cxeval
