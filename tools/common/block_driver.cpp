#include "common/block_driver.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "common/error.h"
#include "common/messages.h"
#include "common/pipeline.h"
#include "common/test_points.h"

namespace quarvel::common {
namespace {

// All batches in flight together stay within this; with the per-worker
// deflate and inflate states a converter stays far below 64 MiB.
constexpr size_t kMemoryBudget = 24 << 20;
// The longest stream read back that is kept as "a whole block of zeros".
constexpr size_t kZeroStreamMax = 64;

struct Batching {
  uint32_t block_size = 0;
  uint64_t image_size = 0;
  uint64_t blocks = 0;
  size_t per_batch = 1;  // blocks
  uint64_t batches = 0;

  Batching(uint64_t image, uint32_t bs) : block_size(bs), image_size(image) {
    blocks = image / bs + (image % bs != 0);
    per_batch = std::max<size_t>(1, kBatchImageBytes / bs);
    batches = blocks / per_batch + (blocks % per_batch != 0);
  }
  uint64_t First(uint64_t batch) const { return batch * per_batch; }
  size_t Count(uint64_t batch) const { return static_cast<size_t>(std::min<uint64_t>(per_batch, blocks - First(batch))); }
  size_t ImageBytes(uint64_t batch) const {
    return static_cast<size_t>(std::min<uint64_t>(uint64_t{Count(batch)} * block_size, image_size - First(batch) * block_size));
  }
  size_t BlockBytes(uint64_t block) const {
    return static_cast<size_t>(std::min<uint64_t>(block_size, image_size - block * block_size));
  }
};

// The options' threads (WorkerThreads: defaulted and clamped there), no
// more than there are batches.
unsigned Workers(unsigned threads, uint64_t batches) {
  return static_cast<unsigned>(std::min<uint64_t>(WorkerThreads(threads), std::max<uint64_t>(batches, 1)));
}

size_t SlotCount(unsigned workers, size_t slot_bytes, uint64_t batches) {
  const size_t want = 2 * static_cast<size_t>(workers) + 2;
  const size_t fit = std::max<size_t>(1, kMemoryBudget / std::max<size_t>(slot_bytes, 1));
  return static_cast<size_t>(std::max<uint64_t>(1, std::min<uint64_t>({want, fit, batches})));
}

std::string Word(const ContainerReader& reader) { return Say(reader.BlockWord()); }

// The stored bytes of a block that are read: at most MaxStoredLength(), the
// rest of a longer stored length being padding.
size_t ReadLength(const ContainerReader& reader, const BlockRef& ref) {
  return std::min<size_t>(ref.length, reader.MaxStoredLength());
}

// ------------------------------------------------------------ reading blocks

// One batch of stored blocks read from a container.
struct ReadBatch {
  uint64_t first = 0;
  size_t count = 0;
  size_t image_bytes = 0;
  std::vector<BlockRef> refs;
  std::vector<size_t> at;      // where each block's bytes start in data
  std::vector<uint8_t> data;   // the blocks' stored bytes
  std::vector<uint8_t> image;  // decoded
  std::vector<CheckProblem> problems;  // found by --check's workers
};

// Locates and reads the stored bytes of `batch`, merging reads of blocks
// that follow each other in the file.
void ReadStored(ContainerReader& reader, ByteSource& in, const Batching& b, uint64_t batch, ReadBatch& s) {
  s.first = b.First(batch);
  s.count = b.Count(batch);
  s.image_bytes = b.ImageBytes(batch);
  s.refs.resize(s.count);
  s.at.resize(s.count);
  reader.Locate(s.first, s.count, s.refs.data());
  size_t total = 0;
  for (size_t j = 0; j < s.count; ++j) {
    s.at[j] = total;
    total += ReadLength(reader, s.refs[j]);
  }
  if (s.data.size() < total) s.data.resize(total);
  if (s.image.size() < s.image_bytes) s.image.resize(s.image_bytes);
  uint64_t run_pos = 0;
  size_t run_len = 0, run_at = 0;
  for (size_t j = 0; j < s.count; ++j) {
    const BlockRef& r = s.refs[j];
    const size_t n = ReadLength(reader, r);
    if (run_len > 0 && r.position == run_pos + run_len && n == r.length) {
      run_len += n;
      continue;
    }
    if (run_len > 0) in.ReadAt(run_pos, s.data.data() + run_at, run_len);
    run_pos = r.position;
    run_len = n;
    run_at = s.at[j];
  }
  if (run_len > 0) in.ReadAt(run_pos, s.data.data() + run_at, run_len);
}

// Per worker: inflaters and the last short stream seen to give a whole
// block of zeros. Runs of zeros inflate slowly in zlib, so the same bytes
// met again are answered with memset; the same bytes always inflate alike.
struct Inflaters {
  std::unique_ptr<Decompressor> raw, zlib;
  std::vector<uint8_t> zero_stream;
  BlockKind zero_kind = BlockKind::Plain;
  std::vector<uint8_t> spare;

