// Compresses arbitrary bytes with our deflate encoder at every effort (the
// framing taken from the first byte), inflates each stream with zlib and
// compares, and checks each stream for the device shape. One effort also
// checks the room given (exactly the stream's size gives the same bytes,
// one byte less gives "does not fit") and that an encoder that has
// compressed other blocks before gives the same bytes as a new one.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/device_shape.h"
#include "deflate/deflate.h"

namespace {

bool Inflate(const uint8_t* data, size_t n, bool zlib_framing, std::vector<uint8_t>& out, size_t expected) {
  out.assign(expected + 1, 0);
  z_stream zs{};
  if (inflateInit2(&zs, zlib_framing ? 15 : -15) != Z_OK) return false;
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = static_cast<uInt>(n);
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  bool ok = inflate(&zs, Z_FINISH) == Z_STREAM_END && zs.avail_in == 0 && zs.avail_out == 1;
  inflateEnd(&zs);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size - 1 > quarvel::deflate::kMaxBlockSize) return 0;
  const bool zlib_framing = data[0] & 1;
  const int checked_effort = 1 + (data[0] >> 1) % quarvel::deflate::kMaxEffort;
  const uint8_t* in = data + 1;
  const size_t n = size - 1;
  const auto framing = zlib_framing ? quarvel::deflate::Framing::Zlib : quarvel::deflate::Framing::Raw;

  static quarvel::deflate::Encoder encoder;  // reused, as the converters do
  std::vector<uint8_t> out(n + n / 8 + 64), back;
  for (int effort = quarvel::deflate::kMinEffort; effort <= quarvel::deflate::kMaxEffort; ++effort) {
    quarvel::deflate::EncoderSettings settings;
    settings.effort = effort;
    size_t got = encoder.Deflate(in, n, out.data(), out.size(), settings, framing);
    if (got == 0) __builtin_trap();  // there was room for any stream
    if (!Inflate(out.data(), got, zlib_framing, back, n)) __builtin_trap();
    if (n > 0 && std::memcmp(back.data(), in, n) != 0) __builtin_trap();
    auto shape = quarvel::common::CheckDeviceShape(
        out.data(), got, zlib_framing ? quarvel::common::Framing::Zlib : quarvel::common::Framing::Raw, got);
    if (!shape.Ok()) __builtin_trap();

    if (effort == checked_effort) {
      std::vector<uint8_t> exact(got);
      if (encoder.Deflate(in, n, exact.data(), got, settings, framing) != got) __builtin_trap();
      if (std::memcmp(exact.data(), out.data(), got) != 0) __builtin_trap();
      if (encoder.Deflate(in, n, exact.data(), got - 1, settings, framing) != 0) __builtin_trap();
      quarvel::deflate::Encoder fresh;
      if (fresh.Deflate(in, n, exact.data(), got, settings, framing) != got) __builtin_trap();
      if (std::memcmp(exact.data(), out.data(), got) != 0) __builtin_trap();
    }
  }
  return 0;
}
