// The match finder: for the positions of a block, the matches the parse
// may use. Two ways to find them, both with the nearest three-byte match:
//
//   - hash chains of four-byte strings: each position looks at up to
//     `depth` earlier positions of the same hash, newest first; positions
//     inside a long match are not searched (only inserted), which makes
//     the chains the faster way on text;
//   - binary trees of the strings after each position, one tree per
//     four-byte hash: each position walks down up to `depth` nodes and
//     takes the newest string of each longer common prefix on the way,
//     comparing only past the prefix the walk already knows; it finds
//     more of the matches that save bytes, and every position pays the
//     walk, searched or not.
#pragma once

#include <cstdint>
#include <vector>

namespace quarvel::deflate {

// What the parse reads first about a position, in one place.
struct PositionSummary {
  uint16_t top;         // the longest match (0: none)
  uint16_t first;       // the first match's length: lengths 3..first take its distance
  uint8_t first_dsym;   // the distance symbol of the first match
  uint8_t second_dsym;  // of the second match (the first's when there is one only)
  uint8_t simple;       // 1: at most two matches, none longer than kShortTop
  uint8_t unused;
};

// The longest match a simple position has: lengths 3 to 10, two lanes of
// four, cover it.
inline constexpr int kShortTop = 10;

struct BlockMatches {
  // Position i's matches are item[begin[i]] .. item[begin[i + 1] - 1]:
  // Item(len, dist) with increasing lengths, each with the nearest
  // distance found for it (and so the cheapest distance code).
  std::vector<uint32_t> begin;
  std::vector<uint32_t> item;
  std::vector<PositionSummary> summary;  // n + 1 entries, the last empty
};

struct SearchLimits {
  bool trees;  // binary trees rather than hash chains
  int depth;   // chain candidates or tree nodes looked at per position
  // A match this long is taken as it is: the positions it covers are not
  // searched, except the first `head` after its start (where a longer
  // match may begin, as a lazy parse would find).
  int nice;
  int head;
};

class MatchFinder {
 public:
  // Finds the matches of in[0..n) into out (n <= 65536).
  void Find(const uint8_t* in, int n, const SearchLimits& limits, BlockMatches& out);

 private:
  void Prepare(const uint8_t* in, int n, BlockMatches& out);
  int NewestThree(int i);
  template <bool kFar>
  void FindInChains(const uint8_t* in, int n, const SearchLimits& limits, BlockMatches& out);
  template <bool kFar>
  void FindInTrees(const uint8_t* in, int n, const SearchLimits& limits, BlockMatches& out);
  template <bool kFar>
  int WalkTree(const uint8_t* in, int i, int n, int depth, bool search, int best, int found, uint32_t* m);

  // Positions plus one, 0 for none: 16 bits keep the tables small (the
  // last position of a 64 KiB block, which starts no match, is left out).
  std::vector<uint16_t> head4_;  // by hash of four bytes: the newest position
  std::vector<uint16_t> head3_;  // by hash of three bytes: the newest position
  // Chains: the previous position with the same four-byte hash. Trees:
  // each position's subtrees of smaller and of larger strings.
  std::vector<uint16_t> prev_, larger_;
  std::vector<uint16_t> hash3_, hash4_;  // by position
};

}  // namespace quarvel::deflate
