/*
 * Tests how a conversion request becomes a launch plan. The four direct modes become one command
 * line. The two modes that go through an intermediate ISO become a CD.bat script beside the
 * program, written as CRLF lines that change to the program's drive and folder, run both
 * converters, delete the intermediate ISO and pause. The plain form writes paths into the script
 * with each percent sign doubled. The variable form keeps the script ASCII, passes every path
 * through named variables guarded by a checksum, and picks immediate or delayed expansion from the
 * values.
 */
#include <gtest/gtest.h>

#include "conversion/launch_plan.h"

namespace quarvel {
namespace {

// Builds a request at level 9 with the given mode and paths; the three flags default to off, so
// the converters get no -V, no -S and no info file unless a test asks for them.
ConversionRequest Chained(ConversionMode mode, std::string source, std::string target, bool video = false,
                          bool audio = false, bool info = false) {
  ConversionRequest r;
  r.Mode = mode;
  r.SourcePath = std::move(source);
  r.TargetPath = std::move(target);
  r.LevelText.assign(1, '9');  // (assigning a literal trips a false GCC 12 -Wrestrict)
  r.NoVideoCompression = video;
  r.NoAudioCompression = audio;
  r.CreateInfoFile = info;
  return r;
}

// Returns the lines without their terminators and gives no lines for empty text. Text that does
// not end with CRLF records a non-fatal failure, so every script checked here must end its last
// line with CRLF.
std::vector<std::string> SplitCrlf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Each pass takes the bytes from start up to the next CRLF and moves start two bytes past it; a
  // lone CR or LF stays inside a line.
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "bytes after the last line end";
  return lines;
}

// Each mode without an intermediate image gives a single command, the same one BuildCommandLines
// puts first, and leaves both script fields empty.
TEST(LaunchPlan, DirectModesAreOneCommand) {
  for (ConversionMode mode : {ConversionMode::IsoToCso, ConversionMode::CsoToIso, ConversionMode::IsoToDax,
                              ConversionMode::DaxToIso}) {
    const LaunchPlan plan = BuildLaunchPlan(Chained(mode, "E:\\a.x", "E:\\b.y"), "D:\\Tools\\q.exe", kGbk);
    EXPECT_EQ(plan.Kind, LaunchKind::SingleCommand);
    EXPECT_EQ(plan.CommandLine, BuildCommandLines(Chained(mode, "E:\\a.x", "E:\\b.y"), kGbk).at(0));
    EXPECT_TRUE(plan.ScriptText.empty());
    EXPECT_TRUE(plan.ScriptPath.empty());
  }
}

TEST(LaunchPlan, WorkedExampleScriptIs109Bytes) {
  const LaunchPlan plan =
      BuildLaunchPlan(Chained(ConversionMode::DaxToCso, "E:\\a.dax", "E:\\b.cso"), "D:\\Tools\\convert.exe", kGbk);
  EXPECT_EQ(plan.Kind, LaunchKind::ChainedScript);
  // The script is named CD.bat and lies in the program's folder, D:\Tools here.
  EXPECT_EQ(plan.ScriptPath, "D:\\Tools\\CD.bat");
  // The intermediate image takes the target path with its extension replaced by .ISO, so b.cso
  // gives b.ISO; it is the first command's output and the second command's input.
  EXPECT_EQ(plan.FirstCommand, "mydax -D \"E:\\a.dax\" \"E:\\b.ISO\"");
  EXPECT_EQ(plan.SecondCommand, "ciso 9 \"E:\\b.ISO\" \"E:\\b.cso\"");
  const std::string expected =
      "CD\\\r\n"
      "D:\r\n"
      "CD \"D:\\Tools\"\r\n"
      "mydax -D \"E:\\a.dax\" \"E:\\b.ISO\"\r\n"
      "ciso 9 \"E:\\b.ISO\" \"E:\\b.cso\"\r\n"
      "del \"E:\\b.ISO\"\r\n"
      "Pause\r\n";
  EXPECT_EQ(plan.ScriptText, expected);
  // The seven lines are 3 + 2 + 13 + 30 + 28 + 14 + 5 = 95 bytes, and 7 CRLF pairs add 14 more,
  // giving 109.
  EXPECT_EQ(plan.ScriptText.size(), 109u);
  const auto lines = SplitCrlf(plan.ScriptText);
  const size_t sizes[] = {3, 2, 13, 30, 28, 14, 5};
  ASSERT_EQ(lines.size(), 7u);
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(lines[i].size(), sizes[i]) << "line " << i + 1;
}

TEST(LaunchPlan, CsoToDaxLines) {
  const LaunchPlan plan = BuildLaunchPlan(Chained(ConversionMode::CsoToDax, "E:\\a.cso", "E:\\b.dax", true, true),
                                          "D:\\Tools\\convert.exe", kGbk);
  const auto lines = SplitCrlf(plan.ScriptText);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[3], "ciso 0 \"E:\\a.cso\" \"E:\\b.ISO\" ");
  EXPECT_EQ(lines[3].size(), 29u);
  // With both flags set, -V and -S come before the level, which is written as -L followed by the
  // request's level text.
  EXPECT_EQ(lines[4], "mydax -V -S -L9 \"E:\\b.ISO\" \"E:\\b.dax\"");
  EXPECT_EQ(lines[4].size(), 37u);
  EXPECT_EQ(lines[5], "del \"E:\\b.ISO\"");
  EXPECT_EQ(plan.FirstCommand, lines[3]);
  EXPECT_EQ(plan.SecondCommand, lines[4]);
}

