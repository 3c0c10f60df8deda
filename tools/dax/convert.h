// Whole-image conversion between a plain image and a DAX file, on the block
// pipeline: frames are read in batches, compressed or inflated on every
// worker thread, and written in order, with memory bounded by a few batches
// whatever the image's size.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/codec.h"
#include "common/files.h"
#include "tools/dax/dax.h"

namespace quarvel::dax {

// Called on the writing thread after each batch with the image bytes done.
using ProgressFunction = std::function<void(std::uint64_t done)>;

struct CompressOptions {
  common::CompressorSettings Codec;  // framing is always zlib
  std::vector<Area> Areas;           // frames stored as is; at most kMaxAreas, inside the image
  unsigned Threads = 1;
  ProgressFunction Progress;
};

struct CompressResult {
  std::uint64_t OutputBytes = 0;
  std::uint32_t Frames = 0;
  std::uint32_t FramesStoredAsIs = 0;
};

// Writes the DAX file (version 1) of the whole of `in` to `out`, which must
// be empty. Throws common::Error naming the input for an image of 4 GiB or
// more (before anything is written) and when the output would grow past
// what 32-bit frame positions can address.
CompressResult CompressImage(common::ByteSource& in, common::ByteSink& out, const CompressOptions& options);

struct DecompressOptions {
  unsigned Threads = 1;
  ProgressFunction Progress;
};

struct DecompressResult {
  std::uint32_t Version = 0;
  std::uint64_t ImageBytes = 0;
  std::uint32_t Frames = 0;
  std::size_t Areas = 0;
};

// Checks the DAX file `in` (header and tables first, then every frame as it
// is inflated) and writes the image to `out`. Throws common::Error naming
// the input and, for a damaged frame, the frame.
DecompressResult DecompressImage(common::ByteSource& in, common::ByteSink& out, const DecompressOptions& options);

// A zlib stream holding `n` <= 65535 bytes in one stored deflate block: the
// longest form a frame ever takes (n + 11 bytes).
std::size_t StoredZlibStream(const std::uint8_t* in, std::size_t n, std::uint8_t* out);

}  // namespace quarvel::dax
