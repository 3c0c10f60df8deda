// The code-length builder: complete codes within the limit, optimal when
// the limit does not bind, heavier symbols never longer when it does, and
// two codes where fewer than two are used.
#include "deflate/huffman.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

namespace {

using quarvel::deflate::CanonicalCodes;
using quarvel::deflate::CompleteCode;
using quarvel::deflate::LimitedCodeLengths;

uint64_t Cost(const std::vector<uint32_t>& freq, const std::vector<uint8_t>& len) {
  uint64_t c = 0;
  for (size_t s = 0; s < freq.size(); ++s) c += uint64_t{freq[s]} * len[s];
  return c;
}

// The cost and depth of an unlimited Huffman code, the textbook way.
struct Unlimited {
  uint64_t cost = 0;
  int depth = 0;
};
Unlimited Huffman(const std::vector<uint32_t>& freq) {
  using Node = std::pair<uint64_t, int>;  // weight, depth below
  std::priority_queue<Node, std::vector<Node>, std::greater<>> q;
  for (uint32_t f : freq)
    if (f) q.push({f, 0});
  Unlimited u;
  while (q.size() > 1) {
    Node a = q.top();
    q.pop();
    Node b = q.top();
    q.pop();
    u.cost += a.first + b.first;
    q.push({a.first + b.first, std::max(a.second, b.second) + 1});
  }
  u.depth = q.top().second;
  return u;
}

std::vector<uint8_t> Lengths(const std::vector<uint32_t>& freq, int limit) {
  std::vector<uint8_t> len(freq.size(), 99);
  LimitedCodeLengths(freq.data(), static_cast<int>(freq.size()), limit, len.data());
  return len;
}

TEST(CodeLengths, SkewedCountsStayWithinTheLimitAndComplete) {
  // Fibonacci counts make an unlimited code as deep as there are symbols.
  std::vector<uint32_t> freq(30);
  freq[0] = freq[1] = 1;
  for (size_t s = 2; s < freq.size(); ++s) freq[s] = freq[s - 1] + freq[s - 2];
  for (int limit : {7, 9, 15}) {
    SCOPED_TRACE(limit);
    std::vector<uint8_t> len = Lengths(freq, limit);
    EXPECT_LE(*std::max_element(len.begin(), len.end()), limit);
    EXPECT_TRUE(CompleteCode(len.data(), static_cast<int>(len.size())));
    for (size_t s = 0; s < len.size(); ++s) EXPECT_GT(len[s], 0) << s;
    // A heavier symbol never gets a longer code.
    for (size_t s = 1; s < len.size(); ++s) EXPECT_LE(len[s], len[s - 1]) << s;
  }
}

TEST(CodeLengths, OptimalWithinTheLimit) {
  uint32_t seed = 12345;
  int unbound = 0;
  for (int round = 0; round < 50; ++round) {
    std::vector<uint32_t> freq(286);
    for (uint32_t& f : freq) {
      seed = seed * 1103515245 + 12345;
      uint32_t r = seed >> 16;
      f = r % 4 == 0 ? 0 : r % 500;
    }
    std::vector<uint8_t> len = Lengths(freq, 15);
    EXPECT_TRUE(CompleteCode(len.data(), 286));
    for (size_t s = 0; s < freq.size(); ++s) EXPECT_EQ(len[s] == 0, freq[s] == 0) << s;
    Unlimited u = Huffman(freq);
    if (u.depth <= 15) {
      // The limit does not bind: as good as an unlimited code.
      EXPECT_EQ(Cost(freq, len), u.cost) << round;
      ++unbound;
    } else {
      EXPECT_GE(Cost(freq, len), u.cost) << round;
      EXPECT_LE(*std::max_element(len.begin(), len.end()), 15) << round;
    }
  }
  EXPECT_GT(unbound, 25);
}

TEST(CodeLengths, EveryLimitThatBindsGivesACompleteCodeWithinIt) {
  // Counts from flat to very skewed, every limit the encoder tries and
  // more: the code fits the limit (raised only as far as the used symbols
  // need), fills its space, keeps the used symbols and no others, and
  // never gives a heavier symbol a longer code.
  uint32_t seed = 777;
  for (int round = 0; round < 60; ++round) {
    const int n = round % 3 == 0 ? 19 : round % 3 == 1 ? 30 : 286;
    std::vector<uint32_t> freq(static_cast<size_t>(n));
    for (uint32_t& f : freq) {
      seed = seed * 1103515245 + 12345;
      const uint32_t r = seed >> 16;
      f = r % 3 == 0 ? 0 : 1 + (r % 997) * (r % 997) % (1 + round * 53);
    }
    int used = 0;
    for (uint32_t f : freq) used += f != 0;
    for (int limit = 4; limit <= 15; ++limit) {
      SCOPED_TRACE(::testing::Message() << "round " << round << ", limit " << limit);
      std::vector<uint8_t> len = Lengths(freq, limit);
      int fits = limit;
      while ((1 << fits) < used) ++fits;
      EXPECT_LE(*std::max_element(len.begin(), len.end()), std::max(fits, 1));
      EXPECT_TRUE(CompleteCode(len.data(), n));
      if (used >= 2) {
        for (int s = 0; s < n; ++s) ASSERT_EQ(len[s] == 0, freq[s] == 0) << s;
      }
      for (int a = 0; a < n; ++a) {
        for (int b = 0; b < n; ++b) {
          if (freq[a] > freq[b] && freq[b] != 0) {
            ASSERT_LE(len[a], len[b]) << a << " " << b;
          }
        }
      }
    }
  }
}

TEST(CodeLengths, ALimitTooShortForTheSymbolsIsRaised) {
  std::vector<uint32_t> freq(286, 1);
  std::vector<uint8_t> len = Lengths(freq, 5);
  EXPECT_TRUE(CompleteCode(len.data(), 286));
  EXPECT_LE(*std::max_element(len.begin(), len.end()), 9);
}

TEST(CodeLengths, FewerThanTwoUsedSymbolsGiveTwoCodesOfOneBit) {
  struct Case {
    std::vector<uint32_t> freq;
    std::vector<uint8_t> want;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, {1, 1, 0, 0}},  // none used: the two lowest
      {{0, 0, 7, 0}, {1, 0, 1, 0}},  // one used: it and the lowest unused
      {{5, 0, 0, 0}, {1, 1, 0, 0}},
      {{0, 3, 0, 9}, {0, 1, 0, 1}},  // two used: as they are
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lengths(c.freq, 15), c.want);
  }
}

TEST(CodeLengths, CanonicalCodesAreThoseOfTheDeflateFormat) {
  // The example of RFC 1951, 3.2.2: lengths (3, 3, 3, 3, 3, 2, 4, 4) give
  // codes 010, 011, 100, 101, 110, 00, 1110, 1111 (here bit-reversed).
  const uint8_t len[8] = {3, 3, 3, 3, 3, 2, 4, 4};
  const uint16_t want[8] = {0b010, 0b011, 0b100, 0b101, 0b110, 0b00, 0b1110, 0b1111};
  uint16_t codes[8];
  CanonicalCodes(len, 8, codes);
  for (int s = 0; s < 8; ++s) {
    uint16_t reversed = 0;
    for (int b = 0; b < len[s]; ++b) reversed |= ((codes[s] >> b) & 1) << (len[s] - 1 - b);
    EXPECT_EQ(reversed, want[s]) << s;
  }
}

}  // namespace
