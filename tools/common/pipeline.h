// The block pipeline: read, transform on all cores, write in order.
//
// The caller owns `slots` work areas (batches of blocks with their input and
// output buffers); the pipeline only hands out slot numbers. Three stages:
//
//   read(slot, seq)    on one reader thread, in order seq = 0, 1, 2, ...:
//                      fill the slot with batch number seq; return false
//                      when there is nothing more to read (the slot is
//                      then unused).
//   work(slot, worker) on one of `threads` worker threads, in any order:
//                      transform the slot's batch. worker is 0..threads-1,
//                      for per-thread state such as a Compressor.
//   write(slot, seq)   on the calling thread, strictly in order of seq:
//                      write the slot's result out.
//
// A slot is refilled only after write() is done with it, so memory is
// bounded by the slots the caller made, whatever the input's size. Batch
// seq always lands in slot seq % slots.
//
// The first exception thrown by any stage stops the pipeline; Run waits for
// every thread and rethrows it on the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quarvel::common {

struct PipelineStages {
  std::function<bool(size_t slot, uint64_t seq)> read;
  std::function<void(size_t slot, unsigned worker)> work;
  std::function<void(size_t slot, uint64_t seq)> write;
};

// threads >= 1 worker threads (see WorkerThreads); slots >= 1 (threads + 2
// or more keeps every stage busy).
void RunPipeline(unsigned threads, size_t slots, const PipelineStages& stages);

// More workers than this only add memory: no machine we run on gains.
inline constexpr unsigned kMaxWorkerThreads = 64;

// The worker threads for a request: `requested`, or the machine's cores
// when it is 0; at least 1, at most kMaxWorkerThreads. The one place where
// the thread count is defaulted and clamped.
unsigned WorkerThreads(unsigned requested);

}  // namespace quarvel::common