  Decompressor& For(BlockKind kind) {
    auto& d = kind == BlockKind::Deflate ? raw : zlib;
    if (!d) d = std::make_unique<Decompressor>(kind == BlockKind::Deflate ? Framing::Raw : Framing::Zlib);
    return *d;
  }
};

// Decodes one stored block into dst (expected bytes). Returns an empty
// string, or what is wrong with it.
std::string DecodeBlock(const ContainerReader& reader, const uint8_t* src, const BlockRef& ref, size_t expected,
                        bool final_block, uint8_t* dst, Inflaters& w) {
  if (ref.kind == BlockKind::Plain) {
    if (ref.length < expected)
      return Say(Msg::StoredWrongLength, {std::to_string(ref.length), std::to_string(expected)});
    std::memcpy(dst, src, expected);
    return {};
  }
  const size_t len = ReadLength(reader, ref);
  if (len > 0 && expected == reader.BlockSize() && w.zero_kind == ref.kind && len == w.zero_stream.size() &&
      std::memcmp(src, w.zero_stream.data(), len) == 0) {
    std::memset(dst, 0, expected);
    return {};
  }
  Decompressor& d = w.For(ref.kind);
  InflateResult r = d.Decompress(src, len, dst, expected);
  if (r == InflateResult::Long && final_block && reader.FinalBlockMayBePadded() && expected < reader.BlockSize()) {
    // A final block padded to a whole block before it was compressed.
    w.spare.resize(reader.BlockSize());
    r = d.Decompress(src, len, w.spare.data(), reader.BlockSize());
    if (r == InflateResult::Ok) std::memcpy(dst, w.spare.data(), expected);
    if (r == InflateResult::Short) r = InflateResult::Long;
  }
  switch (r) {
    case InflateResult::Ok:
      if (expected == reader.BlockSize() && len <= kZeroStreamMax && IsAllZero(dst, expected)) {
        w.zero_stream.assign(src, src + len);
        w.zero_kind = ref.kind;
      }
      return {};
    case InflateResult::Short:
      return Say(Msg::InflatesShort, {std::to_string(expected)});
    case InflateResult::Long:
      return Say(Msg::InflatesLong, {std::to_string(expected)});
    case InflateResult::NoChecksum:
      return Say(Msg::InflatesNoChecksum);
    case InflateResult::BadData:
      break;
  }
  return Say(ref.kind == BlockKind::Zlib ? Msg::NotZlib : Msg::NotDeflate);
}

DeviceShape ShapeOf(const ContainerReader& reader, const uint8_t* src, const BlockRef& ref) {
  // The device reads the whole stored length, padding included.
  if (ref.length > reader.DeviceLimit()) return DeviceShape{ShapeRule::TooLong, 0};
  if (ref.kind == BlockKind::Plain) return {};
  return CheckDeviceShape(src, ReadLength(reader, ref), ref.kind == BlockKind::Deflate ? Framing::Raw : Framing::Zlib,
                          reader.DeviceLimit());
}

// Runs a pipeline over every batch of a container: read, `work` on each
// batch, `done` in order.
void RunOverBatches(ContainerReader& reader, ByteSource& in, unsigned threads,
                    const std::function<void(ReadBatch&, Inflaters&, uint64_t batch)>& work,
                    const std::function<void(ReadBatch&, uint64_t batch)>& done) {
  const Batching b(reader.ImageSize(), reader.BlockSize());
  if (b.blocks == 0) return;
  const unsigned workers = Workers(threads, b.batches);
  const size_t slot_bytes = b.per_batch * (size_t{reader.BlockSize()} + reader.MaxStoredLength());
  std::vector<ReadBatch> slots(SlotCount(workers, slot_bytes, b.batches));
  std::vector<Inflaters> inflaters(workers);
  PipelineStages stages;
  stages.read = [&](size_t slot, uint64_t seq) {
    if (seq >= b.batches) return false;
    ReadStored(reader, in, b, seq, slots[slot]);
    return true;
  };
  stages.work = [&](size_t slot, unsigned worker) {
    ReadBatch& s = slots[slot];
    work(s, inflaters[worker], s.first / b.per_batch);
  };
  stages.write = [&](size_t slot, uint64_t seq) { done(slots[slot], seq); };
  RunPipeline(workers, slots.size(), stages);
}

}  // namespace

// ------------------------------------------------------------------ compress

namespace {

// Per worker: the compressor, made on first use, and the stream of the
// last whole block of zeros it compressed. Zeros are common in images
// (padding, empty sectors) and slow to compress; the same bytes always
// compress alike, so a block of zeros met again gets a copy of its stream.
struct Deflaters {
  std::unique_ptr<Compressor> compressor;
  bool zero_known = false;
  std::vector<uint8_t> zero_stream;  // empty: it did not fit the writer's limit
};

// Compresses block `block` (n bytes at in) into out for the writer; returns
// the stream's length, 0 when the writer does not compress the block or the
// stream does not fit its limit.
size_t CompressBlock(const ContainerWriter& writer, const CompressorSettings& settings, uint64_t block,
                     const uint8_t* in, size_t n, uint8_t* out, Deflaters& w) {
  if (!writer.Compresses(block)) return 0;
  const bool zero = n == writer.BlockSize() && IsAllZero(in, n);
  if (zero && w.zero_known) {
    if (!w.zero_stream.empty()) std::memcpy(out, w.zero_stream.data(), w.zero_stream.size());
    return w.zero_stream.size();
  }
  if (!w.compressor) w.compressor = std::make_unique<Compressor>(settings);
  const size_t length = w.compressor->Compress(in, n, out, writer.CompressedLimit(n));
  if (zero) {
    w.zero_stream.assign(out, out + length);
    w.zero_known = true;
  }
  return length;
}

// The header and tables are written last; zeros hold their place.
void HoldHeaderPlace(ByteSink& out, uint64_t bytes) {
  const std::vector<uint8_t> zeros(64 << 10);
  for (uint64_t left = bytes; left > 0;) {
    const size_t k = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
    out.Write(zeros.data(), k);
    left -= k;
  }
}

// One batch of image blocks on its way to the file.
struct CompressSlot {
  uint64_t first = 0;
  size_t count = 0, image_bytes = 0, packed_bytes = 0;
  uint32_t crc = 0;
  std::vector<uint8_t> input, packed;
  std::vector<ContainerWriter::Encoded> stored;
};

// The three stages of a compression over the pipeline's slots.
class CompressRun {
 public:
  CompressRun(ByteSource& in, ByteSink& out, ContainerWriter& writer, const ConvertOptions& options)
      : in_(in), out_(out), writer_(writer), options_(options), b_(writer.ImageSize(), writer.BlockSize()),
        settings_(LevelSettings(options.level, writer.BlockFraming())), workers_(Workers(options.threads, b_.batches)),
        deflaters_(workers_), position_(writer.DataStart()) {
    const size_t slot_bytes = b_.per_batch * (size_t{b_.block_size} + writer.MaxStoredLength());
    slots_.resize(SlotCount(workers_, slot_bytes, std::max<uint64_t>(b_.batches, 1)));
    outcome_.batch_crcs.reserve(static_cast<size_t>(b_.batches));
  }

