/*
 * Fits DAX to the shared block driver. DaxWriter gives the driver the frame size, where frame data
 * starts and which frames to compress, records each frame's position and length as the driver
 * places it, and writes the header and tables last, in Finish. DaxReader parses and checks the
 * header and tables when it is built, then answers Locate for each batch. CompressImage refuses
 * impossible images before handing the writer and OpenReader to CompressVerified. DecompressImage
 * runs a DaxReader through DecompressVerified.
 */
#include "dax/convert.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "common/error.h"
#include "common/messages.h"

namespace quarvel::dax {
namespace {

// The 11 bytes are 2 of zlib header, 1 block header byte, 2 of LEN, 2 of NLEN and 4 of Adler-32.
constexpr std::size_t kStoredOverhead = 11;  // zlib header, block header, Adler-32
// 8192 + 11 = 8203 bytes: a full frame as a stored-block stream.
constexpr std::size_t kMaxFrameStream = kFrameSize + kStoredOverhead;



}  // namespace

// `out` must hold n + 11 bytes, and n must fit in LEN's 16 bits; a full frame of 8192 bytes gives
// an 8203-byte stream.
std::size_t StoredZlibStream(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  out[0] = 0x78;  // deflate, 32 KiB window
  out[1] = 0x01;  // no dictionary, fastest; (0x7801 % 31 == 0)
  out[2] = 0x01;  // final stored block
  // LEN is written low byte first, then NLEN, its one's complement, as a deflate stored block
  // requires.
  out[3] = std::uint8_t(n), out[4] = std::uint8_t(n >> 8);
  out[5] = std::uint8_t(~n), out[6] = std::uint8_t(~n >> 8);
  if (n) std::memcpy(out + 7, in, n);
  // Adler-32 of the uncompressed bytes, started from zlib's initial value and stored big-endian
  // after the data.
  const std::uint32_t adler = std::uint32_t(adler32(adler32(0, nullptr, 0), in, uInt(n)));
  std::uint8_t* t = out + 7 + n;
  t[0] = std::uint8_t(adler >> 24), t[1] = std::uint8_t(adler >> 16), t[2] = std::uint8_t(adler >> 8), t[3] = std::uint8_t(adler);
  return n + kStoredOverhead;
}

// ------------------------------------------------------------------ writing

namespace {

// The shortest zlib stream of a frame: header, a fixed block of one
// literal, end of block and a match or so, and the trailer. No frame of
// real data comes near it; it only bounds what an image can shrink to.
constexpr std::uint64_t kShortestStream = 8;

// Collects each frame's position and length as the driver places frames, then fills the space
// DataStart left before the first frame. It holds stored_frames by reference, so that vector must
// outlive the writer.
class DaxWriter final : public common::ContainerWriter {
 public:
  DaxWriter(std::uint64_t image_size, const std::vector<bool>& stored_frames, const std::string& in_path)
      : image_size_(image_size), stored_frames_(stored_frames), in_path_(in_path) {
    frames_ = FrameCount(image_size);
    positions_.resize(frames_);
    lengths_.resize(frames_);
  }

  std::uint64_t ImageSize() const override { return image_size_; }
  std::uint32_t BlockSize() const override { return kFrameSize; }
  common::Framing BlockFraming() const override { return common::Framing::Zlib; }
  // The header plus 6 bytes per frame, with no areas: 100 frames put the first frame at 32 + 600 =
  // 632.
  std::uint64_t DataStart() const override { return TablesEnd(frames_, kWriteVersion, 0); }
  std::size_t MaxStoredLength() const override { return kMaxFrameStream; }
  // A stream that would not be shorter than one stored block is written as
  // a stored block: no frame passes n + 11 bytes.
  std::size_t CompressedLimit(std::size_t n) const override { return n + kStoredOverhead - 1; }
  bool Compresses(std::uint64_t frame) const override { return !StoredFrame(frame); }

  Encoded Store(std::uint64_t, const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                std::size_t compressed) override {
    Encoded e;
    e.kind = common::BlockKind::Zlib;
    // A nonzero `compressed` is taken as the stream's length; zero builds a stored-block stream of
    // the n input bytes in out. Every frame is marked Zlib, as version 0 has no plain frames.
    e.length = compressed != 0 ? compressed : StoredZlibStream(in, n, out);
    return e;
  }

