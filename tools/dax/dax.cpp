/*
 * Byte-level DAX helpers: frame arithmetic, merging frame ranges into areas, encoding the header
 * and tables, and parsing that checks each field before anything is sized from it. ParseHeader
 * comes first: its frame count and tables_end give the exact span that ParseTables requires, and
 * ParseTables relies on the area count already being bounded by the frame count.
 */
#include "dax/dax.h"

#include "common/bytes.h"
#include "common/error.h"
#include "common/messages.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace quarvel::dax {
namespace {

using common::LoadLE16;
using common::LoadLE32;
using common::StoreLE16;
using common::StoreLE32;

using common::Error;
using common::Msg;
using common::Say;

}  // namespace

std::uint32_t FrameCount(std::uint64_t image_size) {
  // Rounded up in 64 bits: 20000 bytes give 3 frames.
  return static_cast<std::uint32_t>((image_size + kFrameSize - 1) / kFrameSize);
}

std::uint32_t FrameBytes(std::uint64_t image_size, std::uint32_t frame) {
  const std::uint64_t start = std::uint64_t(frame) * kFrameSize;
  if (start >= image_size) return 0;
  // For an image of 20000 bytes, frame 2 starts at 16384 and holds 3616 bytes; a frame past the
  // end holds 0.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(kFrameSize, image_size - start));
}

FrameRange FramesOfExtent(std::uint32_t extent, std::uint32_t length) {
  const std::uint64_t start = std::uint64_t(extent) * 2048;
  // A length of 0 counts as one byte. Extent 5 with 8192 bytes spans bytes 10240 to 18431, which
  // are frames 1 to 2.
  const std::uint64_t last = start + (length ? length - 1 : 0);
  return {static_cast<std::uint32_t>(start / kFrameSize), static_cast<std::uint32_t>(last / kFrameSize)};
}

std::vector<Area> MergeAreas(std::vector<FrameRange> ranges, std::size_t max_areas) {
  std::sort(ranges.begin(), ranges.end(),
            [](const FrameRange& a, const FrameRange& b) { return a.first < b.first || (a.first == b.first && a.last < b.last); });
  // Merge what overlaps or touches; Last is inclusive, hence the + 1 (in 64
  // bits: a range may end at the last possible frame).
  std::vector<FrameRange> merged;
  for (const FrameRange& r : ranges) {
    // Ranges [0,3] and [4,6] touch, so they become [0,6].
    if (!merged.empty() && std::uint64_t(r.first) <= std::uint64_t(merged.back().last) + 1) {
      merged.back().last = std::max(merged.back().last, r.last);
    } else {
      merged.push_back(r);
    }
  }
  // A limit of 0 leaves no areas at all.
  if (max_areas == 0) merged.clear();
  if (merged.size() > max_areas) {
    // Merging two neighbours leaves every other gap as it was, so merging
    // the closest neighbours until max_areas remain closes exactly the
    // (size - max_areas) smallest gaps; on equal gaps the earlier one first.
    const std::size_t gaps = merged.size() - 1;
    std::vector<std::size_t> order(gaps);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // After merging, each range starts past the previous one's end, so the unsigned difference is
    // positive: [0,3] and [10,12] give 7.
    auto gap = [&](std::size_t i) { return merged[i + 1].first - merged[i].last; };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return gap(a) < gap(b); });
    std::vector<bool> closed(gaps, false);
    for (std::size_t k = 0; k < merged.size() - max_areas; ++k) closed[order[k]] = true;
    std::vector<FrameRange> fewer;
    for (std::size_t i = 0; i < merged.size(); ++i) {
      // A closed gap extends the area being built over this range and the frames between them.
      if (i > 0 && closed[i - 1]) {
        fewer.back().last = merged[i].last;
      } else {
        fewer.push_back(merged[i]);
      }
    }
    merged = std::move(fewer);
  }
  std::vector<Area> areas;
  areas.reserve(merged.size());
  // Ranges are inclusive: [2,4] becomes an area of 3 frames.
  for (const FrameRange& r : merged) areas.push_back({r.first, r.last - r.first + 1});
  return areas;
}

std::uint64_t TablesEnd(std::uint32_t frames, std::uint32_t version, std::uint32_t area_count) {
  // Each frame takes a 4-byte position and a 2-byte length; areas take 8 bytes each, and only from
  // version 1 on. Three frames and two areas in version 1 give 32 + 18 + 16 = 66.
  return kHeaderSize + std::uint64_t(frames) * 6 + (version >= 1 ? std::uint64_t(area_count) * 8 : 0);
}

std::array<std::uint8_t, kHeaderSize> EncodeHeader(std::uint32_t image_size, std::uint32_t area_count) {
  std::array<std::uint8_t, kHeaderSize> h{};
  std::memcpy(h.data(), "DAX", 4);  // with its terminating zero byte
  StoreLE32(h.data() + 4, image_size);
  // Any area forces version 1; bytes 16 to 31 stay zero.
  StoreLE32(h.data() + 8, area_count ? 1 : kWriteVersion);
  StoreLE32(h.data() + 12, area_count);
  return h;
}

