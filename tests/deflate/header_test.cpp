// The dynamic header coder: for counts of every kind, the header's codes
// expand back to exactly its code lengths, each list on its own (no repeat
// reaching from one into the other), every code complete, and the block
// costs what the coder says.
#include "deflate/header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "deflate/huffman.h"
#include "deflate/symbols.h"

namespace {

using quarvel::deflate::DynamicCode;
using quarvel::deflate::Header;
using quarvel::deflate::Histogram;
using quarvel::deflate::kCodeLengthOrder;
using quarvel::deflate::kDistSymbols;
using quarvel::deflate::kLitLenSymbols;

uint32_t Next(uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return seed >> 16;
}

// Counts like those of a block's parse: literals from a range, some
// lengths and distances, or almost nothing.
Histogram Counts(int kind, uint32_t seed) {
  Histogram h{};
  const int lo = kind == 0 ? 32 : 0, hi = kind == 0 ? 127 : 256;
  for (int s = lo; s < hi; ++s) h.litlen[s] = Next(seed) % 3 == 0 ? 0 : Next(seed) % (kind == 1 ? 9 : 300);
  if (kind <= 1) {
    for (int s = 257; s < 257 + 12 + static_cast<int>(Next(seed) % 17); ++s) h.litlen[s] = Next(seed) % 40;
    for (int s = 0; s < 4 + static_cast<int>(Next(seed) % 26); ++s) h.dist[s] = Next(seed) % 60;
  }
  if (kind == 2) {  // one literal and one match: the fewest symbols
    for (uint32_t& c : h.litlen) c = 0;
    h.litlen[0] = 2000;
    h.litlen[285] = 7;
    h.dist[0] = 7;
  }
  if (kind == 3) {  // no match at all
    for (uint32_t& c : h.dist) c = 0;
  }
  h.litlen[quarvel::deflate::kEndOfBlock] = 1;
  for (int s = 257; s < kLitLenSymbols; ++s) {
    if (h.litlen[s]) h.extra_bits += static_cast<uint32_t>(quarvel::deflate::LengthExtraBits(s)) * h.litlen[s];
  }
  return h;
}

// Expands n code lengths from the header's codes starting at item k.
std::vector<uint8_t> Expand(const Header& h, int& k, int n) {
  std::vector<uint8_t> v;
  while (static_cast<int>(v.size()) < n) {
    EXPECT_LT(k, h.count);
    if (k >= h.count) break;
    const int sym = h.items[k].sym, extra = h.items[k].extra;
    ++k;
    if (sym < 16) {
      v.push_back(static_cast<uint8_t>(sym));
    } else if (sym == 16) {
      EXPECT_FALSE(v.empty()) << "a repeat opens a list";
      if (v.empty()) break;
      v.insert(v.end(), static_cast<size_t>(3 + extra), v.back());
    } else {
      v.insert(v.end(), static_cast<size_t>(sym == 17 ? 3 + extra : 11 + extra), 0);
    }
  }
  EXPECT_EQ(static_cast<int>(v.size()), n) << "a repeat reaches past its list";
  return v;
}

TEST(DynamicHeader, CodesExpandToTheLengthsInShapeAndCostWhatIsSaid) {
  static const int kLimits[] = {15, 10, 9, 8, 7, 6, 5};
  DynamicCode code;  // one coder for all: its memory is reused
  for (int kind = 0; kind < 4; ++kind) {
    for (int round = 0; round < 40; ++round) {
      for (int rounds : {0, 2}) {
        SCOPED_TRACE("kind " + std::to_string(kind) + ", round " + std::to_string(round) + ", rounds " +
                     std::to_string(rounds));
        const Histogram hist = Counts(kind, static_cast<uint32_t>(round * 7919 + kind));
        Header h;
        const uint64_t bits = code.Best(hist, kLimits, 7, 2, rounds, h);
        ASSERT_GE(h.hlit, 257);
        ASSERT_GE(h.hdist, 1);
        ASSERT_GE(h.hclen, 4);
        int k = 0;
        const std::vector<uint8_t> litlen = Expand(h, k, h.hlit);
        const std::vector<uint8_t> dist = Expand(h, k, h.hdist);
        ASSERT_EQ(k, h.count);
        for (int s = 0; s < kLitLenSymbols; ++s) ASSERT_EQ(s < h.hlit ? litlen[s] : 0, h.litlen[s]) << s;
        for (int s = 0; s < kDistSymbols; ++s) ASSERT_EQ(s < h.hdist ? dist[s] : 0, h.dist[s]) << s;
        EXPECT_TRUE(quarvel::deflate::CompleteCode(h.litlen, kLitLenSymbols));
        int used = 0;
        for (uint8_t l : h.dist) used += l != 0;
        EXPECT_TRUE(quarvel::deflate::CompleteCode(h.dist, kDistSymbols) || used == 1);
        EXPECT_TRUE(quarvel::deflate::CompleteCode(h.cl, quarvel::deflate::kCodeLengthSymbols));
        // The header's bits and the block's.
        uint64_t header_bits = 5 + 5 + 4 + 3 * static_cast<uint64_t>(h.hclen);
        for (int c = 0; c < h.hclen; ++c) ASSERT_LE(h.cl[kCodeLengthOrder[c]], 7);
        for (int c = 0; c < h.count; ++c) {
          header_bits += h.cl[h.items[c].sym] + quarvel::deflate::ExtraBitsOfCodeLength(h.items[c].sym);
        }
        EXPECT_EQ(header_bits, h.bits);
        uint64_t block = 3 + h.bits + hist.extra_bits;
        for (int s = 0; s < kLitLenSymbols; ++s) block += uint64_t{hist.litlen[s]} * h.litlen[s];
        for (int s = 0; s < kDistSymbols; ++s) block += uint64_t{hist.dist[s]} * h.dist[s];
        EXPECT_EQ(block, bits);
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace
