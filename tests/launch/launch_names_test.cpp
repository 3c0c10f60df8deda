// The launcher with any file name. This program and its stand-in converters
// (built beside it) run with the UTF-8 code page, as Quarvel.exe and the
// real converters do on Windows 10 1903 and later; its 8-bit texts are
// UTF-8, as the window's controls give them there. The suite runs under the
// code pages 936 and 1252 (CMakeLists.txt), whose expectations differ:
//
// - a path the system's ANSI code page holds gives the very bytes it gave
//   before (the plain plan, in that code page), and CD.bat stays plain
//   where the console's code page reads those bytes alike (936: both 936);
// - any other path gives a plan in UTF-8, and CD.bat in the variable form,
//   whose paths the launcher passes in the command interpreter's
//   environment;
// - CD.bat's variable form run again by hand refuses and runs nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "launch/launch.h"
#include "launch_fixture.h"
#include "platform/win/text.h"
#include "support/files.h"
#include "support/process.h"
#include "support/requests.h"

namespace quarvel {
namespace {

using namespace launch_test;
using test::Exists;
using test::ReadText;
using test::Request;
using test::WriteText;

// Names in UTF-8.
const std::string kGame = "\xEA\xB2\x8C\xEC\x9E\x84";   // 게임: in no ANSI code page of these
const std::string kSmile = "\xF0\x9F\x98\x80";          // 😀: in none at all
const std::string kDisc = "\xE5\x85\x89\xE7\x9B\x98";   // 光盘: in 936 only
const std::string kCafe = "Caf\xC3\xA9";                // Café: in 1252 and in 936

unsigned System() { return win::SystemAnsiCodePage(); }

// A UTF-8 text in the system's ANSI code page, exactly.
std::string InSystem(const std::string& utf8) { return *win::WideToCodePageExact(win::Utf8ToWide(utf8), System()); }

bool HeldBySystem(const std::string& utf8) {
  return win::WideToCodePageExact(win::Utf8ToWide(utf8), System()).has_value();
}

std::string Utf8Of(const std::string& text, CodePage page) { return win::WideToUtf8(Readable(text, page)); }

class LaunchAnyName : public Launch {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8)) << "this program runs with the UTF-8 code page";
    ASSERT_TRUE(System() == 936 || System() == 1252) << System();
    Launch::SetUp();
  }
};

