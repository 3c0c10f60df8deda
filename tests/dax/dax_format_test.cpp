// The DAX header, frame table and non-compressed areas: what a writer
// stores, and what a reader accepts or refuses before sizing anything.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "common/error.h"
#include "dax/dax.h"

namespace quarvel::dax {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kMax32 = std::numeric_limits<std::uint32_t>::max();

TEST(DaxFrames, CountsAndExtents) {
  EXPECT_EQ(FrameCount(0), 0u);
  EXPECT_EQ(FrameCount(1), 1u);
  EXPECT_EQ(FrameCount(8192), 1u);
  EXPECT_EQ(FrameCount(8193), 2u);
  EXPECT_EQ(FrameCount(kMaxImageSize), 524288u);
  EXPECT_EQ(FrameBytes(8193, 0), 8192u);
  EXPECT_EQ(FrameBytes(8193, 1), 1u);
  EXPECT_EQ(FrameBytes(8193, 2), 0u);
  EXPECT_EQ(FrameBytes(kMaxImageSize, 524287), 8191u);

  struct Case {
    std::uint32_t extent, length;
    FrameRange frames;
  };
  const Case cases[] = {
      {0, 1, {0, 0}},     {0, 8192, {0, 0}},  {0, 8193, {0, 1}},     {3, 2048, {0, 0}}, {3, 2049, {0, 1}},
      {4, 1, {1, 1}},     {5, 6144, {1, 1}},  {5, 6145, {1, 2}},     {7, 1, {1, 1}},
      // The last sector a 32-bit extent can name.
      {kMax32, 2048, {kMax32 / 4, kMax32 / 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(FramesOfExtent(c.extent, c.length), c.frames) << c.extent << " " << c.length;
}

TEST(DaxAreas, MergeNeighboursAndOverlaps) {
  struct Case {
    const char* what;
    std::vector<FrameRange> in;
    std::vector<Area> out;
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"one frame", {{5, 5}}, {{5, 1}}},
      {"overlapping", {{0, 4}, {3, 9}}, {{0, 10}}},
      {"contained", {{0, 9}, {2, 3}}, {{0, 10}}},
      {"touching", {{0, 2}, {3, 5}}, {{0, 6}}},
      {"one frame apart", {{0, 2}, {4, 5}}, {{0, 3}, {4, 2}}},
      {"same frame twice", {{7, 7}, {7, 7}}, {{7, 1}}},
      {"unsorted", {{20, 21}, {0, 1}, {10, 10}}, {{0, 2}, {10, 1}, {20, 2}}},
      {"up to the last frame", {{kMax32 - 1, kMax32}, {kMax32, kMax32}}, {{kMax32 - 1, 2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(MergeAreas(c.in), c.out) << c.what;
}

TEST(DaxAreas, AtMostTheLimitByClosingTheSmallestGaps) {
  // Gaps of 5, 1, 3, 1: at three areas the two 1-frame gaps close.
  std::vector<FrameRange> in{{0, 0}, {6, 6}, {8, 8}, {12, 12}, {14, 20}};
  EXPECT_EQ(MergeAreas(in, 3), (std::vector<Area>{{0, 1}, {6, 3}, {12, 9}}));
  // At two, the 3-frame gap closes too.
  EXPECT_EQ(MergeAreas(in, 2), (std::vector<Area>{{0, 1}, {6, 15}}));
  EXPECT_EQ(MergeAreas(in, 1), (std::vector<Area>{{0, 21}}));
  // Equal gaps: the earlier closes first.
  EXPECT_EQ(MergeAreas({{0, 0}, {2, 2}, {4, 4}}, 2), (std::vector<Area>{{0, 3}, {4, 1}}));

  // 300 scattered files: 192 areas that still cover every file's frames.
  std::vector<FrameRange> many;
  for (std::uint32_t i = 0; i < 300; ++i) {
    const std::uint32_t first = i * 50 + (i * 7919) % 37;
    many.push_back({first, first + i % 4});
  }
  std::vector<Area> areas = MergeAreas(many);
  ASSERT_EQ(areas.size(), kMaxAreas);
  for (std::size_t i = 1; i < areas.size(); ++i) EXPECT_GT(areas[i].first, areas[i - 1].first + areas[i - 1].count);
  for (const FrameRange& r : many) {
    bool covered = false;
    for (const Area& a : areas) covered |= r.first >= a.first && r.last < a.first + a.count;
    EXPECT_TRUE(covered) << r.first;
  }
}

// A small DAX file's first part: header and tables for `lengths`, data laid
// out from the end of the tables with the given lengths.
struct Layout {
  std::uint32_t imageSize;
  std::vector<std::uint16_t> lengths;
  std::vector<Area> areas;
  Bytes Build() const {
    auto header = EncodeHeader(imageSize, std::uint32_t(areas.size()));
    std::vector<std::uint32_t> positions;
    std::uint64_t pos = TablesEnd(FrameCount(imageSize), 1, std::uint32_t(areas.size()));
    for (std::uint16_t l : lengths) positions.push_back(std::uint32_t(pos)), pos += l;
    Bytes file(header.begin(), header.end());
    Bytes tables = EncodeTables(positions, lengths, areas);
    file.insert(file.end(), tables.begin(), tables.end());
    file.resize(pos, 0xAB);  // frame data (its content is not looked at here)
    return file;
  }
};

// Reads the header and tables of `file`, which the errors name "test.dax".
void Parse(const Bytes& file, DaxHeader& h, Tables& t) {
  h = ParseHeader(file, file.size(), "test.dax");
  t = ParseTables(h, std::span(file).subspan(kHeaderSize, h.tables_end - kHeaderSize), file.size(), "test.dax");
}

TEST(DaxTables, WrittenTablesReadBack) {
  Layout layout{3 * 8192 + 100, {50, 8192, 8192, 9}, {{1, 2}}};
  Bytes file = layout.Build();
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'D', 'A', 'X', 0}));
  DaxHeader h;
  Tables t;
  ASSERT_NO_THROW(Parse(file, h, t));
  EXPECT_EQ(h.version, 1u);
  EXPECT_EQ(h.image_size, layout.imageSize);
  EXPECT_EQ(h.frames, 4u);
  EXPECT_EQ(t.lengths, layout.lengths);
  EXPECT_EQ(t.areas, layout.areas);
  EXPECT_EQ(t.stored_as_is, (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(t.positions[0], 32u + 4 * 6 + 8);
}

TEST(DaxTables, AcceptedVariants) {
  DaxHeader h;
  Tables t;
  // An empty image: a header and nothing else.
  Bytes empty = Layout{0, {}, {}}.Build();
  ASSERT_NO_THROW(Parse(empty, h, t));
  EXPECT_EQ(h.frames, 0u);
  // A final frame stored as is, padded to a full frame.
  ASSERT_NO_THROW(Parse(Layout{8192 + 10, {8192, 8192}, {{0, 2}}}.Build(), h, t));
  // Overlapping areas.
  ASSERT_NO_THROW(Parse(Layout{3 * 8192, {8192, 8192, 8192}, {{0, 2}, {1, 2}}}.Build(), h, t));
  EXPECT_EQ(t.stored_as_is, (std::vector<bool>{true, true, true}));
  // Version 0: no area list, whatever the count field holds.
  Bytes v0 = Layout{8192, {10}, {}}.Build();
  v0[8] = 0;
  v0[12] = 5;
  ASSERT_NO_THROW(Parse(v0, h, t));
  EXPECT_EQ(h.area_count, 0u);
  EXPECT_EQ(h.version, 0u);
}

TEST(DaxTables, Refusals) {
  struct Case {
    const char* what;
    Bytes file;
    const char* message;  // a part of the error
  };
  auto patched = [](Bytes b, std::size_t at, std::uint32_t v) {
    std::memcpy(&b[at], &v, 4);  // the machines we build for are little-endian
    return b;
  };
  const Bytes good = Layout{3 * 8192, {100, 8192, 200}, {{1, 1}}}.Build();
  const std::size_t positions = kHeaderSize, lengths = kHeaderSize + 12, areaList = kHeaderSize + 18;
  Bytes truncatedTable = Layout{100 * 8192, {}, {}}.Build();
  truncatedTable.resize(kHeaderSize + 100);
  Bytes longStored = Layout{8192, {9217}, {}}.Build();
  Bytes swapped = good;
  std::swap_ranges(&swapped[positions], &swapped[positions + 4], &swapped[positions + 4]);
  const Case cases[] = {
      {"shorter than a header", Bytes(good.begin(), good.begin() + 20), "not a DAX file"},
      {"wrong signature", patched(good, 0, 0x4F534943), "not a DAX file"},
      {"version 2", patched(good, 8, 2), "unsupported DAX version 2"},
      {"more areas than frames", patched(good, 12, 4), "more non-compressed areas (4) than frames (3)"},
      {"absurd area count", patched(good, 12, 0xFFFFFFFF), "than frames"},
      {"table past the file", truncatedTable, "frame table (100 frames) runs past the end"},
      {"absurd image size", patched(Bytes(good.begin(), good.begin() + 40), 4, 0xFFFFFFFF), "runs past the end"},
      {"area past the last frame", patched(good, areaList, 3), "area 0 (frame 3, 1 frames) runs past the last frame"},
      {"area count past the last frame", patched(good, areaList + 4, 0xFFFFFFFF), "area 0"},
      {"first frame inside the tables", patched(good, positions, 40), "frame 0 starts inside the header"},
      {"positions out of order", swapped, "frame 1 starts before frame 0 (positions out of order)"},
      {"frame past the end of the file", patched(good, positions + 8, std::uint32_t(good.size() - 100)),
       "frame 2 runs past the end"},
      {"stored frame of the wrong length", patched(good, lengths + 2, 8191 | (200u << 16)),
       "frame 1 is stored as is but 8191 bytes long, not 8192"},
      {"compressed frame longer than 9216", longStored, "frame 0 is stored in 9217 bytes, more than 9216"},
  };
  for (const Case& c : cases) {
    DaxHeader h;
    Tables t;
    try {
      Parse(c.file, h, t);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const common::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
      EXPECT_EQ(e.Path(), "test.dax") << c.what;
    }
  }
}

}  // namespace
}  // namespace quarvel::dax