  void Place(std::uint64_t frame, std::uint64_t position, const Encoded& stored) override {
    // Frame positions are 32 bits, so a frame starting at 4 GiB or later ends the conversion with
    // an error naming the frame.
    if (position > 0xFFFFFFFFu) {
      throw common::Error(common::Say(common::Msg::DaxOutputPast4GiB, {std::to_string(frame)}), in_path_);
    }
    positions_[frame] = std::uint32_t(position);
    lengths_[frame] = std::uint16_t(stored.length);
    if (StoredFrame(frame)) ++stored_count_;
  }

  void Finish(common::ByteSink& out, std::uint64_t) override {
    // image_size_ fits in 32 bits because CompressImage calls CheckImageSize before it builds the
    // writer; the default area count of 0 writes version kWriteVersion.
    const auto header = EncodeHeader(std::uint32_t(image_size_));
    out.WriteAt(0, header.data(), header.size());
    const std::vector<std::uint8_t> tables = EncodeTables(positions_, lengths_, {});
    out.WriteAt(kHeaderSize, tables.data(), tables.size());
  }

  std::uint32_t StoredCount() const { return stored_count_; }

 private:
  // An empty flag vector means no frame is kept uncompressed.
  bool StoredFrame(std::uint64_t frame) const { return !stored_frames_.empty() && stored_frames_[frame]; }

  std::uint64_t image_size_;
  const std::vector<bool>& stored_frames_;
  std::string in_path_;
  std::uint32_t frames_ = 0;
  std::vector<std::uint32_t> positions_;
  std::vector<std::uint16_t> lengths_;
  std::uint32_t stored_count_ = 0;
};

// ------------------------------------------------------------------ reading

class DaxReader final : public common::ContainerReader {
 public:
  explicit DaxReader(common::ByteSource& in) {
    const std::uint64_t file_size = in.Size();
    std::uint8_t header_bytes[kHeaderSize] = {};
    // A file shorter than the header gives ParseHeader an empty span, which it reports as too
    // short.
    if (file_size >= kHeaderSize) in.ReadAt(0, header_bytes, kHeaderSize);
    header_ = ParseHeader(std::span<const std::uint8_t>(header_bytes, file_size >= kHeaderSize ? kHeaderSize : 0), file_size,
                          in.Path());
    // ParseHeader has checked that the tables lie inside the file.
    std::vector<std::uint8_t> table_bytes(std::size_t(header_.tables_end - kHeaderSize));
    in.ReadAt(kHeaderSize, table_bytes.data(), table_bytes.size());
    // ParseTables checks order, bounds and lengths, so Locate can index any frame below the frame
    // count without further checks.
    tables_ = ParseTables(header_, table_bytes, file_size, in.Path());
  }

  std::uint64_t ImageSize() const override { return header_.image_size; }
  std::uint32_t BlockSize() const override { return kFrameSize; }
  std::size_t DeviceLimit() const override { return kMaxStoredLength; }
  std::size_t MaxStoredLength() const override { return kMaxStoredLength; }
  bool FinalBlockMayBePadded() const override { return true; }
  common::Msg BlockWord() const override { return common::Msg::WordFrame; }

  void Locate(std::uint64_t first, std::size_t count, common::BlockRef* refs) override {
    for (std::size_t j = 0; j < count; ++j) {
      const std::size_t f = std::size_t(first + j);
      refs[j].position = tables_.positions[f];
      refs[j].length = tables_.lengths[f];
      // Frames inside an area are handed over as plain bytes, all others as zlib streams.
      refs[j].kind = tables_.stored_as_is[f] ? common::BlockKind::Plain : common::BlockKind::Zlib;
    }
  }

