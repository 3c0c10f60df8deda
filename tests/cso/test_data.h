// Generated test images: zeros, text-like compressible bytes, noise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarvel::test {

enum class Fill { Zeros, Text, Noise, Mixed };

// size bytes of the given kind; the same arguments give the same bytes.
// Mixed: 2048-byte stretches of text, noise and zeros in turn.
inline std::vector<uint8_t> MakeData(size_t size, Fill fill, uint32_t seed = 1) {
  static const char* const kWords[] = {"disc ", "image ", "sector ", "block ", "PSP_GAME ", "USRDIR ",
                                       "0123 ", "\n", "data ", "file ", "the ", "of "};
  std::vector<uint8_t> v(size);
  uint32_t x = seed * 2654435761u + 12345u;
  auto next = [&] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  size_t i = 0;
  while (i < size) {
    Fill f = fill;
    if (fill == Fill::Mixed) f = static_cast<Fill>((i / 2048 % 3) == 0 ? 1 : (i / 2048 % 3) == 1 ? 2 : 0);
    size_t end = fill == Fill::Mixed ? std::min(size, (i / 2048 + 1) * 2048) : size;
    for (; i < end;) {
      if (f == Fill::Zeros) {
        v[i++] = 0;
      } else if (f == Fill::Noise) {
        v[i++] = static_cast<uint8_t>(next() >> 24);
      } else {
        const char* w = kWords[next() % (sizeof kWords / sizeof kWords[0])];
        for (; *w && i < end; ++w) v[i++] = static_cast<uint8_t>(*w);
      }
    }
  }
  return v;
}

}  // namespace quarvel::test
