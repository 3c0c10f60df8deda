// Parsing a block into literals and matches: a quick lazy parse for the
// first statistics, and the cheapest parse under a cost model (a shortest
// path over the block's positions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "match_finder.h"
#include "symbols.h"

namespace quarvel::deflate {

// What each symbol is taken to cost, in sixteenths of a bit.
struct CostModel {
  uint32_t litlen[kLitLenSymbols];
  uint32_t dist[kDistSymbols];

  // -log2 of each symbol's share in h, an unused symbol counted as half a
  // use, clamped to 1..15 bits.
  void FromCounts(const Histogram& h);
};

// A parse: its items (symbols.h) and their counts.
struct Parse {
  std::vector<uint32_t> items;
  size_t count = 0;
  Histogram histogram;
};

class Parser {
 public:
  // At each position the longest match, unless the next position has a
  // longer one; a literal where there is none.
  void Lazy(const uint8_t* in, int n, const BlockMatches& matches, Parse& out) const;

  // The parse of least total cost under the model, ties going to the
  // shorter step.
  void Optimal(const uint8_t* in, int n, const BlockMatches& matches, const CostModel& costs, Parse& out);

 private:
  template <typename Key>
  void Prices(const uint8_t* in, int n, const BlockMatches& matches, const CostModel& costs, Key* price);
  void Walk(const uint8_t* in, int n, const BlockMatches& matches, Parse& out) const;

  // Per position, the step of the cheapest path from it to the end of the
  // block (1: a literal, 3..258: a match of that length).
  std::vector<uint16_t> step_;
  std::vector<int32_t> price32_;
  std::vector<int64_t> price64_;
};

}  // namespace quarvel::deflate
