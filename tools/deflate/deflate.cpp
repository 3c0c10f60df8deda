#include "deflate.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "header.h"
#include "huffman.h"
#include "match_finder.h"
#include "parse.h"
#include "symbols.h"

namespace quarvel::deflate {
namespace {

// ---------------------------------------------------------------- effort table
//
// What each effort does. The matches: hash chains or binary trees
// (match_finder.h), depth candidates or nodes per position, positions
// inside a match of nice bytes or more not searched past the first head.
// Then a lazy parse for the first statistics and `passes` optimal parses,
// each under the costs of the parse before; the literal/length code is
// chosen among length limits, the `keep` best with `rounds` of the finer
// header coding (header.h).
//
// Measured with the converters on the two benchmark images (level 9 set
// to each effort; image 1: libraries, text, zeros, video; image 2: more
// text, scripts and small executables), size as a share of the image and
// CPU seconds on two threads, the read-back check included:
//
//   effort                  CSO image 1     image 2         DAX image 1     image 2
//   1  chains 4, nice 8     48.902 % 17.5   39.764 % 12.0   44.143 % 13.3   35.140 %  9.4
//   2  chains 8, nice 8     48.829 % 17.7   39.657 % 12.1   44.007 % 13.5   34.961 %  9.5
//   3  chains 8, nice 12    48.772 % 19.1   39.579 % 13.3   43.940 % 14.9   34.852 % 10.8
//   4  chains 16, nice 16   48.732 % 20.0   39.509 % 14.0   43.854 % 16.1   34.724 % 11.9
//   5  + a second parse     48.709 % 22.3   39.474 % 16.1   43.828 % 19.1   34.680 % 14.1
//   6  chains 16, nice 32   48.685 % 25.8   39.431 % 18.2   43.795 % 22.1   34.611 % 17.1
//   7  chains 32, nice 64   48.663 % 28.3   39.393 % 21.4   43.747 % 27.4   34.535 % 21.5
//   8  trees 16, nice 128   48.650 % 34.8   39.370 % 26.5   43.717 % 35.9   34.485 % 28.0
//   zlib 9 (bench/)         49.305 % 15.8   40.094 % 11.4   44.232 % 14.8   35.120 % 17.7
//
// (These seconds are from before a second round of speed-ups that took 12
// to 14 % of the instructions off efforts 7 and 8, the ones measured (the
// others run the same code), the files the same to a few hundred bytes;
// the level table in tools/common/codec.cpp has the seconds after it.)
//
// Effort 9 (trees 32) gains a few hundredths of a point more. On text the
// search and the optimal parse cost most and gain least over zlib 9, which
// runs through long matches without searching inside them: there,
// skipping the positions inside long matches but the first after their
// start (the starts of a lazy parse) keeps most of the gain of searching
// every position for far less time, and for DAX frames the trees find the
// matches that make up the rest of the size. All the figures:
// bench/deflate_results.md.
struct Effort {
  bool trees;
  int depth;
  int nice;
  int head;
  int passes;
  int keep;
  int rounds;
};
constexpr Effort kEfforts[kMaxEffort + 1] = {
    {false, 0, 0, 0, 0, 0, 0},    // unused
    {false, 4, 8, 1, 1, 1, 1},    // 1
    {false, 8, 8, 1, 1, 1, 1},    // 2
    {false, 8, 12, 2, 1, 1, 2},   // 3
    {false, 16, 16, 2, 1, 1, 2},  // 4
    {false, 16, 16, 2, 2, 1, 2},  // 5
    {false, 16, 32, 2, 2, 2, 2},  // 6
    {false, 32, 64, 2, 2, 2, 2},  // 7
    {true, 16, 128, 0, 2, 2, 2},  // 8
    {true, 32, 128, 0, 2, 2, 2},  // 9
};

// The length limits the literal/length code is chosen among.
constexpr int kLimits[] = {15, 10, 9, 8, 7, 6, 5};

// Writes bits least significant first into a buffer with room to spare.
class BitWriter {
 public:
  explicit BitWriter(uint8_t* out) : p_(out) {}

