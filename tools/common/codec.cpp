#include "common/codec.h"

#include <zlib.h>

#include <climits>
#include <new>
#include <stdexcept>
#include <vector>

#include "deflate/deflate.h"

namespace quarvel::common {

// ---------------------------------------------------------------- compress

// The level table. Measured with the converters on the two benchmark
// images (bench/levels.sh; image 1: libraries, text, zeros, video and
// audio; image 2: more text, scripts and small executables): size as a
// share of the image, CPU seconds on two threads (the read-back check
// included). zlib keeps the levels where it is fastest for its size; our
// encoder (effort e, tools/deflate/deflate.cpp) takes over where it is
// smaller than anything zlib makes, each level smaller than the one below
// and at most as slow as the one above.
//
//   level  CSO (2048-byte blocks, raw)          DAX (8192-byte frames, zlib)
//          image 1          image 2             image 1          image 2
//   4      zlib 6 49.334 % 19.7  40.154 % 11.9  zlib 5 44.390 % 11.9  35.339 %  8.1
//   5      ours 1 48.902 % 18.8  39.764 % 11.1  zlib 6 44.283 % 13.0  35.216 %  9.2
//   6      ours 3 48.772 % 18.4  39.579 % 12.3  ours 2 44.007 % 12.8  34.961 %  9.2
//   7      ours 5 48.709 % 23.0  39.474 % 15.1  ours 4 43.854 % 15.0  34.724 % 11.5
//   8      ours 6 48.685 % 24.6  39.432 % 16.7  ours 6 43.795 % 19.6  34.611 % 15.3
//   9      ours 7 48.663 % 25.3  39.393 % 19.5  ours 8 43.717 % 32.1  34.485 % 27.2
//
// (One run of bench/levels.sh while others used the machine; CPU seconds
// move by a tenth from run to run. Levels 5 and 6 swap places within that:
// in the run before, CSO levels 5 and 6 took 16.9 and 19.1 on image 1.
// Level 4, zlib 6, has taken as long as our level 5 or longer for CSO in
// every run.) Levels 1 to 3 are zlib 1, 3 and 4 in both. Level 9 is the fastest of our efforts whose files are no larger
// than those of the encoder before this one (CSO 48.688 % and 39.413 %,
// DAX 43.719 % and 34.500 %), which took 50.6 and 37.2 CPU seconds (CSO),
// 57.9 and 47.7 (DAX); the zlib 9 references of bench/ took 16.4 and 12.3
// (CSO, 49.305 % and 40.094 %), 15.8 and 18.3 (DAX, 44.232 % and 35.120 %)
// in the same hour, so level 9 is at 1.5 to 2.0 times their CPU time.
// Level 6 (CSO) and level 7 (DAX) take at most a quarter more than the
// references. All the figures: bench/deflate_results.md.
CompressorSettings LevelSettings(int level, Framing framing) {
  struct Choice {
    Engine engine;
    int level;
  };
  static constexpr Choice kRaw[10] = {{},
                                      {Engine::Zlib, 1},
                                      {Engine::Zlib, 3},
                                      {Engine::Zlib, 4},
                                      {Engine::Zlib, 6},
                                      {Engine::Ours, 1},
                                      {Engine::Ours, 3},
                                      {Engine::Ours, 5},
                                      {Engine::Ours, 6},
                                      {Engine::Ours, 7}};
  static constexpr Choice kZlib[10] = {{},
                                       {Engine::Zlib, 1},
                                       {Engine::Zlib, 3},
                                       {Engine::Zlib, 4},
                                       {Engine::Zlib, 5},
                                       {Engine::Zlib, 6},
                                       {Engine::Ours, 2},
                                       {Engine::Ours, 4},
                                       {Engine::Ours, 6},
                                       {Engine::Ours, 8}};
  level = level < 1 ? 1 : level > 9 ? 9 : level;
  const Choice& c = (framing == Framing::Raw ? kRaw : kZlib)[level];
  CompressorSettings s;
  s.engine = c.engine;
  s.level = c.level;
  s.framing = framing;
  return s;
}

struct Compressor::Impl {
  CompressorSettings settings;
  z_stream zs{};
  bool zlib_ready = false;
  std::unique_ptr<deflate::Encoder> ours;

