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

struct Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<SlotState> state;
  std::vector<uint64_t> seq_of;
  uint64_t read_count = 0;     // batches read so far
  uint64_t next_work = 0;      // next batch a worker takes
  bool reading_done = false;   // read() returned false
  bool failed = false;
  std::exception_ptr error;

  void Fail(std::exception_ptr e) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!failed) {
      failed = true;
      error = e;
    }
    changed.notify_all();
  }
};

}  // namespace

void RunPipeline(unsigned threads, size_t slots, const PipelineStages& stages) {
  Shared s;
  s.state.assign(slots, SlotState::Free);
  s.seq_of.assign(slots, 0);

  auto reader = [&] {
    try {
      for (uint64_t seq = 0;; ++seq) {
        size_t slot = static_cast<size_t>(seq % slots);
        {
          std::unique_lock<std::mutex> lock(s.mutex);
          s.changed.wait(lock, [&] { return s.failed || s.state[slot] == SlotState::Free; });
          if (s.failed) return;
        }
        bool more = stages.read(slot, seq);
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!more) {
          s.reading_done = true;
          s.changed.notify_all();
          return;
        }
        s.state[slot] = SlotState::Read;
        s.seq_of[slot] = seq;
        s.read_count = seq + 1;
        s.changed.notify_all();
      }
    } catch (...) {
      s.Fail(std::current_exception());
    }
  };

  auto worker = [&](unsigned index) {
    try {
      for (;;) {
        size_t slot;
        {
          std::unique_lock<std::mutex> lock(s.mutex);
          s.changed.wait(lock, [&] {
            return s.failed || s.next_work < s.read_count || (s.reading_done && s.next_work >= s.read_count);
          });
          if (s.failed || s.next_work >= s.read_count) return;
          slot = static_cast<size_t>(s.next_work % slots);
          ++s.next_work;
          s.state[slot] = SlotState::Working;
        }
        stages.work(slot, index);
        std::lock_guard<std::mutex> lock(s.mutex);
        s.state[slot] = SlotState::Done;
        s.changed.notify_all();
      }
    } catch (...) {
      s.Fail(std::current_exception());
    }
  };

  std::vector<std::thread> pool;
  pool.reserve(threads + 1);
  try {
    pool.emplace_back(reader);
    for (unsigned i = 0; i < threads; ++i) pool.emplace_back(worker, i);
  } catch (...) {
    s.Fail(std::current_exception());
  }

  // The writer: this thread, in order.
  try {
    for (uint64_t seq = 0;; ++seq) {
      size_t slot = static_cast<size_t>(seq % slots);
      {
        std::unique_lock<std::mutex> lock(s.mutex);
        s.changed.wait(lock, [&] {
          return s.failed || (s.state[slot] == SlotState::Done && s.seq_of[slot] == seq) ||
                 (s.reading_done && seq >= s.read_count);
        });
        if (s.failed || (s.reading_done && seq >= s.read_count)) break;
      }
      stages.write(slot, seq);
      std::lock_guard<std::mutex> lock(s.mutex);
      s.state[slot] = SlotState::Free;
      s.changed.notify_all();
    }
  } catch (...) {
    s.Fail(std::current_exception());
  }

  for (auto& t : pool) t.join();
  if (s.error) std::rethrow_exception(s.error);
}

}  // namespace quarvel::common
