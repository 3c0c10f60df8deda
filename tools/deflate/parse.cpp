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

// Log2Sixteenths of the small numbers, where nearly all counts fall, taken
// from a table made once: the costs are made twice a block.
class Log2Table {
 public:
  Log2Table() {
    for (uint32_t x = 1; x < kSize; ++x) value_[x] = static_cast<uint16_t>(Log2Sixteenths(x));
  }
  uint32_t operator()(uint32_t x) const { return x < kSize ? value_[x] : Log2Sixteenths(x); }

 private:
  static constexpr uint32_t kSize = 4096;
  uint16_t value_[kSize] = {};
};

// -log2 of each of the n counts' share, an unused symbol counted as half a
// use, clamped to 1..15 bits; counts and total in halves.
void ShareCosts(const uint32_t* freq, int n, uint32_t half_total, uint32_t* cost) {
  static const Log2Table log2;
  const uint32_t log_total = Log2Sixteenths(half_total);
  const uint32_t unused = std::clamp<uint32_t>(log_total, kCostScale, 15 * kCostScale);
  for (int s = 0; s < n; ++s) {
    cost[s] = freq[s] == 0 ? unused : std::clamp<uint32_t>(log_total - log2(2 * freq[s]), kCostScale, 15 * kCostScale);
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

namespace {

// What each step costs, as keys (the cost above kStepBits, the step below).
template <typename Key>
struct StepCosts {
  Key len[kMaxMatch + 4] = {};  // by match length (padded for the lanes)
  Key lit[256];                 // by byte
  Key dist[kDistSymbols];       // by distance symbol, no step

  explicit StepCosts(const CostModel& costs) {
    const Tables& t = SymbolTables();
    for (int l = kMinMatch; l <= kMaxMatch; ++l) {
      const int sym = t.length_symbol[l];
      len[l] = static_cast<Key>(costs.litlen[sym] + static_cast<uint32_t>(LengthExtraBits(sym)) * kCostScale)
                   << kStepBits |
               l;
    }
    for (int b = 0; b < 256; ++b) lit[b] = static_cast<Key>(costs.litlen[b]) << kStepBits | 1;
    for (int s = 0; s < kDistSymbols; ++s) {
      dist[s] = static_cast<Key>(costs.dist[s] + static_cast<uint32_t>(DistanceExtraBits(s)) * kCostScale) << kStepBits;
    }
  }
};

// The least cost from each position to the end of the block, backwards:
// each position takes the best of its literal and its matches, every
// length of each. Always inlined, so that each caller below compiles it
// for its own instruction set.
template <typename Key>
[[gnu::always_inline]] inline void PriceBackwards(const uint8_t* in, int n, const BlockMatches& matches,
                                                  const StepCosts<Key>& c, Key* price, uint16_t* step) {
  std::fill(price + n, price + n + kPricePad, Key{0});
  Key after = 0;  // price[i + 1]
  for (int i = n - 1; i >= 0; --i) {
    Key best = c.lit[in[i]] + after;
    const PositionSummary& s = matches.summary[i];
    if (s.top != 0) {
      const Key* p = price + i;
      const Key least = s.simple ? ShortLeast(p, c.len, s.top, s.first, c.dist[s.first_dsym], c.dist[s.second_dsym])
                                 : MatchesLeast(p, c.len, &matches.item[matches.begin[i]],
                                                static_cast<int>(matches.begin[i + 1] - matches.begin[i]), c.dist);
      best = std::min(best, least);
    }
    after = best & ~Key{kStepMask};
    price[i] = after;
    step[i] = static_cast<uint16_t>(best & kStepMask);
  }
}

template <typename Key>
void PriceBackwardsPlain(const uint8_t* in, int n, const BlockMatches& matches, const StepCosts<Key>& c, Key* price,
                         uint16_t* step) {
  PriceBackwards(in, n, matches, c, price, step);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The same with SSE4.1, whose minimum of four 32-bit lanes is one
// instruction (SSE2 needs four): a sixth fewer instructions for the
// optimal parse, the very same prices (integer arithmetic); used when the
// processor has it.
__attribute__((target("sse4.1"))) void PriceBackwardsSse41(const uint8_t* in, int n, const BlockMatches& matches,
                                                           const StepCosts<int32_t>& c, int32_t* price,
                                                           uint16_t* step) {
  PriceBackwards(in, n, matches, c, price, step);
}

bool HasSse41() {
  static const bool has = __builtin_cpu_supports("sse4.1");
  return has;
}
#else
constexpr auto PriceBackwardsSse41 = PriceBackwardsPlain<int32_t>;

bool HasSse41() { return false; }
#endif

}  // namespace

template <typename Key>
void Parser::Prices(const uint8_t* in, int n, const BlockMatches& matches, const CostModel& costs, Key* price) {
  const StepCosts<Key> c(costs);
  if constexpr (sizeof(Key) == 4) {
    if (HasSse41()) return PriceBackwardsSse41(in, n, matches, c, price, step_.data());
  }
  PriceBackwardsPlain(in, n, matches, c, price, step_.data());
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