// Which code page and which form of CD.bat a request gets, and that a plain
// plan is byte for byte the one the system's code page gave before.
TEST(RulesCodePage, SystemCodePageWhereItHoldsTheTextsElseUtf8) {
  ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
  const bool gbk = System() == 936;
  struct Case {
    const char* name;
    ConversionMode mode;
    std::string source, target, program;
    bool utf8;       // the plan in UTF-8, else in the system's code page
    bool variables;  // CD.bat in the variable form
  };
  const Case cases[] = {
      {"ASCII", ConversionMode::DaxToCso, "E:\\a b.dax", "E:\\a b.cso", "D:\\Tools\\Quarvel.exe", false, false},
      {"Korean and an emoji", ConversionMode::DaxToCso, "E:\\" + kGame + ".dax", "E:\\" + kSmile + ".cso",
       "D:\\Tools\\Quarvel.exe", true, true},
      {"Korean, direct", ConversionMode::IsoToCso, "E:\\" + kGame + ".iso", "E:\\" + kGame + ".CSO",
       "D:\\Tools\\Quarvel.exe", true, false},
      // Only a chained plan holds the program's folder.
      {"Korean program folder, direct", ConversionMode::CsoToIso, "E:\\a.cso", "E:\\a.ISO",
       "D:\\" + kGame + "\\Quarvel.exe", false, false},
      {"Korean program folder, chained", ConversionMode::CsoToDax, "E:\\a.cso", "E:\\a.dax",
       "D:\\" + kGame + "\\Quarvel.exe", true, true},
      // Chinese: the plain bytes of code page 936 under 936.
      {"Chinese", ConversionMode::CsoToDax, "E:\\" + kDisc + "\\a.cso", "E:\\" + kDisc + "\\a.dax",
       "D:\\" + kDisc + "\\Quarvel.exe", !gbk, !gbk},
      // é: in code page 1252, whose console (437) reads its byte as another
      // letter; in 936, whose console reads the same.
      {"accented, chained", ConversionMode::DaxToCso, "E:\\" + kCafe + ".dax", "E:\\" + kCafe + ".cso",
       "D:\\Tools\\Quarvel.exe", false, !gbk},
      {"accented, direct", ConversionMode::IsoToDax, "E:\\" + kCafe + ".iso", "E:\\" + kCafe + ".DAX",
       "D:\\Tools\\Quarvel.exe", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ConversionRequest request = Request(c.mode, c.source, c.target, "9", true, false, true);
    const RulesRequest rules = ForRules(request, c.program);
    EXPECT_EQ(rules.Page.Id(), c.utf8 ? 65001u : System());
    const LaunchPlan plan = PlanLaunch(rules);
    EXPECT_EQ(plan.TextCodePage.Id(), rules.Page.Id());
    EXPECT_EQ(!plan.ScriptVariables.empty(), c.variables);
    if (c.utf8) continue;
    // Before, the window ran in the system's code page: the same request in
    // its bytes gave this plan.
    const ConversionRequest before = Request(c.mode, InSystem(c.source), InSystem(c.target), "9", true, false, true);
    const LaunchPlan old = BuildLaunchPlan(before, InSystem(c.program), CodePage(System()));
    EXPECT_EQ(plan.CommandLine, old.CommandLine);
    EXPECT_EQ(plan.FirstCommand, old.FirstCommand);
    EXPECT_EQ(plan.SecondCommand, old.SecondCommand);
    EXPECT_EQ(plan.ScriptPath, old.ScriptPath);
    if (!c.variables) {
      EXPECT_EQ(plan.ScriptText, old.ScriptText);
    }
  }
}

// The rules' results in the window's text: the system's code page rule
// where it holds the source, the UTF-8 one otherwise.
TEST(RulesCodePage, RulesAppliedToTheWindowsText) {
  auto target = [](const std::string& source) {
    return ApplyRule(source, [](std::string_view s, CodePage page) {
      return DefaultTargetPath(s, ConversionMode::IsoToCso, page);
    });
  };
  EXPECT_EQ(target("D:\\" + kGame + kSmile + ".iso"), "D:\\" + kGame + kSmile + ".CSO");
  EXPECT_EQ(target("D:\\x\\" + kGame), "D:\\x\\.CSO");  // whole characters go
  EXPECT_EQ(target("D:\\" + kCafe + ".iso"), "D:\\" + kCafe + ".CSO");
}

// A direct plan reaches the converter as the same text, whichever code page
// its bytes are in.
TEST_F(LaunchAnyName, DirectPlansReachTheConverterAsTheSameText) {
  const std::string elsewhere = dir_ + "current directory";
  ASSERT_TRUE(CreateDirectoryA(elsewhere.c_str(), nullptr));
  ASSERT_TRUE(SetCurrentDirectoryA(elsewhere.c_str()));
  struct Case {
    const char* name;
    ConversionMode mode;
    std::string base;
    std::string tool;
  };
  const Case cases[] = {
      {"Korean and an emoji", ConversionMode::IsoToCso, kGame + " " + kSmile, "ciso"},
      {"Chinese", ConversionMode::CsoToIso, kDisc + " 50% off", "ciso"},
      {"accented", ConversionMode::IsoToDax, kCafe + " & (1)", "mydax"},
  };
  size_t calls = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir_ + c.base + ".in", target = dir_ + c.base + ".out";
    WriteText(source, "source image\n");
    const RulesRequest rules = ForRules(Request(c.mode, source, target), ExeDirectory() + "Quarvel.exe");
    const LaunchPlan plan = PlanLaunch(rules);
    StartLaunchPlan(plan);
    ASSERT_TRUE(WaitUntil([&] { return ReadCalls(log_).size() == calls + 1; }));
    ++calls;
    const Call call = ReadCalls(log_).back();
    EXPECT_EQ(call.Program, ExeDirectory() + c.tool + ".exe");
    EXPECT_EQ(call.Command, Utf8Of(plan.CommandLine, plan.TextCodePage));
    EXPECT_EQ(call.Args.at(call.Args.size() - 2), source);
    EXPECT_EQ(call.Args.back(), target);
    EXPECT_EQ(ReadText(target), c.tool + " from " + source + "\nsource image\n");
  }
}

