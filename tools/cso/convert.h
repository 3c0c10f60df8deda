// Whole-image conversion between a plain image and a CSO file, on the
// shared block driver (common/block_driver.h): blocks are read in batches,
// compressed or inflated on every worker thread, written in order, and read
// back and checked before the output may replace its target.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "common/block_driver.h"
#include "common/files.h"
#include "cso/cso.h"

namespace quarvel::cso {

struct Options {
  unsigned threads = 1;                          // worker threads, >= 1
  std::function<void(uint64_t done)> progress;   // image bytes done so far; may be empty
  // Read the output back before returning: every block in the device shape
  // and giving back the input's bytes (compressing), the image's bytes as
  // decoded (decompressing). Off only for sinks that keep nothing.
  bool verify = true;
};

// Compresses all of `in` (any file) into `out` as CSO version 1 with
// 2048-byte blocks at `level` 1..9, then verifies what was written (see
// Options). Returns the bytes written.
uint64_t Compress(common::ByteSource& in, common::ByteSink& out, int level, const Options& options);

// Decompresses the CSO file `in` (version 0 or 1) into `out`, checking every
// index entry and block on the way; a damaged file throws common::Error
// naming the file and the block, e.g. "damaged block 12: inflates to fewer
// than 2048 bytes". Returns the image bytes written.
uint64_t Decompress(common::ByteSource& in, common::ByteSink& out, const Options& options);

// The CSO file `in` opened for the block driver (header checked).
std::unique_ptr<common::ContainerReader> OpenReader(common::ByteSource& in);

}  // namespace quarvel::cso
