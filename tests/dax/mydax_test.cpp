// mydax end to end: the real program on images the tests build, its DAX
// files checked field by field, every refusal with its exit code and with
// nothing left behind.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "iso_image.h"
#include "support/console.h"
#include "support/files.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "common/device_shape.h"
#include "dax/dax.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

test::ProcessResult Mydax(const std::vector<std::string>& args) {
  return test::RunProcess(MYDAX_PROGRAM, test::InEnglish(args));
}

// A disc-like image: compressible data, zeros, and video and audio files
// (random bytes, as real ones are), some adjacent, some apart, names in
// both cases. `media` receives the frames of its video and audio files.
struct DiscImage {
  Bytes Image;
  std::vector<dax::FrameRange> Video, Audio;
};

DiscImage MakeDisc() {
  std::vector<test::IsoFile> files{
      {"PSP_GAME/PARAM.SFO", test::Compressible(3000, 1)},
      {"PSP_GAME/USRDIR/MOVIE/OP.PMF", test::Incompressible(300000, 2)},
      {"PSP_GAME/USRDIR/MOVIE/small.pmf", test::Incompressible(5000, 3), 7},
      {"PSP_GAME/USRDIR/DATA.BIN", test::Compressible(400000, 4)},
      {"PSP_GAME/USRDIR/SOUND/BGM.AT3", test::Incompressible(200000, 5)},
      {"PSP_GAME/USRDIR/SOUND/VOICE.oma", test::Incompressible(9000, 6), 1},
      {"PSP_GAME/USRDIR/SOUND/SE.AA3", test::Incompressible(3000, 7)},
      {"PSP_GAME/USRDIR/ZERO.BIN", Bytes(100000, 0)},
      {"PSP_GAME/USRDIR/MOVIE.TXT", test::Compressible(10000, 8)},
  };
  std::vector<std::uint32_t> extents;
  DiscImage d;
  d.Image = test::BuildIso(files, 3, &extents);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::uint64_t start = std::uint64_t(extents[i]) * 2048, end = start + files[i].Data.size() - 1;
    const dax::FrameRange r{std::uint32_t(start / 8192), std::uint32_t(end / 8192)};
    const std::string& p = files[i].Path;
    const std::string ext = p.substr(p.size() - 4);
    if (ext == ".PMF" || ext == ".pmf") d.Video.push_back(r);
    if (ext == ".AT3" || ext == ".oma" || ext == ".AA3") d.Audio.push_back(r);
  }
  return d;
}

// The frames that must not be compressed for these files: every frame
// holding a byte of one, in runs of neighbouring frames.
std::vector<dax::Area> ExpectedAreas(const std::vector<dax::FrameRange>& ranges) {
  std::set<std::uint32_t> frames;
  for (const dax::FrameRange& r : ranges)
    for (std::uint32_t f = r.first; f <= r.last; ++f) frames.insert(f);
  std::vector<dax::Area> areas;
  for (std::uint32_t f : frames) {
    if (!areas.empty() && areas.back().first + areas.back().count == f) {
      ++areas.back().count;
    } else {
      areas.push_back({f, 1});
    }
  }
  return areas;
}

bool InAreas(const std::vector<dax::Area>& areas, std::uint32_t f) {
  return std::any_of(areas.begin(), areas.end(), [&](const dax::Area& a) { return f >= a.first && f < a.first + a.count; });
}

// Reads a DAX file the way the current device readers do: the lengths
// table and the areas never looked at, a frame's length taken from the next
// frame's position (the last whole frame read as 9216 bytes), 2 bytes
// skipped, the rest inflated as raw deflate into a 9216-byte buffer, no
// length test; only whole frames. Returns the image bytes it gets.
Bytes ReadLikeDevice(const Bytes& file) {
  const std::uint32_t imageSize = std::uint32_t(file[4] | file[5] << 8 | file[6] << 16 | std::uint32_t(file[7]) << 24);
  const std::uint32_t frames = imageSize / 8192;
  auto position = [&](std::uint32_t f) {
    const std::uint8_t* p = file.data() + 32 + std::size_t(f) * 4;
    return std::uint64_t(p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24);
  };
  Bytes image;
  for (std::uint32_t f = 0; f < frames; ++f) {
    const std::uint64_t pos = position(f);
    std::uint64_t len = f + 1 < frames ? position(f + 1) - pos : 9216;
    len = std::min<std::uint64_t>(len, file.size() - pos);
    Bytes buffer(9216);
    z_stream zs{};
    inflateInit2(&zs, -15);
    zs.next_in = const_cast<std::uint8_t*>(file.data() + pos + 2);
    zs.avail_in = uInt(len - 2);
    zs.next_out = buffer.data();
    zs.avail_out = uInt(buffer.size());
    const int r = inflate(&zs, Z_FINISH);
    const std::size_t got = buffer.size() - zs.avail_out;
    inflateEnd(&zs);
    if (r != Z_STREAM_END || got != 8192) return {};
    image.insert(image.end(), buffer.begin(), buffer.begin() + 8192);
  }
  return image;
}

