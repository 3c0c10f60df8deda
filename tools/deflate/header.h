// The dynamic block's header: the literal/length and distance code lengths
// run-length coded with the code-length alphabet (RFC 1951, 3.2.7), each
// list on its own so that no repeat reaches from one into the other, and
// the choice of the literal/length code among length limits.
#pragma once

#include <cstdint>
#include <memory>

#include "huffman.h"
#include "symbols.h"

namespace quarvel::deflate {

struct CodeLengthItem {
  uint8_t sym;    // 0..18
  uint8_t extra;  // the repeat count's extra bits
};

struct Header {
  uint8_t litlen[kLitLenSymbols];
  uint8_t dist[kDistSymbols];
  int hlit = 257, hdist = 1, hclen = 4;
  uint8_t cl[kCodeLengthSymbols];
  CodeLengthItem items[kLitLenSymbols + kDistSymbols];
  int count = 0;
  uint32_t bits = 0;  // the header after the 3 block-type bits
};

// The order in which the code-length code's lengths are sent.
inline constexpr uint8_t kCodeLengthOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                                                 11, 4,  12, 3, 13, 2, 14, 1, 15};

inline int ExtraBitsOfCodeLength(int sym) { return sym == 16 ? 2 : sym == 17 ? 3 : sym == 18 ? 7 : 0; }

class DynamicCode {
 public:
  DynamicCode();
  ~DynamicCode();
  DynamicCode(const DynamicCode&) = delete;
  DynamicCode& operator=(const DynamicCode&) = delete;

  // The smallest dynamic block this encoder finds for the counts in hist:
  // the literal/length code chosen among the length limits given,
  // loosest first (a flatter code costs the data a little more, but its
  // lengths run-length code far better), each costed with a greedily
  // coded header until one makes the block larger than the one before; the
  // `keep` cheapest then get `rounds` of the finer header coding: each
  // run of equal lengths coded at least cost under the code-length code
  // of the coding before. Returns the block's size in bits (block type
  // and end of block included), its header in out.
  uint64_t Best(const Histogram& hist, const int* limits, int count, int keep, int rounds, Header& out);

 private:
  struct Candidate;
  static constexpr int kMaxCandidates = 8;
  CodeLengths builder_;
  std::unique_ptr<Candidate[]> candidates_;
};

}  // namespace quarvel::deflate
