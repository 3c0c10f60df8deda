// Deflate and inflate of whole blocks held in memory.
//
// Two framings: Raw (RFC 1951 deflate data, what CSO stores) and Zlib
// (RFC 1950: 2-byte header, deflate data, Adler-32 trailer, what DAX
// stores). Two engines: zlib (both builds) and libdeflate (native build
// only, when QUARVEL_HAVE_LIBDEFLATE is defined; HasLibdeflate() tells at
// run time). Objects are not thread-safe: keep one per worker thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quarvel::common {

enum class Framing { Raw, Zlib };
enum class Engine { Zlib, Libdeflate };

// True in builds linked with libdeflate.
bool HasLibdeflate();

// Settings for one compressor. level is the engine's own level: zlib 1..9
// (with zlib's default window and memory), libdeflate 1..12.
struct CompressorSettings {
  Engine engine = Engine::Zlib;
  int level = 6;
  Framing framing = Framing::Raw;
};

// What a converter's compression level (1..9) does inside, for either
// framing. Chosen by measurement on the benchmark image (bench/run.sh),
// compressing each block on its own as CSO (2048 bytes) and DAX (8192) do:
//   libdeflate (native build): levels 1..7 as they are, then 9 for level 8
//     and 10 for level 9. libdeflate 10 parses near-optimally: 0.6 % (CSO)
//     to 1 % (DAX) smaller than zlib 9, in 1.9 to 2.1 x zlib 9's CPU time,
//     so that on two cores it stays within a single-threaded zlib 9's wall
//     time. 11 and 12 gain under 0.1 % more for 1.3 to 1.8 x the time.
//   zlib (the Windows build): its own levels, default window and memory.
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

  // The most bytes Compress can produce for n input bytes (any engine).
  static size_t Bound(size_t n, Framing framing);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

enum class InflateResult {
  Ok,        // exactly the expected number of bytes came out
  Short,     // the data ended before the expected size was reached
  Long,      // the data would give more than the expected size
  BadData,   // not valid deflate / zlib data (wrong header, checksum, codes)
};

class Decompressor {
 public:
  // engine: libdeflate is used only where HasLibdeflate(); otherwise zlib.
  explicit Decompressor(Framing framing, Engine engine = Engine::Libdeflate);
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

}  // namespace quarvel::common
