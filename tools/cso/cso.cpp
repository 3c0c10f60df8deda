#include "cso.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "common/pipeline.h"

namespace quarvel::cso {
namespace {

using common::Error;

constexpr size_t kBatchBytes = 256 << 10;    // image bytes per pipeline batch
constexpr size_t kMemoryBudget = 32 << 20;   // all batches in flight together
constexpr size_t kIndexFlushEntries = 16384; // index entries buffered before writing
constexpr size_t kZeroStreamMax = 64;         // longest deflate stream kept as "a block of zeros"

size_t SlotCount(unsigned threads, size_t slot_bytes) {
  size_t want = 2 * static_cast<size_t>(threads) + 2;
  size_t fit = std::max<size_t>(1, kMemoryBudget / std::max<size_t>(slot_bytes, 1));
  return std::min(want, fit);
}

uint64_t AlignUp(uint64_t v, uint64_t align) { return (v + align - 1) & ~(align - 1); }

bool AllZero(const uint8_t* p, size_t n) {
  // The first byte, then the rest against itself shifted by one.
  return n == 0 || (p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0);
}

std::string BlockText(uint64_t block) { return "damaged block " + std::to_string(block); }

}  // namespace

void EncodeHeader(const Header& header, uint8_t out[kHeaderSize]) {
  std::memcpy(out, "CISO", 4);
  common::StoreLE32(out + 4, kHeaderSize);
  common::StoreLE64(out + 8, header.image_size);
  common::StoreLE32(out + 16, header.block_size);
  out[20] = header.version;
  out[21] = header.index_shift;
  out[22] = 0;
  out[23] = 0;
}

Header ReadHeader(common::ByteSource& in) {
  const std::string& path = in.Path();
  const uint64_t file_size = in.Size();
  uint8_t raw[kHeaderSize] = {};
  if (file_size < 4) throw Error("not a CSO file", path);
  in.ReadAt(0, raw, static_cast<size_t>(std::min<uint64_t>(file_size, kHeaderSize)));
  if (std::memcmp(raw, "CISO", 4) != 0) throw Error("not a CSO file", path);
  if (file_size < kHeaderSize) throw Error("truncated CSO file: the header is incomplete", path);

  Header h;
  h.image_size = common::LoadLE64(raw + 8);
  h.block_size = common::LoadLE32(raw + 16);
  h.version = raw[20];
  h.index_shift = raw[21];
  if (h.version == 2) throw Error("CSO version 2 is not supported", path);
  if (h.version > 2) throw Error("unknown CSO version " + std::to_string(h.version), path);
  const uint32_t bs = h.block_size;
  if (bs < kMinBlockSize || bs > kMaxBlockSize || (bs & (bs - 1)) != 0)
    throw Error("bad block size " + std::to_string(bs) + " in the CSO header", path);
  if (h.index_shift > 31)
    throw Error("bad index shift " + std::to_string(h.index_shift) + " in the CSO header", path);
  // BlockCount() <= 2^53, so the index size cannot overflow.
  const uint64_t index_end = kHeaderSize + h.IndexBytes();
  if (index_end > file_size)
    throw Error("truncated CSO file: the index of " + std::to_string(h.BlockCount()) +
                    " blocks does not fit in the file",
                path);
  return h;
}

uint8_t ChooseIndexShift(uint64_t image_size, uint32_t block_size) {
  Header h;
  h.image_size = image_size;
  h.block_size = block_size;
  const uint64_t n = h.BlockCount();
  const uint64_t last = n ? image_size - (n - 1) * block_size : 0;
  for (unsigned s = 0; s < 32; ++s) {
    const uint64_t a = uint64_t{1} << s;
    // Largest possible end of data: every block stored as is and padded.
    unsigned __int128 end = AlignUp(kHeaderSize + h.IndexBytes(), a);
    if (n) end += static_cast<unsigned __int128>(n - 1) * AlignUp(block_size, a) + AlignUp(last, a);
    if ((end >> s) <= 0x7FFFFFFFu) return static_cast<uint8_t>(s);
  }
  throw Error("image too large for CSO");
}

// ------------------------------------------------------------------ compress

uint64_t Compress(common::ByteSource& in, common::ByteSink& out, int level, const Options& options) {
  Header h;
  h.image_size = in.Size();
  h.block_size = kDefaultBlockSize;
  h.version = 1;
  h.index_shift = ChooseIndexShift(h.image_size, h.block_size);

  const uint64_t n = h.BlockCount();
  const uint32_t bs = h.block_size;
  const unsigned shift = h.index_shift;
  const uint64_t align = uint64_t{1} << shift;
  const uint64_t data_start = AlignUp(kHeaderSize + h.IndexBytes(), align);
  const size_t padded_bs = static_cast<size_t>(AlignUp(bs, align));
  const size_t batch_blocks = static_cast<size_t>(std::clamp<uint64_t>(n, 1, kBatchBytes / bs));
  const unsigned threads = std::max(1u, options.threads);

  // Header and index are filled in at the end; reserve their room first.
  {
    std::vector<uint8_t> zeros(64 << 10);
    for (uint64_t left = data_start; left > 0;) {
      size_t k = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
      out.Write(zeros.data(), k);
      left -= k;
    }
  }

  struct Slot {
    std::vector<uint8_t> input, packed;
    std::vector<uint32_t> stored_len;  // bytes in the file, padding included
    std::vector<uint8_t> stored;       // 1: as is, 0: deflate
    uint64_t first = 0;
    size_t count = 0, in_bytes = 0, packed_bytes = 0;
  };
  const size_t slot_count =
      std::min<uint64_t>(SlotCount(threads, batch_blocks * (bs + padded_bs)), n / batch_blocks + 1);
  std::vector<Slot> slots(slot_count);
  for (Slot& s : slots) {
    s.input.resize(batch_blocks * bs);
    s.packed.resize(batch_blocks * padded_bs);
    s.stored_len.resize(batch_blocks);
    s.stored.resize(batch_blocks);
  }

  const common::CompressorSettings settings = common::LevelSettings(level, common::Framing::Raw);
  struct Worker {
    std::unique_ptr<common::Compressor> compressor;
    std::vector<uint8_t> zero_block;  // a full block of zeros, compressed (empty: not yet known)
    bool zero_stored = false;
  };
  std::vector<Worker> workers(threads);

  std::vector<uint8_t> index_buf;
  index_buf.reserve(kIndexFlushEntries * 4);
  uint64_t index_flushed = 0;  // entries already in the file
  uint64_t position = data_start;
  uint64_t done = 0;

  auto flush_index = [&] {
    out.WriteAt(kHeaderSize + index_flushed * 4, index_buf.data(), index_buf.size());
    index_flushed += index_buf.size() / 4;
    index_buf.clear();
  };
  auto add_entry = [&](uint32_t entry) {
    uint8_t b[4];
    common::StoreLE32(b, entry);
    index_buf.insert(index_buf.end(), b, b + 4);
    if (index_buf.size() >= kIndexFlushEntries * 4) flush_index();
  };

  common::PipelineStages stages;
  stages.read = [&](size_t slot, uint64_t seq) {
    Slot& s = slots[slot];
    s.first = seq * batch_blocks;
    if (s.first >= n) return false;
    s.count = static_cast<size_t>(std::min<uint64_t>(batch_blocks, n - s.first));
    s.in_bytes = static_cast<size_t>(std::min<uint64_t>(s.count * uint64_t{bs}, h.image_size - s.first * bs));
    in.ReadAt(s.first * bs, s.input.data(), s.in_bytes);
    return true;
  };
  stages.work = [&](size_t slot, unsigned worker_index) {
    Slot& s = slots[slot];
    Worker& w = workers[worker_index];
    if (!w.compressor) w.compressor = std::make_unique<common::Compressor>(settings);
    size_t at = 0;
    for (size_t i = 0; i < s.count; ++i) {
      const uint8_t* src = s.input.data() + i * bs;
      const size_t len = std::min<size_t>(bs, s.in_bytes - i * bs);
      uint8_t* dst = s.packed.data() + at;
      size_t c = 0;
      bool zero = len == bs && AllZero(src, len);
      if (zero && (!w.zero_block.empty() || w.zero_stored)) {
        if (!w.zero_stored) {
          c = w.zero_block.size();
          std::memcpy(dst, w.zero_block.data(), c);
        }
      } else {
        // Kept only when strictly smaller than the block.
        c = w.compressor->Compress(src, len, dst, len - 1);
        if (zero) {
          w.zero_block.assign(dst, dst + c);
          w.zero_stored = c == 0;
        }
      }
      s.stored[i] = c == 0;
      if (c == 0) {
        std::memcpy(dst, src, len);
        c = len;
      }
      const size_t padded = static_cast<size_t>(AlignUp(c, align));
      std::memset(dst + c, 0, padded - c);
      s.stored_len[i] = static_cast<uint32_t>(padded);
      at += padded;
    }
    s.packed_bytes = at;
  };
  stages.write = [&](size_t slot, uint64_t) {
    Slot& s = slots[slot];
    out.Write(s.packed.data(), s.packed_bytes);
    for (size_t i = 0; i < s.count; ++i) {
      add_entry(static_cast<uint32_t>(position >> shift) | (s.stored[i] ? kStoredFlag : 0));
      position += s.stored_len[i];
    }
    done += s.in_bytes;
    if (options.progress) options.progress(done);
  };
  common::RunPipeline(threads, slot_count, stages);

  add_entry(static_cast<uint32_t>(position >> shift));
  flush_index();
  uint8_t header[kHeaderSize];
  EncodeHeader(h, header);
  out.WriteAt(0, header, kHeaderSize);
  return position;
}

// ---------------------------------------------------------------- decompress

uint64_t Decompress(common::ByteSource& in, common::ByteSink& out, const Options& options) {
  const Header h = ReadHeader(in);
  const std::string& path = in.Path();
  const uint64_t file_size = in.Size();
  const uint64_t n = h.BlockCount();
  const uint32_t bs = h.block_size;
  const unsigned shift = h.index_shift;
  const uint64_t align = uint64_t{1} << shift;
  const uint64_t index_end = kHeaderSize + h.IndexBytes();
  const size_t batch_blocks = static_cast<size_t>(std::clamp<uint64_t>(n, 1, std::max<size_t>(1, kBatchBytes / bs)));
  // The most bytes read for one compressed block: deflate that does not fit
  // in this much cannot come from a sane writer (stored blocks are never
  // larger than bs + bs/64 + a few bytes), and a reader that stops early
  // ignores padding anyway.
  const size_t deflate_cap = bs + bs / 64 + 1024;
  const unsigned threads = std::max(1u, options.threads);

  struct Slot {
    std::vector<uint8_t> raw_index;   // count + 1 entries as read
    std::vector<uint8_t> data;        // the blocks' stored bytes as read
    std::vector<uint8_t> image;       // the blocks' image bytes
    std::vector<size_t> data_at;      // where block i's bytes start in data
    std::vector<size_t> data_len;     // how many were read
    std::vector<uint8_t> stored;
    uint64_t first = 0;
    size_t count = 0, image_bytes = 0;
  };
  const size_t slot_bytes = batch_blocks * (deflate_cap + bs);
  const size_t slot_count = std::min<uint64_t>(SlotCount(threads, slot_bytes), n / batch_blocks + 1);
  std::vector<Slot> slots(slot_count);
  for (Slot& s : slots) {
    s.raw_index.resize((batch_blocks + 1) * 4);
    s.data.resize(batch_blocks * deflate_cap);
    s.image.resize(batch_blocks * bs);
    s.data_at.resize(batch_blocks);
    s.data_len.resize(batch_blocks);
    s.stored.resize(batch_blocks);
  }
  // Per worker: an inflater, and the last short deflate stream seen to give
  // a full block of zeros. Runs of zeros inflate byte by byte in both
  // engines (about 250 MB/s), so identical streams are answered with memset:
  // the same bytes always inflate to the same block.
  struct Worker {
    std::unique_ptr<common::Decompressor> inflater;
    std::vector<uint8_t> zero_stream;
  };
  std::vector<Worker> workers(threads);
  uint64_t done = 0;

  common::PipelineStages stages;
  stages.read = [&](size_t slot, uint64_t seq) {
    Slot& s = slots[slot];
    s.first = seq * batch_blocks;
    if (s.first >= n) return false;
    s.count = static_cast<size_t>(std::min<uint64_t>(batch_blocks, n - s.first));
    s.image_bytes = static_cast<size_t>(std::min<uint64_t>(s.count * uint64_t{bs}, h.image_size - s.first * bs));
    in.ReadAt(kHeaderSize + s.first * 4, s.raw_index.data(), (s.count + 1) * 4);

    auto position = [&](size_t j) {
      return static_cast<uint64_t>(common::LoadLE32(s.raw_index.data() + 4 * j) & ~kStoredFlag) << shift;
    };
    uint64_t start = position(0);
    if (s.first == 0 && start < index_end) throw Error("damaged index: block 0 starts inside the index", path);
    // Reads are merged while blocks follow each other in the file.
    uint64_t run_pos = start, run_len = 0;
    size_t run_at = 0, at = 0;
    for (size_t j = 0; j < s.count; ++j) {
      const uint64_t block = s.first + j;
      const uint64_t end = position(j + 1);
      if (end < start) throw Error("damaged index: block " + std::to_string(block) + " ends before it starts", path);
      if (end > file_size)
        throw Error("truncated or damaged CSO file: block " + std::to_string(block) + " lies past the end of the file",
                    path);
      const uint64_t stored_len = end - start;
      const size_t expected = std::min<size_t>(bs, s.image_bytes - j * bs);
      const bool stored = (common::LoadLE32(s.raw_index.data() + 4 * j) & kStoredFlag) != 0;
      size_t take;
      if (stored) {
        if (stored_len < expected || stored_len - expected >= align)
          throw Error(BlockText(block) + ": stored as is in " + std::to_string(stored_len) + " bytes, not " +
                          std::to_string(expected),
                      path);
        take = expected;
      } else {
        take = static_cast<size_t>(std::min<uint64_t>(stored_len, deflate_cap));
      }
      if (start != run_pos + run_len) {
        in.ReadAt(run_pos, s.data.data() + run_at, static_cast<size_t>(run_len));
        run_pos = start;
        run_len = 0;
        run_at = at;
      }
      s.data_at[j] = at;
      s.data_len[j] = take;
      s.stored[j] = stored;
      at += take;
      run_len += take;
      start = end;
    }
    in.ReadAt(run_pos, s.data.data() + run_at, static_cast<size_t>(run_len));
    return true;
  };
  stages.work = [&](size_t slot, unsigned worker_index) {
    Slot& s = slots[slot];
    Worker& w = workers[worker_index];
    if (!w.inflater) w.inflater = std::make_unique<common::Decompressor>(common::Framing::Raw);
    for (size_t j = 0; j < s.count; ++j) {
      const size_t expected = std::min<size_t>(bs, s.image_bytes - j * bs);
      const uint8_t* src = s.data.data() + s.data_at[j];
      uint8_t* dst = s.image.data() + j * bs;
      if (s.stored[j]) {
        std::memcpy(dst, src, expected);
        continue;
      }
      const size_t len = s.data_len[j];
      if (expected == bs && len == w.zero_stream.size() && std::memcmp(src, w.zero_stream.data(), len) == 0) {
        std::memset(dst, 0, expected);
        continue;
      }
      switch (w.inflater->Decompress(src, len, dst, expected)) {
        case common::InflateResult::Ok:
          if (expected == bs && len <= kZeroStreamMax && AllZero(dst, expected)) w.zero_stream.assign(src, src + len);
          break;
        case common::InflateResult::Short:
          throw Error(BlockText(s.first + j) + ": inflates to fewer than " + std::to_string(expected) + " bytes",
                      path);
        case common::InflateResult::Long:
          throw Error(BlockText(s.first + j) + ": inflates to more than " + std::to_string(expected) + " bytes",
                      path);
        case common::InflateResult::BadData:
          throw Error(BlockText(s.first + j) + ": not valid deflate data", path);
      }
    }
  };
  stages.write = [&](size_t slot, uint64_t) {
    Slot& s = slots[slot];
    out.Write(s.image.data(), s.image_bytes);
    done += s.image_bytes;
    if (options.progress) options.progress(done);
  };
  common::RunPipeline(threads, slot_count, stages);
  return done;
}

}  // namespace quarvel::cso
