// The deflate alphabets (RFC 1951, 3.2.5 and 3.2.6): literal/length and
// distance symbols, their extra bits, the fixed code, and the parse items
// the encoder passes between its stages.
#pragma once

#include <bit>
#include <cstdint>

namespace quarvel::deflate {

inline constexpr int kLitLenSymbols = 286;  // 0..255 literals, 256 end, 257..285 lengths
inline constexpr int kDistSymbols = 30;
inline constexpr int kCodeLengthSymbols = 19;
inline constexpr int kEndOfBlock = 256;
inline constexpr int kMinMatch = 3;
inline constexpr int kMaxMatch = 258;
inline constexpr int kMaxDistance = 32768;

// Costs are in sixteenths of a bit.
inline constexpr uint32_t kCostScale = 16;

inline int LengthSymbol(int len) {
  if (len == kMaxMatch) return 285;
  const int x = len - 3;
  if (x < 8) return 257 + x;
  const int nb = std::bit_width(static_cast<unsigned>(x)) - 1;
  return 257 + 4 * (nb - 1) + ((x >> (nb - 2)) & 3);
}

inline int LengthExtraBits(int sym) { return sym >= 265 && sym < 285 ? (sym - 261) >> 2 : 0; }

// The distance symbol of dist - 1 = x (0..32767): x itself below 4, else
// twice the position of x's top bit and the bit below it.
constexpr int DistanceSymbolOf(int x) {
  if (x < 4) return x;
  const int nb = std::bit_width(static_cast<unsigned>(x)) - 1;
  return 2 * nb + ((x >> (nb - 1)) & 1);
}

// The symbols of x = dist - 1 in a table: x's own entry below 512, the
// entry of 512 + (x >> 8) above (from 512 up the symbol depends only on
// the bits from the ninth up). A load instead of a dozen instructions,
// for the optimal parse's every match.
struct DistanceSymbolTable {
  uint8_t symbol[512 + 128] = {};
  constexpr DistanceSymbolTable() {
    for (int x = 0; x < 512; ++x) symbol[x] = static_cast<uint8_t>(DistanceSymbolOf(x));
    for (int k = 2; k < 128; ++k) symbol[512 + k] = static_cast<uint8_t>(DistanceSymbolOf(k << 8));
  }
};
inline constexpr DistanceSymbolTable kDistanceSymbols;

// dist: 1..32768.
inline int DistanceSymbol(int dist) {
  const unsigned x = static_cast<unsigned>(dist - 1);
  return kDistanceSymbols.symbol[x < 512 ? x : 512 + (x >> 8)];
}

inline int DistanceExtraBits(int sym) { return sym < 4 ? 0 : (sym >> 1) - 1; }

// Tables built once: symbols by length, bases by symbol, the fixed code.
struct Tables {
  uint16_t length_symbol[kMaxMatch + 1] = {};
  uint16_t length_base[kLitLenSymbols] = {};  // by symbol
  uint16_t distance_base[kDistSymbols] = {};
  uint8_t fixed_litlen[288] = {};
  uint16_t fixed_litlen_code[288] = {};
  uint8_t fixed_distance[32] = {};
  uint16_t fixed_distance_code[32] = {};

  Tables();
};

const Tables& SymbolTables();

// A parse is a list of items: a literal (dist 0, the byte in len) or a
// match (len 3..258, dist 1..32768), packed as len | dist << 16.
inline uint32_t Item(uint32_t len, uint32_t dist) { return len | dist << 16; }
inline uint32_t ItemLen(uint32_t item) { return item & 0xFFFF; }
inline uint32_t ItemDist(uint32_t item) { return item >> 16; }

// The symbol counts of a parse, the end-of-block symbol included.
struct Histogram {
  uint32_t litlen[kLitLenSymbols];
  uint32_t dist[kDistSymbols];
  uint32_t extra_bits;  // length and distance extra bits, all together
};

// The size in bits of the parse counted in h as a block of the fixed code,
// block header included.
uint64_t FixedBlockBits(const Histogram& h);

}  // namespace quarvel::deflate
