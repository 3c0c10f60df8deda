#include "codec.h"

#include <zlib.h>

#include <climits>
#include <new>
#include <stdexcept>
#include <vector>

namespace quarvel::common {

// ---------------------------------------------------------------- compress

CompressorSettings LevelSettings(int level, Framing framing) {
  CompressorSettings s;
  s.engine = Engine::Zlib;
  s.level = level < 1 ? 1 : level > 9 ? 9 : level;
  s.framing = framing;
  return s;
}

struct Compressor::Impl {
  CompressorSettings settings;
  z_stream zs{};
  bool zlib_ready = false;

  ~Impl() {
    if (zlib_ready) deflateEnd(&zs);
  }
};

Compressor::Compressor(const CompressorSettings& settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = settings;
  int level = settings.level < 1 ? 1 : settings.level > 9 ? 9 : settings.level;
  const int wbits = settings.framing == Framing::Raw ? -15 : 15;
  int ret = deflateInit2(&impl_->zs, level, Z_DEFLATED, wbits, 8, Z_DEFAULT_STRATEGY);
  if (ret != Z_OK) throw std::bad_alloc();
  impl_->zlib_ready = true;
}

Compressor::~Compressor() = default;

size_t Compressor::Bound(size_t n, Framing framing) {
  // Stored deflate blocks: 5 bytes per 65535, plus zlib's own margin, plus
  // the zlib wrapper (2 + 4).
  size_t bound = n + n / 1000 + (n / 65535 + 1) * 5 + 64;
  if (framing == Framing::Zlib) bound += 6;
  return bound;
}

size_t Compressor::Compress(const void* in, size_t n, void* out, size_t capacity) {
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
    int ret = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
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
