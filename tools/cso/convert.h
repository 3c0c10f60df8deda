// Whole-image conversion between a plain image and a CSO file, on the
// shared block driver (common/block_driver.h): blocks are read in batches,
// compressed or inflated on every worker thread, written in order, and read
// back and checked before the output may replace its target.
#pragma once

#include <cstdint>
#include <memory>

#include "common/block_driver.h"
#include "common/files.h"
#include "cso/cso.h"

namespace quarvel::cso {

// Compresses all of `in` (any file) into `out` as CSO version 1 with
// 2048-byte blocks at options.level 1..9, then verifies what was written
// (options.verify). Returns the bytes written.
uint64_t Compress(common::ByteSource& in, common::ByteSink& out, const common::ConvertOptions& options);

// Decompresses the CSO file `in` (version 0 or 1) into `out`, checking every
// index entry and block on the way; a damaged file throws common::Error
// naming the file and the block, e.g. "damaged block 12: inflates to fewer
// than 2048 bytes". Returns the image bytes written.
uint64_t Decompress(common::ByteSource& in, common::ByteSink& out, const common::ConvertOptions& options);

// The CSO file `in` opened for the block driver (header checked).
std::unique_ptr<common::ContainerReader> OpenReader(common::ByteSource& in);

}  // namespace quarvel::cso
