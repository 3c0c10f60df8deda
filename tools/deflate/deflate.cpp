#include "deflate.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "huffman.h"

namespace quarvel::deflate {
namespace {

constexpr int kLitLenSymbols = 286;  // 0..255 literals, 256 end, 257..285 lengths
constexpr int kDistSymbols = 30;
constexpr int kCodeLengthSymbols = 19;
constexpr int kEndOfBlock = 256;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr int kMaxDistance = 32768;

// Costs are in sixteenths of a bit.
constexpr uint32_t kCostScale = 16;

// ---------------------------------------------------------------- effort table
//
// What each effort does. chain: candidates looked at per position by the
// match finder; nice: a match at least this long is taken as it is (the
// positions it covers are not searched); passes: parses after the first,
// each under the costs of the parse before. Every parse is costed exactly,
// fixed and dynamic, and the smallest wins.
//
// Measured with bench/deflate_blocks.sh on a 24 MB mix of the benchmark
// image in its proportions (12 MB libraries, 6 MB text, 2 MB zeros, 4 MB
// noise): size as a share of the input, CPU seconds on one thread.
//
//   effort  chain nice passes   CSO (2048, raw)     DAX (8192, zlib)
//   zlib 1                      52.64 %  0.54 s     47.44 %  0.29 s
//   zlib 9                      51.31 %  0.70 s     45.38 %  0.60 s
//   1           4   16   0      51.10 %  0.96 s     45.62 %  0.68 s
//   2           8   32   0      50.93 %  1.05 s     45.31 %  0.87 s
//   3          16   48   0      50.86 %  1.22 s     45.17 %  0.94 s
//   4          32   48   0      50.83 %  1.36 s     45.10 %  1.12 s
//   5          32   48   1      50.69 %  1.46 s     44.94 %  1.37 s
//   6          64   48   1      50.68 %  1.71 s     44.91 %  1.44 s
//   7         128   48   1      50.67 %  1.63 s     44.89 %  1.62 s
//   8          64   96   2      50.66 %  1.94 s     44.89 %  2.23 s
//   9         128  128   2      50.66 %  2.08 s     44.87 %  2.27 s
//
// (The machine was shared while measuring: times are good to about a
// tenth. On the whole benchmark image text takes us relatively longest:
// zlib 9 runs through it four to five times faster than effort 6. All the
// figures: bench/deflate_results.md.)
//
// What the choices rest on, on the same mix:
// - The header is about a tenth of a 2048-byte block's output. Choosing the
//   literal/length code among length limits 15, 10, 9, 8, 7, 6 and the
//   shortest that holds the symbols (a flatter code run-length codes far
//   better) took CSO from 51.13 % to 50.79 % and DAX from 45.05 % to
//   44.99 % (first pass only); the tighter limits win on most CSO blocks.
//   Smoothing the counts of neighbouring symbols instead gained under a
//   tenth of that.
// - Costs as -log2 of the symbols' shares beat costs from the code lengths
//   of the pass before (50.68 against 50.70 % CSO); damping them with the
//   costs before, a first pass from the bytes' own counts, a penalty for
//   symbols the pass before did not use, and a last pass under the chosen
//   code's own lengths gained nothing or no more than another pass.
// - Searching the header's length limits for the best parse only, and a
//   greedy header while the passes run, cost nothing in size.
// - Longer chains buy more than further passes, above all for DAX: chain
//   128 with one pass gave 44.88 % in 1.81 s, chain 64 with two 44.89 % in
//   1.98 s. A hash table of four buckets per position made the chains
//   about a tenth faster than one. A nice length of 48 instead of 96 costs
//   0.01 points on text and nothing on libraries, and saves a tenth of the
//   time on text; 32 costs 0.05 points on text.
// - Tried and left out: a second distance per length with another distance
//   code (0.04 points CSO, 0.03 DAX, for 50 to 90 % more time); binary trees
//   instead of hash chains (larger and no faster here); a four-byte chain
//   with only the nearest three-byte match (0.05 points larger CSO).
struct Effort {
  int chain;
  int nice;
  int passes;
};
constexpr Effort kEfforts[kMaxEffort + 1] = {
    {0, 0, 0},       // unused
    {4, 16, 0},      // 1
    {8, 32, 0},      // 2
    {16, 48, 0},     // 3
    {32, 48, 0},     // 4
    {32, 48, 1},     // 5
    {64, 48, 1},     // 6
    {128, 48, 1},    // 7
    {64, 96, 2},     // 8
    {128, 128, 2},   // 9
};

// Matches kept per position: the increasing lengths found, each with the
// nearest distance that gives it.
constexpr int kMatchesPerPosition = 16;

// ---------------------------------------------------------------- tables

int LengthSymbol(int len) {
  if (len == kMaxMatch) return 285;
  int x = len - 3;
  if (x < 8) return 257 + x;
  int nb = std::bit_width(static_cast<unsigned>(x)) - 1;
  return 257 + 4 * (nb - 1) + ((x >> (nb - 2)) & 3);
}

int LengthExtraBits(int sym) { return sym >= 265 && sym < 285 ? (sym - 261) >> 2 : 0; }

int DistanceSymbol(int dist) {
  int x = dist - 1;
  if (x < 4) return x;
  int nb = std::bit_width(static_cast<unsigned>(x)) - 1;
  return 2 * nb + ((x >> (nb - 1)) & 1);
}

int DistanceExtraBits(int sym) { return sym < 4 ? 0 : (sym >> 1) - 1; }

struct Tables {
  uint16_t length_symbol[kMaxMatch + 1] = {};
  uint16_t length_base[kLitLenSymbols] = {};  // by symbol
  uint16_t distance_base[kDistSymbols] = {};
  uint8_t fixed_litlen[288] = {};
  uint16_t fixed_litlen_code[288] = {};
  uint8_t fixed_distance[32] = {};
  uint16_t fixed_distance_code[32] = {};