  CompressOutcome Run() {
    HoldHeaderPlace(out_, writer_.DataStart());
    PipelineStages stages;
    stages.read = [this](size_t slot, uint64_t seq) { return Read(slots_[slot], seq); };
    stages.work = [this](size_t slot, unsigned worker) { Work(slots_[slot], deflaters_[worker]); };
    stages.write = [this](size_t slot, uint64_t) { Write(slots_[slot]); };
    if (b_.batches > 0) RunPipeline(workers_, slots_.size(), stages);
    writer_.Finish(out_, position_);
    outcome_.output_bytes = position_;
    return std::move(outcome_);
  }

 private:
  bool Read(CompressSlot& s, uint64_t seq) {
    if (seq >= b_.batches) return false;
    s.first = b_.First(seq);
    s.count = b_.Count(seq);
    s.image_bytes = b_.ImageBytes(seq);
    s.input.resize(b_.per_batch * size_t{b_.block_size});
    s.packed.resize(b_.per_batch * writer_.MaxStoredLength());
    s.stored.resize(b_.per_batch);
    in_.ReadAt(s.first * b_.block_size, s.input.data(), s.image_bytes);
    return true;
  }

  void Work(CompressSlot& s, Deflaters& w) {
    s.crc = Crc32(s.input.data(), s.image_bytes);
    size_t at = 0;
    for (size_t i = 0; i < s.count; ++i) {
      const uint64_t block = s.first + i;
      const size_t n = b_.BlockBytes(block);
      const uint8_t* src = s.input.data() + i * b_.block_size;
      uint8_t* dst = s.packed.data() + at;
      const size_t compressed = CompressBlock(writer_, settings_, block, src, n, dst, w);
      s.stored[i] = writer_.Store(block, src, n, dst, compressed);
      at += s.stored[i].length;
    }
    s.packed_bytes = at;
  }