TEST(LaunchPlan, ProgramLocations) {
  struct Case {
    std::string program, scriptPath, line2, line3;
  };
  // At a drive's root the folder is just the drive. On a network share the drive line is the two
  // leading backslashes. A folder with a space and non-ASCII bytes is kept whole and quoted.
  const Case cases[] = {
      {"D:\\convert.exe", "D:\\CD.bat", "D:", "CD \"D:\""},
      {"\\\\srv\\share\\tools\\q.exe", "\\\\srv\\share\\tools\\CD.bat", "\\\\", "CD \"\\\\srv\\share\\tools\""},
      {"C:\\My Tools\\\xB9\xE2\x81\x5C\\q.exe", "C:\\My Tools\\\xB9\xE2\x81\x5C\\CD.bat", "C:",
       "CD \"C:\\My Tools\\\xB9\xE2\x81\x5C\""},
  };
  for (const Case& c : cases) {
    const LaunchPlan plan = BuildLaunchPlan(Chained(ConversionMode::DaxToCso, "a.dax", "b.cso"), c.program, kGbk);
    EXPECT_EQ(plan.ScriptPath, c.scriptPath);
    const auto lines = SplitCrlf(plan.ScriptText);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], c.line2);
    EXPECT_EQ(lines[2], c.line3);
  }
}

TEST(LaunchPlan, PercentIsDoubledInTheScriptOnly) {
  const LaunchPlan plan = BuildLaunchPlan(Chained(ConversionMode::CsoToDax, "E:\\50%off%.cso", "E:\\%x%.dax"),
                                          "D:\\100% tools\\q.exe", kGbk);
  // The commands and the script path keep single percent signs. Only ScriptText doubles each one,
  // so the batch interpreter reads them back as literal percent signs.
  EXPECT_EQ(plan.FirstCommand, "ciso 0 \"E:\\50%off%.cso\" \"E:\\%x%.ISO\" ");
  EXPECT_EQ(plan.SecondCommand, "mydax -L9 \"E:\\%x%.ISO\" \"E:\\%x%.dax\"");
  EXPECT_EQ(plan.ScriptPath, "D:\\100% tools\\CD.bat");
  EXPECT_EQ(plan.ScriptText,
            "CD\\\r\n"
            "D:\r\n"
            "CD \"D:\\100%% tools\"\r\n"
            "ciso 0 \"E:\\50%%off%%.cso\" \"E:\\%%x%%.ISO\" \r\n"
            "mydax -L9 \"E:\\%%x%%.ISO\" \"E:\\%%x%%.dax\"\r\n"
            "del \"E:\\%%x%%.ISO\"\r\n"
            "Pause\r\n");
}

TEST(LaunchPlan, ScriptIsRebuiltFromEachRequest) {
  const LaunchPlan first = BuildLaunchPlan(Chained(ConversionMode::DaxToCso, "a.dax", "b.cso"), "D:\\q.exe", kGbk);
  const LaunchPlan second = BuildLaunchPlan(Chained(ConversionMode::CsoToDax, "c.cso", "d.dax"), "D:\\q.exe", kGbk);
  // None of the first request's paths appear in the second plan, so no script text carries over
  // from one call to the next.
  EXPECT_EQ(second.ScriptText.find("a.dax"), std::string::npos);
  EXPECT_NE(first.ScriptText, second.ScriptText);
}

// ---- CD.bat's variable form ---------------------------------------------------

const std::string kGame = "\xEA\xB2\x8C\xEC\x9E\x84";  // 게임, in UTF-8
// Refusal text shown when the script runs without the expected checksum; the empty middle entry
// becomes @ECHO., which prints a blank line.
const std::vector<std::string> kRefusal = {"Run this from Quarvel.", "", "Bye"};

