// The minimum searches at the heart of the optimal parse, four lanes at a
// time where the compiler offers vector types (GCC and Clang: SSE2 on every
// x86-64), one at a time otherwise. Integer arithmetic only: both forms
// give the same result on every machine.
//
// A key is a path's cost in its high bits and the step that reaches it in
// its low bits (parse.cpp); p[len] is the key of the position len bytes
// ahead, lr[len] the cost of a match length. 32-bit keys stay below 2^30,
// so that a lane kept out of the search (set to kNever32) can still take a
// distance's cost without overflowing.
#pragma once

#include <cstdint>
#include <cstring>

#include "symbols.h"

namespace quarvel::deflate {

inline constexpr int32_t kNever32 = 0x40000000;
inline constexpr int64_t kNever64 = int64_t{1} << 62;

#if defined(__GNUC__)
using Lanes4 = int32_t __attribute__((vector_size(16)));

inline Lanes4 LoadLanes(const int32_t* p) {
  Lanes4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline Lanes4 Least(Lanes4 a, Lanes4 b) { return a < b ? a : b; }

inline int32_t LeastLane(Lanes4 v) {
  v = Least(v, __builtin_shufflevector(v, v, 2, 3, 0, 1));
  v = Least(v, __builtin_shufflevector(v, v, 1, 0, 3, 2));
  return v[0];
}
#endif

// The least p[len] + lr[len] + the distance's cost over the lengths of the
// count matches m (increasing lengths, lengths 3 up to the first taking
// the first's distance, and so on). p and lr readable 3 past the longest.
inline int32_t MatchesLeast(const int32_t* p, const int32_t* lr, const uint32_t* m, int count,
                            const int32_t* dist_cost) {
  int lo = kMinMatch;
#if defined(__GNUC__)
  const Lanes4 never = {kNever32, kNever32, kNever32, kNever32};
  const Lanes4 lane = {0, 1, 2, 3};
  Lanes4 least = never;
  for (int k = 0; k < count; ++k) {
    const int hi = static_cast<int>(ItemLen(m[k]));
    Lanes4 span = never;
    for (; lo + 3 <= hi; lo += 4) span = Least(span, LoadLanes(p + lo) + LoadLanes(lr + lo));
    if (lo <= hi) {
      Lanes4 x = LoadLanes(p + lo) + LoadLanes(lr + lo);
      x |= (lane + (lo - hi) > 0) & never;  // lanes past hi never win
      span = Least(span, x);
    }
    least = Least(least, span + dist_cost[DistanceSymbol(static_cast<int>(ItemDist(m[k])))]);
    lo = hi + 1;
  }
  return LeastLane(least);
#else
  int32_t least = kNever32;
  for (int k = 0; k < count; ++k) {
    const int hi = static_cast<int>(ItemLen(m[k]));
    const int32_t d = dist_cost[DistanceSymbol(static_cast<int>(ItemDist(m[k])))];
    for (; lo <= hi; ++lo) least = p[lo] + lr[lo] + d < least ? p[lo] + lr[lo] + d : least;
  }
  return least;
#endif
}

inline int64_t MatchesLeast(const int64_t* p, const int64_t* lr, const uint32_t* m, int count,
                            const int64_t* dist_cost) {
  int lo = kMinMatch;
  int64_t least = kNever64;
  for (int k = 0; k < count; ++k) {
    const int hi = static_cast<int>(ItemLen(m[k]));
    const int64_t d = dist_cost[DistanceSymbol(static_cast<int>(ItemDist(m[k])))];
    for (; lo <= hi; ++lo) least = p[lo] + lr[lo] + d < least ? p[lo] + lr[lo] + d : least;
  }
  return least;
}

// The same for a position with at most two matches, the longest at most
// 10: lengths 3..first take the near distance's cost, first+1..top the
// far one's. p and lr readable from 3 to 10.
inline int32_t ShortLeast(const int32_t* p, const int32_t* lr, int top, int first, int32_t near, int32_t far) {
#if defined(__GNUC__)
  const Lanes4 never = {kNever32, kNever32, kNever32, kNever32};
  const Lanes4 low = {3, 4, 5, 6};
  const Lanes4 high = {7, 8, 9, 10};
  Lanes4 a = LoadLanes(p + 3) + LoadLanes(lr + 3);
  Lanes4 b = LoadLanes(p + 7) + LoadLanes(lr + 7);
  a += (low > first) ? far : near;
  b += (high > first) ? far : near;
  a |= (low > top) & never;
  b |= (high > top) & never;
  return LeastLane(Least(a, b));
#else
  int32_t least = kNever32;
  for (int len = 3; len <= top; ++len) {
    const int32_t x = p[len] + lr[len] + (len <= first ? near : far);
    least = x < least ? x : least;
  }
  return least;
#endif
}

inline int64_t ShortLeast(const int64_t* p, const int64_t* lr, int top, int first, int64_t near, int64_t far) {
  int64_t least = kNever64;
  for (int len = 3; len <= top; ++len) {
    const int64_t x = p[len] + lr[len] + (len <= first ? near : far);
    least = x < least ? x : least;
  }
  return least;
}

}  // namespace quarvel::deflate
