// The one conversion driver behind ciso and mydax.
//
// A compressed image (CSO, DAX) is a header, a table and the image cut into
// blocks of a fixed size, each stored plain or compressed on its own. A
// format library describes its blocks through the two interfaces below; the
// driver runs everything else for both formats: the pipeline on all cores,
// the header's place held while blocks are written, progress, the check of
// every written block against the device shape and the input's bytes before
// the output may replace its target, decompression, and the --check report.
// It owns the engines: one compressor or set of inflaters per worker, each
// with its cache of the stream of a whole block of zeros.
//
// Memory stays bounded whatever the image, its index or the thread count:
// a few batches of 512 KiB of image in flight (and of at most
// MaxStoredLength() stored bytes per block), and one CRC-32 per batch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/codec.h"
#include "common/device_shape.h"
#include "common/files.h"
#include "common/messages.h"

namespace quarvel::common {

enum class BlockKind : uint8_t {
  Plain,    // the image bytes as they are
  Deflate,  // raw deflate (CSO)
  Zlib,     // a zlib stream (DAX)
};

// Where one block's stored bytes lie in the file and how they are kept.
struct BlockRef {
  uint64_t position = 0;
  uint32_t length = 0;  // stored bytes, padding included
  BlockKind kind = BlockKind::Plain;
};

// A compressed image opened for reading, its header and tables checked.
class ContainerReader {
 public:
  virtual ~ContainerReader() = default;
  virtual uint64_t ImageSize() const = 0;
  virtual uint32_t BlockSize() const = 0;  // image bytes per block
  // Fills refs[0..count) for blocks first.. ; throws Error naming the file
  // and the block when the table is damaged there. Plain blocks' lengths are
  // checked here (at least the block's image bytes).
  virtual void Locate(uint64_t first, size_t count, BlockRef* refs) = 0;
  // The device reader's buffer for one stored block: 2048 (CSO), 9216 (DAX).
  virtual size_t DeviceLimit() const = 0;
  // The most stored bytes read for one block, whatever its stored length
  // says: a stream that needs more is damaged, and the rest of a longer
  // stored length is padding (a CSO file's index shift), never read. Keeps
  // the memory of a batch bounded by the block size.
  virtual size_t MaxStoredLength() const = 0;
  // A final block may inflate to a whole block (writers that pad it).
  virtual bool FinalBlockMayBePadded() const { return false; }
  // What messages call a block: Msg::WordBlock (CSO) or Msg::WordFrame (DAX).
  virtual Msg BlockWord() const = 0;
  // Problems of the file as a whole for device readers (DAX: areas,
  // frames not back to back); empty for a file that plays.
  virtual std::vector<std::string> LayoutProblems() { return {}; }
};

// A compressed image being written. The driver compresses the blocks (its
// compressors, one per worker, with the settings of the options' level for
// the writer's framing) and asks the writer how each is stored.
class ContainerWriter {
 public:
  virtual ~ContainerWriter() = default;
  virtual uint64_t ImageSize() const = 0;
  virtual uint32_t BlockSize() const = 0;
  // What the driver's compressors write: raw deflate (CSO) or zlib (DAX).
  virtual Framing BlockFraming() const = 0;
  // Bytes before the first block (header, tables), written last.
  virtual uint64_t DataStart() const = 0;
  // The most bytes one block can take, padding included.
  virtual size_t MaxStoredLength() const = 0;
  // The most bytes a compressed block of n image bytes may take to be kept
  // compressed; a longer one is stored in the format's other way.
  virtual size_t CompressedLimit(size_t n) const = 0;
  // False for a block that is never compressed (DAX frames of video and
  // audio files under -V and -S): the driver hands Store() no stream.
  virtual bool Compresses(uint64_t block) const {
    (void)block;
    return true;
  }
  struct Encoded {
    size_t length = 0;  // stored bytes, padding included
    BlockKind kind = BlockKind::Plain;
  };
  // On a worker thread: block `block` (n image bytes at in) as the file
  // stores it, in out. out[0..compressed) already holds the block's
  // compressed stream; compressed is 0 when the block was not compressed or
  // did not fit in CompressedLimit(n).
  virtual Encoded Store(uint64_t block, const uint8_t* in, size_t n, uint8_t* out, size_t compressed) = 0;
  // On the writing thread, block after block: block's bytes now lie at
  // position (throws when the format cannot address it).
  virtual void Place(uint64_t block, uint64_t position, const Encoded& stored) = 0;
  // After the last block, with the end of the data: header and tables.
  virtual void Finish(ByteSink& out, uint64_t end) = 0;
};

using ReaderFactory = std::function<std::unique_ptr<ContainerReader>(ByteSource&)>;
using ProgressFunction = std::function<void(uint64_t done)>;

// How a conversion runs: the one options struct of the driver, the
// formats' conversions and the conversion front (front.h).
struct ConvertOptions {
  // The compression level 1..9 (compressing only): the driver maps it to
  // compressor settings for the writer's framing (LevelSettings, codec.h).
  int level = 9;
  // Worker threads; 0: one per core. The driver clamps it (WorkerThreads,
  // pipeline.h).
  unsigned threads = 0;
  ProgressFunction progress;  // image bytes done, on the writing thread; may be empty
  // Read the output back before returning: every block in the device shape
  // and giving back the input's bytes (compressing), the image's bytes as
  // decoded (decompressing). Off only for sinks that keep nothing.
  bool verify = true;
};

// Compresses the whole of `in` through `writer` into `out`. Returns the
// bytes written and the CRC-32 of each batch of the image, for
// VerifyContainer; verification is separate so that memory sinks without
// read-back work too.
struct CompressOutcome {
  uint64_t output_bytes = 0;
  std::vector<uint32_t> batch_crcs;  // CRC-32 of each batch of the image
};
CompressOutcome CompressContainer(ByteSource& in, ByteSink& out, ContainerWriter& writer, const ConvertOptions& options);

// Reads the written container back through `written`, checks the device
// shape of every block and that it decodes to the image bytes the CRCs
// were taken of; on a difference reads `in` to name the block. Throws Error
// naming written's path and the block.
void VerifyContainer(ByteSource& written, const ReaderFactory& open, ByteSource& in,
                     const std::vector<uint32_t>& batch_crcs, unsigned threads);

// Decodes the container `in` into the plain image `out`, checking every
// block; throws Error naming the file and the block. Returns the image
// bytes written and the CRC of each batch for VerifyImage.
struct DecompressOutcome {
  uint64_t image_bytes = 0;
  uint64_t blocks = 0;
  std::vector<uint32_t> batch_crcs;
};
DecompressOutcome DecompressContainer(ContainerReader& reader, ByteSource& in, ByteSink& out,
                                      const ConvertOptions& options);

// Reads the written image back and compares each batch with its CRC; on a
// difference decodes `in` again to name the block.
void VerifyImage(ByteSource& written, ContainerReader& reader, ByteSource& in, const std::vector<uint32_t>& batch_crcs,
                 unsigned threads);

// The conversions as the tools run them: CompressContainer or
// DecompressContainer, then (options.verify) the read-back check of what
// `out` holds. Return the output's or the image's bytes.
uint64_t CompressVerified(ByteSource& in, ByteSink& out, ContainerWriter& writer, const ReaderFactory& open,
                          const ConvertOptions& options);
uint64_t DecompressVerified(ContainerReader& reader, ByteSource& in, ByteSink& out, const ConvertOptions& options);

// The --check report of one container file.
struct CheckProblem {
  uint64_t block = 0;
  uint64_t position = 0;           // of the block's stored data
  ShapeRule rule = ShapeRule::InShape;  // InShape: the block is damaged instead
  std::string damage;              // what is wrong when damaged
};
struct CheckReport {
  uint64_t blocks = 0;
  uint64_t in_shape = 0;
  uint64_t rule_counts[kShapeRuleCount] = {};
  uint64_t damaged = 0;
  // Blocks kept as they are (BlockKind::Plain): they carry no check value,
  // so damage inside them cannot be seen.
  uint64_t stored = 0;
  std::vector<std::string> layout_problems;
  bool Plays() const { return in_shape == blocks && damaged == 0 && layout_problems.empty(); }
};
// Every problem reaches `problem` in block order as it is found. threads as
// in ConvertOptions.
CheckReport CheckContainer(ContainerReader& reader, ByteSource& in, unsigned threads,
                           const std::function<void(const CheckProblem&)>& problem,
                           const ProgressFunction& progress = {});

// A ByteSource over what a sink has written (for verification).
class SinkSource final : public ByteSource {
 public:
  explicit SinkSource(ByteSink& sink) : sink_(sink) {}
  uint64_t Size() const override { return sink_.Position(); }
  void ReadAt(uint64_t offset, void* buffer, size_t n) override { sink_.ReadBack(offset, buffer, n); }
  const std::string& Path() const override { return sink_.Path(); }

 private:
  ByteSink& sink_;
};

// The number of image bytes in one pipeline batch (a multiple of every
// block size up to 512 KiB).
inline constexpr size_t kBatchImageBytes = 512 << 10;

}  // namespace quarvel::common
