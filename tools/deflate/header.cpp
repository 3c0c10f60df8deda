#include "header.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace quarvel::deflate {
namespace {

constexpr int kMaxLengths = kLitLenSymbols + kDistSymbols;
constexpr int kLongestZeroRun = kLitLenSymbols;

// The code lengths of a header as runs of equal values, each list on its
// own (a repeat never reaches from one list into the other).
struct Runs {
  int count = 0;
  int longest_zeros = 0;
  uint8_t value[kMaxLengths];
  uint16_t length[kMaxLengths];

  void Append(const uint8_t* v, int n) {
    int start[kMaxLengths + 1];
    int c = 0;
    for (int k = 0; k < n; ++k) {
      start[c] = k;
      c += k == 0 || v[k] != v[k - 1];
    }
    start[c] = n;
    for (int r = 0; r < c; ++r) {
      value[count] = v[start[r]];
      length[count] = static_cast<uint16_t>(start[r + 1] - start[r]);
      if (value[count] == 0) longest_zeros = std::max<int>(longest_zeros, length[count]);
      ++count;
    }
  }
};

// Where the codes of a coding are written.
struct CodeSink {
  CodeLengthItem* items;
  int count = 0;

  void Put(int sym, int repeat) {
    const int base = sym == 18 ? 11 : 3;
    items[count++] = {static_cast<uint8_t>(sym), static_cast<uint8_t>(sym >= 16 ? repeat - base : 0)};
  }
  void Plain(int value, int times) {
    for (int k = 0; k < times; ++k) Put(value, 1);
  }
};

// What a coding takes: how often it uses each code-length symbol, and the
// repeat counts' extra bits.
struct CodeCounts {
  uint32_t freq[kCodeLengthSymbols] = {};
  uint32_t extra = 0;
};

// What GreedyRun takes, counted without writing the codes.
void GreedyCount(int v, int r, CodeCounts& c) {
  if (v == 0 && r >= 3) {
    const int chunks = r / 138, rest = r % 138;
    c.freq[18] += static_cast<uint32_t>(chunks);
    c.extra += 7 * static_cast<uint32_t>(chunks);
    if (rest >= 11) {
      ++c.freq[18];
      c.extra += 7;
    } else if (rest >= 3) {
      ++c.freq[17];
      c.extra += 3;
    } else {
      c.freq[0] += static_cast<uint32_t>(rest);
    }
    return;
  }
  const int left = r - 1;
  const bool last_repeat = left % 6 >= 3;
  const uint32_t repeats = static_cast<uint32_t>(left / 6 + last_repeat);
  c.freq[v] += 1 + static_cast<uint32_t>(last_repeat ? 0 : left % 6);
  c.freq[16] += repeats;
  c.extra += 2 * repeats;
}

// Greedy coding of a run of r equal values v: zeros by 18s and a 17, other
// values by the value and 16s of six.
void GreedyRun(int v, int r, CodeSink& sink) {
  if (v == 0 && r >= 3) {
    for (; r >= 138; r -= 138) sink.Put(18, 138);
    if (r >= 11) {
      sink.Put(18, r);
    } else if (r >= 3) {
      sink.Put(17, r);
    } else {
      sink.Plain(0, r);
    }
    return;
  }
  sink.Put(v, 1);
  int left = r - 1;
  for (; left >= 3; left -= std::min(left, 6)) sink.Put(16, std::min(left, 6));
  sink.Plain(v, left);
}

// The cheapest coding of the first r of a long run of zeros, for every r,
// under the code-length costs: a shortest path where r is reached from a
// zero at r-1, a 16 repeating a zero over 3 to 6 (not at the start), a 17
// over 3 to 10 or an 18 over 11 to 138. The 18's window of starts slides
// with r, so its least cost is kept in a queue of candidate starts.
class ZeroRuns {
 public:
  void Build(const uint32_t* cost, int longest) {
    int window[kLongestZeroRun + 1];
    int head = 0, tail = 0;
    best_[0] = 0;
    counts_[0] = 0;
    for (int r = 1; r <= longest; ++r) {
      uint32_t b = best_[r - 1] + cost[0];
      uint16_t how = 0 << 8 | 1;
      for (int k = 3; k <= 6 && k < r; ++k) {
        const uint32_t c = best_[r - k] + cost[16] + 2;
        if (c < b) b = c, how = static_cast<uint16_t>(16 << 8 | k);
      }
      for (int k = 3; k <= 10 && k <= r; ++k) {
        const uint32_t c = best_[r - k] + cost[17] + 3;
        if (c < b) b = c, how = static_cast<uint16_t>(17 << 8 | k);
      }
      if (r >= 11) {
        const int start = r - 11;  // newest possible start
        while (tail > head && best_[window[tail - 1]] >= best_[start]) --tail;
        window[tail++] = start;
        while (window[head] < r - 138) ++head;
        const uint32_t c = best_[window[head]] + cost[18] + 7;
        if (c < b) b = c, how = static_cast<uint16_t>(18 << 8 | (r - window[head]));
      }
      best_[r] = b;
      how_[r] = how;
      const int sym = how >> 8;
      counts_[r] = counts_[r - (how & 0xFF)] + (uint64_t{1} << (sym == 0 ? 0 : 16 * (sym - 15)));
    }
  }
  // What the cheapest coding of r zeros takes.
  void Count(int r, CodeCounts& counts) const {
    const uint64_t c = counts_[r];
    const uint32_t n0 = c & 0xFFFF, n16 = (c >> 16) & 0xFFFF, n17 = (c >> 32) & 0xFFFF, n18 = c >> 48;
    counts.freq[0] += n0;
    counts.freq[16] += n16;
    counts.freq[17] += n17;
    counts.freq[18] += n18;
    counts.extra += 2 * n16 + 3 * n17 + 7 * n18;
  }
  // The codes of the cheapest coding of r zeros, in order.
  void Code(int r, CodeSink& sink) const {
    uint16_t codes[kLongestZeroRun];
    int count = 0;
    for (; r > 0; r -= how_[r] & 0xFF) codes[count++] = how_[r];
    while (count > 0) {
      const uint16_t how = codes[--count];
      sink.Put(how >> 8, how & 0xFF);
    }
  }