// Checks a DAX file against its image field by field: version 0, no areas,
// frames back to back, every frame a zlib stream in the device shape of at
// most 9216 bytes, the frames of `stored` (and only frames that do not
// compress besides them) written as one stored deflate block.
void CheckDax(const Bytes& file, const Bytes& image, const std::vector<dax::Area>& stored) {
  dax::DaxHeader h;
  dax::Tables t;
  ASSERT_NO_THROW(h = dax::ParseHeader(file, file.size()));
  ASSERT_NO_THROW(t = dax::ParseTables(h, std::span(file).subspan(32, h.tables_end - 32), file.size()));
  EXPECT_EQ(h.version, 0u);
  EXPECT_EQ(Bytes(file.begin() + 12, file.begin() + 16), Bytes(4, 0));  // no areas
  EXPECT_EQ(h.tables_end, 32u + 6u * h.frames);
  EXPECT_EQ(h.image_size, image.size());
  EXPECT_EQ(Bytes(file.begin() + 16, file.begin() + 32), Bytes(16, 0));  // reserved
  std::uint64_t expectedPos = h.tables_end;
  for (std::uint32_t f = 0; f < h.frames; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    EXPECT_EQ(t.positions[f], expectedPos);  // frame after frame, no gaps
    expectedPos += t.lengths[f];
    const std::uint8_t* data = file.data() + t.positions[f];
    const std::uint32_t n = dax::FrameBytes(image.size(), f);
    const std::uint8_t* original = image.data() + std::size_t(f) * 8192;
    ASSERT_FALSE(t.stored_as_is[f]);
    EXPECT_LE(t.lengths[f], 9216);
    const common::DeviceShape shape = common::CheckDeviceShape(data, t.lengths[f], common::Framing::Zlib, 9216);
    EXPECT_TRUE(shape.Ok()) << common::ShapeRuleText(shape.rule);
    const bool storedBlock = (data[2] & 0x07) == 0x01;  // final, stored
    // Frames of the listed files are never compressed; any other frame
    // only when compressing would not make it smaller.
    if (InAreas(stored, f)) {
      EXPECT_TRUE(storedBlock);
    } else if (storedBlock) {
      Bytes packed(compressBound(n));
      uLongf size = packed.size();
      ASSERT_EQ(compress2(packed.data(), &size, original, n, 9), Z_OK);
      EXPECT_GE(size, n + 11u);
    }
    if (storedBlock) {
      EXPECT_EQ(t.lengths[f], n + 11);
    }
    Bytes back(8192);
    uLongf got = back.size();
    ASSERT_EQ(uncompress(back.data(), &got, data, t.lengths[f]), Z_OK);
    ASSERT_EQ(got, n);
    EXPECT_EQ(std::memcmp(back.data(), original, n), 0);
  }
  EXPECT_EQ(expectedPos, file.size());
  // And the way the current device readers read it.
  const Bytes device = ReadLikeDevice(file);
  EXPECT_EQ(device.size(), image.size() / 8192 * 8192);
  EXPECT_TRUE(std::equal(device.begin(), device.end(), image.begin()));
}

