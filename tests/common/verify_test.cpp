// Verification before commit: a sink that flips one byte of what is
// written makes both converters fail, compressing and decompressing, with a
// message naming the output and the block; written to a real file, nothing
// is left behind and an existing target keeps its bytes. Thread counts give
// identical files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/files.h"
#include "cso/convert.h"
#include "dax/convert.h"

namespace quarvel::common {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Image(size_t n) {
  Bytes b(n);
  uint32_t x = 7;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245 + 12345;
    b[i] = (i / 4096) % 3 == 0 ? static_cast<uint8_t>(x >> 24) : static_cast<uint8_t>("disc image data "[i % 16]);
  }
  return b;
}

// Passes everything to `inner` but flips one byte at absolute offset `at`
// of what Write appends, as a failing disk or cable would.
class FlippingSink final : public ByteSink {
 public:
  FlippingSink(ByteSink& inner, uint64_t at) : inner_(inner), at_(at) {}
  void Write(const void* data, size_t n) override {
    const uint64_t start = inner_.Position();
    Bytes copy(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
    if (at_ >= start && at_ < start + n) copy[at_ - start] ^= 0x10;
    inner_.Write(copy.data(), n);
  }
  void WriteAt(uint64_t offset, const void* data, size_t n) override { inner_.WriteAt(offset, data, n); }
  uint64_t Position() const override { return inner_.Position(); }
  const std::string& Path() const override { return inner_.Path(); }
  void ReadBack(uint64_t offset, void* buffer, size_t n) override { inner_.ReadBack(offset, buffer, n); }

 private:
  ByteSink& inner_;
  uint64_t at_;
};

// The four conversions, each writing through `sink`.
enum class Conversion { CsoCompress, CsoDecompress, DaxCompress, DaxDecompress };

struct Files {
  Bytes image = Image(300000);
  Bytes cso, dax;
  Files() {
    MemorySource in(image.data(), image.size(), "in.iso");
    MemorySink c("c"), d("d");
    cso::Compress(in, c, ConvertOptions{});
    cso = c.Data();
    dax::CompressImage(in, d, {}, ConvertOptions{});
    dax = d.Data();
  }
};

void Convert(Conversion c, const Files& f, ByteSink& sink, unsigned threads) {
  const Bytes& input = c == Conversion::CsoDecompress ? f.cso : c == Conversion::DaxDecompress ? f.dax : f.image;
  MemorySource in(input.data(), input.size(), "input");
  switch (c) {
    case Conversion::CsoCompress: {
      ConvertOptions o;
      o.threads = threads;
      cso::Compress(in, sink, o);
      break;
    }
    case Conversion::CsoDecompress: {
      ConvertOptions o;
      o.threads = threads;
      cso::Decompress(in, sink, o);
      break;
    }
    case Conversion::DaxCompress: {
      ConvertOptions o;
      o.threads = threads;
      dax::CompressImage(in, sink, {}, o);
      break;
    }
    case Conversion::DaxDecompress: {
      ConvertOptions o;
      o.threads = threads;
      dax::DecompressImage(in, sink, o);
      break;
    }
  }
}

struct Case {
  const char* what;
  Conversion conversion;
  uint64_t flip_at;    // in the output
  const char* names;   // in the message
};
const Case kCases[] = {
    {"CSO, compressed data", Conversion::CsoCompress, 70000, "block "},
    {"CSO, decompressed image", Conversion::CsoDecompress, 100000, "block 48"},
    {"DAX, compressed data", Conversion::DaxCompress, 50000, "frame "},
    {"DAX, decompressed image", Conversion::DaxDecompress, 100000, "frame 12"},
};

TEST(Verification, AFlippedByteFailsEveryConversion) {
  const Files f;
  for (const Case& c : kCases) {
    for (unsigned threads : {1u, 2u}) {
      SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads));
      MemorySink memory("out.img");
      FlippingSink sink(memory, c.flip_at);
      try {
        Convert(c.conversion, f, sink, threads);
        ADD_FAILURE() << "no error";
      } catch (const Error& e) {
        EXPECT_EQ(e.Path(), "out.img");
        const std::string what = e.what();
        EXPECT_EQ(what.rfind("verification failed: ", 0), 0u) << what;
        EXPECT_NE(what.find(c.names), std::string::npos) << what;
      }
    }
  }
}

TEST(Verification, NothingLeftBehindAndTheTargetKept) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("quarvel_verify_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string target = (dir / "out.img").string();
  const Files f;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    { std::ofstream(target, std::ios::binary) << "keep"; }
    {
      AtomicOutputFile out(target);
      FlippingSink sink(out, c.flip_at);
      EXPECT_THROW(Convert(c.conversion, f, sink, 2), Error);
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"out.img"});
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
  }
  fs::remove_all(dir);
}

TEST(Verification, SoundOutputsPassAndThreadCountsAgree) {
  const Files f;
  for (Conversion c : {Conversion::CsoCompress, Conversion::CsoDecompress, Conversion::DaxCompress, Conversion::DaxDecompress}) {
    MemorySink one("1"), two("2");
    Convert(c, f, one, 1);
    Convert(c, f, two, 2);
    EXPECT_TRUE(one.Data() == two.Data()) << int(c);
  }
}

// An image of 4 GiB - 1 that is all video under -V: its stored frames alone
// pass what 32-bit positions reach. Refused before a byte is read (it once
// failed only after 17 s of work).
TEST(DaxLimits, StoredFramesPast4GiBRefusedBeforeAnyWork) {
  class Untouchable final : public ByteSource {
   public:
    uint64_t Size() const override { return 0xFFFFFFFFull; }
    void ReadAt(uint64_t, void*, size_t) override { ADD_FAILURE() << "read"; throw Error("read"); }
    const std::string& Path() const override { return name_; }

   private:
    std::string name_ = "video.iso";
  } in;
  MemorySink out("out.dax");
  ConvertOptions o;
  o.level = 1;
  std::vector<bool> stored_frames(dax::FrameCount(in.Size()), true);
  try {
    dax::CompressImage(in, out, stored_frames, o);
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("4 GiB"), std::string::npos) << e.what();
    EXPECT_EQ(e.Path(), "video.iso");
  }
  EXPECT_EQ(out.Position(), 0u);
  // Compressed frames could fit: nothing to refuse in advance.
  stored_frames.assign(stored_frames.size(), false);
  EXPECT_LT(dax::SmallestOutput(in.Size(), stored_frames), 0xFFFFFFFFull);
}

}  // namespace
}  // namespace quarvel::common