  ~Impl() {
    if (zlib_ready) deflateEnd(&zs);
  }
};

Compressor::Compressor(const CompressorSettings& settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = settings;
  if (settings.engine == Engine::Ours) {
    impl_->ours = std::make_unique<deflate::Encoder>();
    return;
  }
  const int wbits = settings.framing == Framing::Raw ? -15 : 15;
  int ret = deflateInit2(&impl_->zs, settings.level, Z_DEFLATED, wbits, 8, Z_DEFAULT_STRATEGY);
  if (ret != Z_OK) throw std::bad_alloc();
  impl_->zlib_ready = true;
}

Compressor::~Compressor() = default;

size_t Compressor::Compress(const void* in, size_t n, void* out, size_t capacity) {
  if (impl_->ours) {
    deflate::EncoderSettings settings;
    settings.effort = impl_->settings.level;
    return impl_->ours->Deflate(static_cast<const uint8_t*>(in), n, static_cast<uint8_t*>(out), capacity, settings,
                                impl_->settings.framing == Framing::Raw ? deflate::Framing::Raw
                                                                        : deflate::Framing::Zlib);
  }
  z_stream& zs = impl_->zs;
  if (deflateReset(&zs) != Z_OK) throw std::runtime_error("deflate failed");
  zs.next_in = static_cast<Bytef*>(const_cast<void*>(in));
  zs.next_out = static_cast<Bytef*>(out);
  size_t in_left = n, out_left = capacity;
  for (;;) {
    uInt in_chunk = in_left > UINT_MAX ? UINT_MAX : static_cast<uInt>(in_left);
    uInt out_chunk = out_left > UINT_MAX ? UINT_MAX : static_cast<uInt>(out_left);
    zs.avail_in = in_chunk;
    zs.avail_out = out_chunk;
    bool last = in_chunk == in_left;
    int ret = ::deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
    in_left -= in_chunk - zs.avail_in;
    out_left -= out_chunk - zs.avail_out;
    if (ret == Z_STREAM_END) return capacity - out_left;
    if (ret == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
    if (out_left == 0) return 0;  // does not fit
  }
}

// ---------------------------------------------------------------- inflate

struct Decompressor::Impl {
  Framing framing = Framing::Raw;
  z_stream zs{};
  bool zlib_ready = false;

  ~Impl() {
    if (zlib_ready) inflateEnd(&zs);
  }

  InflateResult Zlib(const void* in, size_t n, void* out, size_t expected);
};

Decompressor::Decompressor(Framing framing) : impl_(std::make_unique<Impl>()) {
  impl_->framing = framing;
  int ret = inflateInit2(&impl_->zs, framing == Framing::Raw ? -15 : 15);
  if (ret != Z_OK) throw std::bad_alloc();
  impl_->zlib_ready = true;
}

Decompressor::~Decompressor() = default;

namespace {

// True when in[2..n) is one whole raw deflate stream of exactly `expected`
// bytes (inflated into out again): a zlib stream that lacks only (part of)
// its Adler-32 trailer.
bool WholeDeflateAfterHeader(const void* in, size_t n, void* out, size_t expected) {
  if (n < 2 || n - 2 > UINT_MAX || expected > UINT_MAX) return false;
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) return false;
  zs.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(in) + 2);
  zs.avail_in = static_cast<uInt>(n - 2);
  zs.next_out = static_cast<Bytef*>(out);
  zs.avail_out = static_cast<uInt>(expected);
  const bool whole = inflate(&zs, Z_FINISH) == Z_STREAM_END && zs.total_out == expected;
  inflateEnd(&zs);
  return whole;
}

}  // namespace

InflateResult Decompressor::Impl::Zlib(const void* in, size_t n, void* out, size_t expected) {
  if (inflateReset(&zs) != Z_OK) return InflateResult::BadData;
  auto* next_in = static_cast<const Bytef*>(in);
  auto* next_out = static_cast<Bytef*>(out);
  size_t in_left = n, out_left = expected;
  unsigned char spare = 0;  // catches a byte beyond the expected size
  for (;;) {
    uInt in_chunk = in_left > UINT_MAX ? UINT_MAX : static_cast<uInt>(in_left);
    bool full = out_left == 0;
    uInt out_chunk = full ? 1 : out_left > UINT_MAX ? UINT_MAX : static_cast<uInt>(out_left);
    zs.next_in = const_cast<Bytef*>(next_in);
    zs.avail_in = in_chunk;
    zs.next_out = full ? &spare : next_out;
    zs.avail_out = out_chunk;
    int ret = inflate(&zs, Z_NO_FLUSH);
    size_t consumed = in_chunk - zs.avail_in;
    size_t produced = out_chunk - zs.avail_out;
    next_in += consumed;
    in_left -= consumed;
    if (full) {
      if (produced > 0) return InflateResult::Long;
    } else {
      next_out += produced;
      out_left -= produced;
    }
    if (ret == Z_STREAM_END) return out_left == 0 ? InflateResult::Ok : InflateResult::Short;
    if (ret == Z_MEM_ERROR) throw std::bad_alloc();
    if (ret != Z_OK && ret != Z_BUF_ERROR) return InflateResult::BadData;
    if (consumed == 0 && produced == 0) {
      // No progress: the input is used up. A raw block that is already full
      // is accepted (its end marker, if any, would only end the stream).
      if (in_left == 0 && out_left == 0 && framing == Framing::Zlib && WholeDeflateAfterHeader(in, n, out, expected))
        return InflateResult::NoChecksum;
      if (in_left == 0) return out_left == 0 && framing == Framing::Raw ? InflateResult::Ok : InflateResult::Short;
      return InflateResult::BadData;
    }
  }
}

InflateResult Decompressor::Decompress(const void* in, size_t n, void* out, size_t expected) {
  return impl_->Zlib(in, n, out, expected);
}

uint32_t Crc32(const void* data, size_t n) {
  uLong crc = crc32(0L, Z_NULL, 0);
  auto* p = static_cast<const Bytef*>(data);
  while (n > 0) {
    const uInt chunk = n > UINT_MAX ? UINT_MAX : static_cast<uInt>(n);
    crc = crc32(crc, p, chunk);
    p += chunk;
    n -= chunk;
  }
  return static_cast<uint32_t>(crc);
}

}  // namespace quarvel::common