TEST(Mydax, RoundTripsWithAndWithoutSwitches) {
  const DiscImage disc = MakeDisc();
  Bytes odd = disc.Image;
  odd.resize(odd.size() + 777, 0x5A);  // not a whole sector
  std::vector<dax::FrameRange> both = disc.Video;
  both.insert(both.end(), disc.Audio.begin(), disc.Audio.end());
  struct Case {
    const char* what;
    std::vector<std::string> switches;
    const Bytes* image;
    std::vector<dax::Area> areas;
  };
  const Case cases[] = {
      {"no switches", {"-L9"}, &disc.Image, {}},
      {"video", {"-V", "-L9"}, &disc.Image, ExpectedAreas(disc.Video)},
      {"audio, fastest level", {"-S", "-L1"}, &disc.Image, ExpectedAreas(disc.Audio)},
      {"both", {"-V", "-S", "-L9"}, &disc.Image, ExpectedAreas(both)},
      {"both, odd size, level 5", {"-V", "-S", "-L5"}, &odd, ExpectedAreas(both)},
      {"other order, one thread", {"-L6", "-S", "--threads=1", "-V"}, &disc.Image, ExpectedAreas(both)},
  };
  ASSERT_FALSE(disc.Video.empty());
  ASSERT_FALSE(disc.Audio.empty());
  // The fixture has areas to merge and areas apart.
  ASSERT_LT(ExpectedAreas(both).size(), both.size());
  ASSERT_GT(ExpectedAreas(both).size(), 1u);
  TempDir dir("mydax_round");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(dir / "in.iso", *c.image);
    std::vector<std::string> args = c.switches;
    args.insert(args.end(), {dir / "in.iso", dir / "out.dax"});
    test::ProcessResult run = Mydax(args);
    ASSERT_EQ(run.Status(), 0) << run.err;
    EXPECT_EQ(run.err, "");  // quiet when stderr is not a console
    const Bytes dax = ReadBytes(dir / "out.dax");
    CheckDax(dax, *c.image, c.areas);
    run = Mydax({"-D", dir / "out.dax", dir / "back.iso"});
    ASSERT_EQ(run.Status(), 0) << run.err;
    EXPECT_TRUE(ReadBytes(dir / "back.iso") == *c.image);
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"back.iso", "in.iso", "out.dax"}));
  }
}

// Root at 18 with A and B, both naming the directory at 19, which holds
// one 100-byte file.
Bytes SharedDirectoryIso() {
  Bytes image = test::BareIso(24, 18, 2048);
  test::PutDirectory(image, 18, 18,
                        {test::DirectoryRecord("A", 19, 2048, true), test::DirectoryRecord("B", 19, 2048, true)});
  test::PutDirectory(image, 19, 18, {test::DirectoryRecord("X.PMF;1", 20, 100, false)});
  return image;
}