 private:
  uint32_t best_[kLongestZeroRun + 1];
  uint16_t how_[kLongestZeroRun + 1];  // the last code: symbol << 8 | zeros it covers
  // The codes 0, 16, 17 and 18 the coding takes, 16 bits each.
  uint64_t counts_[kLongestZeroRun + 1];
};

// The cheapest coding of a run of r equal nonzero values v: the value, then
// m 16s over as many of the rest as they can take (3 to 6 each) and the
// value again for what they leave. The cost is least at m = 0 or at the
// fewest or most 16s that cover the rest without more plain values.
// Returns m.
int CheapestRepeats(int v, int r, const uint32_t* cost) {
  const int rest = r - 1;
  const uint32_t plain = cost[v], repeat = cost[16] + 2;
  int best_m = 0;
  uint32_t best = static_cast<uint32_t>(rest) * plain;
  for (int m : {rest / 6, (rest + 5) / 6}) {
    if (m == 0 || 3 * m > rest) continue;
    const uint32_t c = static_cast<uint32_t>(m) * repeat + static_cast<uint32_t>(std::max(0, rest - 6 * m)) * plain;
    if (c < best) best = c, best_m = m;
  }
  return best_m;
}

void CheapestRun(int v, int r, int m, CodeSink& sink) {
  sink.Put(v, 1);
  const int rest = r - 1;
  const int covered = std::min(6 * m, rest);
  for (int k = 0; k < m; ++k) sink.Put(16, covered / m + (k < covered % m));
  sink.Plain(v, rest - covered);
}

// Completes h's code-length code, HCLEN and bits from a coding's counts.
void CostHeader(const CodeCounts& coding, Header& h) {
  LimitedCodeLengths(coding.freq, kCodeLengthSymbols, 7, h.cl);
  h.hclen = kCodeLengthSymbols;
  while (h.hclen > 4 && h.cl[kCodeLengthOrder[h.hclen - 1]] == 0) --h.hclen;
  uint32_t bits = 5 + 5 + 4 + 3 * static_cast<uint32_t>(h.hclen) + coding.extra;
  for (int s = 0; s < kCodeLengthSymbols; ++s) bits += coding.freq[s] * h.cl[s];
  h.bits = bits;
}

// Counts the coding of every run, greedy (cost == nullptr) or at least
// cost.
void CountRuns(const Runs& runs, const uint32_t* cost, const ZeroRuns& zeros, CodeCounts& counts) {
  for (int k = 0; k < runs.count; ++k) {
    const int v = runs.value[k], r = runs.length[k];
    if (!cost) {
      GreedyCount(v, r, counts);
    } else if (v == 0) {
      zeros.Count(r, counts);
    } else {
      const int m = CheapestRepeats(v, r, cost);
      const int rest = r - 1, covered = std::min(6 * m, rest);
      counts.freq[v] += static_cast<uint32_t>(1 + rest - covered);
      counts.freq[16] += static_cast<uint32_t>(m);
      counts.extra += 2 * static_cast<uint32_t>(m);
    }
  }
}

// Writes the same coding's codes.
void WriteRuns(const Runs& runs, const uint32_t* cost, const ZeroRuns& zeros, CodeSink& sink) {
  for (int k = 0; k < runs.count; ++k) {
    const int v = runs.value[k], r = runs.length[k];
    if (!cost) {
      GreedyRun(v, r, sink);
    } else if (v == 0) {
      zeros.Code(r, sink);
    } else {
      CheapestRun(v, r, CheapestRepeats(v, r, cost), sink);
    }
  }
}

// One header's code lengths as runs, coded greedily or at least cost.
class HeaderCoder {
 public:
  // Trims h's lists of trailing zeros and finds their runs.
  void Start(Header& h) {
    h.hlit = kLitLenSymbols;
    while (h.hlit > 257 && h.litlen[h.hlit - 1] == 0) --h.hlit;
    h.hdist = kDistSymbols;
    while (h.hdist > 1 && h.dist[h.hdist - 1] == 0) --h.hdist;
    runs_.count = 0;
    runs_.longest_zeros = 0;
    runs_.Append(h.litlen, h.hlit);
    runs_.Append(h.dist, h.hdist);
    cheapest_ = false;
  }

