#include "huffman.h"

#include <algorithm>
#include <cstring>

namespace quarvel::deflate {

void LimitedCodeLengths(const uint32_t* freq, int n, int limit, uint8_t* lengths) {
  // Leaves in order of weight, lightest first, ties by symbol: sorted as
  // keys of weight and symbol packed together (a block's counts stay far
  // below 2^22).
  int sym[kMaxAlphabet];
  uint32_t key[kMaxAlphabet];
  int m = 0;
  for (int s = 0; s < n; ++s) {
    lengths[s] = 0;
    if (freq[s] != 0) key[m++] = std::min<uint32_t>(freq[s], (1u << 22) - 1) << 9 | static_cast<uint32_t>(s);
  }
  // Fewer than two used symbols: add the lowest unused ones (weight 0).
  for (int s = 0; m < 2 && s < n; ++s) {
    if (freq[s] == 0) key[m++] = static_cast<uint32_t>(s);
  }
  if (m < 2) {  // an alphabet of one symbol
    if (m == 1) lengths[key[0] & 511] = 1;
    return;
  }
  while (limit < 15 && (1 << limit) < m) ++limit;  // no code this short exists
  std::sort(key, key + m);
  for (int k = 0; k < m; ++k) sym[k] = static_cast<int>(key[k] & 511);

  // A plain Huffman code first (two queues over the sorted leaves): when it
  // keeps within the limit it is the answer.
  {
    uint64_t node_weight[2 * kMaxAlphabet];
    int parent[2 * kMaxAlphabet];
    int leaf = 0, inner = m, inner_end = m;
    auto take = [&]() {
      if (leaf < m && (inner == inner_end || freq[sym[leaf]] <= node_weight[inner])) {
        node_weight[leaf] = freq[sym[leaf]];
        return leaf++;
      }
      return inner++;
    };
    for (int k = 0; k < m - 1; ++k) {
      int a = take();
      int b = take();
      uint64_t wa = a < m ? uint64_t{freq[sym[a]]} : node_weight[a];
      uint64_t wb = b < m ? uint64_t{freq[sym[b]]} : node_weight[b];
      node_weight[inner_end] = wa + wb;
      parent[a] = parent[b] = inner_end;
      ++inner_end;
    }
    // Depths from the root (the last node) down.
    uint8_t depth[2 * kMaxAlphabet];
    const int root = inner_end - 1;
    depth[root] = 0;
    int longest = 0;
    for (int node = root - 1; node >= 0; --node) {
      depth[node] = static_cast<uint8_t>(std::min(depth[parent[node]] + 1, 255));
      if (node < m) longest = std::max<int>(longest, depth[node]);
    }
    if (longest <= limit) {
      for (int k = 0; k < m; ++k) lengths[sym[k]] = depth[k];
      return;
    }
  }

  // Package-merge. Level 1 is the leaves alone; each further level merges
  // the leaves with the pairs ("packages") of the level before, keeping the
  // order of weight (a leaf before a package of the same weight). The
  // first 2m-2 items of the last level are the optimal solution; walking
  // back down, the leaves among the items taken at each level each gain
  // one bit of length, and the packages taken say how many items of the
  // level below are taken.
  constexpr int kMaxItems = 2 * kMaxAlphabet;
  uint64_t weight[2][kMaxItems];
  // leaf_count[level][k]: how many of the level's first k items are leaves.
  static_assert(kMaxItems < 65536);
  uint16_t leaf_count[16][kMaxItems + 1];
  int items[16];

  int cur = 0;
  for (int k = 0; k < m; ++k) {
    weight[cur][k] = freq[sym[k]];
    leaf_count[1][k] = static_cast<uint16_t>(k);
  }
  leaf_count[1][m] = static_cast<uint16_t>(m);
  items[1] = m;
  for (int level = 2; level <= limit; ++level) {
    const uint64_t* below = weight[cur];
    uint64_t* here = weight[cur ^ 1];
    int packages = items[level - 1] / 2;
    int leaf = 0, pack = 0, count = 0;
    leaf_count[level][0] = 0;
    while (leaf < m || pack < packages) {
      bool take_leaf;
      if (pack >= packages) {
        take_leaf = true;
      } else if (leaf >= m) {
        take_leaf = false;
      } else {
        take_leaf = freq[sym[leaf]] <= below[2 * pack] + below[2 * pack + 1];
      }
      if (take_leaf) {
        here[count] = freq[sym[leaf++]];
      } else {
        here[count] = below[2 * pack] + below[2 * pack + 1];
        ++pack;
      }
      ++count;
      leaf_count[level][count] = static_cast<uint16_t>(leaf);
      if (count >= kMaxItems) break;  // never reached: 2m-2 items suffice
    }
    items[level] = count;
    cur ^= 1;
  }

  int take = 2 * m - 2;
  for (int level = limit; level >= 1 && take > 0; --level) {
    int leaves = leaf_count[level][take];
    for (int k = 0; k < leaves; ++k) ++lengths[sym[k]];
    take = 2 * (take - leaves);
  }
}

void CanonicalCodes(const uint8_t* lengths, int n, uint16_t* codes) {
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
    int len = lengths[s];
    codes[s] = 0;
    if (len == 0) continue;
    int c = next[len]++;
    int reversed = 0;
    for (int b = 0; b < len; ++b) reversed |= ((c >> b) & 1) << (len - 1 - b);
    codes[s] = static_cast<uint16_t>(reversed);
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
