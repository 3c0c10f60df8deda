#include "codec.h"

#include <zlib.h>

#include <climits>
#include <new>
#include <stdexcept>
#include <vector>

#ifdef QUARVEL_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace quarvel::common {

bool HasLibdeflate() {
#ifdef QUARVEL_HAVE_LIBDEFLATE
  return true;
#else
  return false;
#endif
}

// ---------------------------------------------------------------- compress

CompressorSettings LevelSettings(int level, Framing framing) {
  level = level < 1 ? 1 : level > 9 ? 9 : level;
  CompressorSettings s;
  s.framing = framing;
  if (HasLibdeflate()) {
    static const int kLibdeflateLevel[10] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10};
    s.engine = Engine::Libdeflate;
    s.level = kLibdeflateLevel[level];
  } else {
    s.engine = Engine::Zlib;
    s.level = level;
  }
  return s;
}

struct Compressor::Impl {
  CompressorSettings settings;
  z_stream zs{};
  bool zlib_ready = false;
#ifdef QUARVEL_HAVE_LIBDEFLATE
  libdeflate_compressor* ld = nullptr;
#endif

  ~Impl() {
    if (zlib_ready) deflateEnd(&zs);
#ifdef QUARVEL_HAVE_LIBDEFLATE
    if (ld) libdeflate_free_compressor(ld);
#endif
  }
};

Compressor::Compressor(const CompressorSettings& settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = settings;
  if (settings.engine == Engine::Libdeflate && HasLibdeflate()) {
#ifdef QUARVEL_HAVE_LIBDEFLATE
    impl_->ld = libdeflate_alloc_compressor(settings.level);
    if (!impl_->ld) throw std::bad_alloc();
    return;
#endif
  }
  impl_->settings.engine = Engine::Zlib;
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
#ifdef QUARVEL_HAVE_LIBDEFLATE
  if (impl_->ld) {
    if (impl_->settings.framing == Framing::Raw) return libdeflate_deflate_compress(impl_->ld, in, n, out, capacity);
    return libdeflate_zlib_compress(impl_->ld, in, n, out, capacity);
  }
#endif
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
#ifdef QUARVEL_HAVE_LIBDEFLATE
  libdeflate_decompressor* ld = nullptr;
#endif

  ~Impl() {
    if (zlib_ready) inflateEnd(&zs);
#ifdef QUARVEL_HAVE_LIBDEFLATE
    if (ld) libdeflate_free_decompressor(ld);
#endif
  }

  InflateResult Zlib(const void* in, size_t n, void* out, size_t expected);
};

Decompressor::Decompressor(Framing framing, Engine engine) : impl_(std::make_unique<Impl>()) {
  impl_->framing = framing;
#ifdef QUARVEL_HAVE_LIBDEFLATE
  if (engine == Engine::Libdeflate) {
    impl_->ld = libdeflate_alloc_decompressor();
    if (!impl_->ld) throw std::bad_alloc();
  }
#else
  (void)engine;
#endif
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
#ifdef QUARVEL_HAVE_LIBDEFLATE
  if (impl_->ld) {
    size_t in_used = 0, out_got = 0;
    libdeflate_result r =
        impl_->framing == Framing::Raw
            ? libdeflate_deflate_decompress_ex(impl_->ld, in, n, out, expected, &in_used, &out_got)
            : libdeflate_zlib_decompress_ex(impl_->ld, in, n, out, expected, &in_used, &out_got);
    if (r == LIBDEFLATE_SUCCESS) return out_got == expected ? InflateResult::Ok : InflateResult::Short;
    // Rare cases (streams cut off at the block's end, over-long data): let
    // zlib, which reads incrementally, decide exactly what is wrong.
  }
#endif
  return impl_->Zlib(in, n, out, expected);
}

}  // namespace quarvel::common