  Tables() {
    for (int len = kMaxMatch; len >= kMinMatch; --len) {
      int sym = LengthSymbol(len);
      length_symbol[len] = static_cast<uint16_t>(sym);
      length_base[sym] = static_cast<uint16_t>(len);
    }
    for (int d = kMaxDistance; d >= 1; --d) distance_base[DistanceSymbol(d)] = static_cast<uint16_t>(d);
    for (int s = 0; s < 288; ++s) fixed_litlen[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    CanonicalCodes(fixed_litlen, 288, fixed_litlen_code);
    for (int s = 0; s < 32; ++s) fixed_distance[s] = 5;
    CanonicalCodes(fixed_distance, 32, fixed_distance_code);
  }
};

const Tables& T() {
  static const Tables tables;
  return tables;
}

// The order in which the code-length code's lengths are sent.
constexpr uint8_t kCodeLengthOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// floor(16 * log2(x)) for x >= 1, in integers only.
uint32_t Log2Sixteenths(uint32_t x) {
  int nb = std::bit_width(x) - 1;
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

// ---------------------------------------------------------------- parse items
//
// A parse is a list of items: a literal (dist 0, the byte in len) or a
// match (len 3..258, dist 1..32768), packed as len | dist << 16.
inline uint32_t Item(uint32_t len, uint32_t dist) { return len | dist << 16; }
inline uint32_t ItemLen(uint32_t item) { return item & 0xFFFF; }
inline uint32_t ItemDist(uint32_t item) { return item >> 16; }

struct Histogram {
  uint32_t litlen[kLitLenSymbols];
  uint32_t dist[kDistSymbols];
  uint32_t extra_bits;  // length and distance extra bits, all together
};

void Count(const std::vector<uint32_t>& items, size_t count, Histogram& h) {
  const Tables& t = T();
  std::memset(&h, 0, sizeof h);
  for (size_t k = 0; k < count; ++k) {
    uint32_t item = items[k];
    uint32_t dist = ItemDist(item);
    if (dist == 0) {
      ++h.litlen[ItemLen(item)];
      continue;
    }
    int ls = t.length_symbol[ItemLen(item)];
    int ds = DistanceSymbol(static_cast<int>(dist));
    ++h.litlen[ls];
    ++h.dist[ds];
    h.extra_bits += LengthExtraBits(ls) + DistanceExtraBits(ds);
  }
  h.litlen[kEndOfBlock] = 1;
}

// ---------------------------------------------------------------- dynamic header

struct CodeLengthItem {
  uint8_t sym;    // 0..18
  uint8_t extra;  // the repeat count's extra bits
};

struct Header {
  uint8_t litlen[kLitLenSymbols];
  uint8_t dist[kDistSymbols];
  int hlit = 257, hdist = 1, hclen = 4;
  uint8_t cl[kCodeLengthSymbols];
  CodeLengthItem items[kLitLenSymbols + kDistSymbols];
  int count = 0;
  uint32_t bits = 0;  // the header after the 3 block-type bits
};

int ExtraBitsOfCodeLength(int sym) { return sym == 16 ? 2 : sym == 17 ? 3 : sym == 18 ? 7 : 0; }

// Run-length codes one list of code lengths on its own (never reaching into
// another list, and so never starting with a 16), appending to out.
// With cost == nullptr the runs are taken greedily; otherwise the coding
// of least total cost under the given code-length costs (in bits) is found.
int CodeListRuns(const uint8_t* v, int n, const uint32_t* cost, CodeLengthItem* out) {
  int count = 0;
  if (!cost) {
    int k = 0;
    while (k < n) {
      int run = 1;
      while (k + run < n && v[k + run] == v[k]) ++run;
      if (v[k] == 0 && run >= 3) {
        int r = std::min(run, 138);
        out[count++] = r <= 10 ? CodeLengthItem{17, static_cast<uint8_t>(r - 3)}
                               : CodeLengthItem{18, static_cast<uint8_t>(r - 11)};
        k += r;
        continue;
      }
      out[count++] = {v[k], 0};
      ++k;
      --run;
      while (run >= 3) {
        int r = std::min(run, 6);
        out[count++] = {16, static_cast<uint8_t>(r - 3)};
        k += r;
        run -= r;
      }
      while (run-- > 0) out[count++] = {v[k++], 0};
    }
    return count;
  }

  // Shortest path over positions, each position t reached from the best
  // of: a plain length at t-1; a 16 repeating the value before a run of 3
  // to 6 equal values ending at t-1; a 17 or 18 over 3 to 10 or 11 to 138
  // zeros ending at t-1. The 18's window of starts slides with t, so its
  // minimum is kept in a queue of candidate starts.
  uint32_t best[kLitLenSymbols + 1];
  uint16_t how[kLitLenSymbols + 1];  // symbol << 8 | run length
  int window[kLitLenSymbols + 1];    // starts of an 18, best first
  int head = 0, tail = 0;
  int zeros = 0, same = 0;  // zeros and equal values ending at t-1
  best[0] = 0;
  for (int t = 1; t <= n; ++t) {
    int v_last = v[t - 1];
    zeros = v_last == 0 ? zeros + 1 : 0;
    same = t >= 2 && v[t - 2] == v_last ? same + 1 : 1;
    uint32_t b = best[t - 1] + cost[v_last];
    uint16_t h = static_cast<uint16_t>(v_last << 8 | 1);
    for (int r = 3; r <= 6 && r < same; ++r) {
      uint32_t c = best[t - r] + cost[16] + 2;
      if (c < b) b = c, h = static_cast<uint16_t>(16 << 8 | r);
    }
    for (int r = 3; r <= 10 && r <= zeros; ++r) {
      uint32_t c = best[t - r] + cost[17] + 3;
      if (c < b) b = c, h = static_cast<uint16_t>(17 << 8 | r);
    }
    if (zeros == 0) {
      head = tail = 0;
    } else if (zeros >= 11) {
      int start = t - 11;  // newest possible start
      while (tail > head && best[window[tail - 1]] >= best[start]) --tail;
      window[tail++] = start;
      while (window[head] < t - 138) ++head;
      int from = window[head];
      uint32_t c = best[from] + cost[18] + 7;
      if (c < b) b = c, h = static_cast<uint16_t>(18 << 8 | (t - from));
    }
    best[t] = b;
    how[t] = h;
  }
  // Walk back, then reverse.
  int k = n;
  while (k > 0) {
    int sym = how[k] >> 8, r = how[k] & 0xFF;
    uint8_t extra = sym == 16 || sym == 17 ? static_cast<uint8_t>(r - 3)
                    : sym == 18            ? static_cast<uint8_t>(r - 11)
                                           : 0;
    out[count++] = {static_cast<uint8_t>(sym), extra};
    k -= r;
  }
  std::reverse(out, out + count);
  return count;
}

// Completes h from its items: the code-length code, HCLEN and the bits.
void CostHeader(Header& h) {
  uint32_t freq[kCodeLengthSymbols] = {};
  uint32_t extra = 0;
  for (int k = 0; k < h.count; ++k) {
    ++freq[h.items[k].sym];
    extra += ExtraBitsOfCodeLength(h.items[k].sym);
  }
  LimitedCodeLengths(freq, kCodeLengthSymbols, 7, h.cl);
  h.hclen = kCodeLengthSymbols;
  while (h.hclen > 4 && h.cl[kCodeLengthOrder[h.hclen - 1]] == 0) --h.hclen;
  uint32_t bits = 5 + 5 + 4 + 3 * static_cast<uint32_t>(h.hclen) + extra;
  for (int s = 0; s < kCodeLengthSymbols; ++s) bits += freq[s] * h.cl[s];
  h.bits = bits;
}

// Builds the smallest header this encoder finds for the code lengths in
// h.litlen and h.dist: the lists trimmed of trailing zeros, then run-length
// coded greedily and by shortest path under the code-length code of the
// coding before, keeping the smallest.
void BuildHeader(Header& h, int rounds) {
  h.hlit = kLitLenSymbols;
  while (h.hlit > 257 && h.litlen[h.hlit - 1] == 0) --h.hlit;
  h.hdist = kDistSymbols;
  while (h.hdist > 1 && h.dist[h.hdist - 1] == 0) --h.hdist;

  h.count = CodeListRuns(h.litlen, h.hlit, nullptr, h.items);
  h.count += CodeListRuns(h.dist, h.hdist, nullptr, h.items + h.count);
  CostHeader(h);

  Header trial;
  for (int round = 0; round < rounds; ++round) {
    uint32_t cost[kCodeLengthSymbols];
    const Header& from = round == 0 ? h : trial;
    for (int s = 0; s < kCodeLengthSymbols; ++s) cost[s] = from.cl[s] ? from.cl[s] : 8;
    std::memcpy(trial.litlen, h.litlen, sizeof h.litlen);
    std::memcpy(trial.dist, h.dist, sizeof h.dist);
    trial.hlit = h.hlit;
    trial.hdist = h.hdist;
    trial.count = CodeListRuns(h.litlen, h.hlit, cost, trial.items);
    trial.count += CodeListRuns(h.dist, h.hdist, cost, trial.items + trial.count);
    CostHeader(trial);
    if (trial.bits < h.bits) h = trial;
  }
}

// ---------------------------------------------------------------- bit writer

class BitWriter {
 public:
  BitWriter(uint8_t* out, size_t capacity) : p_(out), end_(out + capacity) {}

  void Put(uint32_t value, int bits) {
    acc_ |= static_cast<uint64_t>(value) << count_;
    count_ += bits;
    while (count_ >= 8) {
      if (p_ == end_) {
        overflow_ = true;
        return;
      }
      *p_++ = static_cast<uint8_t>(acc_);
      acc_ >>= 8;
      count_ -= 8;
    }
  }
  // Pads the last byte with zero bits; returns the end of the data or
  // nullptr when it did not fit.
  uint8_t* Finish() {
    if (count_ > 0) Put(0, 8 - count_);
    return overflow_ ? nullptr : p_;
  }

 private:
  uint8_t* p_;
  uint8_t* end_;
  uint64_t acc_ = 0;
  int count_ = 0;
  bool overflow_ = false;
};

}  // namespace

// ---------------------------------------------------------------- the encoder

struct Encoder::Work {
  size_t size = 0;  // the block size the buffers hold
  int hash_bits = 0;
  std::vector<int32_t> head;
  std::vector<int32_t> prev;
  std::vector<uint32_t> matches;  // len | dist << 16, kMatchesPerPosition per position
  std::vector<uint8_t> match_count;
  std::vector<uint64_t> node;  // n + 1: cost << 32 | the item that reaches each position
  std::vector<uint32_t> items, best_items;
  size_t item_count = 0, best_count = 0;

