// The device-shape check: one hand-made stream per rule broken (and its
// sound twin), and zlib's own streams at every level, fixed and dynamic.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/device_shape.h"

namespace quarvel::common {
namespace {

using Bytes = std::vector<uint8_t>;

// Deflate's bits, least significant first; Huffman codes most significant
// bit first.
class BitWriter {
 public:
  void Bits(uint32_t v, unsigned n) {
    for (unsigned i = 0; i < n; ++i) Bit((v >> i) & 1);
  }
  void Code(uint32_t code, unsigned len) {
    for (unsigned i = len; i-- > 0;) Bit((code >> i) & 1);
  }
  Bytes Done() {
    Bytes out = bytes_;
    return out;
  }

 private:
  void Bit(unsigned b) {
    if (used_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() |= static_cast<uint8_t>(b << (used_ % 8));
    ++used_;
  }
  Bytes bytes_;
  size_t used_ = 0;
};

struct ClSymbol {
  unsigned symbol;
  unsigned extra = 0;  // the repeat's extra bits
};

// A dynamic block header: HLIT, HDIST, a complete code-length code for the
// symbols used, then `sequence`; then the literal 0 and end of block are
// not written (the check reads headers only).
Bytes DynamicHeader(unsigned hlit, unsigned hdist, const std::vector<ClSymbol>& sequence, bool final_block = true) {
  std::vector<unsigned> used;
  for (const ClSymbol& s : sequence)
    if (std::find(used.begin(), used.end(), s.symbol) == used.end()) used.push_back(s.symbol);
  std::sort(used.begin(), used.end());
  // A complete code: 2^L - k symbols one bit shorter than the rest.
  const unsigned k = static_cast<unsigned>(used.size());
  unsigned L = 1;
  while ((1u << L) < k) ++L;
  unsigned lengths[19] = {};
  for (unsigned i = 0; i < k; ++i) lengths[used[i]] = i < (1u << L) - k ? L - 1 : L;
  // Canonical codes.
  unsigned count[8] = {}, next[8] = {};
  for (unsigned s = 0; s < 19; ++s) ++count[lengths[s]];
  count[0] = 0;
  for (unsigned l = 1, code = 0; l < 8; ++l) next[l] = code = (code + count[l - 1]) << 1;
  unsigned codes[19] = {};
  for (unsigned s = 0; s < 19; ++s)
    if (lengths[s]) codes[s] = next[lengths[s]]++;

  BitWriter w;
  w.Bits(final_block ? 1 : 0, 1);
  w.Bits(2, 2);
  w.Bits(hlit - 257, 5);
  w.Bits(hdist - 1, 5);
  w.Bits(19 - 4, 4);
  static const unsigned kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (unsigned i = 0; i < 19; ++i) w.Bits(lengths[kOrder[i]], 3);
  for (const ClSymbol& s : sequence) {
    w.Code(codes[s.symbol], lengths[s.symbol]);
    if (s.symbol == 16) w.Bits(s.extra, 2);
    if (s.symbol == 17) w.Bits(s.extra, 3);
    if (s.symbol == 18) w.Bits(s.extra, 7);
  }
  w.Bits(0, 16);  // room for what would follow
  return w.Done();
}

Bytes Zlib(const Bytes& deflate) {
  Bytes out(deflate.size() + 2);
  out[0] = 0x78;
  out[1] = 0xDA;
  std::copy(deflate.begin(), deflate.end(), out.begin() + 2);
  return out;
}

TEST(DeviceShape, HandMadeStreamsOnePerRule) {
  // Literal/length lengths: symbol 0 one bit, 1 and 256 two bits (complete).
  // Two 18s (138 and 116 zeros) write the 254 zeros of symbols 2..255.
  const std::vector<ClSymbol> lit = {{1}, {2}, {18, 127}, {18, 105}, {2}};
  auto with = [&](std::vector<ClSymbol> dist) {
    std::vector<ClSymbol> all = lit;
    all.insert(all.end(), dist.begin(), dist.end());
    return all;
  };
  BitWriter fixed_not_final;
  fixed_not_final.Bits(0, 1), fixed_not_final.Bits(1, 2), fixed_not_final.Bits(0, 16);
  BitWriter fixed;
  fixed.Bits(1, 1), fixed.Bits(1, 2), fixed.Bits(0, 16);
  BitWriter stored;
  stored.Bits(1, 1), stored.Bits(0, 2), stored.Bits(0, 5);
  stored.Bits(1, 16), stored.Bits(0xFFFE, 16), stored.Bits('x', 8);
  BitWriter reserved;
  reserved.Bits(1, 1), reserved.Bits(3, 2), reserved.Bits(0, 16);

  struct Case {
    const char* what;
    Bytes stream;
    Framing framing;
    size_t limit;
    ShapeRule rule;
  };
  const Case cases[] = {
      {"fixed, final", fixed.Done(), Framing::Raw, 2048, ShapeRule::InShape},
      {"dynamic, four distance codes of 2 bits", DynamicHeader(257, 4, with({{2}, {16, 0}})), Framing::Raw, 2048,
       ShapeRule::InShape},
      {"dynamic, one distance code of 1 bit", DynamicHeader(257, 1, with({{1}})), Framing::Raw, 2048,
       ShapeRule::InShape},
      {"zlib framing, dynamic", Zlib(DynamicHeader(257, 4, with({{2}, {16, 0}}))), Framing::Zlib, 9216,
       ShapeRule::InShape},
      {"stored block as a whole DAX frame", Zlib(stored.Done()), Framing::Zlib, 9216, ShapeRule::InShape},
      // 1: several blocks
      {"first block not final", fixed_not_final.Done(), Framing::Raw, 2048, ShapeRule::SeveralBlocks},
      {"first dynamic block not final", DynamicHeader(257, 1, with({{1}}), false), Framing::Raw, 2048,
       ShapeRule::SeveralBlocks},
      // 2: a stored deflate block in a CSO block
      {"stored block in a CSO block", stored.Done(), Framing::Raw, 2048, ShapeRule::StoredBlock},
      // 3: a repeat from the literal/length lengths into the distance lengths
      {"code 16 over the boundary", DynamicHeader(257, 4, {{2}, {2}, {18, 127}, {18, 104}, {2}, {16, 0}, {2}, {2}}), Framing::Raw,
       2048,
       ShapeRule::RepeatAcrossBoundary},
      {"code 16 opening the distance lengths", DynamicHeader(257, 4, with({{16, 1}})), Framing::Raw, 2048,
       ShapeRule::RepeatAcrossBoundary},
      {"code 17 over the boundary",
       DynamicHeader(260, 4, {{1}, {2}, {18, 127}, {18, 105}, {2}, {17, 3}, {1}}), Framing::Raw, 2048,
       ShapeRule::RepeatAcrossBoundary},
      // 4: incomplete codes
      {"distance code incomplete", DynamicHeader(257, 3, with({{2}, {2}, {2}})), Framing::Raw, 2048,
       ShapeRule::IncompleteCode},
      {"single distance code of 2 bits", DynamicHeader(257, 1, with({{2}})), Framing::Raw, 2048,
       ShapeRule::IncompleteCode},
      {"no distance code at all", DynamicHeader(257, 1, with({{0}})), Framing::Raw, 2048,
       ShapeRule::IncompleteCode},
      {"literal/length code incomplete", DynamicHeader(257, 1, {{1}, {0}, {18, 127}, {18, 105}, {2}, {1}}), Framing::Raw, 2048,
       ShapeRule::IncompleteCode},
      // 5: longer than the device's buffer
      {"CSO block over 2048 bytes", [&] { Bytes b = fixed.Done(); b.resize(2049); return b; }(), Framing::Raw, 2048,
       ShapeRule::TooLong},
      {"DAX frame over 9216 bytes", [&] { Bytes b = Zlib(stored.Done()); b.resize(9217); return b; }(), Framing::Zlib,
       9216, ShapeRule::TooLong},
      // not deflate at all
      {"reserved block type", reserved.Done(), Framing::Raw, 2048, ShapeRule::Malformed},
      {"bad zlib header", Bytes{0x78, 0x00, 0x03, 0x00}, Framing::Zlib, 9216, ShapeRule::Malformed},
      {"empty", Bytes{}, Framing::Raw, 2048, ShapeRule::Malformed},
      {"distance lengths over-subscribed", DynamicHeader(257, 3, with({{1}, {1}, {1}})), Framing::Raw, 2048,
       ShapeRule::Malformed},
      {"repeat past the last length", DynamicHeader(257, 2, with({{1}, {16, 3}})), Framing::Raw, 2048,
       ShapeRule::Malformed},
  };
  for (const Case& c : cases) {
    const DeviceShape shape = CheckDeviceShape(c.stream.data(), c.stream.size(), c.framing, c.limit);
    EXPECT_EQ(shape.rule, c.rule) << c.what << ": " << ShapeRuleText(shape.rule);
  }
}

Bytes Sample(size_t n, unsigned kind) {
  Bytes b(n);
  uint32_t x = 12345 + kind;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245 + 12345;
    switch (kind) {
      case 0: b[i] = static_cast<uint8_t>("the quick brown fox jumps over the lazy dog "[i % 44] ^ ((x >> 28) == 0)); break;
      case 1: b[i] = static_cast<uint8_t>(x >> 24); break;                       // random
      case 2: b[i] = static_cast<uint8_t>("abc"[i % 3]); break;                  // one distance only
      case 3: b[i] = static_cast<uint8_t>((x >> 27) < 20 ? 'a' + (x >> 29) : x >> 16); break;  // skewed
      default: b[i] = 0;
    }
  }
  return b;
}

// zlib's streams of many kinds of block, every level, fixed and default
// strategy, both framings: all in the device shape.
TEST(DeviceShape, ZlibStreamsAreInShape) {
  for (size_t n : {size_t{1}, size_t{100}, size_t{2048}, size_t{8192}}) {
    for (unsigned kind = 0; kind < 5; ++kind) {
      const Bytes in = Sample(n, kind);
      for (int level = 1; level <= 9; ++level) {
        for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
          for (Framing framing : {Framing::Raw, Framing::Zlib}) {
            z_stream zs{};
            ASSERT_EQ(deflateInit2(&zs, level, Z_DEFLATED, framing == Framing::Raw ? -15 : 15, 8, strategy), Z_OK);
            Bytes out(deflateBound(&zs, uLong(n)));
            zs.next_in = const_cast<uint8_t*>(in.data());
            zs.avail_in = uInt(n);
            zs.next_out = out.data();
            zs.avail_out = uInt(out.size());
            ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
            out.resize(zs.total_out);
            deflateEnd(&zs);
            const bool stored = (out[framing == Framing::Zlib ? 2 : 0] & 6) == 0;
            if (stored && framing == Framing::Raw) continue;  // such a CSO block is stored plain
            const DeviceShape shape = CheckDeviceShape(out.data(), out.size(), framing, 65536);
            EXPECT_TRUE(shape.Ok()) << "size " << n << ", kind " << kind << ", level " << level << ", strategy "
                                    << strategy << ": " << ShapeRuleText(shape.rule);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quarvel::common
