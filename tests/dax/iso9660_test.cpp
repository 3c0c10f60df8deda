// The ISO 9660 walker on sound images and on damaged ones: a damaged branch
// ends that branch only, and the walk always ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "iso_image.h"
#include "iso9660/iso9660.h"

namespace quarvel::iso9660 {
namespace {

using test::Bytes;
using test::DirectoryRecord;

std::vector<std::string> Paths(const WalkResult& r) {
  std::vector<std::string> p;
  for (const FileEntry& f : r.files) p.push_back(f.path);
  return p;
}

TEST(Iso9660Walk, ListsEveryFileWithItsExtent) {
  Bytes image = test::BuildIso({
      {"PSP_GAME/PARAM.SFO", Bytes(100, 1)},
      {"PSP_GAME/USRDIR/MOVIE/OPENING.PMF", Bytes(9000, 2)},
      {"PSP_GAME/USRDIR/SOUND/BGM.AT3", Bytes(3000, 3), 5},
      {"README.TXT", Bytes(1, 4)},
      {"EMPTY.DAT", Bytes()},  // no bytes, no sectors: not listed
  });
  WalkResult r = WalkBytes(image);
  ASSERT_TRUE(r.has_file_system);
  EXPECT_EQ(r.skipped_branches, 0u);
  EXPECT_FALSE(r.limit_reached);
  EXPECT_EQ(Paths(r), (std::vector<std::string>{"/README.TXT", "/PSP_GAME/PARAM.SFO",
                                                "/PSP_GAME/USRDIR/MOVIE/OPENING.PMF", "/PSP_GAME/USRDIR/SOUND/BGM.AT3"}));
  for (const FileEntry& f : r.files) {
    // The data at the listed extent is the file's own.
    ASSERT_LE(std::uint64_t(f.extent) * kSectorSize + f.length, image.size());
    const std::uint8_t first = image[std::size_t(f.extent) * kSectorSize];
    if (f.path == "/PSP_GAME/USRDIR/MOVIE/OPENING.PMF") {
      EXPECT_EQ(f.length, 9000u);
      EXPECT_EQ(first, 2);
    }
    if (f.path == "/PSP_GAME/USRDIR/SOUND/BGM.AT3") {
      EXPECT_EQ(f.length, 3000u);
      EXPECT_EQ(first, 3);
    }
  }
}

TEST(Iso9660Walk, DirectorySpanningSectorsAndManyEntries) {
  std::vector<test::IsoFile> files;
  for (int i = 0; i < 150; ++i) files.push_back({"DIR/FILE_WITH_A_LONG_NAME_" + std::to_string(i) + ".PMF", Bytes(10, 7)});
  WalkResult r = WalkBytes(test::BuildIso(files));
  EXPECT_EQ(r.files.size(), 150u);
  EXPECT_EQ(r.skipped_branches, 0u);
}

TEST(Iso9660Walk, ImagesWithoutAFileSystem) {
  Bytes noDescriptor(40 * kSectorSize, 0);
  Bytes tooShort = test::BuildIso({{"A.PMF", Bytes(10, 1)}});
  tooShort.resize(16 * kSectorSize + 100);
  Bytes onlyTerminator = test::BareIso(20, 18, kSectorSize);
  onlyTerminator[16 * kSectorSize] = 255;
  Bytes rootPastEnd = test::BareIso(20, 19, 4 * kSectorSize);
  Bytes rootRecordTooShort = test::BareIso(20, 18, kSectorSize);
  rootRecordTooShort[16 * kSectorSize + 156] = 10;
  for (const Bytes* image : {&noDescriptor, &tooShort, &onlyTerminator, &rootPastEnd, &rootRecordTooShort}) {
    WalkResult r = WalkBytes(*image);
    EXPECT_FALSE(r.has_file_system);
    EXPECT_TRUE(r.files.empty());
  }
  EXPECT_FALSE(WalkBytes(Bytes()).has_file_system);
}

TEST(Iso9660Walk, PrimaryDescriptorAfterOthers) {
  // Sector 16 a boot record, 17 the primary volume descriptor, 18 the
  // terminator, the root directory at 19.
  Bytes image = test::BareIso(40, 19, kSectorSize);
  std::memcpy(&image[17 * kSectorSize], &image[16 * kSectorSize], kSectorSize);
  std::memset(&image[18 * kSectorSize], 0, kSectorSize);
  image[18 * kSectorSize] = 255;
  std::memcpy(&image[18 * kSectorSize + 1], "CD001", 5);
  image[16 * kSectorSize] = 0;
  test::PutDirectory(image, 19, 19, {DirectoryRecord("A.PMF;1", 20, 10, false)});
  WalkResult r = WalkBytes(image);
  ASSERT_TRUE(r.has_file_system);
  EXPECT_EQ(Paths(r), std::vector<std::string>{"/A.PMF"});
}

// Damaged images: root directory at sector 18 holding GOOD.PMF (sector 30)
// and a subdirectory at sector 19 that is damaged in the way the case says.
// GOOD.PMF must always be found, and the walk must end.
TEST(Iso9660Walk, DamagedBranchesEndOnlyThemselves) {
  struct Case {
    const char* what;
    std::vector<Bytes> subRecords;   // records of the subdirectory at 19
    std::uint32_t subLength;         // the root's record of it
    std::uint32_t subExtent;
    std::vector<std::string> found;  // beyond /GOOD.PMF
  };
  Bytes pastSector = DirectoryRecord("X.PMF;1", 30, 10, false);
  Bytes shortRecord = DirectoryRecord("Y.PMF;1", 30, 10, false);
  shortRecord[0] = 20;
  Bytes nameTooLong = DirectoryRecord("Z.PMF;1", 30, 10, false);
  nameTooLong[32] = 200;
  const Case cases[] = {
      {"file extent past the end", {DirectoryRecord("FAR.PMF;1", 39, 4096, false), DirectoryRecord("NEAR.AT3;1", 30, 5, false)},
       kSectorSize, 19, {"/SUB/NEAR.AT3"}},
      {"file extent far past the end", {DirectoryRecord("FAR.PMF;1", 0xFFFFFFFF, 0xFFFFFFFF, false)}, kSectorSize, 19, {}},
      {"directory extent past the end", {}, kSectorSize, 400, {}},
      {"directory length past the end", {}, 30 * kSectorSize, 19, {}},
      {"loop back to the root", {DirectoryRecord("BACK", 18, kSectorSize, true)}, kSectorSize, 19, {}},
      {"loop to itself", {DirectoryRecord("SELF", 19, kSectorSize, true), DirectoryRecord("B.AT3;1", 30, 1, false)},
       kSectorSize, 19, {"/SUB/B.AT3"}},
      {"record shorter than its fixed part", {DirectoryRecord("A.AT3;1", 30, 1, false), shortRecord}, kSectorSize, 19,
       {"/SUB/A.AT3"}},
      {"name longer than its record", {nameTooLong}, kSectorSize, 19, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes image = test::BareIso(40, 18, kSectorSize);
    test::PutDirectory(image, 18, 18,
                          {DirectoryRecord("GOOD.PMF;1", 30, 100, false), DirectoryRecord("SUB", c.subExtent, c.subLength, true)});
    if (c.subExtent == 19) test::PutDirectory(image, 19, 18, c.subRecords);
    WalkResult r = WalkBytes(image);
    ASSERT_TRUE(r.has_file_system);
    std::vector<std::string> expected{"/GOOD.PMF"};
    expected.insert(expected.end(), c.found.begin(), c.found.end());
    EXPECT_EQ(Paths(r), expected);
    EXPECT_GE(r.skipped_branches, 1u);
  }
}

// Sound trees that must not count as damage: a directory that two records
// name is walked once (its files listed once), and a walk that stops at its
// limits says so without a skipped branch.
TEST(Iso9660Walk, SoundTreesAreNotDamage) {
  struct Case {
    const char* what;
    Bytes image;
    std::vector<std::string> paths;  // empty: not checked
    bool limit;
  };
  Bytes shared = test::BareIso(40, 18, kSectorSize);
  test::PutDirectory(shared, 18, 18,
                        {DirectoryRecord("A", 19, kSectorSize, true), DirectoryRecord("B", 19, kSectorSize, true)});
  test::PutDirectory(shared, 19, 18, {DirectoryRecord("X.PMF;1", 30, 100, false)});
  // The shared directory deeper on one side: /A/S and /S.
  Bytes deeper = test::BareIso(40, 18, kSectorSize);
  test::PutDirectory(deeper, 18, 18,
                        {DirectoryRecord("A", 19, kSectorSize, true), DirectoryRecord("S", 20, kSectorSize, true)});
  test::PutDirectory(deeper, 19, 18, {DirectoryRecord("S", 20, kSectorSize, true)});
  test::PutDirectory(deeper, 20, 18, {DirectoryRecord("Y.AT3;1", 30, 100, false)});
  const Case cases[] = {
      {"two records name one directory", shared, {"/A/X.PMF"}, false},
      {"one directory named at two depths", deeper, {"/A/S/Y.AT3"}, false},
      {"300,000 files, more than the walk takes", test::ManyFilesIso(300, 1000), {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WalkResult r = WalkBytes(c.image);
    ASSERT_TRUE(r.has_file_system);
    if (!c.paths.empty()) {
      EXPECT_EQ(Paths(r), c.paths);
    }
    EXPECT_EQ(r.skipped_branches, 0u);
    EXPECT_EQ(r.limit_reached, c.limit);
  }
}

TEST(Iso9660Walk, RecordRunningPastItsSector) {
  Bytes image = test::BareIso(40, 18, 2 * kSectorSize);
  test::PutDirectory(image, 18, 18, {DirectoryRecord("GOOD.PMF;1", 30, 100, false)});
  test::PutDirectory(image, 19, 18, {});  // the second sector is sound
  // After ".", ".." and GOOD.PMF (112 bytes), records of empty files fill the
  // sector up to 20 bytes before its end, where one claims 60 bytes.
  std::size_t pos = 18 * kSectorSize + 112;
  const std::size_t last = 19 * kSectorSize - 20;
  while (pos < last) {
    const std::size_t size = std::min<std::size_t>(200, last - pos);
    ASSERT_GE(size, 34u);
    image[pos] = std::uint8_t(size);
    image[pos + 32] = 1;
    image[pos + 33] = 'F';
    pos += size;
  }
  image[last] = 60;
  image[last + 32] = 1;
  WalkResult result = WalkBytes(image);
  EXPECT_EQ(Paths(result), std::vector<std::string>{"/GOOD.PMF"});
  EXPECT_EQ(result.skipped_branches, 1u);
}

TEST(Iso9660Walk, AbsurdDepthEndsThatBranch) {
  // Directory i at sector 18 + i holds directory i + 1; the last holds a file.
  constexpr std::uint32_t kDepth = 100;
  Bytes image = test::BareIso(18 + kDepth + 2, 18, kSectorSize);
  for (std::uint32_t i = 0; i < kDepth; ++i) {
    std::vector<Bytes> records{DirectoryRecord("D", 19 + i, kSectorSize, true)};
    if (i == 0) records.push_back(DirectoryRecord("TOP.PMF;1", 18 + kDepth + 1, 10, false));
    test::PutDirectory(image, 18 + i, i ? 17 + i : 18, records);
  }
  test::PutDirectory(image, 18 + kDepth, 17 + kDepth, {DirectoryRecord("DEEP.PMF;1", 18 + kDepth + 1, 10, false)});
  WalkResult r = WalkBytes(image, {.max_depth = 32});
  EXPECT_EQ(Paths(r), std::vector<std::string>{"/TOP.PMF"});
  EXPECT_EQ(r.skipped_branches, 1u);
  // With room for it, the deep file is found.
  r = WalkBytes(image, {.max_depth = 200});
  EXPECT_EQ(r.files.size(), 2u);
}

TEST(Iso9660Walk, LimitsBoundTheWork) {
  // Every subdirectory record points at a different long run of sectors
  // holding more such records: without a bound the walk would reread the
  // image again and again.
  constexpr std::uint32_t kSectors = 600;
  Bytes image = test::BareIso(kSectors, 18, kSectorSize);
  std::vector<Bytes> records;
  for (std::uint32_t i = 0; i < 40; ++i) {
    std::string name = std::to_string(i);  // (GCC 12 warns falsely on "D" + ...)
    name.insert(name.begin(), 'D');
    records.push_back(DirectoryRecord(name, 19 + i, (kSectors - 60) * kSectorSize, true));
  }
  for (std::uint32_t s = 18; s < kSectors - 1; ++s) test::PutDirectory(image, s, 18, records);
  WalkResult r = WalkBytes(image, {.max_directory_sectors = 5000});
  EXPECT_TRUE(r.limit_reached);
  r = WalkBytes(image, {.max_entries = 100});
  EXPECT_TRUE(r.limit_reached);
}

TEST(Iso9660Walk, UnreadableSectorEndsThatBranch) {
  Bytes image = test::BuildIso({{"A/ONE.PMF", Bytes(10, 1)}, {"B/TWO.PMF", Bytes(10, 2)}});
  // Directory A is the first after the root (sector 19).
  ReadFunction read = [&](std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset == 19 * kSectorSize) return false;
    std::memcpy(out.data(), image.data() + offset, out.size());
    return true;
  };
  WalkResult r = Walk(image.size(), read);
  EXPECT_EQ(Paths(r), std::vector<std::string>{"/B/TWO.PMF"});
  EXPECT_EQ(r.skipped_branches, 1u);
}

TEST(Iso9660Walk, NamesAreShownSafely) {
  Bytes image = test::BareIso(40, 18, kSectorSize);
  test::PutDirectory(image, 18, 18,
                        {DirectoryRecord(std::string_view("BAD\nNAME/X.PMF;1"), 30, 10, false),
                         DirectoryRecord("NOEXT.;1", 30, 10, false)});
  EXPECT_EQ(Paths(WalkBytes(image)), (std::vector<std::string>{"/BAD?NAME?X.PMF", "/NOEXT"}));
}

TEST(Iso9660Kind, ByExtensionInAnyCase) {
  struct Case {
    const char* name;
    MediaKind kind;
  };
  const Case cases[] = {
      {"OPENING.PMF", MediaKind::Video}, {"opening.pmf;1", MediaKind::Video}, {"/A/B.PmF", MediaKind::Video},
      {"BGM.AT3", MediaKind::Audio},     {"bgm.at3;1", MediaKind::Audio},     {"VOICE.OMA", MediaKind::Audio},
      {"voice.Aa3", MediaKind::Audio},   {"PMF", MediaKind::Other},           {"A.PMF.TXT", MediaKind::Other},
      {"A.PMFX", MediaKind::Other},      {"A_PMF", MediaKind::Other},         {"", MediaKind::Other},
      {"EBOOT.BIN", MediaKind::Other},   {"A.AT30", MediaKind::Other},
  };
  for (const Case& c : cases) EXPECT_EQ(KindOfName(c.name), c.kind) << c.name;
}

// An image made by xorriso, the way real discs are mastered.
TEST(Iso9660Walk, ImageMadeByXorriso) {
#ifdef _WIN32
  GTEST_SKIP() << "xorriso runs natively only";
#else
  if (std::system("command -v xorriso >/dev/null 2>&1") != 0) GTEST_SKIP() << "xorriso not installed";
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("quarvel_iso_walk_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "tree/PSP_GAME/USRDIR/MOVIE");
  test::WriteBytes((dir / "tree/PSP_GAME/USRDIR/MOVIE/OP.PMF").string(), Bytes(20000, 5));
  test::WriteBytes((dir / "tree/PSP_GAME/USRDIR/se.at3").string(), Bytes(3000, 6));
  test::WriteBytes((dir / "tree/PSP_GAME/EBOOT.BIN").string(), Bytes(5000, 7));
  std::string cmd = "xorriso -as mkisofs -quiet -o '" + (dir / "a.iso").string() + "' '" + (dir / "tree").string() +
                    "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  Bytes image = test::ReadBytes((dir / "a.iso").string());
  fs::remove_all(dir);
  WalkResult r = WalkBytes(image);
  ASSERT_TRUE(r.has_file_system);
  EXPECT_EQ(r.skipped_branches, 0u);
  std::map<std::string, FileEntry> byName;
  for (const FileEntry& f : r.files) byName[f.path] = f;
  ASSERT_EQ(byName.size(), 3u);
  const FileEntry& op = byName["/PSP_GAME/USRDIR/MOVIE/OP.PMF"];
  EXPECT_EQ(op.length, 20000u);
  EXPECT_EQ(image[std::size_t(op.extent) * kSectorSize], 5);
  // mkisofs writes ISO level 1 names in upper case.
  EXPECT_EQ(byName.count("/PSP_GAME/USRDIR/SE.AT3"), 1u);
#endif
}

}  // namespace
}  // namespace quarvel::iso9660