// Both forms of CD.bat run both steps and delete the intermediate image;
// the variable form holds no byte of a path, and this program's own
// environment keeps none of its variables.
TEST_F(LaunchAnyName, ChainedPlansRunBothStepsInEitherForm) {
  struct Case {
    const char* name;
    std::string programDir;
    ConversionMode mode;
    std::string base;
    std::string first, second;
  };
  const Case cases[] = {
      {"Korean, in a folder with & and %", kGame + " & 100%", ConversionMode::DaxToCso, kGame + " " + kSmile + " (1)",
       "mydax", "ciso"},
      {"Chinese, with the info file", kDisc + " tools", ConversionMode::CsoToDax, kDisc + " %TEMP%", "ciso", "mydax"},
      {"Korean with !", "tools", ConversionMode::DaxToCso, kGame + " wow!", "mydax", "ciso"},
      {"accented", "more tools", ConversionMode::DaxToCso, kCafe, "mydax", "ciso"},
  };
  size_t calls = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string programDir = MakeProgramDirectory(c.programDir);
    const std::string source = dir_ + c.base + ".src", target = dir_ + c.base + ".tgt";
    WriteText(source, "source image\n");
    const RulesRequest rules =
        ForRules(Request(c.mode, source, target, "7", true, true, true), programDir + "Quarvel.exe");
    const LaunchPlan plan = PlanLaunch(rules);
    ASSERT_EQ(plan.Kind, LaunchKind::ChainedScript);
    EXPECT_EQ(!plan.ScriptVariables.empty(), !HeldBySystem(source) || System() != 936)
        << "plain only where the console reads the script's bytes alike";
    if (!plan.ScriptVariables.empty()) {
      const std::string steps = plan.ScriptText.substr(plan.ScriptText.find(":QUARVEL_STEPS"));
      EXPECT_TRUE(std::all_of(steps.begin(), steps.end(), [](char ch) { return ch > 0; })) << "the steps are ASCII";
    }
    const std::string intermediate = Utf8Of(IntermediateIsoPath(rules.Request.TargetPath, rules.Page), rules.Page);

    StartLaunchPlan(plan);
    EXPECT_EQ(ReadText(programDir + "CD.bat"), plan.ScriptText);
    calls += 2;
    ASSERT_TRUE(WaitUntil([&] {
      return ReadCalls(log_).size() == calls && Exists(target) && !Exists(intermediate);
    })) << "calls: " << ReadCalls(log_).size();
    const std::vector<Call> log = ReadCalls(log_);
    EXPECT_EQ(log[calls - 2].Command, Utf8Of(plan.FirstCommand, plan.TextCodePage));
    EXPECT_EQ(log[calls - 1].Command, Utf8Of(plan.SecondCommand, plan.TextCodePage));
    EXPECT_EQ(ReadText(target), c.second + " from " + intermediate + "\n" + c.first + " from " + source +
                                    "\nsource image\n");
    if (c.mode == ConversionMode::CsoToDax) {
      EXPECT_EQ(ReadText(dir_ + c.base + ".TXT").rfind("info for ", 0), 0u);
    }
    EndScriptWithKeyPress();
    EXPECT_EQ(GetEnvironmentVariableA("QUARVEL_SOURCE", nullptr, 0), 0u);
  }
}

// CD.bat in the variable form run again by hand, without the window's
// variables or with another conversion's: it says why, waits for a key (here
// the input is empty), ends with exit code 1 and runs nothing.
TEST_F(LaunchAnyName, VariableScriptRunByHandRefusesAndRunsNothing) {
  const std::string programDir = MakeProgramDirectory(kGame + " tools");
  const std::string source = dir_ + kGame + ".dax", target = dir_ + kGame + ".cso";
  WriteText(source, "source image\n");
  const LaunchPlan plan =
      PlanLaunch(ForRules(Request(ConversionMode::DaxToCso, source, target), programDir + "Quarvel.exe"));
  ASSERT_FALSE(plan.ScriptVariables.empty());
  StartLaunchPlan(plan);
  ASSERT_TRUE(WaitUntil([&] { return ReadCalls(log_).size() == 2 && Exists(target) && !Exists(dir_ + kGame + ".ISO"); }));
  EndScriptWithKeyPress();
  WriteText(target, "the user's file");
  WriteText(dir_ + kGame + ".ISO", "the user's image");

  for (const bool otherVariables : {false, true}) {
    SCOPED_TRACE(otherVariables ? "another conversion's variables" : "no variables");
    if (otherVariables) {
      for (const ScriptVariable& v : plan.ScriptVariables) SetEnvironmentVariableA(v.Name.c_str(), "C:\\x");
      SetEnvironmentVariableA("QUARVEL_CHECK", "00000000");
    }
    const test::ProcessResult r = test::RunProcess("cmd.exe", {"/c", programDir + "CD.bat"});
    for (const ScriptVariable& v : plan.ScriptVariables) SetEnvironmentVariableA(v.Name.c_str(), nullptr);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("only\nQuarvel gives it the files to convert: nothing was converted."), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("mydax"), std::string::npos) << r.out;
    // In Chinese too where the console's code page holds it.
    if (System() == 936) {
      EXPECT_NE(r.out.find(InSystem("\xE6\x89\x80\xE4\xBB\xA5\xE4\xBB\x80\xE4\xB9\x88\xE4\xB9\x9F\xE6\xB2\xA1\xE6\x9C\x89"
                                    "\xE8\xBD\xAC\xE6\x8D\xA2")),  // 所以什么也没有转换
                std::string::npos);
    }
  }
  EXPECT_EQ(ReadCalls(log_).size(), 2u) << "a converter ran";
  EXPECT_EQ(ReadText(target), "the user's file");
  EXPECT_EQ(ReadText(dir_ + kGame + ".ISO"), "the user's image");
}

}  // namespace
}  // namespace quarvel
