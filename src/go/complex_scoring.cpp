#include "go/complex_scoring.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/complex_file.h"
#include "common/lists.h"
#include "common/thread_pool.h"
#include "common/writer.h"

namespace cxeval {

namespace {

// Members plus lines per batch: a few hundred kilobytes, many complexes for
// the threads to share out.
constexpr size_t kBatchCost = size_t{1} << 16;
// Pairs per share of a batch: a large complex is a share of its own, small
// ones go together so that handing them out costs little.
constexpr uint64_t kShareWork = uint64_t{1} << 14;

size_t BatchCost() {
  if (const char* env = std::getenv("CXEVAL_SCORE_BATCH")) {
    long c = std::strtol(env, nullptr, 10);
    if (c >= 1) return static_cast<size_t>(c);
  }
  return kBatchCost;
}

// Lines of the complex file, their members and, once summed, their sums.
struct Batch {
  std::vector<int32_t> members;
  std::vector<size_t> line_end;    // line k: members [line_end[k - 1], line_end[k])
  std::vector<double> sums;        // per line
  std::string names;               // members not found, one after another
  std::vector<size_t> name_end;    // missing member j: names [name_end[j - 1], name_end[j])
  std::vector<size_t> line_names;  // line k: missing members [line_names[k - 1], line_names[k])
  std::vector<size_t> share_end;   // share s: lines [share_end[s - 1], share_end[s])
  size_t handed = 0;               // shares given to a thread
  size_t summed = 0;               // shares done
  bool failed = false;             // a read failure after the lines (and the names) here

  void Clear() {
    members.clear();
    line_end.clear();
    names.clear();
    name_end.clear();
    line_names.clear();
    share_end.clear();
    handed = summed = 0;
    failed = false;
  }
  size_t Lines() const { return line_end.size(); }
  size_t LineStart(size_t k) const { return k ? line_end[k - 1] : 0; }
  bool Done() const { return summed == share_end.size(); }
};

class Scorer {
 public:
  Scorer(ByteReader& in, const NameIndex& proteins, unsigned threads, const ComplexPairSum& sum,
         const ComplexScored& scored)
      : in_(in),
        proteins_(proteins),
        sum_(sum),
        scored_(scored),
        threads_(threads < 1 ? 1 : threads),
        cost_(BatchCost()) {}
  ~Scorer() { Stop(); }
  Scorer(const Scorer&) = delete;
  Scorer& operator=(const Scorer&) = delete;

  void Run();

 private:
  bool Read(Batch& b);
  void Sum(Batch& b, size_t share, unsigned thread);
  void Emit(Batch& b);
  // The first share not yet given out, oldest batch first; under the lock.
  bool Hand(Batch*& b, size_t& share);
  void Worker(unsigned thread);
  void Stop();

  ByteReader& in_;
  const NameIndex& proteins_;
  const ComplexPairSum& sum_;
  const ComplexScored& scored_;
  unsigned threads_;
  size_t cost_;
  std::string token_;