  // The greedy coding: h's code-length code, HCLEN and bits.
  void Greedy(Header& h) const {
    CodeCounts greedy;
    CountRuns(runs_, nullptr, zeros_, greedy);
    CostHeader(greedy, h);
  }

  // `rounds` times the coding at least cost under the code-length code of
  // the coding before (the first under h's), keeping it in h when smaller.
  void Refine(Header& h, int rounds) {
    Header trial;
    uint8_t from[kCodeLengthSymbols];
    std::memcpy(from, h.cl, sizeof from);
    for (int round = 0; round < rounds; ++round) {
      uint32_t cost[kCodeLengthSymbols];
      for (int s = 0; s < kCodeLengthSymbols; ++s) cost[s] = from[s] ? from[s] : 8;
      zeros_.Build(cost, runs_.longest_zeros);
      CodeCounts counts;
      CountRuns(runs_, cost, zeros_, counts);
      CostHeader(counts, trial);
      if (trial.bits < h.bits) {
        std::memcpy(h.cl, trial.cl, sizeof h.cl);
        h.hclen = trial.hclen;
        h.bits = trial.bits;
        std::memcpy(cost_, cost, sizeof cost_);
        cheapest_ = true;
      }
      std::memcpy(from, trial.cl, sizeof from);
    }
  }

  // Writes the items of the coding kept into h.
  void Items(Header& h) {
    if (cheapest_) zeros_.Build(cost_, runs_.longest_zeros);
    CodeSink sink{h.items};
    WriteRuns(runs_, cheapest_ ? cost_ : nullptr, zeros_, sink);
    h.count = sink.count;
  }

 private:
  Runs runs_;
  ZeroRuns zeros_;
  bool cheapest_ = false;  // the coding kept: greedy, or at least cost under cost_
  uint32_t cost_[kCodeLengthSymbols];
};

}  // namespace

struct DynamicCode::Candidate {
  Header header;
  HeaderCoder coder;
  uint64_t bits = 0;
};

DynamicCode::DynamicCode() : candidates_(std::make_unique<Candidate[]>(kMaxCandidates)) {}
DynamicCode::~DynamicCode() = default;

uint64_t DynamicCode::Best(const Histogram& hist, const int* limits, int count, int keep, int rounds, Header& out) {
  uint8_t dist[kDistSymbols];
  LimitedCodeLengths(hist.dist, kDistSymbols, kMaxCodeLength, dist);
  uint64_t dist_bits = hist.extra_bits;
  for (int s = 0; s < kDistSymbols; ++s) dist_bits += uint64_t{hist.dist[s]} * dist[s];
  builder_.Start(hist.litlen, kLitLenSymbols);
  auto data_bits = [&](const Header& h) {
    uint64_t bits = 3 + dist_bits;
    for (int s = 0; s < kLitLenSymbols; ++s) bits += uint64_t{hist.litlen[s]} * h.litlen[s];
    return bits;
  };
  // Each limit that changes the code gives a candidate, costed with a
  // greedily coded header; a limit no tighter than the unlimited code's
  // longest length changes nothing. The limits come loosest first, and the
  // first that makes the block larger ends the search: the tighter ones
  // after it cost the data more still and seldom gain it back in the header
  // (on the benchmark images a few bytes in 24 MB, for 2 to 6 % less time).
  int found = 0;
  int done = kMaxCodeLength + 1;
  for (int k = 0; k < count && found < kMaxCandidates; ++k) {
    const int limit = std::min(limits[k], kMaxCodeLength);
    if (found > 0 && (limit >= builder_.Longest() || limit >= done)) continue;
    done = limit;
    Candidate& c = candidates_[found++];
    builder_.Get(limit, c.header.litlen);
    std::memcpy(c.header.dist, dist, sizeof dist);
    c.coder.Start(c.header);
    c.coder.Greedy(c.header);
    c.bits = data_bits(c.header) + c.header.bits;
    if (found > 1 && c.bits > candidates_[found - 2].bits) break;
  }
  // The cheapest few, coded finer; the best of all.
  int order[kMaxCandidates];
  for (int k = 0; k < found; ++k) order[k] = k;
  std::stable_sort(order, order + found, [&](int a, int b) { return candidates_[a].bits < candidates_[b].bits; });
  int best = order[0];
  for (int k = 0; k < std::min(keep, found); ++k) {
    Candidate& c = candidates_[order[k]];
    const uint64_t data = c.bits - c.header.bits;
    c.coder.Refine(c.header, rounds);
    c.bits = data + c.header.bits;
    if (c.bits < candidates_[best].bits) best = order[k];
  }
  Candidate& winner = candidates_[best];
  winner.coder.Items(winner.header);
  out = winner.header;
  return winner.bits;
}

}  // namespace quarvel::deflate
