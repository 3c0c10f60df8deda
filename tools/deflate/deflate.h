// A deflate encoder for small blocks (up to 64 KiB; CSO blocks are 2048
// bytes, DAX frames 8192), written to make each block as small as it can in
// the shape that every inflater, the consoles' own included, reads:
//
//   - exactly one deflate block, its final bit set, fixed or dynamic Huffman
//     (never a stored block: a block that does not fit is left to the
//     caller, who stores it);
//   - in a dynamic header the literal/length and the distance code lengths
//     are run-length coded each on its own: no repeat code (16, 17, 18)
//     reaches from one list into the other, and the distance list never
//     starts with a 16;
//   - every Huffman code complete (literal/length, distance and code-length
//     codes fill their code space exactly; with one distance code or none
//     used, two distance codes of length 1 are sent); code lengths at most
//     15, code-length code lengths at most 7.
//
// Two framings: Raw (deflate data alone) and Zlib (2-byte header, deflate
// data, Adler-32 trailer).
//
// The output depends only on the input bytes, the effort and the framing:
// every decision uses integer costs, so every compiler and thread count
// gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quarvel::deflate {

enum class Framing { Raw, Zlib };

// The largest block Deflate takes.
inline constexpr size_t kMaxBlockSize = 65536;

// Effort 1 (fastest) to kMaxEffort (smallest). What each effort does is in
// the effort table of deflate.cpp, with the measurements that chose it.
inline constexpr int kMinEffort = 1;
inline constexpr int kMaxEffort = 9;

struct EncoderSettings {
  int effort = 6;  // clamped to kMinEffort..kMaxEffort
};

// One encoder per thread: it keeps its working memory between blocks (about
// 120 bytes per input byte of the largest block seen, so about 1 MiB for
// 8 KiB frames) and allocates only when a block larger than any before
// comes.
class Encoder {
 public:
  Encoder();
  ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // Compresses in[0..n) into out[0..capacity) as one stream. Returns its
  // size, or 0 when it does not fit in capacity (the caller then stores the
  // block). Throws std::invalid_argument when n > kMaxBlockSize and
  // std::bad_alloc when its working memory cannot be had.
  size_t Deflate(const uint8_t* in, size_t n, uint8_t* out, size_t capacity, const EncoderSettings& settings,
                 Framing framing);

 private:
  struct Work;
  std::unique_ptr<Work> work_;
};

// The Adler-32 checksum of RFC 1950 (start value 1).
uint32_t Adler32(const uint8_t* data, size_t n, uint32_t adler = 1);

}  // namespace quarvel::deflate
