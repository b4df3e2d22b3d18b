#include "common/ordered_jobs.h"

namespace cxeval {

OrderedJobs::OrderedJobs(size_t slots, unsigned threads, std::function<void(size_t, unsigned)> work)
    : work_(std::move(work)), threads_(threads), state_(slots < 1 ? 1 : slots, kDone) {}

OrderedJobs::~OrderedJobs() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  work_cv_.notify_all();
  if (pool_) pool_->Finish();
}

void OrderedJobs::StartThreads() {
  started_ = true;
  // Each helper runs the worker loop until the end; fewer helpers than
  // asked leave more to the owner. The owner takes no loop: it only claims
  // one (and returns at once) when the loops are ended.
  pool_ = std::make_unique<ThreadPool>(threads_ + 1);
  pool_->Start(pool_->size() - 1, [this](size_t, unsigned who) {
    if (who) Run(who - 1);
  });
}

void OrderedJobs::Submit() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    state_[tail_ % state_.size()] = kQueued;
    ++tail_;
  }
  // A job alone is done by the owner when it is taken back: no thread is
  // worth starting for a file of one job.
  if (!started_ && tail_ - started_to_ >= 2) StartThreads();
  work_cv_.notify_one();
}

void OrderedJobs::Run(unsigned worker) {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    work_cv_.wait(lock, [&] { return stop_ || started_to_ < tail_; });
    if (stop_) return;
    size_t slot = started_to_++ % state_.size();
    state_[slot] = kRunning;
    lock.unlock();
    work_(slot, worker);
    lock.lock();
    state_[slot] = kDone;
    done_cv_.notify_all();
  }
}

size_t OrderedJobs::Oldest() {
  size_t slot = head_ % state_.size();
  std::unique_lock<std::mutex> lock(mu_);
  if (started_to_ == head_) {  // nobody has it: do it here
    ++started_to_;
    state_[slot] = kRunning;
    lock.unlock();
    work_(slot, threads_);
    lock.lock();
    state_[slot] = kDone;
    return slot;
  }
  done_cv_.wait(lock, [&] { return state_[slot] == kDone; });
  return slot;
}

bool OrderedJobs::OldestDone() {
  if (Empty()) return false;
  std::lock_guard<std::mutex> lock(mu_);
  return started_to_ > head_ && state_[head_ % state_.size()] == kDone;
}

void OrderedJobs::Release() { ++head_; }

void OrderedJobs::Clear() {
  std::unique_lock<std::mutex> lock(mu_);
  started_to_ = tail_;  // the jobs not started never will be
  for (uint64_t j = head_; j < tail_; ++j) {
    size_t slot = j % state_.size();
    done_cv_.wait(lock, [&] { return state_[slot] != kRunning; });
    state_[slot] = kDone;
  }
  head_ = tail_;
}

}  // namespace cxeval
