// Damaged and hostile container files, run through both converters as
// processes: an index that places blocks gigabytes apart (memory stays
// bounded by the block size and the thread count, measured under a limit
// on the child's memory so that a regression fails instead of swapping), a
// DAX frame without its checksum, and a written output damaged before it
// is read back. Natively, under the sanitizers and under wine.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "hostile_fixture.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using quarvel::test::HostileFiles;
using quarvel::test::ProcessResult;
using quarvel::test::ReadText;

uint32_t Le32(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

std::string Le(uint64_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
  return s;
}

// A sparse file of `size` bytes holding `pieces` (offset, bytes).
void WriteSparse(const std::string& path, uint64_t size, const std::vector<std::pair<uint64_t, std::string>>& pieces) {
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    for (const auto& [offset, bytes] : pieces) {
      f.seekp(static_cast<std::streamoff>(offset));
      f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
  }
  fs::resize_file(path, size);
}

// A CSO header of version 1 for an image of `image` bytes in 2048-byte
// blocks, with index shift `shift`, followed by its index.
std::string CsoHead(uint64_t image, int shift, const std::vector<uint32_t>& index) {
  std::string s = "CISO" + Le(0x18, 4) + Le(image, 8) + Le(2048, 4) + Le(1, 1) + Le(static_cast<uint64_t>(shift), 1) + Le(0, 2);
  for (const uint32_t entry : index) s += Le(entry, 4);
  return s;
}

// ---------------------------------------------------------------- memory

struct SparseCase {
  const char* what;
  std::string name;
  std::string message;  // of ciso 0 and --check; empty: ciso 0 gives back the image
};

TEST_F(HostileFiles, MemoryStaysBoundedWhateverTheIndexSays) {
  // Two blocks of text; block 0's deflate stream from a CSO file of it.
  const std::string image = quarvel::test::MakeImage(4096, 7);
  quarvel::test::WriteText(P("two.iso"), image);
  ASSERT_EQ(Run(quarvel::test::kCiso, {"9", "two.iso", "two.cso"}).exit_code, 0);
  const std::string cso = ReadText(P("two.cso"));
  ASSERT_EQ(Le32(cso, 24) & 0x80000000u, 0u) << "block 0 compresses";
  const std::string stream = cso.substr(Le32(cso, 24), Le32(cso, 28) - Le32(cso, 24));
  const uint64_t g2 = uint64_t{1} << 31;
  const uint32_t plain = 0x80000000u;
  // Index shift 31: block n starts at (entry << 31); the blocks lie 2 GiB
  // apart, their stored lengths (padding included) 2 GiB each.
  WriteSparse(P("plain.cso"), 3 * g2,
              {{0, CsoHead(4096, 31, {1 | plain, 2 | plain, 3})}, {g2, image.substr(0, 2048)}, {2 * g2, image.substr(2048)}});
  WriteSparse(P("deflate.cso"), 3 * g2,
              {{0, CsoHead(4096, 31, {1, 2 | plain, 3})}, {g2, stream}, {2 * g2, image.substr(2048)}});
  // Without a shift, a stream of 2 GiB: more than a block can take.
  WriteSparse(P("long.cso"), g2, {{0, CsoHead(4096, 0, {36, static_cast<uint32_t>(g2 - 2048), static_cast<uint32_t>(g2 - 1)})}});
  const SparseCase cases[] = {
      {"plain blocks 2 GiB apart", "plain.cso", ""},
      {"a compressed block 2 GiB before the next", "deflate.cso", ""},
      {"a compressed block stored in 2 GiB", "long.cso",
       "ciso: error: damaged block 0: stored in " + std::to_string(g2 - 2048 - 36) +
           " bytes, more than a 2048-byte block can take (long.cso)\n"},
  };
  quarvel::test::ProcessOptions options;
  options.directory = dir_.string();
#ifdef _WIN32
  // No limit can be put on a process from outside under wine: the test
  // build counts what operator new holds.
  const std::string ciso = quarvel::test::kCisoTestBuild;
  const quarvel::test::ScopedEnv limit("QUARVEL_TEST_MEMORY_LIMIT", std::to_string(256 << 20));
#else
  const std::string ciso = quarvel::test::kCiso;
#if !defined(__SANITIZE_ADDRESS__)
  // Address space, threads' stacks and allocators' arenas included (the
  // sanitizers reserve terabytes and run without it).
  options.address_space_limit = 512 << 20;
#endif
#endif
  for (const SparseCase& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessResult r = quarvel::test::RunProcess(ciso, quarvel::test::InEnglish({"--threads=2", "0", c.name, "out.iso"}), options);
    if (c.message.empty()) {
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(ReadText(P("out.iso")), image);
    } else {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.err, c.message);
    }
    // The device reads the padding too: out of its buffer, not damaged.
    r = quarvel::test::RunProcess(ciso, quarvel::test::InEnglish({"--threads=2", "--check", c.name}), options);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, c.message);
    fs::remove(P("out.iso"));
  }
}