  // The cost model of the current pass.
  uint32_t litlen_cost[kLitLenSymbols];
  uint32_t dist_cost[kDistSymbols];

  // The best encoding found so far.
  uint64_t best_bits = 0;
  bool best_fixed = false;
  Header best_header;
  Header header, trial;
  Histogram hist;

  void Reserve(size_t n);
  void FindMatches(const uint8_t* in, int n, const Effort& e);
  void FixedCosts();
  void CostsFrom(const Histogram& h);
  void Parse(const uint8_t* in, int n);
  bool Evaluate(const int* limits, int count);  // true when the parse is the best yet
  uint64_t DynamicBits(const int* limits, int count, int rounds);
  void Refine(const int* limits, int count);
  size_t Write(uint8_t* out, size_t capacity);
};

void Encoder::Work::Reserve(size_t n) {
  if (n <= size && !head.empty()) return;
  size = std::max<size_t>(n, 2048);
  hash_bits = 10;
  while (hash_bits < 16 && (size_t{1} << hash_bits) < 4 * size) ++hash_bits;
  head.assign(size_t{1} << hash_bits, -1);
  prev.assign(size, -1);
  matches.assign(size * kMatchesPerPosition, 0);
  match_count.assign(size, 0);
  node.assign(size + 1, 0);
  items.assign(size + 1, 0);
  best_items.assign(size + 1, 0);
}

// For every position, the matches that the later parse may use: each
// longer than the one before, with the nearest distance found for it.
void Encoder::Work::FindMatches(const uint8_t* in, int n, const Effort& e) {
  // The hash table fits the block: small blocks clear little.
  int bits = 10;
  while (bits < hash_bits && (1 << bits) < 4 * n) ++bits;
  const uint32_t shift = 32 - bits;
  std::fill(head.begin(), head.begin() + (size_t{1} << bits), -1);
  auto hash = [&](int i) {
    uint32_t v = static_cast<uint32_t>(in[i]) | static_cast<uint32_t>(in[i + 1]) << 8 |
                 static_cast<uint32_t>(in[i + 2]) << 16;
    return (v * 0x9E3779B1u) >> shift;
  };

  int covered = 0;  // positions below this lie inside a long match taken as it is
  for (int i = 0; i < n; ++i) {
    match_count[i] = 0;
    if (i + kMinMatch > n) continue;
    uint32_t h = hash(i);
    int j = head[h];
    prev[i] = j;
    head[h] = i;
    if (i < covered) continue;

    const int max_len = std::min(kMaxMatch, n - i);
    const uint8_t* here = in + i;
    uint32_t* out = &matches[static_cast<size_t>(i) * kMatchesPerPosition];
    int found = 0;
    int best = kMinMatch - 1;
    for (int left = e.chain; j >= 0 && left > 0; --left, j = prev[j]) {
      if (i - j > kMaxDistance) break;
      const uint8_t* there = in + j;
      if (there[best] != here[best] || there[0] != here[0]) continue;
      int len = 0;
      while (len + 8 <= max_len) {
        uint64_t a, b;
        std::memcpy(&a, here + len, 8);
        std::memcpy(&b, there + len, 8);
        uint64_t diff = a ^ b;
        if (diff != 0) {
          if constexpr (std::endian::native == std::endian::little) {
            len += std::countr_zero(diff) >> 3;
          } else {
            len += std::countl_zero(diff) >> 3;
          }
          goto measured;
        }
        len += 8;
      }
      while (len < max_len && here[len] == there[len]) ++len;
    measured:
      if (len <= best) continue;
      best = len;
      uint32_t m = Item(static_cast<uint32_t>(len), static_cast<uint32_t>(i - j));
      if (found < kMatchesPerPosition) {
        out[found++] = m;
      } else {
        out[kMatchesPerPosition - 1] = m;
      }
      if (len == max_len) break;
    }
    match_count[i] = static_cast<uint8_t>(found);
    if (best >= e.nice || best == max_len) covered = i + best;
  }
}

void Encoder::Work::FixedCosts() {
  const Tables& t = T();
  for (int s = 0; s < kLitLenSymbols; ++s) litlen_cost[s] = t.fixed_litlen[s] * kCostScale;
  for (int s = 0; s < kDistSymbols; ++s) dist_cost[s] = 5 * kCostScale;
}

// Costs from the symbols' shares in the last parse: -log2(share), an unused
// symbol counted as half a use.
void Encoder::Work::CostsFrom(const Histogram& h) {
  uint32_t total = 0;
  for (int s = 0; s < kLitLenSymbols; ++s) total += h.litlen[s];
  uint32_t log_total = Log2Sixteenths(2 * total);
  for (int s = 0; s < kLitLenSymbols; ++s) {
    uint32_t f = 2 * h.litlen[s];
    uint32_t c = log_total - Log2Sixteenths(f ? f : 1);
    litlen_cost[s] = std::clamp<uint32_t>(c, kCostScale, 15 * kCostScale);
  }
  total = 0;
  for (int s = 0; s < kDistSymbols; ++s) total += h.dist[s];
  log_total = Log2Sixteenths(2 * total + 2);
  for (int s = 0; s < kDistSymbols; ++s) {
    uint32_t f = 2 * h.dist[s];
    uint32_t c = log_total - Log2Sixteenths(f ? f : 1);
    dist_cost[s] = std::clamp<uint32_t>(c, kCostScale, 15 * kCostScale);
  }
}

// The cheapest parse of the block under the current costs (shortest path
// over positions), into items.
void Encoder::Work::Parse(const uint8_t* in, int n) {
  const Tables& t = T();
  uint32_t length_cost[kMaxMatch + 1];
  for (int len = kMinMatch; len <= kMaxMatch; ++len) {
    int sym = t.length_symbol[len];
    length_cost[len] = litlen_cost[sym] + static_cast<uint32_t>(LengthExtraBits(sym)) * kCostScale;
  }
  // node[i]: the least cost of reaching position i in the high 32 bits and
  // the item that reaches it in the low 32, so that one comparison keeps
  // both (and on equal costs the smaller item, a literal before a match).
  node[0] = 0;
  for (int i = 1; i <= n; ++i) node[i] = ~uint64_t{0};
  for (int i = 0; i < n; ++i) {
    const uint32_t c = static_cast<uint32_t>(node[i] >> 32);
    uint64_t* to = &node[static_cast<size_t>(i)];
    to[1] = std::min(to[1], uint64_t{c + litlen_cost[in[i]]} << 32 | Item(in[i], 0));
    const uint32_t* m = &matches[static_cast<size_t>(i) * kMatchesPerPosition];
    int len = kMinMatch;
    for (int k = 0; k < match_count[i]; ++k) {
      uint32_t dist = ItemDist(m[k]);
      int top = static_cast<int>(ItemLen(m[k]));
      int ds = DistanceSymbol(static_cast<int>(dist));
      uint32_t base = c + dist_cost[ds] + static_cast<uint32_t>(DistanceExtraBits(ds)) * kCostScale;
      for (; len <= top; ++len) {
        uint64_t total = uint64_t{base + length_cost[len]} << 32 | Item(static_cast<uint32_t>(len), dist);
        to[len] = std::min(to[len], total);
      }
    }
  }
  // Walk back from the end, then reverse.
  size_t count = 0;
  for (int i = n; i > 0;) {
    uint32_t item = static_cast<uint32_t>(node[i]);
    items[count++] = item;
    i -= ItemDist(item) ? static_cast<int>(ItemLen(item)) : 1;
  }
  std::reverse(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(count));
  item_count = count;
}

// Costs the parse in items exactly, fixed and dynamic, and keeps it when it
// beats the best so far. The dynamic code is chosen among a few length
// limits: a flatter code costs the data a little more but its lengths run-
// length code far better, and on small blocks the header is a tenth of the
// output. The code chosen is left in header for the next pass's costs.
bool Encoder::Work::Evaluate(const int* limits, int count) {
  const Tables& t = T();
  Count(items, item_count, hist);
  uint64_t fixed = 3 + hist.extra_bits;
  for (int s = 0; s < kLitLenSymbols; ++s) fixed += uint64_t{hist.litlen[s]} * t.fixed_litlen[s];
  for (int s = 0; s < kDistSymbols; ++s) fixed += uint64_t{hist.dist[s]} * 5;
  uint64_t dynamic = DynamicBits(limits, count, 0);
  uint64_t bits = std::min(fixed, dynamic);
  if (best_count != 0 && bits >= best_bits) return false;
  best_bits = bits;
  best_fixed = fixed <= dynamic;
  if (!best_fixed) best_header = header;
  std::swap(items, best_items);
  best_count = item_count;
  return true;
}

// The smallest dynamic block for the counts in hist over the given length
// limits of the literal/length code, its header left in header.
uint64_t Encoder::Work::DynamicBits(const int* limits, int count, int rounds) {
  uint64_t dynamic = std::numeric_limits<uint64_t>::max();
  LimitedCodeLengths(hist.dist, kDistSymbols, 15, trial.dist);
  // The shortest limit that can hold the used symbols; a limit no tighter
  // than the longest length of the unlimited code changes nothing.
  int used = 0;
  for (int s = 0; s < kLitLenSymbols; ++s) used += hist.litlen[s] != 0;
  int shortest = 1;
  while ((1 << shortest) < used) ++shortest;
  int longest = 15, done = 16;
  for (int k = 0; k < count; ++k) {
    int limit = std::max(limits[k], shortest);
    if (k > 0 && (limit >= longest || limit >= done)) continue;
    done = limit;
    LimitedCodeLengths(hist.litlen, kLitLenSymbols, limit, trial.litlen);
    if (k == 0) longest = *std::max_element(trial.litlen, trial.litlen + kLitLenSymbols);
    BuildHeader(trial, rounds);
    uint64_t bits = 3 + trial.bits + hist.extra_bits;
    for (int s = 0; s < kLitLenSymbols; ++s) bits += uint64_t{hist.litlen[s]} * trial.litlen[s];
    for (int s = 0; s < kDistSymbols; ++s) bits += uint64_t{hist.dist[s]} * trial.dist[s];
    if (bits < dynamic) {
      dynamic = bits;
      header = trial;
    }
  }
  return dynamic;
}

// Searches the best parse's dynamic code over more length limits.
void Encoder::Work::Refine(const int* limits, int count) {
  Count(best_items, best_count, hist);
  uint64_t dynamic = DynamicBits(limits, count, 1);
  if (dynamic < best_bits) {
    best_bits = dynamic;
    best_fixed = false;
    best_header = header;
  }
}

size_t Encoder::Work::Write(uint8_t* out, size_t capacity) {
  const Tables& t = T();
  BitWriter w(out, capacity);
  const uint8_t* litlen_len;
  const uint16_t* litlen_code;
  const uint8_t* dist_len;
  const uint16_t* dist_code;
  uint16_t dyn_litlen_code[kLitLenSymbols];
  uint16_t dyn_dist_code[kDistSymbols];
  if (best_fixed) {
    w.Put(1, 1);
    w.Put(1, 2);
    litlen_len = t.fixed_litlen;
    litlen_code = t.fixed_litlen_code;
    dist_len = t.fixed_distance;
    dist_code = t.fixed_distance_code;
  } else {
    const Header& h = best_header;
    w.Put(1, 1);
    w.Put(2, 2);
    w.Put(static_cast<uint32_t>(h.hlit - 257), 5);
    w.Put(static_cast<uint32_t>(h.hdist - 1), 5);
    w.Put(static_cast<uint32_t>(h.hclen - 4), 4);
    for (int k = 0; k < h.hclen; ++k) w.Put(h.cl[kCodeLengthOrder[k]], 3);
    uint16_t cl_code[kCodeLengthSymbols];
    CanonicalCodes(h.cl, kCodeLengthSymbols, cl_code);
    for (int k = 0; k < h.count; ++k) {
      int sym = h.items[k].sym;
      w.Put(cl_code[sym], h.cl[sym]);
      if (int extra = ExtraBitsOfCodeLength(sym)) w.Put(h.items[k].extra, extra);
    }
    CanonicalCodes(h.litlen, kLitLenSymbols, dyn_litlen_code);
    CanonicalCodes(h.dist, kDistSymbols, dyn_dist_code);
    litlen_len = h.litlen;
    litlen_code = dyn_litlen_code;
    dist_len = h.dist;
    dist_code = dyn_dist_code;
  }
  for (size_t k = 0; k < best_count; ++k) {
    uint32_t item = best_items[k];
    uint32_t dist = ItemDist(item);
    uint32_t len = ItemLen(item);
    if (dist == 0) {
      w.Put(litlen_code[len], litlen_len[len]);
      continue;
    }
    int ls = t.length_symbol[len];
    w.Put(litlen_code[ls], litlen_len[ls]);
    if (int extra = LengthExtraBits(ls)) w.Put(len - t.length_base[ls], extra);
    int ds = DistanceSymbol(static_cast<int>(dist));
    w.Put(dist_code[ds], dist_len[ds]);
    if (int extra = DistanceExtraBits(ds)) w.Put(dist - t.distance_base[ds], extra);
  }
  w.Put(litlen_code[kEndOfBlock], litlen_len[kEndOfBlock]);
  uint8_t* end = w.Finish();
  return end ? static_cast<size_t>(end - out) : 0;
}

Encoder::Encoder() : work_(std::make_unique<Work>()) {}
Encoder::~Encoder() = default;

size_t Encoder::Deflate(const uint8_t* in, size_t n, uint8_t* out, size_t capacity, const EncoderSettings& settings,
                        Framing framing) {
  if (n > kMaxBlockSize) throw std::invalid_argument("deflate: block larger than 64 KiB");
  const Effort& e = kEfforts[std::clamp(settings.effort, kMinEffort, kMaxEffort)];
  Work& w = *work_;
  w.Reserve(n);
  const int size = static_cast<int>(n);
  const size_t wrap = framing == Framing::Zlib ? 6 : 0;

  w.best_count = 0;
  w.best_bits = 0;
  w.FindMatches(in, size, e);
  // Pass 0 parses under the fixed code's own costs: the best fixed block,
  // and the first statistics for the dynamic passes. While the passes run
  // a dynamic code is costed with no tighter limit than 15 and a greedily
  // run-length coded header; the best parse's code is then searched over
  // the limits.
  static constexpr int kPassLimits[] = {15};
  static constexpr int kFinalLimits[] = {15, 10, 9, 8, 7, 6, 5};
  w.FixedCosts();
  w.Parse(in, size);
  w.Evaluate(kPassLimits, 1);
  // A block that the first parse leaves no smaller than itself (noise,
  // mostly) gets no further passes: they would gain a few bytes at most,
  // and such a block is stored all the same.
  const bool compresses = (w.best_bits + 7) / 8 < n;
  for (int pass = 0; compresses && pass < e.passes; ++pass) {
    w.CostsFrom(w.hist);
    w.Parse(in, size);
    w.Evaluate(kPassLimits, 1);
  }
  w.Refine(kFinalLimits, static_cast<int>(std::size(kFinalLimits)));

  const size_t bytes = static_cast<size_t>((w.best_bits + 7) / 8) + wrap;
  if (bytes > capacity) return 0;
  uint8_t* data = out;
  if (framing == Framing::Zlib) {
    // CMF: deflate, 32 KiB window; FLG: the "maximum compression" level and
    // the check bits that make CMF * 256 + FLG a multiple of 31.
    out[0] = 0x78;
    out[1] = 0xDA;
    data = out + 2;
  }
  size_t written = w.Write(data, capacity - wrap);
  if (written == 0) return 0;
  if (framing == Framing::Zlib) {
    uint32_t adler = Adler32(in, n);
    uint8_t* tail = data + written;
    tail[0] = static_cast<uint8_t>(adler >> 24);
    tail[1] = static_cast<uint8_t>(adler >> 16);
    tail[2] = static_cast<uint8_t>(adler >> 8);
    tail[3] = static_cast<uint8_t>(adler);
  }
  return written + wrap;
}

uint32_t Adler32(const uint8_t* data, size_t n, uint32_t adler) {
  uint32_t a = adler & 0xFFFF, b = adler >> 16;
  while (n > 0) {
    // 5552 bytes keep b below 2^32 before the reduction.
    size_t chunk = std::min<size_t>(n, 5552);
    n -= chunk;
    while (chunk--) {
      a += *data++;
      b += a;
    }
    a %= 65521;
    b %= 65521;
  }
  return b << 16 | a;
}

}  // namespace quarvel::deflate
