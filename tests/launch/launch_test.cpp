// The launcher on the real platform: WinExec, the command interpreter that
// runs CD.bat, and the file system. Stand-in converters (ciso.exe and
// mydax.exe, built beside this test program) record how they were called and
// write their output files; see stand_in.cpp.
//
// Direct modes: WinExec looks first in the directory of the running program,
// which here is this test program's, so the stand-ins beside it are the ones
// found, as the real converters beside Quarvel.exe are. The tests run with
// another current directory to show that.
// Chained modes: the stand-ins are copied into a program directory of the
// test's own; CD.bat is written there and makes it the current directory.
// The script's closing Pause is ended by press_key.exe, which puts a key
// press into the script's console, as a user would.
//
// The suite runs under the Chinese code page 936 (see CMakeLists.txt).
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "launch/launch.h"
#include "launch_fixture.h"
#include "platform/win/handles.h"
#include "platform/win/text.h"
#include "support/files.h"
#include "support/requests.h"

namespace quarvel {
namespace {

using namespace launch_test;
using test::Exists;
using test::ReadText;
using test::WriteText;
using test::Request;

CodePage SystemCodePage() { return CodePage(GetACP()); }

// GBK bytes for the names used below.
const std::string kGuangPan = "\xB9\xE2\xC5\xCC";  // 光盘 ("disc")
const std::string kGongJu = "\xB9\xA4\xBE\xDF";    // 工具 ("tools")
const std::string kCheng = "\x81\x5C";             // 乗: its second byte is a backslash

// The content a stand-in gives its output file.
std::string Converted(const std::string& tool, const std::string& input, const std::string& inputBytes) {
  return tool + " from " + input + "\n" + inputBytes;
}

const std::string kSourceBytes = "source image\n";

TEST_F(Launch, DirectPlanRunsTheConverterBesideTheProgramWithTheExactArguments) {
  ASSERT_EQ(GetACP(), 936u) << "run under LC_ALL=zh_CN.UTF-8";
  struct Case {
    const char* name;
    ConversionMode mode;
    std::string source, target, level;
    bool video, audio, info;
    std::string tool;
    std::vector<std::string> args;
  };
  const std::string gbk = kGuangPan + " " + kCheng;
  const Case cases[] = {
      {"blanks and percent", ConversionMode::IsoToCso, "$source image.iso", "$50% off %PATH%.cso", "9", false,
       false, false, "ciso", {"9", "$source image.iso", "$50% off %PATH%.cso"}},
      {"GBK", ConversionMode::CsoToIso, "$" + gbk + ".cso", "$" + gbk + ".ISO", "9", false, false, false, "ciso",
       {"0", "$" + gbk + ".cso", "$" + gbk + ".ISO"}},
      {"switches and info file", ConversionMode::IsoToDax, "$my disc.iso", "$my disc.DAX", "5", true, true, true,
       "mydax", {"-V", "-S", "-L5", "$my disc.iso", "$my disc.DAX", "$my disc.TXT"}},
      {"environment names", ConversionMode::DaxToIso, "$%TEMP%.dax", "$%TEMP%.ISO", "9", false, false, false,
       "mydax", {"-D", "$%TEMP%.dax", "$%TEMP%.ISO"}},
  };
  // The current directory holds no converter: the one beside the running
  // program must be found.
  const std::string elsewhere = dir_ + "current directory";
  ASSERT_TRUE(CreateDirectoryA(elsewhere.c_str(), nullptr));
  ASSERT_TRUE(SetCurrentDirectoryA(elsewhere.c_str()));

  size_t expectedCalls = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = Expand(c.source), target = Expand(c.target);
    WriteText(source, kSourceBytes);
    const ConversionRequest request =
        Request(c.mode, source, target, c.level, c.video, c.audio, c.info);
    const LaunchPlan plan = BuildLaunchPlan(request, ExeDirectory() + "Quarvel.exe", SystemCodePage());
    StartLaunchPlan(plan);
    EXPECT_FALSE(ChainedScriptRunning());
    ++expectedCalls;
    ASSERT_TRUE(WaitUntil([&] { return ReadCalls(log_).size() == expectedCalls; }));
    const Call call = ReadCalls(log_).back();
    EXPECT_EQ(call.Program, ExeDirectory() + c.tool + ".exe");
    EXPECT_EQ(call.Command, plan.CommandLine);
    EXPECT_EQ(call.Args, Expand(c.args));
    EXPECT_EQ(ReadText(target), Converted(c.tool, source, kSourceBytes));
    if (c.info) {
      EXPECT_EQ(ReadText(Expand("$my disc.TXT")), "info for " + target + "\n");
    }
  }
}

TEST_F(Launch, MissingConverterIsNeitherReportedNorWaitedFor) {
  EXPECT_NO_THROW(StartCommandLine("quarvel-no-such-converter 9 \"a.iso\" \"b.cso\""));
  EXPECT_NO_THROW(StartLaunchPlan(BuildLaunchPlan(Request(ConversionMode::IsoToCso, "a.iso", "b.cso"),
                                                  dir_ + "Quarvel.exe", SystemCodePage())));
}

TEST_F(Launch, ChainedPlanWritesTheScriptAndRunsBothStepsThenDeletesTheIntermediate) {
  ASSERT_EQ(GetACP(), 936u) << "run under LC_ALL=zh_CN.UTF-8";
  struct Case {
    const char* name;
    std::string programDir;
    ConversionMode mode;
    std::string source, target, level;
    bool video, audio, info;
    std::string firstTool;
    std::vector<std::string> firstArgs;
    std::string secondTool;
    std::vector<std::string> secondArgs;
  };
  const std::string gbk = kGuangPan + kCheng;
  const Case cases[] = {
      // The command interpreter would expand %TEMP% in the script's path.
      {"blanks and percent", "my %TEMP% 100% tools", ConversionMode::CsoToDax, "$my 50%off% disc.cso",
       "$my %TEMP% disc.dax", "7", true, true, true,
       "ciso", {"0", "$my 50%off% disc.cso", "$my %TEMP% disc.ISO"},
       "mydax", {"-V", "-S", "-L7", "$my %TEMP% disc.ISO", "$my %TEMP% disc.dax", "$my %TEMP% disc.TXT"}},
      // The command interpreter would split its command line at '&' and '('.
      {"ampersand and brackets", "Tools & Utils (x86)", ConversionMode::DaxToCso, "$R&D (1).dax", "$R&D (1).cso",
       "5", false, false, false,
       "mydax", {"-D", "$R&D (1).dax", "$R&D (1).ISO"},
       "ciso", {"5", "$R&D (1).ISO", "$R&D (1).cso"}},
      // The directory ends in 乗, whose second byte, a backslash, stands right
      // before the closing quote of the script's CD line.
      {"GBK", kGuangPan + " " + kGongJu + kCheng, ConversionMode::DaxToCso, "$" + gbk + ".dax", "$" + gbk + ".cso",
       "9", false, false, false,
       "mydax", {"-D", "$" + gbk + ".dax", "$" + gbk + ".ISO"},
       "ciso", {"9", "$" + gbk + ".ISO", "$" + gbk + ".cso"}},
  };
  size_t expectedCalls = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string programDir = MakeProgramDirectory(c.programDir);
    const std::string source = Expand(c.source), target = Expand(c.target);
    const std::string intermediate = IntermediateIsoPath(target, SystemCodePage());
    WriteText(source, kSourceBytes);
    const ConversionRequest request = Request(c.mode, source, target, c.level, c.video, c.audio, c.info);
    const LaunchPlan plan = BuildLaunchPlan(request, programDir + "Quarvel.exe", SystemCodePage());
    ASSERT_EQ(plan.ScriptPath, programDir + "CD.bat");

    StartLaunchPlan(plan);
    EXPECT_EQ(ReadText(plan.ScriptPath), plan.ScriptText);
    expectedCalls += 2;
    ASSERT_TRUE(WaitUntil([&] {
      return ReadCalls(log_).size() == expectedCalls && Exists(target) && !Exists(intermediate);
    })) << "calls: " << ReadCalls(log_).size() << ", target " << (Exists(target) ? "made" : "missing")
        << ", intermediate " << (Exists(intermediate) ? "left" : "gone") << ", log:\n" << ReadText(log_);

    const std::vector<Call> calls = ReadCalls(log_);
    const Call& first = calls[expectedCalls - 2];
    const Call& second = calls[expectedCalls - 1];
    EXPECT_EQ(first.Program, programDir + c.firstTool + ".exe");
    EXPECT_EQ(first.Command, plan.FirstCommand);
    EXPECT_EQ(first.Args, Expand(c.firstArgs));
    EXPECT_EQ(second.Program, programDir + c.secondTool + ".exe");
    EXPECT_EQ(second.Args, Expand(c.secondArgs));
    EXPECT_EQ(second.Command, plan.SecondCommand);
    // The target was made from the intermediate image, which was made from
    // the source: both steps ran, in order.
    EXPECT_EQ(ReadText(target),
              Converted(c.secondTool, intermediate, Converted(c.firstTool, source, kSourceBytes)));
    if (c.info) {
      EXPECT_EQ(ReadText(InfoFilePath(target, SystemCodePage())), "info for " + target + "\n");
    }
    EXPECT_EQ(ReadText(source), kSourceBytes);

    EndScriptWithKeyPress();
    EXPECT_EQ(ReadText(plan.ScriptPath), plan.ScriptText) << "the script is left in place";
  }
}