TEST(Mydax, ImagesWithoutMediaStillConvert) {
  struct Case {
    const char* what;
    Bytes image;
    std::vector<std::string> switches;
    const char* note;  // in the warning line
  };
  const Case cases[] = {
      {"not an ISO image", test::Compressible(100000, 9), {"-V", "-S"}, "no ISO 9660 file system found"},
      {"no video files", test::BuildIso({{"A/B.AT3", Bytes(5000, 1)}, {"C.TXT", Bytes(100, 2)}}), {"-V"},
       "no video files"},
      {"no audio files", test::BuildIso({{"A/B.PMF", Bytes(5000, 1)}}), {"-S"}, "no audio files"},
      {"empty file", Bytes(), {"-V", "-S"}, "no ISO 9660"},
      // Sound images that are not damaged, and must not be called so.
      {"300,000 files, more than the walk takes", test::ManyFilesIso(300, 1000), {"-V"},
       "no video files found; too many files to walk; frames of files past the limit are compressed"},
      {"a directory named twice", SharedDirectoryIso(), {"-S"}, "no audio files in the image: every frame is compressed"},
      {"one byte", Bytes(1, 7), {"-V"}, "no ISO 9660"},
  };
  TempDir dir("mydax_nomedia");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(dir / "in.iso", c.image);
    std::vector<std::string> args = c.switches;
    args.insert(args.end(), {"-L9", dir / "in.iso", dir / "out.dax"});
    test::ProcessResult run = Mydax(args);
    ASSERT_EQ(run.Status(), 0) << run.err;
    EXPECT_NE(run.err.find(c.note), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("damaged"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    const Bytes dax = ReadBytes(dir / "out.dax");
    CheckDax(dax, c.image, {});
    ASSERT_EQ(Mydax({"-D", dir / "out.dax", dir / "back.iso"}).Status(), 0);
    EXPECT_TRUE(ReadBytes(dir / "back.iso") == c.image);
  }
}

TEST(Mydax, ManyScatteredVideosAreAllLeftUncompressed) {
  // 250 small video files, each with data of its own between them, at
  // varying distances: 250 separate runs of frames, more than the 192 areas
  // old readers keep; none is needed now, every video frame is a stored
  // stream.
  std::vector<test::IsoFile> files;
  for (int i = 0; i < 250; ++i) {
    files.push_back({"MOVIE/M" + std::to_string(i) + ".PMF", test::Incompressible(3000 + 37 * i, 100 + i)});
    files.push_back({"DATA/D" + std::to_string(i) + ".BIN", test::Compressible(8192 * (2 + i % 4), i)});
  }
  std::vector<std::uint32_t> extents;
  const Bytes image = test::BuildIso(files, 0, &extents);
  std::vector<dax::FrameRange> videos;
  for (std::size_t i = 0; i < files.size(); i += 2) {
    const std::uint64_t start = std::uint64_t(extents[i]) * 2048;
    videos.push_back({std::uint32_t(start / 8192), std::uint32_t((start + files[i].Data.size() - 1) / 8192)});
  }
  ASSERT_EQ(ExpectedAreas(videos).size(), 250u);

  TempDir dir("mydax_many");
  WriteBytes(dir / "in.iso", image);
  test::ProcessResult run = Mydax({"-V", "-L1", dir / "in.iso", dir / "out.dax", dir / "out.txt"});
  ASSERT_EQ(run.Status(), 0) << run.err;
  CheckDax(ReadBytes(dir / "out.dax"), image, ExpectedAreas(videos));
  ASSERT_EQ(Mydax({"-D", dir / "out.dax", dir / "back.iso"}).Status(), 0);
  EXPECT_TRUE(ReadBytes(dir / "back.iso") == image);
  // The information file lists every run and every video file.
  const Bytes info = ReadBytes(dir / "out.txt");
  const std::string text(info.begin(), info.end());
  EXPECT_NE(text.find("Uncompressed runs of frames: 250"), std::string::npos) << text;
  EXPECT_NE(text.find("run 250: frames"), std::string::npos);
  EXPECT_NE(text.find("/MOVIE/M0.PMF"), std::string::npos);
  EXPECT_NE(text.find("/MOVIE/M249.PMF"), std::string::npos);
}

// ---------------------------------------------------------------- refusals

// Runs mydax in a folder holding in.iso, a DAX file good.dax and an
// existing out.img ("keep"), and checks that it fails with `exitCode`, says
// `message`, and leaves the folder exactly as it was.
test::ProcessResult ExpectRefusal(const std::vector<std::string>& args, int exitCode, const std::string& message,
                               const TempDir& dir) {
  const std::vector<std::string> before = dir.Files();
  // Contents of the small files; the 4 GiB one is only a size.
  auto content = [&](const std::string& f) {
    return fs::is_regular_file(dir / f) && fs::file_size(dir / f) < (64u << 20) ? ReadBytes(dir / f) : Bytes();
  };
  std::vector<Bytes> contents;
  for (const std::string& f : before) contents.push_back(content(f));
  test::ProcessResult run = Mydax(args);
  EXPECT_EQ(run.Status(), exitCode) << run.err;
  EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  EXPECT_EQ(run.err.rfind("mydax: error: ", 0), 0u) << run.err;
  EXPECT_EQ(dir.Files(), before);
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(content(before[i]) == contents[i]) << before[i];
  return run;
}

TEST(Mydax, UsageErrors) {
  TempDir dir("mydax_usage");
  WriteBytes(dir / "in.iso", MakeDisc().Image);
  WriteBytes(dir / "out.img", Bytes{'k', 'e', 'e', 'p'});
  const std::string in = dir / "in.iso", out = dir / "new.dax";
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"-L", in, out}, "bad level '-L'"},
      {{"-L10", in, out}, "bad level '-L10'"},
      {{"-Lx", in, out}, "bad level '-Lx'"},
      {{"-L0", in, out}, "bad level '-L0': give -L1 (fastest) to -L9 (smallest)"},
      {{"-L 9", in, out}, "bad level"},
      {{"-X", "-L9", in, out}, "unknown option '-X'"},
      {{"-x", "-L9", in, out}, "unknown option '-x'"},
      {{"--lang=fr", "-L9", in, out}, "--lang takes zh or en"},
      {{"--check", in, "-L9"}, "--check takes no other switch"},
      {{"-L9", in}, "missing path"},
      {{"-L9"}, "missing path"},
      {{in, out}, "give -L<level>"},
      {{"-D", "-V", in, out}, "-D decompresses"},
      {{"-D", in}, "-D needs two paths"},
      {{"-D", in, out, dir / "x.txt"}, "-D needs two paths"},
      {{"-L9", in, out, dir / "x.txt", dir / "y"}, "too many paths"},
      {{"--threads=0", "-L9", in, out}, "--threads needs a number"},
      {{"-L9", "-L8", in, out}, "two different levels"},
      {{"-L9", "", out}, "IN is empty"},
      {{"-D", in, ""}, "OUT is empty"},
      {{"-L9", in, out, ""}, "INFO is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
    ExpectRefusal(c.args, 2, c.message, dir);
  }
  for (const char* help : {"--help", "--version"}) {
    test::ProcessResult run = Mydax({help});
    EXPECT_EQ(run.Status(), 0);
    EXPECT_NE(run.out.find("mydax"), std::string::npos);
  }
}

