/*
 * Reads and writes the CSO container by giving its layout to the shared block converters.
 * CsoWriter fixes the header at construction and pads every stored block to a multiple of 1 <<
 * index_shift. It records each block's start as an index entry shifted right by that amount, with
 * kStoredFlag marking blocks kept uncompressed. Finish appends an end entry, flushes the index and
 * writes the header last. CsoReader reads the header, and Locate turns runs of index entries into
 * positions, lengths and kinds, rejecting entries that run backwards, past the file or beyond
 * plausible lengths.
 */
#include "cso/convert.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "common/messages.h"

namespace quarvel::cso {
namespace {

using common::Error;
using common::Msg;
using common::Say;

// This is 16384 four-byte entries, so the index goes out in pieces of at most 64 KiB however many
// blocks the image has.
constexpr size_t kIndexFlushEntries = 16384; // index entries buffered before writing

std::string Damaged(uint64_t block, const std::string& what) {
  return Say(Msg::Damaged, {Say(Msg::WordBlock), std::to_string(block), what});
}

// ------------------------------------------------------------------ writing

class CsoWriter final : public common::ContainerWriter {
 public:
  CsoWriter(common::ByteSink& out, uint64_t image_size) : out_(out) {
    h_.image_size = image_size;
    h_.block_size = kDefaultBlockSize;
    h_.version = 1;
    h_.index_shift = ChooseIndexShift(image_size, h_.block_size);
    // Every position the index records must be a multiple of align_, because an entry keeps only
    // position >> index_shift.
    align_ = uint64_t{1} << h_.index_shift;
    index_.reserve(kIndexFlushEntries * 4);
  }

  uint64_t ImageSize() const override { return h_.image_size; }
  uint32_t BlockSize() const override { return h_.block_size; }
  common::Framing BlockFraming() const override { return common::Framing::Raw; }
  uint64_t DataStart() const override { return AlignUp(kHeaderSize + h_.IndexBytes(), align_); }
  size_t MaxStoredLength() const override { return static_cast<size_t>(AlignUp(h_.block_size, align_)); }
  // A block is kept compressed only when strictly smaller than its bytes.
  size_t CompressedLimit(size_t n) const override { return n - 1; }

  // compressed == 0 means the block stays as its raw bytes. Either way the length is padded with
  // zeros up to align_, so with align_ 4, 2049 bytes become 2052. dst needs room for the padded
  // length, which MaxStoredLength gives.
  Encoded Store(uint64_t, const uint8_t* src, size_t n, uint8_t* dst, size_t compressed) override {
    Encoded e;
    e.kind = compressed == 0 ? common::BlockKind::Plain : common::BlockKind::Deflate;
    size_t c = compressed;
    if (c == 0) {
      std::memcpy(dst, src, n);
      c = n;
    }
    e.length = static_cast<size_t>(AlignUp(c, align_));
    std::memset(dst + c, 0, e.length - c);
    return e;
  }

  void Place(uint64_t, uint64_t position, const Encoded& stored) override {
    AddEntry(static_cast<uint32_t>(position >> h_.index_shift) |
             (stored.kind == common::BlockKind::Plain ? kStoredFlag : 0));
  }

  void Finish(common::ByteSink& out, uint64_t end) override {
    // The end entry after the last block lets a reader take each block's length as the difference
    // between neighbouring entries.
    AddEntry(static_cast<uint32_t>(end >> h_.index_shift));
    FlushIndex();
    uint8_t header[kHeaderSize];
    EncodeHeader(h_, header);
    out.WriteAt(0, header, kHeaderSize);
  }

 private:
  // Entries are appended in call order. Entry k therefore lands at kHeaderSize + 4k only when
  // Place is called once per block, in block order.
  void AddEntry(uint32_t entry) {
    uint8_t b[4];
    common::StoreLE32(b, entry);
    index_.insert(index_.end(), b, b + 4);
    if (index_.size() >= kIndexFlushEntries * 4) FlushIndex();
  }
  void FlushIndex() {
    out_.WriteAt(kHeaderSize + flushed_ * 4, index_.data(), index_.size());
    flushed_ += index_.size() / 4;
    index_.clear();
  }