std::vector<std::uint8_t> EncodeTables(std::span<const std::uint32_t> positions, std::span<const std::uint16_t> lengths,
                                       std::span<const Area> areas) {
  // All positions come first, then all lengths, then the area pairs, which is the order
  // ParseTables reads them in.
  std::vector<std::uint8_t> out(positions.size() * 4 + lengths.size() * 2 + areas.size() * 8);
  std::uint8_t* p = out.data();
  for (std::uint32_t v : positions) StoreLE32(p, v), p += 4;
  for (std::uint16_t v : lengths) StoreLE16(p, v), p += 2;
  for (const Area& a : areas) StoreLE32(p, a.first), StoreLE32(p + 4, a.count), p += 8;
  return out;
}

DaxHeader ParseHeader(std::span<const std::uint8_t> bytes, std::uint64_t file_size, const std::string& path) {
  if (bytes.size() < kHeaderSize || file_size < kHeaderSize) throw Error(Say(Msg::DaxTooShort), path);
  if (std::memcmp(bytes.data(), "DAX", 4) != 0) throw Error(Say(Msg::DaxNoSignature), path);
  DaxHeader h;
  h.image_size = LoadLE32(bytes.data() + 4);
  h.version = LoadLE32(bytes.data() + 8);
  if (h.version > 1) throw Error(Say(Msg::DaxUnknownVersion, {std::to_string(h.version)}), path);
  h.area_count = h.version >= 1 ? LoadLE32(bytes.data() + 12) : 0;
  h.frames = FrameCount(h.image_size);
  // Having no more areas than frames bounds the area table's size before tables_end is computed
  // from it.
  if (h.area_count > h.frames)
    throw Error(Say(Msg::DaxTooManyAreas, {std::to_string(h.area_count), std::to_string(h.frames)}), path);
  h.tables_end = TablesEnd(h.frames, h.version, h.area_count);
  if (h.tables_end > file_size) throw Error(Say(Msg::DaxTablePastEnd, {std::to_string(h.frames)}), path);
  return h;
}

Tables ParseTables(const DaxHeader& header, std::span<const std::uint8_t> bytes, std::uint64_t file_size,
                   const std::string& path) {
  const std::uint32_t frames = header.frames;
  // The span must be exactly the table bytes that ParseHeader measured.
  if (bytes.size() != header.tables_end - kHeaderSize) throw Error("internal: frame table of the wrong size", path);
  Tables t;
  t.positions.resize(frames);
  t.lengths.resize(frames);
  t.areas.resize(header.area_count);
  t.stored_as_is.assign(frames, false);
  const std::uint8_t* p = bytes.data();
  for (std::uint32_t i = 0; i < frames; ++i, p += 4) t.positions[i] = LoadLE32(p);
  for (std::uint32_t i = 0; i < frames; ++i, p += 2) t.lengths[i] = LoadLE16(p);
  // Areas may overlap; marking them through a running count keeps the work
  // linear whatever the table says.
  std::vector<std::int64_t> starts(std::size_t(frames) + 1, 0);
  for (std::uint32_t i = 0; i < header.area_count; ++i, p += 8) {
    Area a{LoadLE32(p), LoadLE32(p + 4)};
    // Checked in 64 bits before first + count indexes starts.
    if (std::uint64_t(a.first) + a.count > frames)
      throw Error(Say(Msg::DaxAreaPastEnd, {std::to_string(i), std::to_string(a.first), std::to_string(a.count)}), path);
    ++starts[a.first];
    --starts[a.first + a.count];
    t.areas[i] = a;
  }
  std::int64_t open = 0;
  for (std::uint32_t f = 0; f < frames; ++f) {
    open += starts[f];
    t.stored_as_is[f] = open > 0;
  }
  std::uint64_t previous = header.tables_end;
  for (std::uint32_t i = 0; i < frames; ++i) {
    const std::uint64_t pos = t.positions[i];
    const std::uint32_t len = t.lengths[i];
    // Positions may repeat but never go back, and the first frame may not start inside the tables.
    if (pos < previous) {
      throw Error(i == 0 ? Say(Msg::DaxFrameInTables)
                         : Say(Msg::DaxFrameOutOfOrder, {std::to_string(i), std::to_string(i - 1)}),
                  path);
    }
    // pos is 64-bit, so the sum cannot wrap.
    if (pos + len > file_size) throw Error(Say(Msg::DaxFramePastEnd, {std::to_string(i)}), path);
    if (t.stored_as_is[i]) {
      // Some writers pad the final frame to a full frame; the image size
      // decides how much of it counts.
      const std::uint32_t expected = FrameBytes(header.image_size, i);
      // For an image of 20000 bytes, an as-is frame 2 must be 3616 bytes, or 8192 when the final
      // frame is padded.
      if (len != expected && !(i + 1 == frames && len == kFrameSize)) {
        throw Error(Say(Msg::DaxPlainWrongLength, {std::to_string(i), std::to_string(len), std::to_string(expected)}),
                    path);
      }
    } else if (len > kMaxStoredLength) {
      throw Error(Say(Msg::DaxFrameTooLong, {std::to_string(i), std::to_string(len), std::to_string(kMaxStoredLength)}),
                  path);
    }
    previous = pos;
  }
  return t;
}

}  // namespace quarvel::dax
