#include "match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "symbols.h"

namespace quarvel::deflate {
namespace {

// Matches kept per position: the increasing lengths found, each with the
// nearest distance that gives it; past this many, the longest replaces the
// last kept.
constexpr int kMatchesPerPosition = 16;
constexpr uint32_t kHashMultiplier = 0x9E3779B1u;

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// The number of equal bytes at a and b, at most max_len.
inline int MatchLength(const uint8_t* a, const uint8_t* b, int max_len) {
  int len = 0;
#if defined(__SSE2__)
  // Sixteen bytes a step where the processor compares them at once.
  while (len + 16 <= max_len) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + len));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + len));
    const unsigned differ = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) ^ 0xFFFFu;
    if (differ != 0) return len + std::countr_zero(differ);
    len += 16;
  }
#endif
  while (len + 8 <= max_len) {
    const uint64_t diff = Load64(a + len) ^ Load64(b + len);
    if (diff != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return len + (std::countr_zero(diff) >> 3);
      } else {
        return len + (std::countl_zero(diff) >> 3);
      }
    }
    len += 8;
  }
  while (len < max_len && a[len] == b[len]) ++len;
  return len;
}

// Adds a match longer than those before to a position's list.
inline void Keep(uint32_t* m, int& found, int len, int dist) {
  const uint32_t item = Item(static_cast<uint32_t>(len), static_cast<uint32_t>(dist));
  if (found < kMatchesPerPosition) {
    m[found++] = item;
  } else {
    m[kMatchesPerPosition - 1] = item;
  }
}

PositionSummary Summarize(const uint32_t* m, int count) {
  PositionSummary s{};
  s.top = static_cast<uint16_t>(ItemLen(m[count - 1]));
  s.first = static_cast<uint16_t>(ItemLen(m[0]));
  s.first_dsym = static_cast<uint8_t>(DistanceSymbol(static_cast<int>(ItemDist(m[0]))));
  s.second_dsym = static_cast<uint8_t>(DistanceSymbol(static_cast<int>(ItemDist(m[count >= 2 ? 1 : 0]))));
  s.simple = count <= 2 && s.top <= kShortTop;
  return s;
}

// The nearest three-byte match at position i (j3: the newest position of
// the same three-byte hash, -1 for none) when it is exactly three bytes
// long: a longer one is the nearest of the four-byte chain or tree. Writes
// it to m[0] and returns 1, or returns 0. Without branches where it can:
// they would go either way.
template <bool kFar>
inline int NearestThree(const uint8_t* in, int i, int n, int j3, uint32_t* m) {
  const int from = std::max(j3, 0);
  m[0] = Item(kMinMatch, static_cast<uint32_t>(i - from));
  if (n - i > kMinMatch) {
    const uint32_t x = Load32(in + i) ^ Load32(in + from);
    return (j3 >= 0) & ((x & 0xFFFFFF) == 0) & (x != 0) & (!kFar || i - from <= kMaxDistance);
  }
  return j3 >= 0 && (!kFar || i - j3 <= kMaxDistance) && MatchLength(in + i, in + j3, n - i) == kMinMatch;
}

// The chain walk at position i from candidate j (-1: none): the matches
// longer than best into m after the found ones; returns how many there are.
template <bool kFar>
inline int ChainSearch(const uint8_t* in, int i, int n, int j, const uint16_t* prev, int depth, int best, int found,
                       uint32_t* m) {
  const int max_len = std::min(kMaxMatch, n - i);
  const uint8_t* here = in + i;
  for (int left = depth; j >= 0 && left > 0; --left, j = prev[j] - 1) {
    if (kFar && i - j > kMaxDistance) break;
    const uint8_t* there = in + j;
    // Only a match longer than the best so far is kept: its bytes at
    // best - 1 and best must agree (best >= 2, and best < max_len).
    if (Load16(there + best - 1) != Load16(here + best - 1)) continue;
    const int len = MatchLength(here, there, max_len);
    if (len <= best) continue;
    best = len;
    Keep(m, found, len, i - j);
    if (len == max_len) break;
  }
  return found;
}