// Searches the plan's variables in order. When the name is missing it records a non-fatal failure
// and returns an empty string, so the test can go on to report further differences.
std::string Value(const LaunchPlan& plan, const std::string& name) {
  for (const ScriptVariable& v : plan.ScriptVariables)
    if (v.Name == name) return v.Value;
  ADD_FAILURE() << "no variable " << name;
  return {};
}

TEST(VariableScript, PathsAreVariablesAndTheScriptIsAscii) {
  const std::string program = "C:\\" + kGame + " (x86)\\Quarvel.exe";
  const std::string source = "E:\\" + kGame + " & (1).cso", target = "E:\\x!\\" + kGame + ".dax";
  // The paths hold UTF-8 Korean text and batch-sensitive characters such as &, parentheses and !,
  // while the script is written in code page 437, which cannot hold those names.
  const LaunchPlan plan = BuildVariableLaunchPlan(Chained(ConversionMode::CsoToDax, source, target, true, false, true),
                                                  program, kUtf8, CodePage(437), kRefusal);
  EXPECT_EQ(plan.Kind, LaunchKind::ChainedScript);
  // The plan records both code pages: the one the paths are in and the one the script file is
  // written in.
  EXPECT_EQ(plan.TextCodePage.Id(), 65001u);
  EXPECT_EQ(plan.ScriptCodePage.Id(), 437u);
  // What the converters get is what the plain form would give them.
  const LaunchPlan plain =
      BuildLaunchPlan(Chained(ConversionMode::CsoToDax, source, target, true, false, true), program, kUtf8);
  // The converters get the same commands as from the plain form; only the script text differs.
  EXPECT_EQ(plan.FirstCommand, plain.FirstCommand);
  EXPECT_EQ(plan.SecondCommand, plain.SecondCommand);
  EXPECT_EQ(plan.ScriptPath, "C:\\" + kGame + " (x86)\\CD.bat");

  // The variables come in a fixed order, ending with the checksum. Its value is taken from the
  // plan itself because only its shape is checked below. The info file is the target with its
  // extension replaced by .TXT.
  const std::vector<ScriptVariable> expected = {
      {"QUARVEL_DRIVE", "C:"},
      {"QUARVEL_FOLDER", "C:\\" + kGame + " (x86)"},
      {"QUARVEL_SOURCE", source},
      {"QUARVEL_TARGET", target},
      {"QUARVEL_ISO", "E:\\x!\\" + kGame + ".ISO"},
      {"QUARVEL_LEVEL", "9"},
      {"QUARVEL_INFO", "E:\\x!\\" + kGame + ".TXT"},
      {"QUARVEL_CHECK", Value(plan, "QUARVEL_CHECK")},
  };
  EXPECT_EQ(plan.ScriptVariables, expected);
  // Eight lowercase hex digits; the script's first line compares them with the QUARVEL_CHECK in
  // its environment.
  const std::string check = Value(plan, "QUARVEL_CHECK");
  EXPECT_EQ(check.size(), 8u);
  EXPECT_EQ(check.find_first_not_of("0123456789abcdef"), std::string::npos);

  // Run without the right QUARVEL_CHECK, the script echoes each refusal line, pauses and exits
  // with code 1. Otherwise it jumps to QUARVEL_STEPS, where every path is a %NAME% reference, so
  // the file stays ASCII. The info flag adds the info file as a fourth mydax argument.
  EXPECT_EQ(plan.ScriptText,
            "@IF \"%QUARVEL_CHECK%\"==\"" + check + "\" GOTO QUARVEL_STEPS\r\n"
            "@ECHO Run this from Quarvel.\r\n"
            "@ECHO.\r\n"
            "@ECHO Bye\r\n"
            "@PAUSE\r\n"
            "@EXIT /B 1\r\n"
            ":QUARVEL_STEPS\r\n"
            "@SETLOCAL DisableDelayedExpansion\r\n"
            "CD\\\r\n"
            "%QUARVEL_DRIVE%\r\n"
            "CD \"%QUARVEL_FOLDER%\"\r\n"
            "ciso 0 \"%QUARVEL_SOURCE%\" \"%QUARVEL_ISO%\" \r\n"
            "mydax -V -L%QUARVEL_LEVEL% \"%QUARVEL_ISO%\" \"%QUARVEL_TARGET%\" \"%QUARVEL_INFO%\"\r\n"
            "del \"%QUARVEL_ISO%\"\r\n"
            "Pause\r\n");
}

