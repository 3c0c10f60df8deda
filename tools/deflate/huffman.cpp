#include "huffman.h"

#include <algorithm>
#include <cstring>

namespace quarvel::deflate {

void CodeLengths::Start(const uint32_t* freq, int n) {
  n_ = n;
  SortLeaves(freq);
  longest_ = 0;
  if (m_ >= 2) PlainHuffman();
}

// The leaves in order of weight, lightest first, ties by symbol: sorted as
// keys of weight and symbol packed together (a block's counts stay far
// below 2^22). Fewer than two used symbols: the lowest unused ones join
// with weight 0.
void CodeLengths::SortLeaves(const uint32_t* freq) {
  uint32_t key[kMaxAlphabet + 1];
  int m = 0;
  for (int s = 0; s < n_; ++s) {
    key[m] = std::min<uint32_t>(freq[s], (1u << 22) - 1) << 9 | static_cast<uint32_t>(s);
    m += freq[s] != 0;
  }
  for (int s = 0; m < 2 && s < n_; ++s) {
    if (freq[s] == 0) key[m++] = static_cast<uint32_t>(s);
  }
  if (m <= 32) {
    // Small alphabets (the code-length code): insertion sort.
    for (int k = 1; k < m; ++k) {
      const uint32_t x = key[k];
      int j = k;
      for (; j > 0 && key[j - 1] > x; --j) key[j] = key[j - 1];
      key[j] = x;
    }
  } else {
    // Larger ones: least significant digit first, a byte of the weight at
    // a time; the symbols are in order already.
    uint32_t top = 0;
    for (int k = 0; k < m; ++k) top |= key[k];
    uint32_t other[kMaxAlphabet];
    uint32_t* from = key;
    uint32_t* to = other;
    for (int shift = 9; shift < 32 && (top >> shift) != 0; shift += 8) {
      int start[257] = {};
      for (int k = 0; k < m; ++k) ++start[((from[k] >> shift) & 255) + 1];
      for (int d = 0; d < 256; ++d) start[d + 1] += start[d];
      for (int k = 0; k < m; ++k) to[start[(from[k] >> shift) & 255]++] = from[k];
      std::swap(from, to);
    }
    if (from != key) std::memcpy(key, from, sizeof(uint32_t) * static_cast<size_t>(m));
  }
  for (int k = 0; k < m; ++k) {
    sym_[k] = static_cast<uint16_t>(key[k] & 511);
    weight_[k] = freq[sym_[k]];
  }
  m_ = m;
}

// The unlimited code: two queues over the sorted leaves (a leaf before an
// inner node of the same weight), then the depths from the root down.
void CodeLengths::PlainHuffman() {
  constexpr int kNodes = 2 * kMaxAlphabet;
  const int m = std::clamp(m_, 2, kMaxAlphabet);
  uint64_t node_weight[kNodes];
  int parent[kNodes];
  int leaf = 0, inner = m, inner_end = m;
  for (int k = 0; k < m; ++k) node_weight[k] = weight_[k];
  for (int k = 0; k < m - 1; ++k) {
    int pick[2];
    for (int& p : pick) {
      const bool take_leaf = leaf < m && (inner == inner_end || node_weight[leaf] <= node_weight[inner]);
      p = take_leaf ? leaf++ : inner++;
    }
    node_weight[inner_end] = node_weight[pick[0]] + node_weight[pick[1]];
    parent[pick[0]] = parent[pick[1]] = inner_end;
    ++inner_end;
  }
  uint8_t depth[kNodes];
  const int root = inner_end - 1;
  depth[root] = 0;
  int longest = 0;
  for (int node = root - 1; node >= 0; --node) {
    depth[node] = static_cast<uint8_t>(std::min(depth[parent[node]] + 1, 255));
    if (node < m) longest = std::max<int>(longest, depth[node]);
  }
  std::memcpy(depth_, depth, static_cast<size_t>(m));
  longest_ = longest;
  std::memset(depth_count_, 0, sizeof depth_count_);
  for (int k = 0; k < m; ++k) ++depth_count_[std::min<int>(depth[k], kMaxDepthCounted)];
}

// The unlimited code fitted under the limit: the lengths beyond it cut to
// it, then leaves lengthened where a bit of code space costs the fewest
// bits of data until the code fits, then leaves shortened where code space
// gains the most until the code is complete. The lengths stay in the order
// of the weights throughout (a lighter leaf never shorter), so the lightest
// leaf of a length is the first with it and the heaviest the last. Not
// always the least data for the limit, but its lengths run-length code
// better: the blocks come out smaller than with optimal limited codes.
void CodeLengths::Fit(int limit, uint8_t* lengths) const {
  int count[kMaxCodeLength + 2] = {};
  for (int d = 1; d <= kMaxDepthCounted; ++d) count[std::min(d, limit)] += depth_count_[d];
  int64_t space = 0;  // used, in units of 2^-limit
  for (int l = 1; l <= limit; ++l) space += int64_t{count[l]} << (limit - l);
  const int64_t full = int64_t{1} << limit;
  // first[l]: the first (lightest) leaf of length l; the leaves run from
  // the longest length down.
  int first[kMaxCodeLength + 2] = {};
  for (int l = limit - 1, k = count[limit]; l >= 1; --l) {
    first[l] = k;
    k += count[l];
  }
  while (space > full) {
    int best_l = 0;
    uint64_t best_w = 0, best_units = 1;
    for (int l = limit - 1; l >= 1; --l) {
      const uint64_t units = uint64_t{1} << (limit - l - 1);
      if (count[l] == 0 || (best_l != 0 && units > static_cast<uint64_t>(space - full))) continue;
      const uint64_t w = weight_[first[l]];
      if (best_l == 0 || w * best_units < best_w * units) best_l = l, best_w = w, best_units = units;
    }
    // The lightest leaf of best_l becomes the heaviest of best_l + 1.
    --count[best_l];
    ++count[best_l + 1];
    ++first[best_l];
    space -= static_cast<int64_t>(best_units);
  }
  while (space < full) {
    int best_l = 0;
    uint64_t best_w = 0, best_units = 1;
    for (int l = 2; l <= limit; ++l) {
      const uint64_t units = uint64_t{1} << (limit - l);
      if (count[l] == 0 || units > static_cast<uint64_t>(full - space)) continue;
      const uint64_t w = weight_[(l == limit ? 0 : first[l]) + count[l] - 1];
      if (best_l == 0 || w * best_units > best_w * units) best_l = l, best_w = w, best_units = units;
    }
    // The leaves of the longest length present always fit the space left:
    // it is a multiple of their units. The heaviest leaf of best_l becomes
    // the lightest of best_l - 1.
    --count[best_l];
    ++count[best_l - 1];
    --first[best_l - 1];
    space += static_cast<int64_t>(best_units);
  }
  int k = 0;
  for (int l = limit; l >= 1; --l) {
    for (int c = 0; c < count[l]; ++c) lengths[sym_[k++]] = static_cast<uint8_t>(l);
  }
}

void CodeLengths::Get(int limit, uint8_t* lengths) const {
  std::memset(lengths, 0, static_cast<size_t>(n_));
  if (m_ < 2) {  // an alphabet of one symbol
    if (m_ == 1) lengths[sym_[0]] = 1;
    return;
  }
  while (limit < kMaxCodeLength && (1 << limit) < m_) ++limit;  // no code this short exists
  if (longest_ <= limit) {
    for (int k = 0; k < m_; ++k) lengths[sym_[k]] = depth_[k];
    return;
  }
  Fit(limit, lengths);
}

void LimitedCodeLengths(const uint32_t* freq, int n, int limit, uint8_t* lengths) {
  CodeLengths builder;
  builder.Start(freq, n);
  builder.Get(limit, lengths);
}

void CanonicalCodes(const uint8_t* lengths, int n, uint16_t* codes) {
  static const auto kReversed = [] {
    struct Table {
      uint8_t byte[256];
    } t{};
    for (int b = 0; b < 256; ++b) {
      int r = 0;
      for (int k = 0; k < 8; ++k) r |= ((b >> k) & 1) << (7 - k);
      t.byte[b] = static_cast<uint8_t>(r);
    }
    return t;
  }();
  int count[16] = {};
  for (int s = 0; s < n; ++s) ++count[lengths[s]];
  count[0] = 0;
  int next[16] = {};
  int code = 0;
  for (int bits = 1; bits <= 15; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  for (int s = 0; s < n; ++s) {
    const int len = lengths[s];
    if (len == 0) {
      codes[s] = 0;
      continue;
    }
    const unsigned c = static_cast<unsigned>(next[len]++);
    const unsigned reversed = static_cast<unsigned>(kReversed.byte[c & 255]) << 8 | kReversed.byte[c >> 8];
    codes[s] = static_cast<uint16_t>(reversed >> (16 - len));
  }
}

bool CompleteCode(const uint8_t* lengths, int n) {
  uint32_t space = 0;  // in units of 2^-15
  for (int s = 0; s < n; ++s) {
    if (lengths[s] > 15) return false;
    if (lengths[s] != 0) space += 1u << (15 - lengths[s]);
  }
  return space == 1u << 15;
}

}  // namespace quarvel::deflate