  // Lists, without throwing, departures from the layout our writer produces: areas, or a
  // non-stored stream of 8192 bytes or more, in a version 1 file, and frames that are not back to
  // back. The last two checks report only the first frame they find.
  std::vector<std::string> LayoutProblems() override {
    std::vector<std::string> problems;
    if (header_.version == 1 && !tables_.areas.empty()) {
      problems.push_back(common::Say(common::Msg::DaxLayoutAreas, {std::to_string(tables_.areas.size())}));
    }
    if (header_.version == 1) {
      for (std::uint32_t f = 0; f < header_.frames; ++f) {
        if (!tables_.stored_as_is[f] && tables_.lengths[f] >= kFrameSize) {
          problems.push_back(
              common::Say(common::Msg::DaxLayoutLongStream, {std::to_string(f), std::to_string(tables_.lengths[f])}));
          break;
        }
      }
    }
    for (std::uint32_t f = 0; f + 1 < header_.frames; ++f) {
      // Summed in 64 bits; a frame at 632 with length 4000 must be followed by one at 4632.
      if (std::uint64_t(tables_.positions[f]) + tables_.lengths[f] != tables_.positions[f + 1]) {
        problems.push_back(common::Say(common::Msg::DaxLayoutGap, {std::to_string(f + 1), std::to_string(f)}));
        break;
      }
    }
    return problems;
  }

  const DaxHeader& Head() const { return header_; }
  std::size_t AreaCount() const { return tables_.areas.size(); }

 private:
  DaxHeader header_;
  Tables tables_;
};

}  // namespace

std::unique_ptr<common::ContainerReader> OpenReader(common::ByteSource& in) { return std::make_unique<DaxReader>(in); }

std::uint64_t SmallestOutput(std::uint64_t image_size, const std::vector<bool>& stored) {
  const std::uint32_t frames = FrameCount(image_size);
  std::uint64_t total = TablesEnd(frames, kWriteVersion, 0);
  for (std::uint32_t f = 0; f < frames; ++f) {
    // Stored frames count their bytes plus 11, the others the 8-byte shortest stream. An image of
    // 20000 bytes has frames of 8192, 8192 and 3616 bytes and tables ending at 50, so its output
    // is at least 74 bytes, or 3693 if only frame 2 is stored.
    total += !stored.empty() && stored[f] ? FrameBytes(image_size, f) + kStoredOverhead : kShortestStream;
  }
  return total;
}

// ---------------------------------------------------------------- compress

void CheckImageSize(common::ByteSource& in) {
  if (in.Size() > kMaxImageSize)
    throw common::Error(common::Say(common::Msg::DaxImage4GiB, {std::to_string(in.Size())}), in.Path());
}

CompressResult CompressImage(common::ByteSource& in, common::ByteSink& out, const std::vector<bool>& stored_frames,
                             const common::ConvertOptions& options) {
  CheckImageSize(in);
  const std::uint64_t image_size = in.Size();
  const std::uint32_t frames = FrameCount(image_size);
  // Flags, when given, must match the frame count exactly.
  if (!stored_frames.empty() && stored_frames.size() != frames)
    throw common::Error("internal: stored-frame flags for another image");
  // The last frame must start below 4 GiB: known before any work when the
  // frames kept uncompressed are many.
  if (frames > 0) {
    // The smallest output minus the last frame's own share is the lowest position at which the
    // last frame can start.
    const std::uint64_t last_start =
        SmallestOutput(image_size, stored_frames) -
        (!stored_frames.empty() && stored_frames[frames - 1] ? FrameBytes(image_size, frames - 1) + kStoredOverhead
                                                                            : kShortestStream);
    if (last_start > 0xFFFFFFFFu) {
      throw common::Error(common::Say(common::Msg::DaxStoredPast4GiB, {std::to_string(last_start)}), in.Path());
    }
  }

  DaxWriter writer(image_size, stored_frames, in.Path());
  CompressResult result;
  result.output_bytes = common::CompressVerified(in, out, writer, OpenReader, options);
  result.frames = frames;
  result.frames_stored = writer.StoredCount();
  return result;
}

// ---------------------------------------------------------------- decompress

DecompressResult DecompressImage(common::ByteSource& in, common::ByteSink& out, const common::ConvertOptions& options) {
  // Building the reader parses and checks the header and tables, so a damaged table throws before
  // DecompressVerified is called.
  DaxReader reader(in);
  const uint64_t image_bytes = common::DecompressVerified(reader, in, out, options);
  return DecompressResult{reader.Head().version, image_bytes, reader.Head().frames, reader.AreaCount()};
}

}  // namespace quarvel::dax
