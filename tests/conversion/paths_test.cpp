#include <gtest/gtest.h>

#include "conversion/paths.h"

namespace quarvel {
namespace {

// GBK bytes: "光盘" is B9 E2 C5 CC; "乗" is 81 5C, whose second byte has the
// value of a backslash.
const std::string kGuangPan = "\xB9\xE2\xC5\xCC";
const std::string kCheng = "\x81\x5C";

TEST(Paths, TargetProposalAndSaveDialogName) {
  struct Case {
    std::string source;
    ConversionMode mode;
    std::string target;
    std::string saveName;
  };
  const Case cases[] = {
      {"D:\\Games\\Disc One.iso", ConversionMode::IsoToCso, "D:\\Games\\Disc One.CSO", "Disc One.CSO"},
      {"D:\\img\\disc.image", ConversionMode::IsoToCso, "D:\\img\\disc.i.CSO", "disc.i.CSO"},
      {"D:\\img\\disc.cs", ConversionMode::IsoToCso, "D:\\img\\dis.CSO", "dis.CSO"},
      {"D:\\img\\disc", ConversionMode::IsoToCso, "D:\\img\\.CSO", ".CSO"},
      {"D:\\img\\ab", ConversionMode::IsoToCso, "D:\\im.CSO", ".CSO"},
      {"a.is", ConversionMode::IsoToCso, ".CSO", ".CSO"},
      {"", ConversionMode::IsoToCso, ".CSO", ".CSO"},
      {"D:\\" + kGuangPan + ".iso", ConversionMode::IsoToCso, "D:\\" + kGuangPan + ".CSO", kGuangPan + ".CSO"},
      // The cut splits a double-byte character and keeps its first byte.
      {"D:\\" + kGuangPan, ConversionMode::IsoToCso, "D:\\.CSO", ".CSO"},
      {"D:\\x\\" + kGuangPan + "abc", ConversionMode::IsoToCso, "D:\\x\\\xB9\xE2\xC5.CSO", "\xB9\xE2\xC5.CSO"},
      {"c:\\disc.iso", ConversionMode::IsoToCso, "c:\\disc.CSO", "disc.CSO"},
      {"E:\\a.cso", ConversionMode::CsoToIso, "E:\\a.ISO", "a.ISO"},
      {"E:\\a.iso", ConversionMode::IsoToDax, "E:\\a.DAX", "a.DAX"},
      {"E:\\a.dax", ConversionMode::DaxToIso, "E:\\a.ISO", "a.ISO"},
      {"E:\\a.dax", ConversionMode::DaxToCso, "E:\\a.CSO", "a.CSO"},
      {"E:\\a.cso", ConversionMode::CsoToDax, "E:\\a.DAX", "a.DAX"},
      // A file name whose trail byte looks like a backslash stays whole.
      {"D:\\dir\\" + kCheng + "x.iso", ConversionMode::IsoToCso, "D:\\dir\\" + kCheng + "x.CSO",
       kCheng + "x.CSO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(DefaultTargetPath(c.source, c.mode, kGbk), c.target);
    EXPECT_EQ(SaveDialogName(c.source, c.mode, kGbk), c.saveName);
  }
}

// UTF-8 paths (names the system's ANSI code page cannot hold): "게임" is
// EA B2 8C EC 9E 84, "😀" F0 9F 98 80, "é" C3 A9. A cut inside a character
// takes the whole character, so the result is always UTF-8.
TEST(Paths, Utf8CutsOnlyBetweenCharacters) {
  const std::string game = "\xEA\xB2\x8C\xEC\x9E\x84";
  const std::string smile = "\xF0\x9F\x98\x80";
  struct Case {
    std::string source, target, saveName;
  };
  const Case cases[] = {
      {"D:\\" + game + "\\" + game + smile + ".iso", "D:\\" + game + "\\" + game + smile + ".CSO",
       game + smile + ".CSO"},
      // The four bytes are exactly the emoji.
      {"D:\\x\\ab" + smile, "D:\\x\\ab.CSO", "ab.CSO"},
      // They end inside the emoji, or take 임 and the last byte of 게.
      {"D:\\x\\" + smile + "a", "D:\\x\\.CSO", ".CSO"},
      {"D:\\x\\" + game, "D:\\x\\.CSO", ".CSO"},
      {"D:\\x\\a" + game, "D:\\x\\a.CSO", "a.CSO"},
      {"\xC3\xA9.is", ".CSO", ".CSO"},
      // Where the four bytes are whole characters, as in every ASCII path,
      // nothing differs from the byte rule.
      {"D:\\img\\disc.cs", "D:\\img\\dis.CSO", "dis.CSO"},
      {"D:\\img\\ab", "D:\\im.CSO", ".CSO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(DefaultTargetPath(c.source, ConversionMode::IsoToCso, kUtf8), c.target);
    EXPECT_EQ(SaveDialogName(c.source, ConversionMode::IsoToCso, kUtf8), c.saveName);
  }
  EXPECT_EQ(IntermediateIsoPath("E:\\out\\a" + game, kUtf8), "E:\\out\\a.ISO");
  EXPECT_EQ(InfoFilePath("E:\\out\\" + smile, kUtf8), "E:\\out\\.TXT");
  EXPECT_EQ(DirectoryPart("D:\\" + game + "\\" + smile + ".iso", kUtf8), "D:\\" + game + "\\");
  // The same bytes read as GBK are cut where the byte rule says.
  EXPECT_EQ(BasePath("D:\\x\\a" + game, kGbk), "D:\\x\\a\xEA\xB2");
}

TEST(Paths, DerivedFromTarget) {
  struct Case {
    std::string target, iso, info;
  };
  const Case cases[] = {
      {"D:\\Games\\Disc One.CSO", "D:\\Games\\Disc One.ISO", "D:\\Games\\Disc One.TXT"},
      {"D:\\out\\disc", "D:\\out\\.ISO", "D:\\out\\.TXT"},
      {"a.cs", ".ISO", ".TXT"},
      {"", ".ISO", ".TXT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IntermediateIsoPath(c.target, kGbk), c.iso);
    EXPECT_EQ(InfoFilePath(c.target, kGbk), c.info);
  }
}

TEST(Paths, SplitByCodePage) {
  struct Case {
    std::string path;
    CodePage codePage;
    std::string dir;
  };
  const Case cases[] = {
      {"D:\\Games\\Disc One.iso", kGbk, "D:\\Games\\"},
      {"D:disc.iso", kGbk, "D:"},
      {"disc.iso", kGbk, ""},
      {"", kGbk, ""},
      {"\\\\server\\share\\dir\\q.exe", kGbk, "\\\\server\\share\\dir\\"},
      // In GBK the 0x5C of "乗" is no delimiter; in 1252 it is.
      {"D:\\a\\" + kCheng + "b.iso", kGbk, "D:\\a\\"},
      {"D:\\a\\" + kCheng + "b.iso", kWestern, "D:\\a\\\x81\\"},
      {"D:\\" + kCheng, kGbk, "D:\\"},
      {"D:\\dir" + kCheng + "\\x", kGbk, "D:\\dir" + kCheng + "\\"},
      // A lead byte at the very end is a character of its own.
      {"D:\\a\x81", kGbk, "D:\\"},
      // Double-byte names whose bytes do not look like delimiters.
      {"D:\\" + kGuangPan + "\\" + kGuangPan + ".iso", kGbk, "D:\\" + kGuangPan + "\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string dir = DirectoryPart(c.path, c.codePage);
    const std::string name = FileNamePart(c.path, c.codePage);
    EXPECT_EQ(dir, c.dir);
    EXPECT_EQ(dir + name, c.path);
  }
}

TEST(Paths, ToolDirectoryAndDrive) {
  struct Case {
    std::string program, directory, drive;
  };
  const Case cases[] = {
      {"D:\\Tools\\convert.exe", "D:\\Tools", "D:"},
      {"D:\\convert.exe", "D:", "D:"},
      {"\\\\server\\share\\tools\\convert.exe", "\\\\server\\share\\tools", "\\\\"},
      {"C:\\Program Files\\" + kCheng + "\\Quarvel.exe", "C:\\Program Files\\" + kCheng, "C:"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToolDirectory(c.program, kGbk), c.directory);
    EXPECT_EQ(ToolDrive(c.program, kGbk), c.drive);
  }
}

TEST(Paths, LeadBytesOfKnownCodePages) {
  EXPECT_TRUE(kGbk.IsLeadByte(0x81));
  EXPECT_TRUE(kGbk.IsLeadByte(0xFE));
  EXPECT_FALSE(kGbk.IsLeadByte(0x80));
  EXPECT_FALSE(kGbk.IsLeadByte(0xFF));
  EXPECT_FALSE(kGbk.IsLeadByte('\\'));
  EXPECT_FALSE(kWestern.IsLeadByte(0x81));
  EXPECT_TRUE(CodePage(932).IsLeadByte(0x9F));
  EXPECT_FALSE(CodePage(932).IsLeadByte(0xA5));
}

}  // namespace
}  // namespace quarvel