  void Write(CompressSlot& s) {
    for (size_t i = 0; i < s.count; ++i) {
      writer_.Place(s.first + i, position_, s.stored[i]);
      position_ += s.stored[i].length;
    }
    out_.Write(s.packed.data(), s.packed_bytes);
    outcome_.batch_crcs.push_back(s.crc);
    done_ += s.image_bytes;
    if (options_.progress) options_.progress(done_);
  }

  ByteSource& in_;
  ByteSink& out_;
  ContainerWriter& writer_;
  const ConvertOptions& options_;
  const Batching b_;
  const CompressorSettings settings_;
  const unsigned workers_;
  std::vector<Deflaters> deflaters_;
  std::vector<CompressSlot> slots_;
  uint64_t position_;
  uint64_t done_ = 0;
  CompressOutcome outcome_;
};

}  // namespace

CompressOutcome CompressContainer(ByteSource& in, ByteSink& out, ContainerWriter& writer, const ConvertOptions& options) {
  return CompressRun(in, out, writer, options).Run();
}

// ------------------------------------------------------------------- verify

namespace {

// The first block of `batch` whose decoded bytes differ from the image
// bytes in `in` (the batch is known to differ somewhere).
uint64_t FirstDifferingBlock(const Batching& b, uint64_t batch, const uint8_t* decoded, ByteSource& image) {
  const uint64_t first = b.First(batch);
  std::vector<uint8_t> expected(b.block_size);
  for (size_t i = 0; i < b.Count(batch); ++i) {
    const size_t n = b.BlockBytes(first + i);
    image.ReadAt((first + i) * b.block_size, expected.data(), n);
    if (std::memcmp(expected.data(), decoded + i * size_t{b.block_size}, n) != 0) return first + i;
  }
  return first;
}

// A difference that verification found, said in full.
class VerifyError : public Error {
 public:
  using Error::Error;
};

// What reading back the written output (a temporary file) found wrong with
// it: a failed verification, never damage of the target, which stays as
// it was.
VerifyError ReadBackError(const Error& e, const ByteSource& written) {
  return VerifyError(Say(Msg::VerifyFailed, {Say(Msg::VerifyReadBack, {e.what()})}), written.Path());
}

}  // namespace

void VerifyContainer(ByteSource& written, const ReaderFactory& open, ByteSource& in,
                     const std::vector<uint32_t>& batch_crcs, unsigned threads) {
  std::unique_ptr<ContainerReader> reader;
  try {
    reader = open(written);
  } catch (const Error& e) {
    throw ReadBackError(e, written);
  }
  const Batching b(reader->ImageSize(), reader->BlockSize());
  if (reader->ImageSize() != in.Size() || b.batches != batch_crcs.size())
    throw Error(Say(Msg::VerifyFailed, {Say(Msg::VerifyHeader, {std::to_string(reader->ImageSize()),
                                                                std::to_string(in.Size())})}),
                written.Path());
  auto fail = [&](Msg id, uint64_t block, const std::string& what) {
    throw VerifyError(Say(Msg::VerifyFailed, {Say(id, {Word(*reader), std::to_string(block), what})}), written.Path());
  };
  try {
    RunOverBatches(
        *reader, written, threads,
        [&](ReadBatch& s, Inflaters& w, uint64_t batch) {
          for (size_t j = 0; j < s.count; ++j) {
            const uint64_t block = s.first + j;
            const uint8_t* src = s.data.data() + s.at[j];
            const DeviceShape shape = ShapeOf(*reader, src, s.refs[j]);
            if (!shape.Ok()) fail(Msg::VerifyShape, block, ShapeRuleText(shape.rule));
            const size_t expected = b.BlockBytes(block);
            const std::string damage = DecodeBlock(*reader, src, s.refs[j], expected, block + 1 == b.blocks,
                                                   s.image.data() + j * size_t{b.block_size}, w);
            if (!damage.empty()) fail(Msg::VerifyDamaged, block, damage);
          }
          if (Crc32(s.image.data(), s.image_bytes) != batch_crcs[batch])
            fail(Msg::VerifyBytes, FirstDifferingBlock(b, batch, s.image.data(), in), {});
        },
        [](ReadBatch&, uint64_t) {});
  } catch (const VerifyError&) {
    throw;
  } catch (const Error& e) {
    if (e.Path() == written.Path()) throw ReadBackError(e, written);
    throw Error(Say(Msg::VerifyFailed, {e.what()}), written.Path());
  }
}

// --------------------------------------------------------------- decompress

DecompressOutcome DecompressContainer(ContainerReader& reader, ByteSource& in, ByteSink& out,
                                      const ConvertOptions& options) {
  const Batching b(reader.ImageSize(), reader.BlockSize());
  DecompressOutcome outcome;
  outcome.blocks = b.blocks;
  outcome.batch_crcs.reserve(static_cast<size_t>(std::min<uint64_t>(b.batches, 1 << 20)));
  RunOverBatches(
      reader, in, options.threads,
      [&](ReadBatch& s, Inflaters& w, uint64_t) {
        for (size_t j = 0; j < s.count; ++j) {
          const uint64_t block = s.first + j;
          const std::string damage = DecodeBlock(reader, s.data.data() + s.at[j], s.refs[j], b.BlockBytes(block),
                                                 block + 1 == b.blocks, s.image.data() + j * size_t{b.block_size}, w);
          if (!damage.empty()) throw Error(Say(Msg::Damaged, {Word(reader), std::to_string(block), damage}), in.Path());
        }
      },
      [&](ReadBatch& s, uint64_t) {
        out.Write(s.image.data(), s.image_bytes);
        // Taken here, on the writing thread, from the very bytes handed over.
        outcome.batch_crcs.push_back(Crc32(s.image.data(), s.image_bytes));
        outcome.image_bytes += s.image_bytes;
        if (options.progress) options.progress(outcome.image_bytes);
      });
  return outcome;
}

namespace {

// The first batch of the written image whose CRC differs from the one taken
// while decompressing, or UINT64_MAX when all agree.
uint64_t FirstDifferingBatch(ByteSource& written, const Batching& b, const std::vector<uint32_t>& batch_crcs,
                             unsigned threads) {
  const unsigned workers = Workers(threads, b.batches);
  struct Slot {
    std::vector<uint8_t> bytes;
    size_t n = 0;
    uint64_t batch = 0;
    bool ok = true;
  };
  std::vector<Slot> slots(SlotCount(workers, kBatchImageBytes, std::max<uint64_t>(b.batches, 1)));
  uint64_t bad_batch = UINT64_MAX;
  PipelineStages stages;
  stages.read = [&](size_t slot, uint64_t seq) {
    if (seq >= b.batches) return false;
    Slot& s = slots[slot];
    s.batch = seq;
    s.n = b.ImageBytes(seq);
    s.bytes.resize(s.n);
    written.ReadAt(b.First(seq) * b.block_size, s.bytes.data(), s.n);
    return true;
  };
  stages.work = [&](size_t slot, unsigned) {
    Slot& s = slots[slot];
    s.ok = Crc32(s.bytes.data(), s.n) == batch_crcs[static_cast<size_t>(s.batch)];
  };
  stages.write = [&](size_t slot, uint64_t seq) {
    if (!slots[slot].ok && bad_batch == UINT64_MAX) bad_batch = seq;
  };
  if (b.batches > 0) RunPipeline(workers, slots.size(), stages);
  return bad_batch;
}

// The block of `bad_batch` whose written bytes differ from what the
// container decodes to (its first block when none is found).
uint64_t DifferingBlock(ByteSource& written, ContainerReader& reader, ByteSource& in, const Batching& b,
                        uint64_t bad_batch) {
  ReadBatch again;
  Inflaters w;
  ReadStored(reader, in, b, bad_batch, again);
  std::vector<uint8_t> bytes(again.image_bytes);
  written.ReadAt(b.First(bad_batch) * b.block_size, bytes.data(), bytes.size());
  for (size_t j = 0; j < again.count; ++j) {
    const size_t n = b.BlockBytes(again.first + j);
    uint8_t* dst = again.image.data() + j * size_t{b.block_size};
    DecodeBlock(reader, again.data.data() + again.at[j], again.refs[j], n, again.first + j + 1 == b.blocks, dst, w);
    if (std::memcmp(dst, bytes.data() + j * size_t{b.block_size}, n) != 0) return again.first + j;
  }
  return again.first;
}

}  // namespace

void VerifyImage(ByteSource& written, ContainerReader& reader, ByteSource& in, const std::vector<uint32_t>& batch_crcs,
                 unsigned threads) {
  const Batching b(reader.ImageSize(), reader.BlockSize());
  if (written.Size() != reader.ImageSize() || batch_crcs.size() != b.batches)
    throw Error(Say(Msg::VerifyFailed, {Say(Msg::VerifyImageSize, {std::to_string(written.Size()),
                                                                    std::to_string(reader.ImageSize())})}),
                written.Path());
  uint64_t bad_batch = UINT64_MAX, block = 0;
  try {
    bad_batch = FirstDifferingBatch(written, b, batch_crcs, threads);
    if (bad_batch == UINT64_MAX) return;
    // Decode that batch again from the container to name the block.
    block = DifferingBlock(written, reader, in, b, bad_batch);
  } catch (const Error& e) {
    if (e.Path() == written.Path()) throw ReadBackError(e, written);
    throw;
  }
  throw Error(Say(Msg::VerifyFailed, {Say(Msg::VerifyImageBytes, {Word(reader), std::to_string(block)})}),
              written.Path());
}

uint64_t CompressVerified(ByteSource& in, ByteSink& out, ContainerWriter& writer, const ReaderFactory& open,
                          const ConvertOptions& options) {
  const CompressOutcome outcome = CompressContainer(in, out, writer, options);
  if (options.verify) {
    ReachTestPoint(TestPoint::BeforeReadBack);
    SinkSource written(out);
    VerifyContainer(written, open, in, outcome.batch_crcs, options.threads);
  }
  return outcome.output_bytes;
}

uint64_t DecompressVerified(ContainerReader& reader, ByteSource& in, ByteSink& out, const ConvertOptions& options) {
  const DecompressOutcome outcome = DecompressContainer(reader, in, out, options);
  if (options.verify) {
    ReachTestPoint(TestPoint::BeforeReadBack);
    SinkSource written(out);
    VerifyImage(written, reader, in, outcome.batch_crcs, options.threads);
  }
  return outcome.image_bytes;
}

// -------------------------------------------------------------------- check

CheckReport CheckContainer(ContainerReader& reader, ByteSource& in, unsigned threads,
                           const std::function<void(const CheckProblem&)>& problem, const ProgressFunction& progress) {
  const Batching b(reader.ImageSize(), reader.BlockSize());
  CheckReport report;
  report.blocks = b.blocks;
  report.layout_problems = reader.LayoutProblems();
  uint64_t done = 0;
  RunOverBatches(
      reader, in, threads,
      [&](ReadBatch& s, Inflaters& w, uint64_t) {
        s.problems.clear();
        for (size_t j = 0; j < s.count; ++j) {
          const uint64_t block = s.first + j;
          const uint8_t* src = s.data.data() + s.at[j];
          const std::string damage = DecodeBlock(reader, src, s.refs[j], b.BlockBytes(block), block + 1 == b.blocks,
                                                 s.image.data() + j * size_t{b.block_size}, w);
          if (!damage.empty()) {
            s.problems.push_back({block, s.refs[j].position, ShapeRule::InShape, damage});
            continue;
          }
          const DeviceShape shape = ShapeOf(reader, src, s.refs[j]);
          if (!shape.Ok()) s.problems.push_back({block, s.refs[j].position + shape.offset, shape.rule, {}});
        }
      },
      [&](ReadBatch& s, uint64_t) {
        for (size_t j = 0; j < s.count; ++j) report.stored += s.refs[j].kind == BlockKind::Plain;
        for (const CheckProblem& p : s.problems) {
          if (p.rule == ShapeRule::InShape) {
            ++report.damaged;
          } else {
            ++report.rule_counts[static_cast<int>(p.rule)];
          }
          if (problem) problem(p);
        }
        done += s.image_bytes;
        if (progress) progress(done);
      });
  report.in_shape = report.blocks - report.damaged;
  for (int r = 1; r < kShapeRuleCount; ++r) report.in_shape -= report.rule_counts[r];
  return report;
}

}  // namespace quarvel::common
