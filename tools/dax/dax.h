// The DAX image format: header, frame table, non-compressed areas. Pure
// code over bytes: building the tables a writer stores, and checking every
// field a reader is given before anything is sized from it.
//
// A DAX file: a 32-byte header ("DAX\0", image size, version, area count),
// then per frame of 8192 image bytes its absolute file position (u32) and
// stored length (u16), then (version 1) the areas as (first frame, frame
// count) pairs, then the frame data. Frames inside an area are stored as is,
// every other frame is a zlib stream. All integers little-endian.
//
// We write version 0 without areas, every frame a zlib stream, frames back
// to back: the current device readers never read the lengths or the areas
// and misread version 1's plain frames; version 0 files play everywhere.
// We read both versions from any writer.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quarvel::dax {

inline constexpr std::uint32_t kFrameSize = 8192;
inline constexpr std::size_t kHeaderSize = 32;
// Device readers inflate into a buffer of this size after skipping the
// 2-byte zlib header: no stored frame may be longer.
inline constexpr std::uint32_t kMaxStoredLength = 9216;
// Older device readers keep at most this many non-compressed areas.
inline constexpr std::size_t kMaxAreas = 192;
// The header holds the image size in 32 bits.
inline constexpr std::uint64_t kMaxImageSize = 0xFFFFFFFFu;
// What our writer writes.
inline constexpr std::uint32_t kWriteVersion = 0;

struct Area {
  std::uint32_t first = 0;  // first frame
  std::uint32_t count = 0;  // frames in the area
  bool operator==(const Area&) const = default;
};

// Frames first to last, both included.
struct FrameRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  bool operator==(const FrameRange&) const = default;
};

std::uint32_t FrameCount(std::uint64_t image_size);
// Image bytes in frame `frame` (8192 except for a shorter final frame).
std::uint32_t FrameBytes(std::uint64_t image_size, std::uint32_t frame);

// The frames holding any byte of an extent of `length` > 0 bytes starting
// at 2048-byte sector `extent`.
FrameRange FramesOfExtent(std::uint32_t extent, std::uint32_t length);

// Non-compressed areas covering the given frame ranges: sorted, overlapping
// and neighbouring ranges merged; while more than max_areas remain, the two
// closest neighbours are merged, covering the frames between them.
std::vector<Area> MergeAreas(std::vector<FrameRange> ranges, std::size_t max_areas = kMaxAreas);

// Bytes from the start of the file to the first frame's data.
std::uint64_t TablesEnd(std::uint32_t frames, std::uint32_t version, std::uint32_t area_count);

// ---- writing ----

// Version 0 without areas, version 1 with areas.
std::array<std::uint8_t, kHeaderSize> EncodeHeader(std::uint32_t image_size, std::uint32_t area_count = 0);
// Frame positions, lengths and areas as stored right after the header.
std::vector<std::uint8_t> EncodeTables(std::span<const std::uint32_t> positions,
                                       std::span<const std::uint16_t> lengths, std::span<const Area> areas);

// ---- reading ----

struct DaxHeader {
  std::uint32_t image_size = 0;
  std::uint32_t version = 0;
  std::uint32_t area_count = 0;  // 0 for version 0, whatever its header says
  std::uint32_t frames = 0;
  std::uint64_t tables_end = 0;  // where frame data may begin
};

struct Tables {
  std::vector<std::uint32_t> positions;
  std::vector<std::uint16_t> lengths;
  std::vector<Area> areas;
  std::vector<bool> stored_as_is;  // per frame: inside an area
};

// Checks the header against the size of the file `path`. Throws
// common::Error naming `path` and saying what is wrong; nothing is sized
// from an unchecked field.
DaxHeader ParseHeader(std::span<const std::uint8_t> bytes, std::uint64_t file_size, const std::string& path = {});

// Parses and checks the bytes from kHeaderSize to header.tables_end: areas
// inside the image, positions in order and inside the file, stored lengths
// that a reader can take. Throws common::Error naming `path` and the frame
// or area.
Tables ParseTables(const DaxHeader& header, std::span<const std::uint8_t> bytes, std::uint64_t file_size,
                   const std::string& path = {});

}  // namespace quarvel::dax
