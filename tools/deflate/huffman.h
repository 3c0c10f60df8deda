// Huffman code lengths and codes for the deflate encoder.
#pragma once

#include <cstdint>

namespace quarvel::deflate {

// The largest alphabet the encoder builds a code for (literal/length).
inline constexpr int kMaxAlphabet = 288;
// The longest code deflate allows.
inline constexpr int kMaxCodeLength = 15;

// Code lengths of at most a given number of bits for one set of
// frequencies, for as many limits as asked: the symbols are sorted and the
// unlimited Huffman code is built once; a limit that binds is met by
// fitting that code under it (Fit in huffman.cpp).
//
// Symbols of frequency 0 get length 0, except that when fewer than two
// symbols are used the lowest unused ones are added with length 1, so the
// code is always complete (its lengths fill the code space exactly). Ties
// are broken by symbol number: the result depends on nothing but the
// frequencies and the limit.
class CodeLengths {
 public:
  // n <= kMaxAlphabet symbols.
  void Start(const uint32_t* freq, int n);
  // The longest length of the unlimited code (0 when fewer than two
  // symbols are used).
  int Longest() const { return longest_; }
  // The lengths of a complete code of at most `limit` bits (raised to the
  // shortest limit that can hold the used symbols, at most 15).
  void Get(int limit, uint8_t* lengths) const;

 private:
  void SortLeaves(const uint32_t* freq);
  void PlainHuffman();
  void Fit(int limit, uint8_t* lengths) const;

  int n_ = 0;
  int m_ = 0;  // leaves: the used symbols (at least two)
  int longest_ = 0;
  uint16_t sym_[kMaxAlphabet];     // by leaf, lightest first
  uint32_t weight_[kMaxAlphabet];  // by leaf
  uint8_t depth_[kMaxAlphabet];    // in the unlimited code, by leaf
  // How many leaves have each depth (the deepest counted together).
  static constexpr int kMaxDepthCounted = 64;
  int depth_count_[kMaxDepthCounted + 1];
};

// Code lengths of at most `limit` bits for the symbols 0..n-1 (one limit
// only; see CodeLengths). n <= kMaxAlphabet.
void LimitedCodeLengths(const uint32_t* freq, int n, int limit, uint8_t* lengths);

// The canonical codes of the given lengths, bit-reversed for writing least
// significant bit first. Symbols of length 0 get code 0.
void CanonicalCodes(const uint8_t* lengths, int n, uint16_t* codes);

// True when the lengths (each 0..15) fill the code space exactly.
bool CompleteCode(const uint8_t* lengths, int n);

}  // namespace quarvel::deflate
