/*
 * Builds, once and on first use, the tables that turn match lengths and distances into deflate
 * symbols and back, along with the fixed literal/length and distance codes. FixedBlockBits prices
 * a parse's histogram under that fixed code.
 */
#include "symbols.h"

#include "huffman.h"

namespace quarvel::deflate {

Tables::Tables() {
  // Counting down leaves each symbol's smallest length as its base. Lengths 12 and 11 both map to
  // symbol 265, and 11 is written last.
  for (int len = kMaxMatch; len >= kMinMatch; --len) {
    const int sym = LengthSymbol(len);
    length_symbol[len] = static_cast<uint16_t>(sym);
    length_base[sym] = static_cast<uint16_t>(len);
  }
  for (int d = kMaxDistance; d >= 1; --d) distance_base[DistanceSymbol(d)] = static_cast<uint16_t>(d);
  // These are the fixed code lengths of RFC 1951: 0..143 take 8 bits, 144..255 take 9, 256..279
  // take 7 and 280..287 take 8.
  for (int s = 0; s < 288; ++s) fixed_litlen[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  CanonicalCodes(fixed_litlen, 288, fixed_litlen_code);
  for (int s = 0; s < 32; ++s) fixed_distance[s] = 5;
  CanonicalCodes(fixed_distance, 32, fixed_distance_code);
}

const Tables& SymbolTables() {
  static const Tables tables;
  return tables;
}

uint64_t FixedBlockBits(const Histogram& h) {
  const Tables& t = SymbolTables();
  // The 3 bits are the block header (BFINAL and BTYPE).
  uint64_t bits = 3 + h.extra_bits;
  for (int s = 0; s < kLitLenSymbols; ++s) bits += uint64_t{h.litlen[s]} * t.fixed_litlen[s];
  for (int s = 0; s < kDistSymbols; ++s) bits += uint64_t{h.dist[s]} * 5;
  return bits;
}

}  // namespace quarvel::deflate