TEST_F(Launch, FurtherChainedStartIsRefusedWhileTheScriptRuns) {
  const std::string programDir = MakeProgramDirectory("tools");
  const std::string programPath = programDir + "Quarvel.exe";
  WriteText(dir_ + "first source.dax", kSourceBytes);
  WriteText(dir_ + "b.cso", kSourceBytes);
  WriteText(dir_ + "c.iso", kSourceBytes);
  const LaunchPlan first = BuildLaunchPlan(
      Request(ConversionMode::DaxToCso, dir_ + "first source.dax", dir_ + "first target.cso"), programPath,
      SystemCodePage());
  const LaunchPlan second =
      BuildLaunchPlan(Request(ConversionMode::CsoToDax, dir_ + "b.cso", dir_ + "b.dax"), programPath, SystemCodePage());
  const LaunchPlan direct =
      BuildLaunchPlan(Request(ConversionMode::IsoToCso, dir_ + "c.iso", dir_ + "c.cso"), programPath, SystemCodePage());
  ASSERT_GT(first.ScriptText.size(), second.ScriptText.size());

  StartLaunchPlan(first);
  ASSERT_TRUE(WaitUntil([&] { return Exists(dir_ + "first target.cso") && !Exists(dir_ + "first target.ISO"); }));
  ASSERT_TRUE(ChainedScriptRunning());

  try {
    StartLaunchPlan(second);
    ADD_FAILURE() << "a second chained start was not refused";
  } catch (const LaunchError& e) {
    EXPECT_EQ(e.Text(), L"上一个转换的脚本\u201c" + W(programDir) +
                            L"CD.bat\u201d仍在运行，请等它结束（在它的窗口中按任意键）后再开始");
  }
  EXPECT_EQ(ReadText(first.ScriptPath), first.ScriptText) << "the running script was rewritten";

  // Start pressed again for the same conversion while its first step is
  // still writing the intermediate image: the user is told that the script
  // still runs, not asked to move away the file the script is making.
  WriteText(dir_ + "first target.ISO", "being written");
  const ConversionRequest again =
      Request(ConversionMode::DaxToCso, dir_ + "first source.dax", dir_ + "first target.cso");
  EXPECT_NO_THROW(CheckRequest(again));
  EXPECT_THROW(StartLaunchPlan(first), LaunchError);
  DeleteFileA((dir_ + "first target.ISO").c_str());

  // Direct modes are never held back.
  StartLaunchPlan(direct);
  EXPECT_TRUE(WaitUntil([&] { return Exists(dir_ + "c.cso"); }));

  // Once the script has ended, a chained start goes ahead and replaces the
  // whole file.
  EndScriptWithKeyPress();
  StartLaunchPlan(second);
  EXPECT_EQ(ReadText(second.ScriptPath), second.ScriptText);
  ASSERT_TRUE(WaitUntil([&] { return Exists(dir_ + "b.dax") && !Exists(dir_ + "b.ISO"); }));
  EndScriptWithKeyPress();
}