// A DAX file with some frames in stored streams and some compressed, for
// the damage cases.
struct GoodDax {
  Bytes Image, File;
  dax::DaxHeader H;
  dax::Tables T;
};

GoodDax MakeGoodDax(const TempDir& dir) {
  GoodDax g;
  g.Image = MakeDisc().Image;
  WriteBytes(dir / "in.iso", g.Image);
  EXPECT_EQ(Mydax({"-V", "-S", "-L9", dir / "in.iso", dir / "good.dax"}).Status(), 0);
  g.File = ReadBytes(dir / "good.dax");
  EXPECT_NO_THROW(g.H = dax::ParseHeader(g.File, g.File.size()));
  EXPECT_NO_THROW(g.T = dax::ParseTables(g.H, std::span(g.File).subspan(32, g.H.tables_end - 32), g.File.size()));
  return g;
}

void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

TEST(Mydax, RefusesDamagedDaxFiles) {
  TempDir dir("mydax_damaged");
  const GoodDax g = MakeGoodDax(dir);
  WriteBytes(dir / "out.img", Bytes{'k', 'e', 'e', 'p'});
  const std::uint32_t frames = g.H.frames;
  const std::size_t lengths = 32 + std::size_t(frames) * 4;
  // A compressed frame to damage: the first one outside the areas that is
  // followed by another frame.
  std::uint32_t z = 0;
  while (g.T.stored_as_is[z]) ++z;
  ASSERT_LT(z + 1, frames);

  struct Case {
    const char* what;
    Bytes file;
    std::string message;
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, Bytes file, std::string message) { cases.push_back({what, std::move(file), std::move(message)}); };
  add("empty file", Bytes(), "not a DAX file");
  add("an ISO image", g.Image, "not a DAX file");
  {
    Bytes b = g.File;
    PutU32(b, 8, 2);
    add("version 2", b, "unsupported DAX version 2");
  }
  {
    Bytes b = g.File;
    PutU32(b, 8, 1);  // version 1: areas are read
    PutU32(b, 12, frames + 1);
    add("more areas than frames", b, "more non-compressed areas");
  }
  add("cut inside the table", Bytes(g.File.begin(), g.File.begin() + 32 + frames * 3), "frame table");
  add("cut inside the data", Bytes(g.File.begin(), g.File.begin() + g.File.size() / 2), "runs past the end of the file");
  {
    Bytes b = g.File;
    PutU32(b, 4, 0xFFFFFF00);
    add("image size too large for the file", b, "runs past the end of the file");
  }
  {
    Bytes b = g.File;
    const std::uint32_t p1 = g.T.positions[z + 1];
    PutU32(b, 32 + (z + 1) * 4, g.T.positions[z]);
    PutU32(b, 32 + z * 4, p1);
    add("positions out of order", b, "frame " + std::to_string(z + 1) + " starts before frame " + std::to_string(z));
  }
  {
    Bytes b = g.File;
    b[lengths + z * 2] = 0x01, b[lengths + z * 2 + 1] = 0x24;  // 9217
    add("stored frame longer than 9216 bytes", b, "frame " + std::to_string(z) + " is stored in 9217 bytes");
  }
  {
    Bytes b = g.File;
    b[g.T.positions[z] + g.T.lengths[z] / 2] ^= 0x55;
    add("frame data damaged", b, "frame " + std::to_string(z));
  }
  {
    Bytes b = g.File;
    b[lengths + z * 2] = std::uint8_t(g.T.lengths[z] - 3);  // Adler-32 cut off
    b[lengths + z * 2 + 1] = std::uint8_t((g.T.lengths[z] - 3) >> 8);
    add("frame cut short", b, "frame " + std::to_string(z));
  }
  {
    // A frame that inflates to more than a frame: the next frame's bytes
    // appended to this one's stream.
    Bytes big = test::Incompressible(9000, 1), zs(9100);
    uLongf n = zs.size();
    ASSERT_EQ(compress2(zs.data(), &n, big.data(), big.size(), 1), Z_OK);
    Bytes b(g.File.begin(), g.File.begin() + g.T.positions[z]);
    b.insert(b.end(), zs.begin(), zs.begin() + n);
    const std::uint32_t shift = std::uint32_t(n) - g.T.lengths[z];
    b.insert(b.end(), g.File.begin() + g.T.positions[z] + g.T.lengths[z], g.File.end());
    b[lengths + z * 2] = std::uint8_t(n), b[lengths + z * 2 + 1] = std::uint8_t(n >> 8);
    for (std::uint32_t f = z + 1; f < frames; ++f) PutU32(b, 32 + f * 4, g.T.positions[f] + shift);
    add("frame inflating to more than its size", b, "frame " + std::to_string(z) + ": inflates to more than 8192");
  }
  {
    // A version 1 file with an area running past the last frame.
    Bytes b = g.File;
    PutU32(b, 8, 1);
    PutU32(b, 12, 1);
    const Bytes area{0, 0, 0, 0, std::uint8_t(frames + 5), std::uint8_t((frames + 5) >> 8), 0, 0};
    b.insert(b.begin() + 32 + std::size_t(frames) * 6, area.begin(), area.end());
    for (std::uint32_t f = 0; f < frames; ++f) PutU32(b, 32 + f * 4, g.T.positions[f] + 8);
    add("area past the last frame", b, "non-compressed area 0");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(dir / "bad.dax", c.file);
    test::ProcessResult run = ExpectRefusal({"-D", dir / "bad.dax", dir / "out.img"}, 1, c.message, dir);
    // The message names the file.
    EXPECT_NE(run.err.find("(" + (dir / "bad.dax") + ")"), std::string::npos) << run.err;
  }
}

