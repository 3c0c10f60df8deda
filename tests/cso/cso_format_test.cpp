// The CSO format library in memory: round trips, the files it writes, files
// of other writers (version 0, index shift, padding), and every damage a
// reader must refuse.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "common/bytes.h"
#include "common/codec.h"
#include "common/error.h"
#include "common/files.h"
#include "cso/convert.h"
#include "cso/cso.h"
#include "fuzz/null_sink.h"
#include "test_data.h"

namespace {

using quarvel::common::Error;
using quarvel::common::MemorySink;
using quarvel::common::MemorySource;
using quarvel::test::Fill;
using quarvel::test::MakeData;
namespace cso = quarvel::cso;

std::vector<uint8_t> Compress(const std::vector<uint8_t>& image, int level, unsigned threads) {
  MemorySource in(image.data(), image.size(), "in.iso");
  MemorySink out("out.cso");
  quarvel::common::ConvertOptions o;
  o.level = level;
  o.threads = threads;
  uint64_t written = cso::Compress(in, out, o);
  EXPECT_EQ(written, out.Data().size());
  return out.Data();
}

std::vector<uint8_t> Decompress(const std::vector<uint8_t>& file, unsigned threads = 2) {
  MemorySource in(file.data(), file.size(), "in.cso");
  MemorySink out("out.iso");
  quarvel::common::ConvertOptions o;
  o.threads = threads;
  cso::Decompress(in, out, o);
  return out.Data();
}

// Raw deflate with zlib, as another writer would make it.
std::vector<uint8_t> RawDeflate(const uint8_t* p, size_t n, int level = 9) {
  std::vector<uint8_t> out(n + 64);
  z_stream zs{};
  deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  zs.next_in = const_cast<uint8_t*>(p);
  zs.avail_in = static_cast<uInt>(n);
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// ---------------------------------------------------------------- round trips

struct RoundTrip {
  size_t size;
  Fill fill;
};

class CsoRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(CsoRoundTrip, EveryLevelGivesTheImageBackExactly) {
  const auto image = MakeData(GetParam().size, GetParam().fill);
  for (int level : {1, 5, 9}) {
    for (unsigned threads : {1u, 3u}) {
      auto file = Compress(image, level, threads);
      ASSERT_EQ(Decompress(file, threads), image) << "level " << level << ", threads " << threads;
    }
  }
}

// Sizes around the block (2048) and the pipeline's batch (128 blocks).
INSTANTIATE_TEST_SUITE_P(Sizes, CsoRoundTrip,
                         ::testing::Values(RoundTrip{0, Fill::Zeros}, RoundTrip{1, Fill::Text},
                                           RoundTrip{2047, Fill::Text}, RoundTrip{2048, Fill::Text},
                                           RoundTrip{2049, Fill::Noise}, RoundTrip{2048 * 128, Fill::Mixed},
                                           RoundTrip{2048 * 128 + 1, Fill::Mixed},
                                           RoundTrip{2048 * 300 + 777, Fill::Mixed},
                                           RoundTrip{100000, Fill::Noise}, RoundTrip{100000, Fill::Zeros}));

TEST(CsoWriter, WritesVersion1WithIndexThatCoversTheFile) {
  const auto image = MakeData(2048 * 5 + 100, Fill::Mixed);  // text, noise, zeros, text, noise, text
  const auto file = Compress(image, 9, 2);
  ASSERT_GE(file.size(), 24u + 7 * 4);
  EXPECT_EQ(std::memcmp(file.data(), "CISO", 4), 0);
  EXPECT_EQ(quarvel::common::LoadLE32(&file[4]), 24u);
  EXPECT_EQ(quarvel::common::LoadLE64(&file[8]), image.size());
  EXPECT_EQ(quarvel::common::LoadLE32(&file[16]), 2048u);
  EXPECT_EQ(file[20], 1);
  EXPECT_EQ(file[21], 0);
  auto entry = [&](int n) { return quarvel::common::LoadLE32(&file[24 + 4 * n]); };
  EXPECT_EQ(entry(0), 24u + 7 * 4);  // data right after the index
  EXPECT_EQ(entry(6) & 0x7FFFFFFF, file.size());
  // Noise does not deflate smaller: stored as is, 2048 bytes.
  EXPECT_TRUE(entry(1) & 0x80000000u);
  EXPECT_EQ((entry(2) & 0x7FFFFFFF) - (entry(1) & 0x7FFFFFFF), 2048u);
  // Text and zeros are deflated.
  EXPECT_FALSE(entry(0) & 0x80000000u);
  EXPECT_FALSE(entry(2) & 0x80000000u);
  EXPECT_LT(entry(3) - entry(2), 100u);
}

TEST(CsoWriter, EmptyImageIsHeaderAndOneEntry) {
  const auto file = Compress({}, 9, 1);
  ASSERT_EQ(file.size(), 28u);
  EXPECT_EQ(quarvel::common::LoadLE32(&file[24]), 28u);
  EXPECT_TRUE(Decompress(file).empty());
}

TEST(CsoWriter, LevelOneIsNoSmallerThanLevelNine) {
  const auto image = MakeData(2048 * 64, Fill::Text);
  EXPECT_LE(Compress(image, 9, 2).size(), Compress(image, 1, 2).size());
}

TEST(CsoIndexShift, SmallestShiftThatFitsEveryPosition) {
  const uint64_t GiB = uint64_t{1} << 30;
  EXPECT_EQ(cso::ChooseIndexShift(0, 2048), 0);
  EXPECT_EQ(cso::ChooseIndexShift(GiB, 2048), 0);
  // Just under 2 GiB the image fits, but header and index (4 bytes per
  // block) push the end of the data past 2^31.
  EXPECT_EQ(cso::ChooseIndexShift(2 * GiB - (4 << 20), 2048), 0);
  EXPECT_EQ(cso::ChooseIndexShift(2 * GiB - (4 << 20) + (16 << 10), 2048), 1);
  EXPECT_EQ(cso::ChooseIndexShift(3 * GiB, 2048), 1);
  EXPECT_EQ(cso::ChooseIndexShift(6 * GiB, 2048), 2);
  EXPECT_EQ(cso::ChooseIndexShift(uint64_t{1} << 40, 2048), 10);
}

// ----------------------------------------------- files of other writers

struct BlockSpec {
  std::vector<uint8_t> stored;  // the bytes in the file
  bool as_is;
};

// A CSO file put together by hand: header fields as given, blocks padded to
// 1 << shift with `pad_byte`.
std::vector<uint8_t> BuildCso(uint64_t image_size, uint32_t block_size, uint8_t version, uint8_t shift,
                              const std::vector<BlockSpec>& blocks, uint32_t header_size_field = 24,
                              uint8_t pad_byte = 0) {
  std::vector<uint8_t> f(24 + 4 * (blocks.size() + 1));
  std::memcpy(f.data(), "CISO", 4);
  quarvel::common::StoreLE32(&f[4], header_size_field);
  quarvel::common::StoreLE64(&f[8], image_size);
  quarvel::common::StoreLE32(&f[16], block_size);
  f[20] = version;
  f[21] = shift;
  f[22] = 0xAB;  // unused bytes: anything
  f[23] = 0xCD;
  const size_t align = size_t{1} << shift;
  auto pad = [&] {
    while (f.size() % align) f.push_back(pad_byte);
  };
  pad();
  for (size_t n = 0; n < blocks.size(); ++n) {
    quarvel::common::StoreLE32(&f[24 + 4 * n],
                               static_cast<uint32_t>(f.size() >> shift) | (blocks[n].as_is ? 0x80000000u : 0));
    f.insert(f.end(), blocks[n].stored.begin(), blocks[n].stored.end());
    pad();
  }
  quarvel::common::StoreLE32(&f[24 + 4 * blocks.size()], static_cast<uint32_t>(f.size() >> shift));
  return f;
}

TEST(CsoReader, ReadsVersion0WithShiftPaddingAndOldHeaderSize) {
  const auto image = MakeData(2048 * 3 + 500, Fill::Mixed);
  const uint8_t* p = image.data();
  std::vector<BlockSpec> blocks = {
      {RawDeflate(p, 2048), false},
      {std::vector<uint8_t>(p + 2048, p + 4096), true},
      {RawDeflate(p + 4096, 2048), false},
      {RawDeflate(p + 6144, 500), false},
  };
  for (uint8_t version : {0, 1}) {
    for (uint8_t shift : {0, 2, 11}) {
      auto file = BuildCso(image.size(), 2048, version, shift, blocks, /*header size garbage*/ 0xDEADBEEF, 0x5A);
      EXPECT_EQ(Decompress(file), image) << "version " << int(version) << ", shift " << int(shift);
    }
  }
}

TEST(CsoReader, ReadsLargerBlockSizes) {
  const auto image = MakeData(65536 + 3000, Fill::Text);
  std::vector<BlockSpec> blocks = {{RawDeflate(image.data(), 65536), false},
                                   {std::vector<uint8_t>(image.begin() + 65536, image.end()), true}};
  EXPECT_EQ(Decompress(BuildCso(image.size(), 65536, 1, 0, blocks)), image);
}

TEST(CsoReader, AcceptsADeflatedBlockCutOffAfterItIsFull) {
  // The block's data is complete but its end marker is missing: the reader
  // stops when the block is full.
  const auto image = MakeData(2048, Fill::Text);
  std::vector<uint8_t> data(2048 + 64);
  z_stream zs{};
  deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  zs.next_in = const_cast<uint8_t*>(image.data());
  zs.avail_in = 2048;
  zs.next_out = data.data();
  zs.avail_out = static_cast<uInt>(data.size());
  ASSERT_EQ(deflate(&zs, Z_SYNC_FLUSH), Z_OK);  // everything out, no final block
  data.resize(zs.total_out);
  deflateEnd(&zs);
  EXPECT_EQ(Decompress(BuildCso(2048, 2048, 1, 0, {{data, false}})), image);
}

// ----------------------------------------------------------------- damage

struct Damage {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> apply;
  const char* message;  // part of the error text
};

// The file the damage is done to: three deflated blocks and one stored,
// last block partial (image 3 * 2048 + 1000 bytes), shift 0.
std::vector<uint8_t> GoodFile() {
  const auto image = MakeData(2048 * 3 + 1000, Fill::Text);
  const uint8_t* p = image.data();
  auto noise = MakeData(2048, Fill::Noise);
  std::vector<uint8_t> img(image);
  std::copy(noise.begin(), noise.end(), img.begin() + 2048);
  return BuildCso(img.size(), 2048, 1, 0,
                  {{RawDeflate(p, 2048), false},
                   {noise, true},
                   {RawDeflate(p + 4096, 2048), false},
                   {RawDeflate(p + 6144, 1000), false}});
}

void SetEntry(std::vector<uint8_t>& f, int n, uint32_t v) { quarvel::common::StoreLE32(&f[24 + 4 * n], v); }
uint32_t Entry(const std::vector<uint8_t>& f, int n) { return quarvel::common::LoadLE32(&f[24 + 4 * n]); }

class CsoDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(CsoDamage, IsRefusedWithAMessageNamingTheFile) {
  auto file = GoodFile();
  ASSERT_EQ(Decompress(file).size(), 2048u * 3 + 1000);
  GetParam().apply(file);
  for (unsigned threads : {1u, 3u}) {
    try {
      Decompress(file, threads);
      FAIL() << "accepted";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
      EXPECT_EQ(e.Path(), "in.cso");
    }
  }
}

const uint32_t kDataStart = 24 + 5 * 4;

INSTANTIATE_TEST_SUITE_P(
    Refusals, CsoDamage,
    ::testing::Values(
        Damage{"BadMagic", [](auto& f) { f[0] = 'Z'; }, "not a CSO file"},
        Damage{"TooShortForMagic", [](auto& f) { f.resize(3); }, "not a CSO file"},
        Damage{"HeaderCut", [](auto& f) { f.resize(20); }, "truncated CSO file: the header is incomplete"},
        Damage{"Version2", [](auto& f) { f[20] = 2; }, "CSO version 2 is not supported"},
        Damage{"Version9", [](auto& f) { f[20] = 9; }, "unknown CSO version 9"},
        Damage{"BlockSizeSmall", [](auto& f) { quarvel::common::StoreLE32(&f[16], 1024); }, "bad block size 1024"},
        Damage{"BlockSizeOdd", [](auto& f) { quarvel::common::StoreLE32(&f[16], 3000); }, "bad block size 3000"},
        Damage{"BlockSizeHuge", [](auto& f) { quarvel::common::StoreLE32(&f[16], 32u << 20); }, "bad block size"},
        Damage{"ShiftTooLarge", [](auto& f) { f[21] = 32; }, "bad index shift 32"},
        Damage{"IndexDoesNotFit",
               [](auto& f) { quarvel::common::StoreLE64(&f[8], uint64_t{1} << 40); },
               "does not fit in the file"},
        Damage{"IndexOfHugeImage",
               [](auto& f) { quarvel::common::StoreLE64(&f[8], ~uint64_t{0}); },
               "does not fit in the file"},
        Damage{"FirstBlockInsideIndex", [](auto& f) { SetEntry(f, 0, 24); }, "block 0 starts inside the index"},
        Damage{"PositionsDecrease", [](auto& f) { SetEntry(f, 2, Entry(f, 1) - 1); }, "block 1 ends before it starts"},
        Damage{"PositionPastEnd",
               [](auto& f) { SetEntry(f, 3, static_cast<uint32_t>(f.size() + 10)); },
               "block 2 lies past the end of the file"},
        Damage{"FileCut", [](auto& f) { f.resize(f.size() - 5); }, "block 3 lies past the end of the file"},
        Damage{"DeflateGarbage",
               [](auto& f) { std::memset(&f[kDataStart], 0xFF, 8); },
               "damaged block 0: not valid deflate data"},
        Damage{"DeflateTooShort",
               [](auto& f) {
                 auto d = RawDeflate(reinterpret_cast<const uint8_t*>("short"), 5);
                 std::copy(d.begin(), d.end(), f.begin() + kDataStart);
               },
               "damaged block 0: inflates to fewer than 2048 bytes"},
        Damage{"DeflateCutShort",
               [](auto& f) { SetEntry(f, 3, Entry(f, 3) - 40); },
               "damaged block 2"},
        Damage{"LastBlockInflatesTooLong",
               [](auto& f) {
                 // The partial last block (1000 bytes) holds a full 2048-byte stream.
                 auto big = RawDeflate(MakeData(2048, Fill::Zeros).data(), 2048);
                 uint32_t at = Entry(f, 3);
                 f.resize(at);
                 f.insert(f.end(), big.begin(), big.end());
                 SetEntry(f, 4, static_cast<uint32_t>(f.size()));
               },
               "damaged block 3: inflates to more than 1000 bytes"},
        Damage{"StoredBlockTooShort",
               [](auto& f) { SetEntry(f, 2, Entry(f, 2) - 1); },
               "damaged block 1: stored as is in 2047 bytes, not 2048"},
        Damage{"StoredBlockTooLong",
               [](auto& f) { SetEntry(f, 2, Entry(f, 2) + 1); },
               "damaged block 1: stored as is in 2049 bytes, not 2048"},
        Damage{"DeflatedBlockMarkedStored",
               [](auto& f) { SetEntry(f, 0, Entry(f, 0) | 0x80000000u); },
               "damaged block 0: stored as is in"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CsoDamage, NotCsoAtAllIsRefusedBeforeAnythingIsWritten) {
  const auto image = MakeData(5000, Fill::Text);
  MemorySource in(image.data(), image.size(), "plain.iso");
  MemorySink out;
  EXPECT_THROW(cso::Decompress(in, out, {}), Error);
  EXPECT_EQ(out.Data().size(), 0u);
}

}  // namespace


// Damaged and odd files that once went wrong: each must decode exactly or
// be refused with the true reason, whatever the thread count.
TEST(CsoReader, HostileFilesGetTheTruth) {
  // A 1 KiB file whose header names 4 GiB in 16 MiB blocks and whose index
  // entries are all equal: every block "stored" in 0 bytes. It once became
  // 4 GiB of zeros with exit 0.
  std::vector<uint8_t> empty_blocks(24 + 4 * 257);
  std::memcpy(empty_blocks.data(), "CISO", 4);
  quarvel::common::StoreLE64(&empty_blocks[8], uint64_t{4} << 30);
  quarvel::common::StoreLE32(&empty_blocks[16], 16u << 20);
  empty_blocks[20] = 1;
  for (size_t i = 0; i <= 256; ++i)
    quarvel::common::StoreLE32(&empty_blocks[24 + 4 * i], static_cast<uint32_t>(empty_blocks.size()));

  // 2048 zero bytes as 256 stored deflate blocks of 8 bytes: a valid
  // stream of 3328 bytes, longer than the 3104 bytes once read of a block.
  std::vector<uint8_t> long_stream;
  for (int i = 0; i < 256; ++i) {
    long_stream.insert(long_stream.end(), {uint8_t(i == 255), 8, 0, 0xF7, 0xFF});
    long_stream.insert(long_stream.end(), 8, 0);
  }
  const std::vector<uint8_t> zeros(2048, 0);

  for (unsigned threads : {1u, 2u}) {
    SCOPED_TRACE(threads);
    {
      quarvel::common::MemorySource in(empty_blocks.data(), empty_blocks.size(), "in.cso");
      quarvel::fuzz::NullSink out;  // counts, keeps nothing: the image named is 4 GiB
      quarvel::common::ConvertOptions o;
      o.threads = threads;
      o.verify = false;
      try {
        cso::Decompress(in, out, o);
        ADD_FAILURE() << "accepted";
      } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "damaged block 0: inflates to fewer than 16777216 bytes");
      }
      EXPECT_EQ(out.Position(), 0u);
    }
    EXPECT_EQ(Decompress(BuildCso(2048, 2048, 1, 0, {{long_stream, false}}), threads), zeros);
    // A fixed block holding literal/length code 286, which deflate does not
    // define: zlib refuses it, and so must every build (one build once took
    // it for data).
    const std::vector<uint8_t> code_286 = {0x1B, 0x03, 0x00};
    const auto bad = BuildCso(2048, 2048, 1, 0, {{code_286, false}});
    quarvel::common::MemorySource in(bad.data(), bad.size(), "in.cso");
    MemorySink out;
    quarvel::common::ConvertOptions o;
    o.threads = threads;
    try {
      cso::Decompress(in, out, o);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), "damaged block 0: not valid deflate data");
    }
  }
}
