// Whole-image conversion between a plain image and a DAX file, on the shared
// block driver (common/block_driver.h): frames are read in batches,
// compressed or inflated on every worker thread, written in order, and read
// back and checked before the output may replace its target.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/block_driver.h"
#include "common/files.h"
#include "dax/dax.h"

namespace quarvel::dax {

struct CompressResult {
  std::uint64_t output_bytes = 0;
  std::uint32_t frames = 0;
  std::uint32_t frames_stored = 0;  // frames written as stored-block streams
};

// Refuses (common::Error naming `in`) an image a DAX file cannot hold: 4 GiB
// or more. Before any work, also before the file system is walked.
void CheckImageSize(common::ByteSource& in);

// The least a DAX file of this image can take when `stored` frames are
// written as stored streams (the others in the shortest stream there is).
// More than 32-bit frame positions can reach means the image cannot be a
// DAX file whatever it compresses to.
std::uint64_t SmallestOutput(std::uint64_t image_size, const std::vector<bool>& stored);

// Writes the DAX file (version 0, frames back to back) of the whole of `in`
// to `out`, which must be empty, at options.level, then verifies it
// (options.verify). stored_frames: the frames not to compress (video and
// audio files under -V/-S), empty or one flag per frame; each becomes a zlib
// stream of one stored deflate block, which every reader inflates as a copy.
// Throws common::Error naming the input for an image of 4 GiB or more and
// for one whose stored frames alone pass 4 GiB (before anything is
// written), and when the output would grow past what 32-bit frame positions
// can address.
CompressResult CompressImage(common::ByteSource& in, common::ByteSink& out, const std::vector<bool>& stored_frames,
                             const common::ConvertOptions& options);

struct DecompressResult {
  std::uint32_t version = 0;
  std::uint64_t image_bytes = 0;
  std::uint32_t frames = 0;
  std::size_t areas = 0;
};

// Checks the DAX file `in` (header and tables first, then every frame as it
// is inflated) and writes the image to `out`. Throws common::Error naming
// the input and, for a damaged frame, the frame.
DecompressResult DecompressImage(common::ByteSource& in, common::ByteSink& out, const common::ConvertOptions& options);

// The DAX file `in` (version 0 or 1) opened for the block driver, header
// and tables checked.
std::unique_ptr<common::ContainerReader> OpenReader(common::ByteSource& in);

// A zlib stream holding `n` <= 65535 bytes in one stored deflate block: the
// longest form a frame ever takes (n + 11 bytes).
std::size_t StoredZlibStream(const std::uint8_t* in, std::size_t n, std::uint8_t* out);

}  // namespace quarvel::dax
