// Huffman code lengths and codes for the deflate encoder.
#pragma once

#include <cstdint>

namespace quarvel::deflate {

// The largest alphabet the encoder builds a code for (literal/length).
inline constexpr int kMaxAlphabet = 288;

// Optimal code lengths of at most `limit` bits for the symbols 0..n-1 with
// the given frequencies (package-merge). Symbols of frequency 0 get length
// 0, except that when fewer than two symbols are used the lowest unused
// ones are added with length 1, so the code is always complete (its
// lengths fill the code space exactly). Ties are broken by symbol number:
// the result depends on nothing but the frequencies. n <= kMaxAlphabet,
// 2^limit >= n.
void LimitedCodeLengths(const uint32_t* freq, int n, int limit, uint8_t* lengths);

// The canonical codes of the given lengths, bit-reversed for writing least
// significant bit first. Symbols of length 0 get code 0.
void CanonicalCodes(const uint8_t* lengths, int n, uint16_t* codes);

// True when the lengths (each 0..15) fill the code space exactly.
bool CompleteCode(const uint8_t* lengths, int n);

}  // namespace quarvel::deflate
