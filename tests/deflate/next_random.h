// The pseudo-random numbers the encoder's tests make their samples with: a
// linear congruential generator, so that the same seed gives the same
// samples on every platform.
#pragma once

#include <cstdint>

namespace quarvel::test {

inline uint32_t Next(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

}  // namespace quarvel::test