TEST(Mydax, RefusesBadFilesAndPaths) {
  TempDir dir("mydax_files");
  const GoodDax g = MakeGoodDax(dir);
  WriteBytes(dir / "out.img", Bytes{'k', 'e', 'e', 'p'});
  fs::create_directories(dir / "sub");
  const std::string in = dir / "in.iso";
  const std::string otherSpelling = (fs::path(dir / "sub") / ".." / "in.iso").string();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* message;
    int exitCode = 1;  // 2: the command line names one file twice
  };
  const Case cases[] = {
      {"missing input", {"-L9", dir / "none.iso", dir / "x.dax"}, "none.iso"},
      {"input is a folder", {"-L9", dir / "sub", dir / "x.dax"}, "sub"},
      {"missing DAX input", {"-D", dir / "none.dax", dir / "x.iso"}, "none.dax"},
      {"same file", {"-L9", in, in}, "same file", 2},
      {"same file, another spelling", {"-V", "-L9", in, otherSpelling}, "same file", 2},
      {"same file, decompressing", {"-D", dir / "good.dax", dir / "sub/../good.dax"}, "same file", 2},
      {"information file is the input", {"-L9", in, dir / "x.dax", otherSpelling}, "information file is the input"},
      {"information file is the output", {"-L9", in, dir / "out.img", dir / "out.img"}, "information file and the output"},
      {"output folder missing", {"-L9", in, dir / "nowhere/x.dax"}, "x.dax"},
      {"output is a folder", {"-L9", in, dir / "sub"}, "sub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefusal(c.args, c.exitCode, c.message, dir);
  }
}

TEST(Mydax, RefusesImagesOf4GiBBeforeAnyWork) {
  TempDir dir("mydax_4g");
  // A sparse file: no disk space, and mydax must not read it.
  WriteBytes(dir / "big.iso", Bytes{'x'});
  std::error_code ec;
  fs::resize_file(dir / "big.iso", 4ull << 30, ec);
  if (ec) GTEST_SKIP() << "no room for a sparse 4 GiB file here";
  ExpectRefusal({"-V", "-S", "-L9", dir / "big.iso", dir / "big.dax", dir / "big.txt"}, 1, "4 GiB", dir);
}

