#include "common/codec.h"

#include <zlib.h>

#include <climits>
#include <new>
#include <stdexcept>
#include <vector>

#include "deflate/deflate.h"

namespace quarvel::common {

// ---------------------------------------------------------------- compress

// The level table. Measured with bench/deflate_blocks.sh on a 24 MB mix of
// the benchmark image in its proportions (libraries, text, zeros, noise),
// block by block as the converters compress: size as a share of the input,
// CPU seconds on one thread (zlib 9 took 0.70 s for CSO, 0.60 s for DAX).
// zlib keeps the levels where it is fastest for its size; our encoder
// (effort e, tools/deflate/deflate.cpp) takes over where it is smaller than
// anything zlib makes, each level smaller than the one before and slower
// only by what buys that.
//
//   level   CSO (2048-byte blocks, raw)      DAX (8192-byte frames, zlib)
//   1       zlib 1    52.64 %  0.54 s        zlib 1    47.44 %  0.29 s
//   2       zlib 3    52.16 %  0.50 s        zlib 3    46.64 %  0.31 s
//   3       zlib 4    51.58 %  0.58 s        zlib 4    45.87 %  0.35 s
//   4       zlib 6    51.33 %  0.60 s        zlib 5    45.52 %  0.40 s
//   5       ours 1    51.10 %  0.96 s        zlib 6    45.42 %  0.47 s
//   6       ours 2    50.93 %  1.05 s        ours 2    45.31 %  0.87 s
//   7       ours 4    50.83 %  1.36 s        ours 4    45.10 %  1.12 s
//   8       ours 5    50.69 %  1.46 s        ours 6    44.91 %  1.44 s
//   9       ours 8    50.66 %  1.94 s        ours 9    44.87 %  2.27 s
//
// zlib 7 to 9 make CSO blocks hardly smaller than zlib 6 and larger than
// ours 1; zlib 2 is larger than zlib 3 and no faster; our effort 1 makes DAX
// frames larger than zlib 5. Level 9 is the most that keeps within about
// twice the time of the single-threaded zlib 9 reference on two cores over
// the whole image, where text takes us relatively longer: bench/run.sh gave
// ciso 9 48.69 % of the image in 1.85 x the reference's time (zlib 9:
// 49.31 %), mydax -V -S -L9 43.72 % in 1.70 x (zlib 9: 44.23 %). All the
// figures: bench/deflate_results.md.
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
                                      {Engine::Ours, 2},
                                      {Engine::Ours, 4},
                                      {Engine::Ours, 5},
                                      {Engine::Ours, 8}};
  static constexpr Choice kZlib[10] = {{},
                                       {Engine::Zlib, 1},
                                       {Engine::Zlib, 3},
                                       {Engine::Zlib, 4},
                                       {Engine::Zlib, 5},
                                       {Engine::Zlib, 6},
                                       {Engine::Ours, 2},
                                       {Engine::Ours, 4},
                                       {Engine::Ours, 6},
                                       {Engine::Ours, 9}};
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