  common::ByteSink& out_;
  CsoHeader h_;
  uint64_t align_ = 1;
  std::vector<uint8_t> index_;  // entries not yet in the file
  uint64_t flushed_ = 0;        // entries already in the file
};

// ------------------------------------------------------------------ reading

class CsoReader final : public common::ContainerReader {
 public:
  // index_end_ marks where the index stops, which is the earliest offset at which block 0 may
  // begin.
  explicit CsoReader(common::ByteSource& in) : in_(in), h_(ReadHeader(in)) {
    align_ = uint64_t{1} << h_.index_shift;
    index_end_ = kHeaderSize + h_.IndexBytes();
  }

  uint64_t ImageSize() const override { return h_.image_size; }
  uint32_t BlockSize() const override { return h_.block_size; }
  size_t DeviceLimit() const override { return kDefaultBlockSize; }
  // A deflate stream of one block that needs more than twice the block is
  // no stream a writer makes; reading it would only cost memory. What lies
  // beyond, up to the next block's start, is the index shift's padding.
  size_t MaxStoredLength() const override { return static_cast<size_t>(2 * uint64_t{h_.block_size}); }
  Msg BlockWord() const override { return Msg::WordBlock; }

  void Locate(uint64_t first, size_t count, common::BlockRef* refs) override {
    const std::string& path = in_.Path();
    // count + 1 entries are read because block j ends where entry j + 1 begins.
    raw_.resize((count + 1) * 4);
    in_.ReadAt(kHeaderSize + first * 4, raw_.data(), raw_.size());
    auto entry = [&](size_t j) { return common::LoadLE32(raw_.data() + 4 * j); };
    auto position = [&](size_t j) { return static_cast<uint64_t>(entry(j) & ~kStoredFlag) << h_.index_shift; };
    const uint64_t file_size = in_.Size();
    uint64_t start = position(0);
    // Only a run that begins at block 0 checks that the data does not start inside the header or
    // index.
    if (first == 0 && start < index_end_) throw Error(Say(Msg::CsoBlock0InIndex), path);
    for (size_t j = 0; j < count; ++j) {
      const uint64_t block = first + j;
      const uint64_t end = position(j + 1);
      if (end < start) throw Error(Say(Msg::CsoEndsBeforeStart, {std::to_string(block)}), path);
      if (end > file_size) throw Error(Say(Msg::CsoPastEnd, {std::to_string(block)}), path);
      const uint64_t stored_len = end - start;
      const bool plain = (entry(j) & kStoredFlag) != 0;
      if (plain) {
        // A plain block must hold exactly its image bytes plus padding shorter than align_. For a
        // 5000-byte image with 2048-byte blocks, block 2 expects 904 bytes, so with align_ 4
        // lengths 904 to 907 pass.
        const uint64_t expected = std::min<uint64_t>(h_.block_size, h_.image_size - block * h_.block_size);
        if (stored_len < expected || stored_len - expected >= align_)
          throw Error(Damaged(block, Say(Msg::StoredWrongLength, {std::to_string(stored_len), std::to_string(expected)})),
                      path);
      } else if (stored_len > MaxStoredLength() + align_) {
        // A deflate block may take up to twice the block size plus one unit of padding; anything
        // longer is reported as damaged.
        throw Error(Damaged(block, Say(Msg::StoredTooLong, {std::to_string(stored_len), std::to_string(h_.block_size),
                                                             Say(Msg::WordBlock)})),
                    path);
      }
      refs[j].position = start;
      refs[j].length = static_cast<uint32_t>(stored_len);
      refs[j].kind = plain ? common::BlockKind::Plain : common::BlockKind::Deflate;
      start = end;
    }
  }

 private:
  common::ByteSource& in_;
  CsoHeader h_;
  uint64_t align_ = 1;
  uint64_t index_end_ = 0;
  std::vector<uint8_t> raw_;
};

}  // namespace

std::unique_ptr<common::ContainerReader> OpenReader(common::ByteSource& in) { return std::make_unique<CsoReader>(in); }

uint64_t Compress(common::ByteSource& in, common::ByteSink& out, const common::ConvertOptions& options) {
  // The writer's index shift is fixed from the input's size before any block is converted.
  CsoWriter writer(out, in.Size());
  return common::CompressVerified(in, out, writer, OpenReader, options);
}

uint64_t Decompress(common::ByteSource& in, common::ByteSink& out, const common::ConvertOptions& options) {
  // Constructing the reader reads the header before any block is located.
  CsoReader reader(in);
  return common::DecompressVerified(reader, in, out, options);
}

}  // namespace quarvel::cso