#ifdef _WIN32
// Started in a console of its own, mydax shows that it is done and keeps
// the console open (ciso's tests cover the countdown and the cases where it
// must not wait): the image and its information file are complete by then,
// and a key closes it.
TEST(Mydax, OwnConsoleStaysOpenAfterTheInformationFileUntilAKey) {
  TempDir dir("mydax_console");
  WriteBytes(dir / "in.iso", MakeDisc().Image);
  test::ConsoleChild child(MYDAX_PROGRAM, {"-V", "-L1", dir / "in.iso", dir / "out.dax", dir / "out.txt"});
  EXPECT_FALSE(child.EndsWithin(3000));
  EXPECT_TRUE(test::Exists(dir / "out.dax"));
  EXPECT_TRUE(test::Exists(dir / "out.txt"));
  EXPECT_TRUE(child.PressKey());
  ASSERT_TRUE(child.EndsWithin(3000));
  EXPECT_EQ(child.ExitCode(), 0u);
}
#endif

// ---------------------------------------------------------------- info file

TEST(Mydax, InformationFile) {
  TempDir dir("mydax_info");
  const DiscImage disc = MakeDisc();
  WriteBytes(dir / "in.iso", disc.Image);
  std::vector<dax::FrameRange> both = disc.Video;
  both.insert(both.end(), disc.Audio.begin(), disc.Audio.end());
  test::ProcessResult run = Mydax({"-V", "-S", "-L9", dir / "in.iso", dir / "out.dax", dir / "out.txt"});
  ASSERT_EQ(run.Status(), 0) << run.err;
  const Bytes raw = ReadBytes(dir / "out.txt");
  std::string text(raw.begin(), raw.end());
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  const std::uint64_t daxSize = fs::file_size(dir / "out.dax");
  for (const std::string& expected : {
           "Source:   " + (dir / "in.iso") + "\n          " + std::to_string(disc.Image.size()) + " bytes\n",
           "Target:   " + (dir / "out.dax") + "\n          " + std::to_string(daxSize) + " bytes, ",
           std::string("Level:    9\n"),
           std::string("Switches: -V (video files not compressed), -S (audio files not compressed)\n"),
           "Frames:   " + std::to_string(dax::FrameCount(disc.Image.size())) + " of 8192 bytes: ",
           std::string("Time:     "),
           "Uncompressed runs of frames: " + std::to_string(ExpectedAreas(both).size()) + "\n  run 1: frames ",
           std::string("    /PSP_GAME/USRDIR/MOVIE/OP.PMF  (video, 300000 bytes)\n"),
           std::string("    /PSP_GAME/USRDIR/MOVIE/small.pmf  (video, 5000 bytes)\n"),
           std::string("    /PSP_GAME/USRDIR/SOUND/SE.AA3  (audio, 3000 bytes)\n"),
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin:\n" << text;
  }
  EXPECT_EQ(text.find("MOVIE.TXT"), std::string::npos);
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"in.iso", "out.dax", "out.txt"}));

  // Without switches: no section of runs. An existing file is replaced.
  ASSERT_EQ(Mydax({"-L1", dir / "in.iso", dir / "out.dax", dir / "out.txt"}).Status(), 0);
  const Bytes raw2 = ReadBytes(dir / "out.txt");
  text.assign(raw2.begin(), raw2.end());
  EXPECT_NE(text.find("Switches: none"), std::string::npos) << text;
  EXPECT_EQ(text.find("runs"), std::string::npos) << text;
}