  std::mutex mu_;
  std::condition_variable work_;  // a share to sum, or the end
  std::condition_variable done_;  // a batch summed, or a worker failed
  std::deque<Batch*> flight_;     // read and not yet emitted, in file order
  std::vector<std::unique_ptr<Batch>> batches_;
  std::vector<Batch*> spare_;
  bool stop_ = false;
  std::exception_ptr error_;
  std::unique_ptr<ThreadPool> workers_;  // each helper runs Worker
};

// Whole lines until the batch is full; false when nothing was left to read.
bool Scorer::Read(Batch& b) {
  b.Clear();
  size_t cost = 0;
  uint64_t work = 0;
  auto on_member = [&](std::string_view name, int32_t index) {
    if (index >= 0) {
      b.members.push_back(index);
    } else {
      b.names.append(name);
      b.name_end.push_back(b.names.size());
    }
  };
  try {
    while (cost < cost_ && ReadScoringLine(in_, nullptr, token_, proteins_, on_member)) {
      size_t start = b.LineStart(b.Lines());
      uint64_t m = b.members.size() - start;
      b.line_end.push_back(b.members.size());
      b.line_names.push_back(b.name_end.size());
      cost += m + 1;
      work += m * (m - 1) / 2 + 1;
      if (work >= kShareWork) {
        b.share_end.push_back(b.Lines());
        work = 0;
      }
    }
  } catch (const ReadFailure&) {
    b.failed = true;  // the line cut short is no complex; its names were read
  }
  if (work) b.share_end.push_back(b.Lines());
  b.sums.resize(b.Lines());
  return b.Lines() > 0 || b.failed;
}

void Scorer::Sum(Batch& b, size_t share, unsigned thread) {
  size_t first = share ? b.share_end[share - 1] : 0;
  for (size_t k = first; k < b.share_end[share]; ++k) {
    size_t start = b.LineStart(k);
    size_t m = b.line_end[k] - start;
    if (m < 2) continue;
    int32_t* members = b.members.data() + start;
    SortInts(members, m);
    b.sums[k] = sum_(members, m, thread);
  }
}

// Everything a plain loop would have done for these lines, in its order.
void Scorer::Emit(Batch& b) {
  size_t j = 0;
  auto print_names = [&](size_t end) {
    for (; j < end; ++j) {
      size_t from = j ? b.name_end[j - 1] : 0;
      PrintWithName("Error: cannot find protein ",
                    std::string_view(b.names.data() + from, b.name_end[j] - from), " in the map\n");
    }
  };
  for (size_t k = 0; k < b.Lines(); ++k) {
    print_names(b.line_names[k]);
    size_t m = b.line_end[k] - b.LineStart(k);
    if (m >= 2) scored_(m, b.sums[k]);
  }
  print_names(b.name_end.size());
  if (b.failed) {
    in_.ReportDeferredFailure();
    throw ReadFailure{};
  }
}

bool Scorer::Hand(Batch*& b, size_t& share) {
  for (Batch* f : flight_) {
    if (f->handed < f->share_end.size()) {
      b = f;
      share = f->handed++;
      return true;
    }
  }
  return false;
}

void Scorer::Worker(unsigned thread) {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    Batch* b = nullptr;
    size_t share = 0;
    work_.wait(lock, [&] { return stop_ || Hand(b, share); });
    if (stop_) return;
    lock.unlock();
    std::exception_ptr error;
    try {
      Sum(*b, share, thread);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error && !error_) error_ = error;
    if (++b->summed == b->share_end.size() || error) done_.notify_one();
  }
}

void Scorer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  work_.notify_all();
  if (workers_) workers_->Finish();
  workers_.reset();
}

// The calling thread reads ahead while the workers sum, emits the oldest
// batch as soon as it is summed, and sums too when there is nothing else to
// do; the workers sum the oldest shares first.
void Scorer::Run() {
  // Keeps the failure message until what was read before it has been
  // written.
  in_.DeferFailure(true);
  // Batches held at most: one to sum on each thread and one being read.
  const size_t ahead = threads_ == 1 ? 1 : threads_ + 1;
  // Fewer threads than asked for do the same work; this thread takes no
  // worker loop (it claims one only when they are ended).
  workers_ = std::make_unique<ThreadPool>(threads_);
  const unsigned self = workers_->size() - 1;
  workers_->Start(self, [this](size_t, unsigned who) {
    if (who) Worker(who - 1);
  });
  bool end = false;
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    if (error_) std::rethrow_exception(error_);
    if (!flight_.empty() && flight_.front()->Done()) {
      Batch* b = flight_.front();
      flight_.pop_front();
      lock.unlock();
      Emit(*b);
      lock.lock();
      spare_.push_back(b);
      continue;
    }
    if (!end && flight_.size() < ahead) {
      if (spare_.empty()) {
        batches_.push_back(std::make_unique<Batch>());
        spare_.push_back(batches_.back().get());
      }
      Batch* b = spare_.back();
      spare_.pop_back();
      lock.unlock();
      bool read = Read(*b);
      end = !read || b->failed;
      lock.lock();
      if (read) {
        flight_.push_back(b);
        work_.notify_all();
      } else {
        spare_.push_back(b);
      }
      continue;
    }
    Batch* b = nullptr;
    size_t share = 0;
    if (Hand(b, share)) {
      lock.unlock();
      Sum(*b, share, self);
      lock.lock();
      ++b->summed;
      continue;
    }
    if (end && flight_.empty()) break;
    done_.wait(lock);
  }
  in_.DeferFailure(false);
}

}  // namespace

void ScoreComplexes(ByteReader& in, const NameIndex& proteins, unsigned threads,
                    const ComplexPairSum& sum, const ComplexScored& scored) {
  Scorer scorer(in, proteins, threads, sum, scored);
  scorer.Run();
}

}  // namespace cxeval