// Which positions are searched: a long match found outside a covered
// stretch starts one, and the positions it covers past the first `head`
// after its start are not searched.
class Coverage {
 public:
  Coverage(int nice, int head) : nice_(nice), head_(head) {}
  bool Skips(int i) const { return i >= skip_from_ && i < covered_; }
  void Found(int i, int n, int top) {
    if ((top >= nice_ || top == n - i || top == kMaxMatch) && i >= covered_) {
      skip_from_ = i + 1 + head_;
      covered_ = i + top;
    }
  }

 private:
  int nice_, head_;
  int skip_from_ = 0, covered_ = 0;
};

// Takes the found matches of position i, at the end of the list so far
// (count long), into the list.
inline void Record(int i, int n, int found, BlockMatches& out, uint32_t& count, Coverage& coverage) {
  if (found == 0) return;
  out.summary[i] = Summarize(&out.item[count], found);
  count += static_cast<uint32_t>(found);
  coverage.Found(i, n, out.summary[i].top);
}

}  // namespace

// The newest earlier position with position i's three-byte hash (-1:
// none); position i becomes the newest.
int MatchFinder::NewestThree(int i) {
  const int j3 = static_cast<int>(head3_[hash3_[i]]) - 1;
  head3_[hash3_[i]] = static_cast<uint16_t>(i + 1);
  return j3;
}

// Sizes the tables for n positions and hashes every position.
void MatchFinder::Prepare(const uint8_t* in, int n, BlockMatches& out) {
  int bits = 8;
  while (bits < 16 && (1 << bits) < 4 * n) ++bits;
  head4_.assign(size_t{1} << bits, 0);
  head3_.assign(size_t{1} << bits, 0);
  const size_t positions = static_cast<size_t>(n);
  if (prev_.size() < positions) {
    prev_.resize(positions);
    larger_.resize(positions);
    hash3_.resize(positions);
    hash4_.resize(positions);
  }
  if (out.item.size() < positions * kMatchesPerPosition) out.item.resize(positions * kMatchesPerPosition);
  out.begin.resize(positions + 1);
  out.summary.assign(positions + 1, PositionSummary{0, 0, 0, 0, 1, 0});

  const uint32_t shift = 32 - static_cast<uint32_t>(bits);
  const int last = n - kMinMatch;  // the last position a match can start at
  for (int i = 0; i < last; ++i) {
    const uint32_t v = Load32(in + i);
    hash3_[i] = static_cast<uint16_t>(((v & 0xFFFFFF) * kHashMultiplier) >> shift);
    hash4_[i] = static_cast<uint16_t>((v * kHashMultiplier) >> shift);
  }
  if (last >= 0) {
    const uint32_t v = in[last] | static_cast<uint32_t>(in[last + 1]) << 8 | static_cast<uint32_t>(in[last + 2]) << 16;
    hash3_[last] = static_cast<uint16_t>((v * kHashMultiplier) >> shift);
  }
}

template <bool kFar>
void MatchFinder::FindInChains(const uint8_t* in, int n, const SearchLimits& limits, BlockMatches& out) {
  uint16_t* const prev = prev_.data();
  uint32_t count = 0;
  Coverage coverage(limits.nice, limits.head);
  const int last = n - kMinMatch;
  for (int i = 0; i <= last; ++i) {
    out.begin[i] = count;
    const int j3 = NewestThree(i);
    int j = -1;
    if (i < last) {
      j = static_cast<int>(head4_[hash4_[i]]) - 1;
      prev[i] = head4_[hash4_[i]];
      head4_[hash4_[i]] = static_cast<uint16_t>(i + 1);
    }
    if (coverage.Skips(i)) continue;
    uint32_t* const m = &out.item[count];
    const int three = NearestThree<kFar>(in, i, n, j3, m);
    const int found = ChainSearch<kFar>(in, i, n, j, prev, limits.depth, kMinMatch - 1 + three, three, m);
    Record(i, n, found, out, count, coverage);
  }
  for (int i = std::max(last + 1, 0); i <= n; ++i) out.begin[i] = count;
}

