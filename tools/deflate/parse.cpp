#include "parse.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "lanes.h"

namespace quarvel::deflate {
namespace {

// floor(16 * log2(x)) for x >= 1, in integers only.
uint32_t Log2Sixteenths(uint32_t x) {
  const int nb = std::bit_width(x) - 1;
  uint64_t y = static_cast<uint64_t>(x) << (31 - nb);  // [2^31, 2^32): 1.0 .. 2.0
  uint32_t result = static_cast<uint32_t>(nb) * 16;
  for (int bit = 8; bit >= 1; bit >>= 1) {
    y = (y * y) >> 31;
    if (y >= (uint64_t{1} << 32)) {
      result += bit;
      y >>= 1;
    }
  }
  return result;
}

// -log2 of each of the n counts' share, an unused symbol counted as half a
// use, clamped to 1..15 bits; counts and total in halves.
void ShareCosts(const uint32_t* freq, int n, uint32_t half_total, uint32_t* cost) {
  const uint32_t log_total = Log2Sixteenths(half_total);
  const uint32_t unused = std::clamp<uint32_t>(log_total, kCostScale, 15 * kCostScale);
  for (int s = 0; s < n; ++s) {
    cost[s] = freq[s] == 0 ? unused
                           : std::clamp<uint32_t>(log_total - Log2Sixteenths(2 * freq[s]), kCostScale, 15 * kCostScale);
  }
}

// A path's cost and its last step share one key: the cost in the high
// bits, the step (1..258) in the low nine, so that one comparison keeps
// both and equal costs go to the shorter step.
constexpr int kStepBits = 9;
constexpr int kStepMask = (1 << kStepBits) - 1;
// The padding read past the end of the prices: the longest match plus one
// lane group.
constexpr int kPricePad = kMaxMatch + 4;
// Up to this block size the keys stay below 2^30 (lanes.h): a path costs
// at most 15 bits a byte, a candidate at most one match more.
constexpr int kMaxBlock32 = 8192;

}  // namespace

void CostModel::FromCounts(const Histogram& h) {
  uint32_t total = 0;
  for (int s = 0; s < kLitLenSymbols; ++s) total += h.litlen[s];
  ShareCosts(h.litlen, kLitLenSymbols, 2 * total, litlen);
  total = 0;
  for (int s = 0; s < kDistSymbols; ++s) total += h.dist[s];
  ShareCosts(h.dist, kDistSymbols, 2 * total + 2, dist);
}

namespace {

// Counts items into a histogram as they are made.
class Counter {
 public:
  explicit Counter(Histogram& h) : h_(h), t_(SymbolTables()) { std::memset(&h_, 0, sizeof h_); }
  void Literal(uint32_t byte) { ++h_.litlen[byte]; }
  void Match(uint32_t len, uint32_t dist) {
    const int ls = t_.length_symbol[len];
    const int ds = DistanceSymbol(static_cast<int>(dist));
    ++h_.litlen[ls];
    ++h_.dist[ds];
    h_.extra_bits += static_cast<uint32_t>(LengthExtraBits(ls) + DistanceExtraBits(ds));
  }
  void End() { h_.litlen[kEndOfBlock] = 1; }

