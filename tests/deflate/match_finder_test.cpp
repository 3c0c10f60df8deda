// The match finder and the parse's minimum searches: every match found is
// a real one, in the order the parse relies on; with room to look at every
// candidate the lists are exactly the nearest match of each longer length;
// and the four-lane minimum searches agree with plain loops.
#include "deflate/match_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "deflate/lanes.h"
#include "deflate/symbols.h"
#include "next_random.h"

namespace {

using quarvel::deflate::BlockMatches;
using quarvel::deflate::Item;
using quarvel::deflate::ItemDist;
using quarvel::deflate::ItemLen;
using quarvel::deflate::MatchFinder;
using quarvel::deflate::SearchLimits;
using Bytes = std::vector<uint8_t>;
using quarvel::test::Next;

// Text made of a few words, program-like words with small numbers, runs of
// one byte, and noise with copies at every distance.
Bytes Sample(const std::string& kind, size_t n) {
  Bytes b(n);
  uint32_t seed = static_cast<uint32_t>(n + kind.size());
  static const char* const words[] = {"the ", "disc ", "image ", "frame ", "of ", "plays ", "\n", "sector "};
  if (kind == "text") {
    b.clear();
    while (b.size() < n) {
      const char* w = words[Next(seed) % 8];
      b.insert(b.end(), w, w + std::char_traits<char>::length(w));
    }
    b.resize(n);
  } else if (kind == "program") {
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i % 16 < 8 ? (i / 16) >> (8 * (i % 4)) : Next(seed) % 5);
  } else if (kind == "runs") {
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i / 700) % 3 == 0 ? 0 : 0xA5);
  } else {  // copies
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(Next(seed));
    for (size_t i = 64; i + 300 < n; i += 40 + Next(seed) % 200) {
      const size_t dist = 1 + Next(seed) % std::min<size_t>(i, 40000);
      const size_t len = 3 + Next(seed) % 280;
      for (size_t k = 0; k < len && i + k < n; ++k) b[i + k] = b[i + k - dist];
    }
  }
  return b;
}

int Common(const Bytes& b, size_t i, size_t j) {
  int len = 0;
  while (i + len < b.size() && len < quarvel::deflate::kMaxMatch && b[i + len] == b[j + len]) ++len;
  return len;
}

// Every match is real, lengths and distances rise, the summary agrees.
void CheckMatches(const Bytes& b, const BlockMatches& m) {
  const int n = static_cast<int>(b.size());
  for (int i = 0; i < n; ++i) {
    uint32_t prev_len = 2, prev_dist = 0;
    for (uint32_t k = m.begin[i]; k < m.begin[i + 1]; ++k) {
      const uint32_t len = ItemLen(m.item[k]), dist = ItemDist(m.item[k]);
      ASSERT_GT(len, prev_len) << i;
      ASSERT_GT(dist, prev_dist) << i;
      ASSERT_LE(dist, std::min<uint32_t>(static_cast<uint32_t>(i), 32768)) << i;
      ASSERT_LE(len, static_cast<uint32_t>(std::min(258, n - i))) << i;
      ASSERT_GE(Common(b, static_cast<size_t>(i), static_cast<size_t>(i) - dist), static_cast<int>(len)) << i;
      prev_len = len;
      prev_dist = dist;
    }
    const uint32_t count = m.begin[i + 1] - m.begin[i];
    ASSERT_EQ(m.summary[i].top, count ? ItemLen(m.item[m.begin[i + 1] - 1]) : 0u) << i;
    if (count) {
      ASSERT_EQ(m.summary[i].first, ItemLen(m.item[m.begin[i]])) << i;
    }
  }
}

