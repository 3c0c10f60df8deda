// Deflate and inflate of whole blocks held in memory.
//
// Two framings: Raw (RFC 1951 deflate data, what CSO stores) and Zlib
// (RFC 1950: 2-byte header, deflate data, Adler-32 trailer, what DAX
// stores). Two engines, the same in both builds, so that the same image
// gives the same bytes in the native and the Windows build: zlib (1.2.13),
// which also inflates, and our own deflate encoder (tools/deflate), which
// compresses the higher levels smaller than zlib can. Every stream either
// writes for one block is one final fixed or dynamic block with complete
// codes: the device shape (device_shape.h), which the converters still
// check block by block before an output replaces its target.
// Objects are not thread-safe: keep one per worker thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quarvel::common {

enum class Framing { Raw, Zlib };
// Zlib: zlib's deflate (levels 1..9). Ours: our deflate encoder
// (deflate/deflate.h, efforts 1..9), which writes device-shaped blocks
// smaller than zlib can.
enum class Engine { Zlib, Ours };

// Settings for one compressor. level is the engine's own level: zlib 1..9
// (with zlib's default window and memory), or our encoder's effort 1..9;
// LevelSettings gives only such levels.
struct CompressorSettings {
  Engine engine = Engine::Zlib;
  int level = 6;
  Framing framing = Framing::Raw;
};

// What a converter's compression level (1..9) does inside, for each
// framing, in both builds: the level table in codec.cpp, with the
// measurements that chose it. The one place where a level is mapped and
// clamped (a level outside 1..9 is read as the nearest of them).
CompressorSettings LevelSettings(int level, Framing framing);

class Compressor {
 public:
  explicit Compressor(const CompressorSettings& settings);
  ~Compressor();
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  // Compresses in[0..n) into out[0..capacity). Returns the compressed size,
  // or 0 when it does not fit in capacity (give capacity = n to learn
  // whether compression makes a block smaller). Throws std::bad_alloc when
  // the engine cannot get memory.
  size_t Compress(const void* in, size_t n, void* out, size_t capacity);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

enum class InflateResult {
  Ok,        // exactly the expected number of bytes came out
  Short,     // the data ended before the expected size was reached
  Long,      // the data would give more than the expected size
  BadData,   // not valid deflate / zlib data (wrong header, checksum, codes)
  NoChecksum,  // Zlib: the deflate data gives exactly the expected bytes, the
               // Adler-32 after it is missing (or cut short)
};

class Decompressor {
 public:
  explicit Decompressor(Framing framing);
  ~Decompressor();
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  // Inflates in[0..n) into out, expecting exactly expected bytes. Input left
  // over after the end of the stream is ignored (padding). For Raw data a
  // stream that fills the block exactly but is cut off before its final
  // end marker is accepted as well: the block is full, nothing past it is
  // needed. For Zlib the stream must be complete (checksum checked).
  InflateResult Decompress(const void* in, size_t n, void* out, size_t expected);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// CRC-32 (zlib's) of n bytes.
uint32_t Crc32(const void* data, size_t n);

}  // namespace quarvel::common