TEST_F(Launch, ScriptFileFailuresStartNothingAndKeepTheOldFile) {
  ASSERT_EQ(GetACP(), 936u) << "run under LC_ALL=zh_CN.UTF-8 (the system's descriptions are Chinese then)";
  const std::string oldScript = "old script\r\n";
  WriteText(dir_ + "a.dax", kSourceBytes);
  const ConversionRequest request = Request(ConversionMode::DaxToCso, dir_ + "a.dax", dir_ + "a.cso");

  struct Case {
    const char* name;
    std::string programDir;                                 // "$name": made under the test's directory
    std::function<void(const std::string& script)> setUp;  // given the script path
    std::wstring expected;                                  // "%s": the script's path
  };
  win::UniqueHandle holder;
  const Case cases[] = {
      {"read-only", "$read only\\",
       [&](const std::string& script) {
         WriteText(script, oldScript);
         SetFileAttributesA(script.c_str(), FILE_ATTRIBUTE_READONLY);
       },
       L"Cannot create file \"%s\". 访问被拒绝"},
      {"held open", "$held open\\",
       [&](const std::string& script) {
         WriteText(script, oldScript);
         holder.reset(CreateFileA(script.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
       },
       L"Cannot create file \"%s\". 共享冲突"},
      // A directory nobody may create files in, root included.
      {"unwritable directory", "Z:\\sys\\", [](const std::string&) {}, L"Cannot create file \"%s\". 访问被拒绝"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string programDir = Expand(c.programDir);
    if (c.programDir[0] == '$') MakeProgramDirectory(c.programDir.substr(1, c.programDir.size() - 2));
    const LaunchPlan plan = BuildLaunchPlan(request, programDir + "Quarvel.exe", SystemCodePage());
    c.setUp(plan.ScriptPath);
    const bool existed = Exists(plan.ScriptPath);
    std::wstring expected = c.expected;
    expected.replace(expected.find(L"%s"), 2, W(plan.ScriptPath));
    try {
      StartLaunchPlan(plan);
      ADD_FAILURE() << "no error";
    } catch (const LaunchError& e) {
      EXPECT_EQ(e.Text(), expected);
    }
    EXPECT_FALSE(ChainedScriptRunning()) << "a script was started";
    holder.reset();
    if (existed) {
      EXPECT_EQ(ReadText(plan.ScriptPath), oldScript);
    }
  }
  EXPECT_FALSE(Exists(log_)) << "a converter ran";
}

TEST_F(Launch, RelativeScriptPathIsMadeAbsoluteInTheError) {
  ASSERT_EQ(GetACP(), 936u) << "run under LC_ALL=zh_CN.UTF-8";
  ASSERT_TRUE(SetCurrentDirectoryA(dir_.c_str()));
  try {
    WriteScriptFile("no such directory\\CD.bat", "x");
    ADD_FAILURE() << "no error";
  } catch (const LaunchError& e) {
    EXPECT_EQ(e.Text(), L"Cannot create file \"" + W(dir_) + L"no such directory\\CD.bat\". 找不到路径");
  }
}

TEST_F(Launch, FailedWriteIsAStreamWriteErrorAndStartsNothing) {
  // Z:\dev\full opens like any file and refuses every write: a full disk.
  LaunchPlan plan = BuildLaunchPlan(Request(ConversionMode::CsoToDax, dir_ + "a.cso", dir_ + "a.dax"),
                                    dir_ + "Quarvel.exe", SystemCodePage());
  plan.ScriptPath = "Z:\\dev\\full";
  try {
    StartLaunchPlan(plan);
    ADD_FAILURE() << "no error";
  } catch (const LaunchError& e) {
    EXPECT_EQ(e.Text(), L"Stream write error");
    EXPECT_STREQ(e.what(), "Stream write error");
  }
  EXPECT_FALSE(ChainedScriptRunning());
}

TEST_F(Launch, ScriptFileHoldsExactlyTheTextGiven) {
  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
  const std::string path = dir_ + "CD.bat";
  for (const std::string& text : {everyByte, std::string("CD\\\r\nPause"), std::string()}) {
    WriteText(path, std::string(1000, 'x'));  // longer than every text: the file must be emptied first
    WriteScriptFile(path, text);
    EXPECT_EQ(ReadText(path), text);
    EXPECT_EQ(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  }
}

TEST(LaunchError, WhatIsUtf8OfTheText) {
  const LaunchError error(L"目标文件 \u201cE:\\a.cso\u201d");
  EXPECT_STREQ(error.what(), "\xE7\x9B\xAE\xE6\xA0\x87\xE6\x96\x87\xE4\xBB\xB6 \xE2\x80\x9C" "E:\\a.cso\xE2\x80\x9D");
}

// Refusals: what the user is told, naming the paths as chosen.
TEST(CheckRequest, RefusesRequestsThatWouldDestroyTheUsersFiles) {
  ASSERT_EQ(GetACP(), 936u) << "run under LC_ALL=zh_CN.UTF-8";
  struct Case {
    const char* name;
    ConversionMode mode;
    std::string source, target;
    bool info;
    std::wstring expected;  // empty: allowed
  };
  const std::wstring sameTarget = L"是同一个文件，转换会毁掉源文件，请另选目标文件";
  const std::wstring deleted = L"是同一个文件，转换结束时会删除它，请另选目标文件";
  const std::wstring infoSource = L"是同一个文件，转换会毁掉源文件，请另选目标文件或不创建信息文件";
  const std::wstring infoTarget = L"是同一个文件，转换会写坏目标文件，请另选目标文件或不创建信息文件";
  const Case cases[] = {
      {"target is source", ConversionMode::IsoToCso, "C:\\d\\a.CSO", "C:\\d\\a.CSO", false,
       L"目标文件“C:\\d\\a.CSO”与源文件“C:\\d\\a.CSO”" + sameTarget},
      {"letter case", ConversionMode::CsoToIso, "C:\\d\\Disc.iso", "c:\\D\\DISC.ISO", false,
       L"目标文件“c:\\D\\DISC.ISO”与源文件“C:\\d\\Disc.iso”" + sameTarget},
      {"relative to the current directory C:\\", ConversionMode::IsoToDax, "a.dax", "C:\\A.DAX", false,
       L"目标文件“C:\\A.DAX”与源文件“a.dax”" + sameTarget},
      {"dot segments and slashes", ConversionMode::DaxToIso, "C:\\d\\x\\..\\a.iso", "C:/d/./a.ISO", false,
       L"目标文件“C:/d/./a.ISO”与源文件“C:\\d\\x\\..\\a.iso”" + sameTarget},
      {"GBK, letters around it in another case", ConversionMode::CsoToIso, "C:\\D\\" + kGuangPan + ".iso",
       "c:\\d\\" + kGuangPan + ".ISO", false, L"目标文件“c:\\d\\光盘.ISO”与源文件“C:\\D\\光盘.iso”" + sameTarget},
      {"intermediate is source (DAX to CSO)", ConversionMode::DaxToCso, "C:\\d\\b.iso", "C:\\d\\b.cso", false,
       L"中间文件“C:\\d\\b.ISO”与源文件“C:\\d\\b.iso”" + sameTarget},
      {"intermediate is source (CSO to DAX)", ConversionMode::CsoToDax, "C:\\d\\b.ISO", "C:\\d\\b.dax", false,
       L"中间文件“C:\\d\\b.ISO”与源文件“C:\\d\\b.ISO”" + sameTarget},
      {"intermediate is target", ConversionMode::DaxToCso, "C:\\d\\a.dax", "C:\\d\\b.iso", false,
       L"中间文件“C:\\d\\b.ISO”与目标文件“C:\\d\\b.iso”" + deleted},
      {"info file is source", ConversionMode::IsoToDax, "C:\\d\\a.txt", "C:\\d\\a.dax", true,
       L"信息文件“C:\\d\\a.TXT”与源文件“C:\\d\\a.txt”" + infoSource},
      {"info file is source (CSO to DAX)", ConversionMode::CsoToDax, "C:\\d\\a.TXT", "C:\\d\\a.dax", true,
       L"信息文件“C:\\d\\a.TXT”与源文件“C:\\d\\a.TXT”" + infoSource},
      {"info file is target", ConversionMode::IsoToDax, "C:\\d\\a.iso", "C:\\d\\a.txt", true,
       L"信息文件“C:\\d\\a.TXT”与目标文件“C:\\d\\a.txt”" + infoTarget},
      // Allowed.
      {"ordinary direct", ConversionMode::IsoToCso, "C:\\d\\a.iso", "C:\\d\\a.CSO", false, L""},
      {"ordinary chained", ConversionMode::DaxToCso, "C:\\d\\b.dax", "C:\\d\\b.CSO", false, L""},
      {"ordinary chained with info file", ConversionMode::CsoToDax, "C:\\d\\b.cso", "C:\\d\\b.DAX", true, L""},
      {"no info file asked for", ConversionMode::IsoToDax, "C:\\d\\a.txt", "C:\\d\\a.dax", false, L""},
      {"info file only when compressing to DAX", ConversionMode::IsoToCso, "C:\\d\\a.txt", "C:\\d\\a.cso", true,
       L""},
      // 0x81 0x41 and 0x81 0x61 are two different characters whose second
      // bytes are 'A' and 'a': no folding of bytes may make them equal.
      {"GBK second bytes that look like letters", ConversionMode::IsoToCso, "C:\\d\\\x81\x41.cso",
       "C:\\d\\\x81\x61.cso", false, L""},
      {"nothing chosen yet", ConversionMode::IsoToCso, "", "", false, L""},
  };
  char cwd[MAX_PATH];
  GetCurrentDirectoryA(sizeof cwd, cwd);
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConversionRequest request = Request(c.mode, c.source, c.target, "9", false, false, c.info);
    if (c.expected.empty()) {
      EXPECT_NO_THROW(CheckRequest(request));
      continue;
    }
    try {
      CheckRequest(request);
      ADD_FAILURE() << "not refused";
    } catch (const LaunchError& e) {
      EXPECT_EQ(e.Text(), c.expected);
    }
  }
  SetCurrentDirectoryA(cwd);
}

TEST_F(Launch, CheckRequestLooksAtTheFilesThatExist) {
  const std::string source = dir_ + "a long source name.cso";
  WriteText(source, kSourceBytes);
  char shortName[MAX_PATH];
  ASSERT_GT(GetShortPathNameA(source.c_str(), shortName, sizeof shortName), 0u);
  ASSERT_NE(std::string(shortName), source);
  // A source that ends in the target extension, and its short name as the
  // target.
  EXPECT_THROW(CheckRequest(Request(ConversionMode::IsoToCso, source, shortName)), LaunchError);
  EXPECT_NO_THROW(CheckRequest(Request(ConversionMode::IsoToCso, source, dir_ + "another name.cso")));

  // An ISO image beside the chosen target, where the chained script would
  // put its intermediate image and then delete it.
  WriteText(dir_ + "disc.iso", kSourceBytes);
  WriteText(dir_ + "disc.dax", kSourceBytes);
  try {
    CheckRequest(Request(ConversionMode::DaxToCso, dir_ + "disc.dax", dir_ + "disc.cso"));
    ADD_FAILURE() << "not refused";
  } catch (const LaunchError& e) {
    EXPECT_EQ(e.Text(), L"中间文件\u201c" + W(dir_) +
                            L"disc.ISO\u201d已经存在，转换会覆盖并删除它，请另选目标文件或先移走这个文件");
  }
  EXPECT_NO_THROW(CheckRequest(Request(ConversionMode::DaxToCso, dir_ + "disc.dax", dir_ + "other.cso")));
  EXPECT_NO_THROW(CheckRequest(Request(ConversionMode::DaxToIso, dir_ + "disc.dax", dir_ + "other.iso")))
      << "only the chained modes make an intermediate image";
}

}  // namespace
}  // namespace quarvel