TEST(MatchFinder, EveryMatchIsRealAndTheListsRise) {
  const SearchLimits limits[] = {
      {false, 4, 8, 1}, {false, 16, 16, 2}, {false, 64, 258, 0}, {true, 8, 32, 2}, {true, 32, 128, 0}};
  MatchFinder finder;  // one finder for all: its tables are reused
  BlockMatches m;
  for (const char* kind : {"text", "program", "runs", "copies"}) {
    for (size_t n : {size_t{0}, size_t{3}, size_t{9}, size_t{2048}, size_t{8192}, size_t{65536}}) {
      const Bytes b = Sample(kind, n);
      for (const SearchLimits& l : limits) {
        SCOPED_TRACE(std::string(kind) + ", " + std::to_string(n) + " bytes, " + (l.trees ? "trees" : "chains") +
                     " " + std::to_string(l.depth));
        finder.Find(b.data(), static_cast<int>(n), l, m);
        CheckMatches(b, m);
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(MatchFinder, WithRoomForEveryCandidateTheListsAreTheNearestOfEachLength) {
  // Matches of four bytes and more come from the four-byte chains and
  // trees: searched without limits, each list holds exactly the nearest
  // distance of every length longer than the ones before. (Text with short
  // matches, looked at away from the block's end: no match covers the
  // positions after it.)
  for (bool trees : {false, true}) {
    for (const char* kind : {"text", "program"}) {
      SCOPED_TRACE(std::string(kind) + (trees ? ", trees" : ", chains"));
      const Bytes b = Sample(kind, 1500);
      MatchFinder finder;
      BlockMatches m;
      finder.Find(b.data(), static_cast<int>(b.size()), SearchLimits{trees, 100000, 259, 0}, m);
      for (size_t i = 0; i + 300 < b.size(); ++i) {
        std::vector<uint32_t> want;
        int best = 3;
        for (size_t dist = 1; dist <= i; ++dist) {
          const int len = Common(b, i, i - dist);
          if (len > best) {
            best = len;
            want.push_back(Item(static_cast<uint32_t>(len), static_cast<uint32_t>(dist)));
          }
        }
        std::vector<uint32_t> got;
        for (uint32_t k = m.begin[i]; k < m.begin[i + 1]; ++k) {
          if (ItemLen(m.item[k]) > 3) got.push_back(m.item[k]);
        }
        ASSERT_EQ(got, want) << "position " << i;
      }
    }
  }
}

TEST(MatchFinder, TheMinimumSearchesAgreeWithPlainLoops) {
  using quarvel::deflate::DistanceSymbol;
  uint32_t seed = 99;
  std::vector<int32_t> p(600), lr(300), dist_cost(30);
  for (int round = 0; round < 2000; ++round) {
    for (int32_t& x : p) x = static_cast<int32_t>(Next(seed) % (1 << 20)) << 9;
    for (size_t k = 0; k < lr.size(); ++k) lr[k] = static_cast<int32_t>(Next(seed) % 4000) << 9 | static_cast<int32_t>(k);
    for (int32_t& x : dist_cost) x = static_cast<int32_t>(Next(seed) % 4000) << 9;
    // A list of one to four matches with rising lengths and distances.
    std::vector<uint32_t> m;
    uint32_t len = 2, dist = 0;
    const int count = 1 + static_cast<int>(Next(seed) % 4);
    for (int k = 0; k < count && len < 258; ++k) {
      len = std::min<uint32_t>(258, len + 1 + Next(seed) % (round % 2 ? 8 : 90));
      dist = std::min<uint32_t>(32768, dist + 1 + Next(seed) % 9000);
      m.push_back(Item(len, dist));
    }
    int32_t want = quarvel::deflate::kNever32;
    int lo = 3;
    for (uint32_t item : m) {
      for (; lo <= static_cast<int>(ItemLen(item)); ++lo) {
        want = std::min(want, p[lo] + lr[lo] + dist_cost[DistanceSymbol(static_cast<int>(ItemDist(item)))]);
      }
    }
    ASSERT_EQ(quarvel::deflate::MatchesLeast(p.data(), lr.data(), m.data(), static_cast<int>(m.size()),
                                             dist_cost.data()),
              want)
        << round;
    // The short form: lengths up to 10, two distances.
    const int top = 3 + static_cast<int>(Next(seed) % 8), first = 3 + static_cast<int>(Next(seed) % (top - 2));
    want = quarvel::deflate::kNever32;
    for (int l = 3; l <= top; ++l) want = std::min(want, p[l] + lr[l] + dist_cost[l <= first ? 1 : 2]);
    ASSERT_EQ(quarvel::deflate::ShortLeast(p.data(), lr.data(), top, first, dist_cost[1], dist_cost[2]), want)
        << round;
  }
}

}  // namespace