// A '%' in a value: !NAME! with delayed expansion (wine's command
// interpreter would read the '%' as another reference), unless a value also
// holds a '!', which delayed expansion would take likewise.
TEST(VariableScript, PercentInAValueTurnsToDelayedExpansion) {
  const LaunchPlan percent = BuildVariableLaunchPlan(Chained(ConversionMode::DaxToCso, "E:\\50%.dax", "E:\\b.cso"),
                                                     "D:\\q.exe", kUtf8, kGbk, kRefusal);
  // Only the part from the QUARVEL_STEPS label on is compared. With a percent sign in the source,
  // every reference there turns to !NAME! under EnableDelayedExpansion.
  const std::string steps = percent.ScriptText.substr(percent.ScriptText.find(":QUARVEL_STEPS"));
  EXPECT_EQ(steps,
            ":QUARVEL_STEPS\r\n"
            "@SETLOCAL EnableDelayedExpansion\r\n"
            "CD\\\r\n"
            "!QUARVEL_DRIVE!\r\n"
            "CD \"!QUARVEL_FOLDER!\"\r\n"
            "mydax -D \"!QUARVEL_SOURCE!\" \"!QUARVEL_ISO!\"\r\n"
            "ciso !QUARVEL_LEVEL! \"!QUARVEL_ISO!\" \"!QUARVEL_TARGET!\"\r\n"
            "del \"!QUARVEL_ISO!\"\r\n"
            "Pause\r\n");
  // The checksum test on the first line keeps its %NAME% form in either case.
  EXPECT_EQ(percent.ScriptText.rfind("@IF \"%QUARVEL_CHECK%\"==", 0), 0u);
  const LaunchPlan both = BuildVariableLaunchPlan(Chained(ConversionMode::DaxToCso, "E:\\50%.dax", "E:\\b!.cso"),
                                                  "D:\\q.exe", kUtf8, kGbk, kRefusal);
  // With a percent sign in the source and an exclamation mark in the target, the script stays with
  // DisableDelayedExpansion and %NAME% references.
  EXPECT_NE(both.ScriptText.find("@SETLOCAL DisableDelayedExpansion\r\nCD\\\r\n%QUARVEL_DRIVE%\r\n"), std::string::npos);
}

TEST(VariableScript, VariablesFollowTheModeAndTheChecksumTheValues) {
  const LaunchPlan daxToCso = BuildVariableLaunchPlan(
      Chained(ConversionMode::DaxToCso, "a.dax", "b.cso", true, true, true), "D:\\q.exe", kGbk, kGbk, kRefusal);
  // No info file outside a DAX target.
  for (const ScriptVariable& v : daxToCso.ScriptVariables) EXPECT_NE(v.Name, "QUARVEL_INFO");
  // In DaxToCso, mydax decompresses the source into the intermediate ISO, and ciso then compresses
  // it at the level read from QUARVEL_LEVEL.
  EXPECT_NE(daxToCso.ScriptText.find("\r\nmydax -D \"%QUARVEL_SOURCE%\" \"%QUARVEL_ISO%\"\r\n"
                                     "ciso %QUARVEL_LEVEL% \"%QUARVEL_ISO%\" \"%QUARVEL_TARGET%\"\r\n"),
            std::string::npos);
  // Another value, another checksum, in the variable and in the script.
  const LaunchPlan other = BuildVariableLaunchPlan(Chained(ConversionMode::DaxToCso, "a.dax", "c.cso", true, true, true),
                                                   "D:\\q.exe", kGbk, kGbk, kRefusal);
  // Changing only the target changes the checksum, and the old checksum appears nowhere in the new
  // script text.
  EXPECT_NE(Value(other, "QUARVEL_CHECK"), Value(daxToCso, "QUARVEL_CHECK"));
  EXPECT_EQ(other.ScriptText.find(Value(daxToCso, "QUARVEL_CHECK")), std::string::npos);

  // A direct mode has no script: the plan is the plain one.
  const LaunchPlan direct = BuildVariableLaunchPlan(Chained(ConversionMode::IsoToCso, "a.iso", "a.cso"), "D:\\q.exe",
                                                    kUtf8, kGbk, kRefusal);
  // A direct mode gives the plain plan whatever code pages are passed: one command at level 9,
  // with no script and no variables.
  EXPECT_EQ(direct.CommandLine, "ciso 9 \"a.iso\" \"a.cso\"");
  EXPECT_TRUE(direct.ScriptText.empty());
  EXPECT_TRUE(direct.ScriptVariables.empty());
}

}  // namespace
}  // namespace quarvel