  void Put(uint64_t value, int bits) {
    acc_ |= value << count_;
    count_ += bits;
    if (count_ >= 32) {
      const uint32_t low = static_cast<uint32_t>(acc_);
      p_[0] = static_cast<uint8_t>(low);
      p_[1] = static_cast<uint8_t>(low >> 8);
      p_[2] = static_cast<uint8_t>(low >> 16);
      p_[3] = static_cast<uint8_t>(low >> 24);
      p_ += 4;
      acc_ >>= 32;
      count_ -= 32;
    }
  }
  // Pads the last byte with zero bits; returns the end of the data.
  uint8_t* Finish() {
    while (count_ > 0) {
      *p_++ = static_cast<uint8_t>(acc_);
      acc_ >>= 8;
      count_ -= 8;
    }
    count_ = 0;
    return p_;
  }

 private:
  uint8_t* p_;
  uint64_t acc_ = 0;
  int count_ = 0;
};

// The dynamic block's header: HLIT, HDIST, HCLEN, the code-length code and
// the run-length coded lengths.
void WriteHeader(const Header& h, BitWriter& w) {
  w.Put(static_cast<uint32_t>(h.hlit - 257), 5);
  w.Put(static_cast<uint32_t>(h.hdist - 1), 5);
  w.Put(static_cast<uint32_t>(h.hclen - 4), 4);
  for (int k = 0; k < h.hclen; ++k) w.Put(h.cl[kCodeLengthOrder[k]], 3);
  uint16_t cl_code[kCodeLengthSymbols];
  CanonicalCodes(h.cl, kCodeLengthSymbols, cl_code);
  for (int k = 0; k < h.count; ++k) {
    const int sym = h.items[k].sym;
    w.Put(cl_code[sym], h.cl[sym]);
    if (int extra = ExtraBitsOfCodeLength(sym)) w.Put(h.items[k].extra, extra);
  }
}

// The parse's items in the given codes, then the end of the block.
void WriteItems(const Parse& p, const uint8_t* litlen_len, const uint16_t* litlen_code, const uint8_t* dist_len,
                const uint16_t* dist_code, BitWriter& w) {
  const Tables& t = SymbolTables();
  for (size_t k = 0; k < p.count; ++k) {
    const uint32_t item = p.items[k];
    const uint32_t dist = ItemDist(item);
    const uint32_t len = ItemLen(item);
    if (dist == 0) {
      w.Put(litlen_code[len], litlen_len[len]);
      continue;
    }
    const int ls = t.length_symbol[len];
    const int ds = DistanceSymbol(static_cast<int>(dist));
    w.Put(litlen_code[ls] | uint64_t{len - t.length_base[ls]} << litlen_len[ls], litlen_len[ls] + LengthExtraBits(ls));
    w.Put(dist_code[ds] | uint64_t{dist - t.distance_base[ds]} << dist_len[ds], dist_len[ds] + DistanceExtraBits(ds));
  }
  w.Put(litlen_code[kEndOfBlock], litlen_len[kEndOfBlock]);
}

}  // namespace

struct Encoder::Work {
  MatchFinder finder;
  BlockMatches matches;
  Parser parser;
  Parse parse[2];
  CostModel costs;
  DynamicCode code;
  Header header;
  std::vector<uint8_t> scratch;

