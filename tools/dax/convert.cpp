#include "tools/dax/convert.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "common/error.h"
#include "common/pipeline.h"

namespace quarvel::dax {
namespace {

// Frames per pipeline batch: 512 KiB of image, few enough system calls,
// small enough that threads + 2 batches stay far below the memory bound.
constexpr std::uint32_t kBatchFrames = 64;
constexpr std::size_t kStoredOverhead = 11;  // zlib header, block header, Adler-32
constexpr std::size_t kMaxFrameStream = kFrameSize + kStoredOverhead;

std::string FrameText(std::uint32_t frame) { return "frame " + std::to_string(frame); }

std::size_t Slots(unsigned threads) { return std::size_t(threads) + 2; }

}  // namespace

std::size_t StoredZlibStream(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  out[0] = 0x78;  // deflate, 32 KiB window
  out[1] = 0x01;  // no dictionary, fastest; (0x7801 % 31 == 0)
  out[2] = 0x01;  // final stored block
  out[3] = std::uint8_t(n), out[4] = std::uint8_t(n >> 8);
  out[5] = std::uint8_t(~n), out[6] = std::uint8_t(~n >> 8);
  if (n) std::memcpy(out + 7, in, n);
  const std::uint32_t adler = std::uint32_t(adler32(adler32(0, nullptr, 0), in, uInt(n)));
  std::uint8_t* t = out + 7 + n;
  t[0] = std::uint8_t(adler >> 24), t[1] = std::uint8_t(adler >> 16), t[2] = std::uint8_t(adler >> 8), t[3] = std::uint8_t(adler);
  return n + kStoredOverhead;
}

// ---------------------------------------------------------------- compress

CompressResult CompressImage(common::ByteSource& in, common::ByteSink& out, const CompressOptions& options) {
  const std::uint64_t imageSize = in.Size();
  if (imageSize > kMaxImageSize) {
    throw common::Error("image of 4 GiB or more (" + std::to_string(imageSize) +
                            " bytes): a DAX file holds images of at most 4294967295 bytes",
                        in.Path());
  }
  const std::uint32_t frames = FrameCount(imageSize);
  std::vector<bool> storedAsIs(frames, false);
  for (const Area& a : options.Areas) {
    if (std::uint64_t(a.First) + a.Count > frames) throw common::Error("internal: non-compressed area past the image");
    for (std::uint32_t f = a.First; f < a.First + a.Count; ++f) storedAsIs[f] = true;
  }
  if (options.Areas.size() > kMaxAreas) throw common::Error("internal: too many non-compressed areas");

  CompressResult result;
  result.Frames = frames;
  const std::uint32_t areaCount = std::uint32_t(options.Areas.size());
  const auto header = EncodeHeader(std::uint32_t(imageSize), areaCount);
  out.Write(header.data(), header.size());
  // The tables are filled in at the end; zeros hold their place.
  const std::uint64_t tablesEnd = TablesEnd(frames, kVersion, areaCount);
  {
    const std::vector<std::uint8_t> zeros(64 * 1024, 0);
    for (std::uint64_t left = tablesEnd - kHeaderSize; left > 0;) {
      const std::size_t n = std::size_t(std::min<std::uint64_t>(left, zeros.size()));
      out.Write(zeros.data(), n);
      left -= n;
    }
  }

  std::vector<std::uint32_t> positions(frames);
  std::vector<std::uint16_t> lengths(frames);

  struct Slot {
    std::uint32_t First = 0, Count = 0;
    std::uint64_t Bytes = 0;  // image bytes in the batch
    std::vector<std::uint8_t> In = std::vector<std::uint8_t>(std::size_t(kBatchFrames) * kFrameSize);
    std::vector<std::uint8_t> Out = std::vector<std::uint8_t>(std::size_t(kBatchFrames) * kMaxFrameStream);
    std::array<std::uint16_t, kBatchFrames> Lengths{};
  };
  const unsigned threads = std::max(1u, options.Threads);
  std::vector<Slot> slots(Slots(threads));
  std::vector<std::unique_ptr<common::Compressor>> compressors;
  common::CompressorSettings codec = options.Codec;
  codec.framing = common::Framing::Zlib;
  for (unsigned i = 0; i < threads; ++i) compressors.push_back(std::make_unique<common::Compressor>(codec));

  common::PipelineStages stages;
  stages.read = [&](std::size_t s, std::uint64_t seq) {
    const std::uint64_t first = seq * kBatchFrames;
    if (first >= frames) return false;
    Slot& slot = slots[s];
    slot.First = std::uint32_t(first);
    slot.Count = std::uint32_t(std::min<std::uint64_t>(kBatchFrames, frames - first));
    slot.Bytes = std::min<std::uint64_t>(std::uint64_t(slot.Count) * kFrameSize, imageSize - first * kFrameSize);
    in.ReadAt(first * kFrameSize, slot.In.data(), std::size_t(slot.Bytes));
    return true;
  };
  stages.work = [&](std::size_t s, unsigned worker) {
    Slot& slot = slots[s];
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < slot.Count; ++i) {
      const std::uint32_t frame = slot.First + i;
      const std::uint8_t* data = slot.In.data() + std::size_t(i) * kFrameSize;
      const std::size_t n = FrameBytes(imageSize, frame);
      std::uint8_t* dst = slot.Out.data() + at;
      std::size_t len;
      if (storedAsIs[frame]) {
        std::memcpy(dst, data, n);
        len = n;
      } else {
        // A stream that would not be shorter than one stored block is
        // written as a stored block: no frame passes n + 11 bytes.
        len = compressors[worker]->Compress(data, n, dst, n + kStoredOverhead - 1);
        if (len == 0) len = StoredZlibStream(data, n, dst);
      }
      slot.Lengths[i] = std::uint16_t(len);
      at += len;
    }
  };
  std::uint64_t done = 0;
  stages.write = [&](std::size_t s, std::uint64_t) {
    Slot& slot = slots[s];
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < slot.Count; ++i) {
      const std::uint64_t pos = out.Position() + at;
      if (pos > 0xFFFFFFFFu) {
        throw common::Error("the DAX file would pass 4 GiB at " + FrameText(slot.First + i) +
                                ", where its 32-bit frame positions end; the image does not compress enough",
                            in.Path());
      }
      positions[slot.First + i] = std::uint32_t(pos);
      lengths[slot.First + i] = slot.Lengths[i];
      at += slot.Lengths[i];
      if (storedAsIs[slot.First + i]) ++result.FramesStoredAsIs;
    }
    out.Write(slot.Out.data(), at);
    done += slot.Bytes;
    if (options.Progress) options.Progress(done);
  };
  common::RunPipeline(threads, slots.size(), stages);

  const std::vector<std::uint8_t> tables = EncodeTables(positions, lengths, options.Areas);
  out.WriteAt(kHeaderSize, tables.data(), tables.size());
  result.OutputBytes = out.Position();
  return result;
}