// Inserts position i into the tree of its four-byte hash, the new root,
// walking down at most depth nodes: each node's string is smaller or
// larger than position i's and so goes to the new root's smaller or
// larger side, where the walk goes on. When search is set, the longer
// matches met on the way go into m after the found ones (best: the
// longest of those); returns how many there are. Inlined into its one
// caller, the loop over the positions: the call and its eight arguments at
// every position were 2 to 3 % of the instructions for DAX frames.
template <bool kFar>
[[gnu::always_inline]] inline int MatchFinder::WalkTree(const uint8_t* in, int i, int n, int depth, bool search,
                                                        int best, int found, uint32_t* m) {
  uint16_t* const smaller = prev_.data();
  uint16_t* const larger = larger_.data();
  const int max_len = std::min(kMaxMatch, n - i);
  const uint8_t* here = in + i;
  int j = static_cast<int>(head4_[hash4_[i]]) - 1;
  head4_[hash4_[i]] = static_cast<uint16_t>(i + 1);
  uint16_t* to_smaller = &smaller[i];
  uint16_t* to_larger = &larger[i];
  int known_smaller = 0, known_larger = 0;  // common prefixes of each side's strings with this one
  for (; depth > 0 && j >= 0 && !(kFar && i - j > kMaxDistance); --depth) {
    int len = std::min(known_smaller, known_larger);
    len += MatchLength(here + len, in + j + len, max_len - len);
    if (search && len > best) {
      best = len;
      Keep(m, found, len, i - j);
    }
    if (len >= max_len) {  // as long as can be: the new root takes its place
      *to_smaller = smaller[j];
      *to_larger = larger[j];
      return found;
    }
    // Without branches: the way down goes either way.
    const bool below = in[j + len] < here[len];
    *(below ? to_smaller : to_larger) = static_cast<uint16_t>(j + 1);
    uint16_t* const next = below ? &larger[j] : &smaller[j];
    to_smaller = below ? next : to_smaller;
    to_larger = below ? to_larger : next;
    known_smaller = below ? len : known_smaller;
    known_larger = below ? known_larger : len;
    j = static_cast<int>(*next) - 1;
  }
  *to_smaller = *to_larger = 0;
  return found;
}

template <bool kFar>
void MatchFinder::FindInTrees(const uint8_t* in, int n, const SearchLimits& limits, BlockMatches& out) {
  uint32_t count = 0;
  Coverage coverage(limits.nice, limits.head);
  const int last = n - kMinMatch;
  for (int i = 0; i <= last; ++i) {
    out.begin[i] = count;
    const int j3 = NewestThree(i);
    const bool search = !coverage.Skips(i);
    uint32_t* const m = &out.item[count];
    const int three = search ? NearestThree<kFar>(in, i, n, j3, m) : 0;
    const int found =
        i < last ? WalkTree<kFar>(in, i, n, limits.depth, search, kMinMatch - 1 + three, three, m) : three;
    Record(i, n, found, out, count, coverage);
  }
  for (int i = std::max(last + 1, 0); i <= n; ++i) out.begin[i] = count;
}

void MatchFinder::Find(const uint8_t* in, int n, const SearchLimits& limits, BlockMatches& out) {
  Prepare(in, n, out);
  const bool far = n > kMaxDistance;
  if (limits.trees) {
    far ? FindInTrees<true>(in, n, limits, out) : FindInTrees<false>(in, n, limits, out);
  } else {
    far ? FindInChains<true>(in, n, limits, out) : FindInChains<false>(in, n, limits, out);
  }
}

}  // namespace quarvel::deflate
