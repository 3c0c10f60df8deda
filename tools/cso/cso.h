// The CSO image format (version 1 written; versions 0 and 1 read): the
// header, its checks, and the index shift. The conversions are in
// cso/convert.h.
//
// Layout: a 24-byte header, an index of ceil(image / block) + 1 u32
// entries, then the blocks' data. Entry n: bits 0..30, shifted left by the
// header's index shift, give where block n starts; the next entry gives
// where it ends. Bit 31 set: the block is stored as is; clear: raw deflate.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/files.h"

namespace quarvel::cso {

inline constexpr uint32_t kHeaderSize = 24;
inline constexpr uint32_t kDefaultBlockSize = 2048;
inline constexpr uint32_t kMinBlockSize = 2048;
inline constexpr uint32_t kMaxBlockSize = 16u << 20;
inline constexpr uint32_t kStoredFlag = 0x80000000u;

// v rounded up to a multiple of align, a power of two: where data stands
// under an index shift of log2(align).
inline uint64_t AlignUp(uint64_t v, uint64_t align) { return (v + align - 1) & ~(align - 1); }

struct CsoHeader {
  uint64_t image_size = 0;
  uint32_t block_size = kDefaultBlockSize;
  uint8_t version = 1;
  uint8_t index_shift = 0;

  // ceil(image_size / block_size), without overflow for any image size
  uint64_t BlockCount() const { return image_size / block_size + (image_size % block_size != 0); }
  // Bytes of the index: (BlockCount() + 1) * 4.
  uint64_t IndexBytes() const { return (BlockCount() + 1) * 4; }
};

// Writes the 24 header bytes as we write them (header size 0x18, unused 0).
void EncodeHeader(const CsoHeader& header, uint8_t out[kHeaderSize]);

// Reads the header at the start of `in` and checks everything that can be
// checked without the index: magic, version, block size, index shift, and
// that the index fits in the file. Throws common::Error naming in.Path():
//   "not a CSO file", "CSO version 2 is not supported",
//   "bad block size 4096000 in the CSO header", "truncated CSO file: ..."
CsoHeader ReadHeader(common::ByteSource& in);

// The smallest index shift with which every position of an image of this
// size fits in an index entry, even if every block were stored as is.
// Throws common::Error("image too large for CSO") when none does.
uint8_t ChooseIndexShift(uint64_t image_size, uint32_t block_size);

}  // namespace quarvel::cso