  bool Noise(size_t n) const;
  size_t Write(const Parse& p, bool fixed, uint8_t* out);
};

// True when the lazy parse (whose statistics are in costs) costs almost 8
// bits a byte under its own statistics (about its entropy): noise, or
// nearly. Such a block keeps its lazy parse and a plainly coded header,
// since the optimal parse would gain a few bytes at most on data with so
// few matches, and it is most often stored anyway. The choice depends on
// the bytes only, never on the room given, so the stream made is the same
// whatever the room.
bool Encoder::Work::Noise(size_t n) const {
  const Histogram& h = parse[0].histogram;
  uint64_t estimate = uint64_t{h.extra_bits} * kCostScale;
  for (int s = 0; s < kLitLenSymbols; ++s) estimate += uint64_t{h.litlen[s]} * costs.litlen[s];
  for (int s = 0; s < kDistSymbols; ++s) estimate += uint64_t{h.dist[s]} * costs.dist[s];
  return estimate >= uint64_t{n} * 8 * kCostScale * 15 / 16;
}

size_t Encoder::Work::Write(const Parse& p, bool fixed, uint8_t* out) {
  BitWriter w(out);
  if (fixed) {
    const Tables& t = SymbolTables();
    w.Put(1 | 1 << 1, 3);  // final, fixed Huffman
    WriteItems(p, t.fixed_litlen, t.fixed_litlen_code, t.fixed_distance, t.fixed_distance_code, w);
  } else {
    w.Put(1 | 2 << 1, 3);  // final, dynamic Huffman
    WriteHeader(header, w);
    uint16_t litlen_code[kLitLenSymbols];
    uint16_t dist_code[kDistSymbols];
    CanonicalCodes(header.litlen, kLitLenSymbols, litlen_code);
    CanonicalCodes(header.dist, kDistSymbols, dist_code);
    WriteItems(p, header.litlen, litlen_code, header.dist, dist_code, w);
  }
  return static_cast<size_t>(w.Finish() - out);
}

Encoder::Encoder() : work_(std::make_unique<Work>()) {}
Encoder::~Encoder() = default;

size_t Encoder::Deflate(const uint8_t* in, size_t n, uint8_t* out, size_t capacity, const EncoderSettings& settings,
                        Framing framing) {
  if (n > kMaxBlockSize) throw std::invalid_argument("deflate: block larger than 64 KiB");
  const Effort& e = kEfforts[std::clamp(settings.effort, kMinEffort, kMaxEffort)];
  Work& w = *work_;
  const int size = static_cast<int>(n);
  const size_t wrap = framing == Framing::Zlib ? 6 : 0;
  if (capacity < wrap) return 0;

  w.finder.Find(in, size, SearchLimits{e.trees, e.depth, e.nice, e.head}, w.matches);
  w.parser.Lazy(in, size, w.matches, w.parse[0]);
  w.costs.FromCounts(w.parse[0].histogram);
  const bool noise = w.Noise(n);
  int last = 0;
  for (int pass = 0; pass < e.passes && !noise; ++pass) {
    if (pass > 0) w.costs.FromCounts(w.parse[1].histogram);
    w.parser.Optimal(in, size, w.matches, w.costs, w.parse[1]);
    last = 1;
  }
  const Parse& p = w.parse[last];
  const uint64_t dynamic = w.code.Best(p.histogram, kLimits, static_cast<int>(std::size(kLimits)),
                                       noise ? 0 : e.keep, noise ? 0 : e.rounds, w.header);
  const uint64_t fixed = FixedBlockBits(p.histogram);
  const bool use_fixed = fixed <= dynamic;
  const size_t bytes = static_cast<size_t>(((use_fixed ? fixed : dynamic) + 7) / 8) + wrap;
  if (bytes > capacity) return 0;

  if (w.scratch.size() < bytes + 16) w.scratch.resize(bytes + 16);
  const size_t written = w.Write(p, use_fixed, w.scratch.data());
  if (written + wrap != bytes) throw std::logic_error("deflate: the stream's size differs from its cost");
  uint8_t* data = out;
  if (framing == Framing::Zlib) {
    // CMF: deflate, 32 KiB window; FLG: the "maximum compression" level and
    // the check bits that make CMF * 256 + FLG a multiple of 31.
    out[0] = 0x78;
    out[1] = 0xDA;
    data = out + 2;
  }
  std::memcpy(data, w.scratch.data(), written);
  if (framing == Framing::Zlib) {
    const uint32_t adler = Adler32(in, n);
    uint8_t* tail = data + written;
    tail[0] = static_cast<uint8_t>(adler >> 24);
    tail[1] = static_cast<uint8_t>(adler >> 16);
    tail[2] = static_cast<uint8_t>(adler >> 8);
    tail[3] = static_cast<uint8_t>(adler);
  }
  return written + wrap;
}

uint32_t Adler32(const uint8_t* data, size_t n, uint32_t adler) {
  uint32_t a = adler & 0xFFFF, b = adler >> 16;
  while (n > 0) {
    // 5552 bytes keep b below 2^32 before the reduction.
    size_t chunk = std::min<size_t>(n, 5552);
    n -= chunk;
    while (chunk--) {
      a += *data++;
      b += a;
    }
    a %= 65521;
    b %= 65521;
  }
  return b << 16 | a;
}

}  // namespace quarvel::deflate