 private:
  Histogram& h_;
  const Tables& t_;
};

}  // namespace

void Parser::Lazy(const uint8_t* in, int n, const BlockMatches& matches, Parse& out) const {
  if (out.items.size() < static_cast<size_t>(n) + 1) out.items.resize(static_cast<size_t>(n) + 1);
  Counter counter(out.histogram);
  size_t count = 0;
  for (int i = 0; i < n;) {
    const uint32_t top = matches.summary[i].top;
    if (top >= kMinMatch && matches.summary[i + 1].top <= top) {
      const uint32_t dist = ItemDist(matches.item[matches.begin[i + 1] - 1]);
      out.items[count++] = Item(top, dist);
      counter.Match(top, dist);
      i += static_cast<int>(top);
    } else {
      out.items[count++] = Item(in[i], 0);
      counter.Literal(in[i]);
      ++i;
    }
  }
  counter.End();
  out.count = count;
}

// The least cost from each position to the end of the block (backwards:
// each position takes the best of its literal and its matches, every
// length of each), its step kept in step_.
template <typename Key>
void Parser::Prices(const uint8_t* in, int n, const BlockMatches& matches, const CostModel& costs, Key* price) {
  const Tables& t = SymbolTables();
  Key lenrow[kMaxMatch + 4] = {};
  for (int len = kMinMatch; len <= kMaxMatch; ++len) {
    const int sym = t.length_symbol[len];
    lenrow[len] = static_cast<Key>(costs.litlen[sym] + static_cast<uint32_t>(LengthExtraBits(sym)) * kCostScale)
                      << kStepBits |
                  len;
  }
  Key litrow[256];
  for (int b = 0; b < 256; ++b) litrow[b] = static_cast<Key>(costs.litlen[b]) << kStepBits | 1;
  Key distrow[kDistSymbols];
  for (int s = 0; s < kDistSymbols; ++s) {
    distrow[s] = static_cast<Key>(costs.dist[s] + static_cast<uint32_t>(DistanceExtraBits(s)) * kCostScale)
                 << kStepBits;
  }
  std::fill(price + n, price + n + kPricePad, Key{0});
  uint16_t* step = step_.data();
  Key after = 0;  // price[i + 1]
  for (int i = n - 1; i >= 0; --i) {
    Key best = litrow[in[i]] + after;
    const PositionSummary& s = matches.summary[i];
    if (s.top != 0) {
      const Key* p = price + i;
      const Key least =
          s.simple ? ShortLeast(p, lenrow, s.top, s.first, distrow[s.first_dsym], distrow[s.second_dsym])
                   : MatchesLeast(p, lenrow, &matches.item[matches.begin[i]],
                                  static_cast<int>(matches.begin[i + 1] - matches.begin[i]), distrow);
      best = std::min(best, least);
    }
    after = best & ~Key{kStepMask};
    price[i] = after;
    step[i] = static_cast<uint16_t>(best & kStepMask);
  }
}

// Follows the steps from the start of the block into items: a match of
// length L takes the nearest distance that gives L.
void Parser::Walk(const uint8_t* in, int n, const BlockMatches& matches, Parse& out) const {
  if (out.items.size() < static_cast<size_t>(n) + 1) out.items.resize(static_cast<size_t>(n) + 1);
  Counter counter(out.histogram);
  size_t count = 0;
  for (int i = 0; i < n;) {
    const uint32_t len = step_[i];
    if (len == 1) {
      out.items[count++] = Item(in[i], 0);
      counter.Literal(in[i]);
      ++i;
      continue;
    }
    uint32_t k = matches.begin[i];
    while (ItemLen(matches.item[k]) < len) ++k;
    const uint32_t dist = ItemDist(matches.item[k]);
    out.items[count++] = Item(len, dist);
    counter.Match(len, dist);
    i += static_cast<int>(len);
  }
  counter.End();
  out.count = count;
}

void Parser::Optimal(const uint8_t* in, int n, const BlockMatches& matches, const CostModel& costs, Parse& out) {
  if (step_.size() < static_cast<size_t>(n)) step_.resize(static_cast<size_t>(n));
  if (n <= kMaxBlock32) {
    if (price32_.size() < static_cast<size_t>(n) + kPricePad) price32_.resize(static_cast<size_t>(n) + kPricePad);
    Prices(in, n, matches, costs, price32_.data());
  } else {
    if (price64_.size() < static_cast<size_t>(n) + kPricePad) price64_.resize(static_cast<size_t>(n) + kPricePad);
    Prices(in, n, matches, costs, price64_.data());
  }
  Walk(in, n, matches, out);
}

}  // namespace quarvel::deflate