// ---------------------------------------------------------------- checksums

TEST_F(HostileFiles, ADaxFrameWithoutItsChecksumIsSaidSo) {
  // Three whole frames; the last one's Adler-32 cut off, whole or in part.
  quarvel::test::WriteText(P("three.iso"), quarvel::test::MakeImage(3 * 8192, 8));
  ASSERT_EQ(Run(quarvel::test::kMydax, {"-L9", "three.iso", "three.dax"}).exit_code, 0);
  const std::string dax = ReadText(P("three.dax"));
  const size_t length_at = 32 + 3 * 4 + 2 * 2;  // frame 2's u16 in the lengths table
  for (const size_t cut : {4u, 2u}) {
    SCOPED_TRACE(std::to_string(cut) + " bytes of the checksum cut off");
    std::string cut_dax = dax.substr(0, dax.size() - cut);
    const uint32_t length = static_cast<uint8_t>(dax[length_at]) | static_cast<uint8_t>(dax[length_at + 1]) << 8;
    cut_dax.replace(length_at, 2, Le(length - cut, 2));
    quarvel::test::WriteText(P("cut.dax"), cut_dax);
    ProcessResult r = Run(quarvel::test::kMydax, {"-D", "cut.dax", "out.iso"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "mydax: error: damaged frame 2: the zlib stream ends without its Adler-32 checksum (cut.dax)\n");
    r = Run(quarvel::test::kMydax, {"--check", "cut.dax"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("the zlib stream ends without its Adler-32 checksum"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("inflates to"), std::string::npos) << r.out;
  }
}

#ifndef _WIN32

// ---------------------------------------------------------------- read-back

// Natively only: on Windows no other process can write into the temporary
// file (tests/files/commit_test.cpp).
TEST_F(HostileFiles, AByteFlippedInTheWrittenOutputIsAFailedVerificationNotADamagedTarget) {
  struct Flip {
    const char* what;
    std::string program, tool, flag;
    size_t at;  // the byte of the index set to 0xFF
    std::string found;
  };
  const Flip flips[] = {
      {"the CSO index: block 10's end", quarvel::test::kCisoTestBuild, "ciso", "9", 24 + 11 * 4 + 2,
       "truncated or damaged CSO file: block 10 lies past the end of the file"},
      {"the DAX frame table: frame 10's position", quarvel::test::kMydaxTestBuild, "mydax", "-L9", 32 + 10 * 4 + 3,
       "damaged DAX file: frame 10 runs past the end of the file"},
  };
  for (const Flip& flip : flips) {
    SCOPED_TRACE(flip.what);
    quarvel::test::WriteText(P("t.out"), "old");
    // Written, not yet read back: its temporary file has a name here.
    quarvel::test::PausedRun run(flip.program, {flip.flag, "image.iso", "t.out"}, dir_.string(), "read-back", true);
    ASSERT_TRUE(run.Paused());
    ASSERT_EQ(Temporaries().size(), 1u);
    {
      std::fstream f(P(*Temporaries().begin()), std::ios::binary | std::ios::in | std::ios::out);
      f.seekp(static_cast<std::streamoff>(flip.at));
      f.put(static_cast<char>(0xFF));
    }
    const ProcessResult r = run.Resume();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, flip.tool + ": error: verification failed: what was written reads back damaged: " + flip.found +
                         "; the target was not replaced (t.out)\n");
    EXPECT_EQ(ReadText(P("t.out")), "old");
    EXPECT_EQ(Files(), quarvel::test::With(fixtures_, {"t.out"}));
  }
}

#endif

}  // namespace
