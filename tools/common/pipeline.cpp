#include "common/pipeline.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quarvel::common {

unsigned WorkerThreads(unsigned requested) {
  const unsigned n = requested ? requested : std::thread::hardware_concurrency();
  return n < 1 ? 1 : n > kMaxWorkerThreads ? kMaxWorkerThreads : n;
}

namespace {

enum class SlotState { Free, Read, Working, Done };

// One run of the pipeline: the slots' states under one lock, and the three
// loops that move batches through them (reader thread, worker threads, the
// calling thread as writer). A slot goes Free -> Read -> Working -> Done ->
// Free; batch seq always lives in slot seq % slots.
class Pipeline {
 public:
  Pipeline(unsigned threads, size_t slots, const PipelineStages& stages)
      : threads_(threads), slots_(slots), stages_(stages), state_(slots, SlotState::Free), seq_of_(slots, 0) {}

  void Run() {
    std::vector<std::thread> pool;
    pool.reserve(threads_ + 1);
    try {
      pool.emplace_back([this] { Guarded([this] { ReadLoop(); }); });
      for (unsigned i = 0; i < threads_; ++i) pool.emplace_back([this, i] { Guarded([this, i] { WorkLoop(i); }); });
    } catch (...) {
      Fail(std::current_exception());
    }
    Guarded([this] { WriteLoop(); });
    for (auto& t : pool) t.join();
    if (error_) std::rethrow_exception(error_);
  }

 private:
  // Runs a loop; its exception stops the whole pipeline.
  template <class Loop>
  void Guarded(const Loop& loop) {
    try {
      loop();
    } catch (...) {
      Fail(std::current_exception());
    }
  }

  void Fail(std::exception_ptr e) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failed_) {
      failed_ = true;
      error_ = e;
    }
    changed_.notify_all();
  }

  // Marks a slot and wakes whoever waits for it.
  void Mark(size_t slot, SlotState state) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_[slot] = state;
    changed_.notify_all();
  }

  // The reader: fills free slots with batches 0, 1, 2, ... until read()
  // says there are no more.
  void ReadLoop() {
    for (uint64_t seq = 0;; ++seq) {
      const size_t slot = static_cast<size_t>(seq % slots_);
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return failed_ || state_[slot] == SlotState::Free; });
        if (failed_) return;
      }
      const bool more = stages_.read(slot, seq);
      std::lock_guard<std::mutex> lock(mutex_);
      if (!more) {
        reading_done_ = true;
        changed_.notify_all();
        return;
      }
      state_[slot] = SlotState::Read;
      seq_of_[slot] = seq;
      read_count_ = seq + 1;
      changed_.notify_all();
    }
  }

  // A worker: takes the next batch read, in order of reading, and works on
  // it; ends when reading is done and every batch is taken.
  void WorkLoop(unsigned index) {
    for (;;) {
      size_t slot;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return failed_ || next_work_ < read_count_ || reading_done_; });
        if (failed_ || next_work_ >= read_count_) return;
        slot = static_cast<size_t>(next_work_ % slots_);
        ++next_work_;
        state_[slot] = SlotState::Working;
      }
      stages_.work(slot, index);
      Mark(slot, SlotState::Done);
    }
  }

  // The writer: hands each batch to write() in order of seq as soon as it is
  // done, then frees its slot for the reader.
  void WriteLoop() {
    for (uint64_t seq = 0;; ++seq) {
      const size_t slot = static_cast<size_t>(seq % slots_);
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] {
          return failed_ || (state_[slot] == SlotState::Done && seq_of_[slot] == seq) ||
                 (reading_done_ && seq >= read_count_);
        });
        if (failed_ || (reading_done_ && seq >= read_count_)) return;
      }
      stages_.write(slot, seq);
      Mark(slot, SlotState::Free);
    }
  }

  const unsigned threads_;
  const size_t slots_;
  const PipelineStages& stages_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SlotState> state_;
  std::vector<uint64_t> seq_of_;
  uint64_t read_count_ = 0;    // batches read so far
  uint64_t next_work_ = 0;     // next batch a worker takes
  bool reading_done_ = false;  // read() returned false
  bool failed_ = false;
  std::exception_ptr error_;
};

}  // namespace

void RunPipeline(unsigned threads, size_t slots, const PipelineStages& stages) {
  Pipeline(threads, slots, stages).Run();
}

}  // namespace quarvel::common