TEST(Mydax, InformationFileThatCannotBeWrittenFailsButKeepsTheImage) {
  TempDir dir("mydax_info_fail");
  const Bytes image = MakeDisc().Image;
  WriteBytes(dir / "in.iso", image);
  fs::create_directories(dir / "sub");
  struct Case {
    const char* what;
    std::string info;
    const char* message;
  };
  // (A missing folder, a folder, a device are refused before any work:
  // HostileFiles.MydaxRefusesAnInformationFileItCannotWriteBeforeAnyWork.)
  const Case cases[] = {
      // Another spelling of the DAX file, which does not exist before the
      // conversion: found once it does.
      {"the DAX file itself", (fs::path(dir / "sub") / ".." / "out.dax").string(), "the DAX file itself"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir / "out.dax");
    test::ProcessResult run = Mydax({"-S", "-L9", dir / "in.iso", dir / "out.dax", c.info});
    EXPECT_EQ(run.Status(), 1);
    EXPECT_NE(run.err.find("information file not written"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the DAX image " + (dir / "out.dax") + " is complete"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"in.iso", "out.dax", "sub"}));
    ASSERT_EQ(Mydax({"-D", dir / "out.dax", dir / "back.iso"}).Status(), 0);
    EXPECT_TRUE(ReadBytes(dir / "back.iso") == image);
    fs::remove(dir / "back.iso");
  }
}

// ---------------------------------------------------------------- other writers

// DAX files as other writers make them: version 0 (no area list), a final
// frame padded to 8192 bytes before compressing, a final frame stored as is
// padded to 8192 bytes.
TEST(Mydax, ReadsDaxFilesOfOtherWriters) {
  const Bytes image = test::Compressible(3 * 8192 + 1000, 11);
  auto build = [&](std::uint32_t version, bool padFinal, bool storeFinal) {
    const std::uint32_t frames = dax::FrameCount(image.size());
    std::vector<dax::Area> areas;
    if (storeFinal) areas.push_back({frames - 1, 1});
    std::vector<std::uint32_t> pos;
    std::vector<std::uint16_t> len;
    Bytes data;
    std::uint64_t at = dax::TablesEnd(frames, version, std::uint32_t(areas.size()));
    for (std::uint32_t f = 0; f < frames; ++f) {
      Bytes frame(image.begin() + f * 8192, image.begin() + f * 8192 + dax::FrameBytes(image.size(), f));
      if (f + 1 == frames && padFinal) frame.resize(8192, 0);
      Bytes stored;
      if (f + 1 == frames && storeFinal) {
        stored = frame;
      } else {
        stored.resize(9000);
        uLongf n = stored.size();
        EXPECT_EQ(compress2(stored.data(), &n, frame.data(), frame.size(), 9), Z_OK);
        stored.resize(n);
      }
      pos.push_back(std::uint32_t(at));
      len.push_back(std::uint16_t(stored.size()));
      at += stored.size();
      data.insert(data.end(), stored.begin(), stored.end());
    }
    auto header = dax::EncodeHeader(std::uint32_t(image.size()), std::uint32_t(areas.size()));
    header[8] = std::uint8_t(version);
    Bytes file(header.begin(), header.end());
    Bytes tables = dax::EncodeTables(pos, len, version ? areas : std::vector<dax::Area>{});
    file.insert(file.end(), tables.begin(), tables.end());
    file.insert(file.end(), data.begin(), data.end());
    return file;
  };
  struct Case {
    const char* what;
    Bytes file;
    bool stored_as_is;  // a frame of a non-compressed area: no check value
  };
  const Case cases[] = {
      {"version 0", build(0, false, false), false},
      {"version 0, final frame padded", build(0, true, false), false},
      {"version 1, final frame padded", build(1, true, false), false},
      {"version 1, final frame stored as is, padded", build(1, true, true), true},
      {"version 1, final frame stored as is", build(1, false, true), true},
  };
  TempDir dir("mydax_others");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(dir / "in.dax", c.file);
    test::ProcessResult run = Mydax({"-D", dir / "in.dax", dir / "out.iso"});
    ASSERT_EQ(run.Status(), 0) << run.err;
    EXPECT_TRUE(ReadBytes(dir / "out.iso") == image);
    // --check says which frames it could not see into, and names the file.
    run = Mydax({"--check", dir / "in.dax"});
    const bool said = run.out.find("\n1 frame is stored uncompressed; damage inside it cannot be detected\n" +
                                   dir / "in.dax" + ": 4 frames: 4 in shape") != std::string::npos;
    EXPECT_EQ(said, c.stored_as_is) << run.out;
  }
}

// Frames that -V and -S leave uncompressed are zlib streams of stored
// blocks: their Adler-32 still shows damage, so --check claims them checked.
TEST(Mydax, CheckCountsFramesKeptByVAndSAsChecked) {
  TempDir dir("mydax_check_stored");
  const GoodDax g = MakeGoodDax(dir);
  const test::ProcessResult run = Mydax({"--check", dir / "good.dax"});
  EXPECT_EQ(run.Status(), 0) << run.err;
  const std::string frames = std::to_string(g.H.frames);
  EXPECT_EQ(run.out, dir / "good.dax" + ": " + frames + " frames: " + frames + " in shape: this file plays on the device\n");
}

}  // namespace
}  // namespace quarvel