// ---------------------------------------------------------------- decompress

DecompressResult DecompressImage(common::ByteSource& in, common::ByteSink& out, const DecompressOptions& options) {
  const std::uint64_t fileSize = in.Size();
  std::uint8_t headerBytes[kHeaderSize] = {};
  if (fileSize >= kHeaderSize) in.ReadAt(0, headerBytes, kHeaderSize);
  Header header;
  std::string error;
  if (!ParseHeader(std::span<const std::uint8_t>(headerBytes, fileSize >= kHeaderSize ? kHeaderSize : 0), fileSize,
                   header, error)) {
    throw common::Error(error, in.Path());
  }
  // ParseHeader has checked that the tables lie inside the file.
  std::vector<std::uint8_t> tableBytes(std::size_t(header.TablesEnd - kHeaderSize));
  in.ReadAt(kHeaderSize, tableBytes.data(), tableBytes.size());
  Tables tables;
  if (!ParseTables(header, tableBytes, fileSize, tables, error)) throw common::Error(error, in.Path());
  tableBytes = {};

  DecompressResult result{header.Version, header.ImageSize, header.Frames, tables.Areas.size()};
  const std::uint32_t frames = header.Frames;
  const std::uint64_t imageSize = header.ImageSize;

  struct Slot {
    std::uint32_t First = 0, Count = 0;
    std::uint64_t Bytes = 0;
    std::vector<std::uint8_t> In = std::vector<std::uint8_t>(std::size_t(kBatchFrames) * kMaxStoredLength);
    std::vector<std::uint8_t> Out = std::vector<std::uint8_t>(std::size_t(kBatchFrames) * kFrameSize);
    std::array<std::size_t, kBatchFrames> Offsets{};  // of each frame's data in In
  };
  const unsigned threads = std::max(1u, options.Threads);
  std::vector<Slot> slots(Slots(threads));
  std::vector<std::unique_ptr<common::Decompressor>> inflaters;
  for (unsigned i = 0; i < threads; ++i) inflaters.push_back(std::make_unique<common::Decompressor>(common::Framing::Zlib));
  std::vector<std::vector<std::uint8_t>> spare(threads, std::vector<std::uint8_t>(kFrameSize));

  common::PipelineStages stages;
  stages.read = [&](std::size_t s, std::uint64_t seq) {
    const std::uint64_t first = seq * kBatchFrames;
    if (first >= frames) return false;
    Slot& slot = slots[s];
    slot.First = std::uint32_t(first);
    slot.Count = std::uint32_t(std::min<std::uint64_t>(kBatchFrames, frames - first));
    slot.Bytes = std::min<std::uint64_t>(std::uint64_t(slot.Count) * kFrameSize, imageSize - first * kFrameSize);
    const std::uint32_t last = slot.First + slot.Count - 1;
    // Positions never decrease (checked), so the batch's data starts at its
    // first frame; when it also fits the buffer it is read in one go.
    const std::uint64_t start = tables.Positions[slot.First];
    std::uint64_t end = start;
    for (std::uint32_t f = slot.First; f <= last; ++f) end = std::max<std::uint64_t>(end, std::uint64_t(tables.Positions[f]) + tables.Lengths[f]);
    if (end - start <= slot.In.size()) {
      in.ReadAt(start, slot.In.data(), std::size_t(end - start));
      for (std::uint32_t i = 0; i < slot.Count; ++i) slot.Offsets[i] = tables.Positions[slot.First + i] - start;
    } else {
      std::size_t at = 0;
      for (std::uint32_t i = 0; i < slot.Count; ++i) {
        const std::uint32_t f = slot.First + i;
        in.ReadAt(tables.Positions[f], slot.In.data() + at, tables.Lengths[f]);
        slot.Offsets[i] = at;
        at += tables.Lengths[f];
      }
    }
    return true;
  };
  stages.work = [&](std::size_t s, unsigned worker) {
    Slot& slot = slots[s];
    for (std::uint32_t i = 0; i < slot.Count; ++i) {
      const std::uint32_t frame = slot.First + i;
      const std::uint8_t* data = slot.In.data() + slot.Offsets[i];
      const std::size_t length = tables.Lengths[frame];
      const std::size_t expected = FrameBytes(imageSize, frame);
      std::uint8_t* dst = slot.Out.data() + std::size_t(i) * kFrameSize;
      if (tables.StoredAsIs[frame]) {
        std::memcpy(dst, data, expected);  // a padded final frame keeps its image bytes
        continue;
      }
      common::InflateResult r = inflaters[worker]->Decompress(data, length, dst, expected);
      if (r == common::InflateResult::Long && expected < kFrameSize) {
        // A final frame padded to a full frame before it was compressed.
        r = inflaters[worker]->Decompress(data, length, spare[worker].data(), kFrameSize);
        if (r == common::InflateResult::Ok) std::memcpy(dst, spare[worker].data(), expected);
        if (r == common::InflateResult::Short) r = common::InflateResult::Long;
      }
      switch (r) {
        case common::InflateResult::Ok:
          break;
        case common::InflateResult::Short:
          throw common::Error("damaged DAX file: " + FrameText(frame) + " inflates to fewer than " +
                                  std::to_string(expected) + " bytes",
                              in.Path());
        case common::InflateResult::Long:
          throw common::Error("damaged DAX file: " + FrameText(frame) + " inflates to more than " +
                                  std::to_string(expected) + " bytes",
                              in.Path());
        case common::InflateResult::BadData:
          throw common::Error("damaged DAX file: " + FrameText(frame) + " is not valid zlib data", in.Path());
      }
    }
  };
  std::uint64_t done = 0;
  stages.write = [&](std::size_t s, std::uint64_t) {
    Slot& slot = slots[s];
    out.Write(slot.Out.data(), std::size_t(slot.Bytes));
    done += slot.Bytes;
    if (options.Progress) options.Progress(done);
  };
  common::RunPipeline(threads, slots.size(), stages);
  return result;
}

}  // namespace quarvel::dax
