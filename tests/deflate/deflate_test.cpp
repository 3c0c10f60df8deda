// Our deflate encoder: every stream inflates back with zlib and has the
// device shape, at every effort, in both framings, for blocks of every kind
// and the sizes that matter; its edges (capacity, size limit, reuse of its
// memory) and its output compared with zlib's size.
#include "deflate/deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/device_shape.h"
#include "next_random.h"

namespace {

using quarvel::deflate::Encoder;
using quarvel::deflate::EncoderSettings;
using quarvel::deflate::Framing;
using quarvel::deflate::kMaxBlockSize;
using quarvel::deflate::kMaxEffort;
using quarvel::deflate::kMinEffort;
using Bytes = std::vector<uint8_t>;
using quarvel::test::Next;

// Kinds of block content, each made to the size asked.
Bytes Zeros(size_t n) { return Bytes(n, 0); }
Bytes OneByte(size_t n) { return Bytes(n, 0xA7); }
Bytes Random(size_t n) {
  Bytes b(n);
  uint32_t seed = static_cast<uint32_t>(n) * 7919u + 1;
  for (uint8_t& x : b) x = static_cast<uint8_t>(Next(seed));
  return b;
}
Bytes Text(size_t n) {
  static const char* const words[] = {"the ", "disc ", "image ", "block ", "frame ", "of ", "and ", "a ",
                                      "reader ", "plays ", "compressed ", "sector ", "game, ", "file. ", "\n"};
  Bytes b;
  uint32_t seed = 42;
  while (b.size() < n) {
    const char* w = words[Next(seed) % 15];
    b.insert(b.end(), w, w + std::strlen(w));
  }
  b.resize(n);
  return b;
}
// Like a program's data: little-endian counters, pointers and small runs.
Bytes Binary(size_t n) {
  Bytes b(n);
  uint32_t seed = 9;
  for (size_t i = 0; i < n; ++i) {
    size_t word = i / 4;
    uint32_t v = word % 16 < 8 ? static_cast<uint32_t>(0x08040000 + word * 4) : Next(seed) % 64;
    b[i] = static_cast<uint8_t>(v >> (8 * (i % 4)));
  }
  return b;
}
// Text and noise in turns: literals of every value, matches between.
Bytes Mixed(size_t n) {
  Bytes t = Text(n), r = Random(n), b(n);
  for (size_t i = 0; i < n; ++i) b[i] = (i / 300) % 2 ? r[i] : t[i];
  return b;
}
// Repeats at distances long and short, so that every length and distance
// code is used.
Bytes Echoes(size_t n) {
  Bytes b = Random(n);
  uint32_t seed = 77;
  for (size_t i = 300; i < n;) {
    size_t len = 3 + Next(seed) % 256;
    size_t dist = 1 + Next(seed) % std::min<size_t>(i, 32768);
    for (size_t k = 0; k < len && i < n; ++k, ++i) b[i] = b[i - dist];
    i += Next(seed) % 8;
  }
  return b;
}

struct Kind {
  const char* name;
  Bytes (*make)(size_t);
};
const Kind kKinds[] = {{"zeros", Zeros}, {"one byte", OneByte}, {"random", Random}, {"text", Text},
                       {"binary", Binary}, {"mixed", Mixed},      {"echoes", Echoes}};

// Inflates a stream with zlib; the whole stream must be used.
bool Inflate(const uint8_t* data, size_t n, Framing framing, size_t expected, Bytes& out) {
  out.assign(expected + 1, 0);
  z_stream zs{};
  if (inflateInit2(&zs, framing == Framing::Raw ? -15 : 15) != Z_OK) return false;
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = static_cast<uInt>(n);
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  int ret = inflate(&zs, Z_FINISH);
  bool ok = ret == Z_STREAM_END && zs.avail_in == 0;
  out.resize(out.size() - zs.avail_out);
  inflateEnd(&zs);
  return ok;
}

quarvel::common::Framing CommonFraming(Framing f) {
  return f == Framing::Raw ? quarvel::common::Framing::Raw : quarvel::common::Framing::Zlib;
}

// Compresses with room to spare, then checks the round trip and the shape.
void RoundTrip(Encoder& encoder, const Bytes& in, int effort, Framing framing, Bytes* stream = nullptr) {
  Bytes out(in.size() + in.size() / 8 + 64);
  EncoderSettings settings;
  settings.effort = effort;
  size_t n = encoder.Deflate(in.data(), in.size(), out.data(), out.size(), settings, framing);
  ASSERT_GT(n, 0u);
  Bytes back;
  ASSERT_TRUE(Inflate(out.data(), n, framing, in.size(), back));
  ASSERT_EQ(back, in);
  quarvel::common::DeviceShape shape = quarvel::common::CheckDeviceShape(out.data(), n, CommonFraming(framing), n);
  ASSERT_TRUE(shape.Ok()) << quarvel::common::ShapeRuleText(shape.rule) << " at byte " << shape.offset;
  if (framing == Framing::Zlib) {
    ASSERT_EQ(out[0], 0x78);
    ASSERT_EQ(out[1], 0xDA);
  }
  if (stream) stream->assign(out.begin(), out.begin() + static_cast<ptrdiff_t>(n));
}

TEST(DeflateEncoder, EveryKindSizeEffortAndFramingRoundTripsInShape) {
  const size_t sizes[] = {0, 1, 2, 3, 4, 257, 2047, 2048, 8191, 8192};
  Encoder encoder;  // one encoder for all: its memory is reused block after block
  for (const Kind& kind : kKinds) {
    for (size_t size : sizes) {
      Bytes in = kind.make(size);
      for (int effort = kMinEffort; effort <= kMaxEffort; ++effort) {
        for (Framing framing : {Framing::Raw, Framing::Zlib}) {
          SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(size) + " bytes, effort " +
                       std::to_string(effort) + (framing == Framing::Raw ? ", raw" : ", zlib"));
          RoundTrip(encoder, in, effort, framing);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

TEST(DeflateEncoder, TheLargestBlockRoundTripsInShape) {
  Encoder encoder;
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    Bytes in = kind.make(kMaxBlockSize);
    for (int effort : {kMinEffort, kMaxEffort}) {
      RoundTrip(encoder, in, effort, Framing::Zlib);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(DeflateEncoder, ABlockLargerThanTheLimitIsRefused) {
  Encoder encoder;
  Bytes in(kMaxBlockSize + 1), out(2 * kMaxBlockSize);
  EXPECT_THROW(encoder.Deflate(in.data(), in.size(), out.data(), out.size(), {}, Framing::Raw),
               std::invalid_argument);
}

TEST(DeflateEncoder, CapacityIsKeptToTheByte) {
  Encoder encoder;
  EncoderSettings settings;
  settings.effort = kMaxEffort;
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    Bytes in = kind.make(2048);
    for (Framing framing : {Framing::Raw, Framing::Zlib}) {
      Bytes whole(4096);
      size_t n = encoder.Deflate(in.data(), in.size(), whole.data(), whole.size(), settings, framing);
      ASSERT_GT(n, 0u);
      // Exactly enough room: the same stream. One byte less: "does not fit",
      // and nothing written past the room given.
      Bytes exact(n + 16, 0xEE);
      EXPECT_EQ(encoder.Deflate(in.data(), in.size(), exact.data(), n, settings, framing), n);
      EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(n), exact.begin()));
      Bytes short_room(n + 16, 0xEE);
      EXPECT_EQ(encoder.Deflate(in.data(), in.size(), short_room.data(), n - 1, settings, framing), 0u);
      for (size_t k = n - 1; k < short_room.size(); ++k) ASSERT_EQ(short_room[k], 0xEE) << k;
    }
  }
  // Noise does not fit in the block it came from: the caller stores it.
  Bytes noise = Random(2048), out(2047);
  EXPECT_EQ(encoder.Deflate(noise.data(), noise.size(), out.data(), out.size(), settings, Framing::Raw), 0u);
}

TEST(DeflateEncoder, OutputDependsOnlyOnInputEffortAndFraming) {
  // A fresh encoder and one that has compressed larger and other blocks
  // before give the same bytes; so does an effort out of range and the
  // nearest one in range.
  Encoder used;
  Bytes big = Echoes(kMaxBlockSize), junk(kMaxBlockSize + 1024);
  used.Deflate(big.data(), big.size(), junk.data(), junk.size(), {}, Framing::Zlib);
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    Bytes in = kind.make(8192);
    for (int effort = kMinEffort; effort <= kMaxEffort; ++effort) {
      Encoder fresh;
      Bytes a, b;
      RoundTrip(fresh, in, effort, Framing::Raw, &a);
      RoundTrip(used, in, effort, Framing::Raw, &b);
      EXPECT_EQ(a, b) << effort;
    }
    Bytes low, high, one, nine;
    RoundTrip(used, in, kMinEffort - 5, Framing::Raw, &low);
    RoundTrip(used, in, kMinEffort, Framing::Raw, &one);
    RoundTrip(used, in, kMaxEffort + 5, Framing::Raw, &high);
    RoundTrip(used, in, kMaxEffort, Framing::Raw, &nine);
    EXPECT_EQ(low, one);
    EXPECT_EQ(high, nine);
  }
}

TEST(DeflateEncoder, SmallerThanZlibsBestOnTextAndProgramData) {
  // The point of the encoder: at its best effort, block for block, it beats
  // zlib 9 on the data it is made for, and its fastest effort is no worse
  // than zlib 1.
  size_t ours_best = 0, ours_fast = 0, zlib_best = 0, zlib_fast = 0;
  Encoder encoder;
  Bytes out(4096);
  for (Bytes (*make)(size_t) : {Text, Binary, Mixed, Echoes}) {
    Bytes data = make(16 * 2048);
    for (size_t at = 0; at < data.size(); at += 2048) {
      for (int effort : {kMinEffort, kMaxEffort}) {
        EncoderSettings settings;
        settings.effort = effort;
        size_t n = encoder.Deflate(data.data() + at, 2048, out.data(), out.size(), settings, Framing::Raw);
        (effort == kMaxEffort ? ours_best : ours_fast) += n;
      }
      for (int level : {1, 9}) {
        z_stream zs{};
        ASSERT_EQ(deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        zs.next_in = data.data() + at;
        zs.avail_in = 2048;
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
        (level == 9 ? zlib_best : zlib_fast) += out.size() - zs.avail_out;
        deflateEnd(&zs);
      }
    }
  }
  EXPECT_LT(ours_best, zlib_best);
  EXPECT_LE(ours_fast, zlib_fast);
  EXPECT_LE(ours_best, ours_fast);
}

TEST(DeflateEncoder, Adler32MatchesZlibs) {
  for (size_t n : {size_t{0}, size_t{1}, size_t{5552}, size_t{5553}, size_t{65536}}) {
    Bytes b = Random(n);
    if (n > 0) std::memset(b.data(), 0xFF, n / 2);  // the largest sums
    uLong want = adler32(1, b.data(), static_cast<uInt>(n));
    EXPECT_EQ(quarvel::deflate::Adler32(b.data(), n), want) << n;
  }
}

}  // namespace
