/*
 * Builds what Start hands to the launcher. BuildLaunchPlan turns a request into one command line,
 * or for a chained mode into two command lines plus the plain CD.bat text and its path beside the
 * program. BuildVariableLaunchPlan starts from that plan and, for chained modes only, replaces the
 * script with the variable form. It gathers the chosen texts as QUARVEL_ variables, checksums them
 * and rebuilds the command lines from variable references. The resulting script refuses to run
 * unless QUARVEL_CHECK matches.
 */
#include "conversion/launch_plan.h"

#include <algorithm>
#include <cstdint>

namespace quarvel {

// Every '%' becomes "%%" and all else passes through, so "50%off" becomes "50%%off"; the reserve
// covers the case with no '%'.
std::string EscapePercentForBatch(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

std::string ChainedScriptPath(std::string_view programPath, CodePage codePage) {
  return DirectoryPart(programPath, codePage) + "CD.bat";
}

std::string ComposeChainedScript(std::string_view firstCommand, std::string_view secondCommand,
                                 std::string_view targetPath, std::string_view programPath, CodePage codePage) {
  const std::string crlf = "\r\n";
  std::string text = "CD\\\r\n";
  text += ToolDrive(programPath, codePage) + crlf;
  // Lines 3 to 6 carry paths, which may hold '%': write them so that cmd
  // reads back the very bytes the user chose.
  text += EscapePercentForBatch("CD \"" + ToolDirectory(programPath, codePage) + "\"") + crlf;
  text += EscapePercentForBatch(firstCommand) + crlf;
  text += EscapePercentForBatch(secondCommand) + crlf;
  // The deleted file is the target's base path with ".ISO" appended, built here from targetPath
  // rather than taken from the commands.
  text += EscapePercentForBatch("del \"" + BasePath(targetPath, codePage) + ".ISO\"") + crlf;
  text += "Pause" + crlf;
  return text;
}

namespace {

const char kStepsLabel[] = "QUARVEL_STEPS";

// FNV-1a over every "NAME=value" line: eight hex digits.
std::string Checksum(const std::vector<ScriptVariable>& variables) {
  // 32-bit FNV-1a: each byte is XORed in, then multiplied by the prime, wrapping modulo 2^32.
  uint32_t h = 2166136261u;
  for (const ScriptVariable& v : variables) {
    for (char c : v.Name + "=" + v.Value + "\n") {
      h ^= static_cast<uint8_t>(c);
      h *= 16777619u;
    }
  }
  const char digits[] = "0123456789abcdef";
  std::string hex(8, '0');
  // Fills from the right, four bits at a time, so h = 0x1a2b gives "00001a2b": always eight
  // lowercase digits.
  for (int i = 7; i >= 0; --i, h >>= 4) hex[static_cast<size_t>(i)] = digits[h & 15];
  return hex;
}

// %NAME%, or !NAME! for delayed expansion.
std::string Reference(std::string_view name, bool delayedExpansion) {
  // For example, QUARVEL_ISO gives "%QUARVEL_ISO%" or "!QUARVEL_ISO!".
  const char mark = delayedExpansion ? '!' : '%';
  std::string reference(1, mark);
  reference += name;
  reference += mark;
  return reference;
}

}  // namespace

std::string ComposeVariableScript(std::string_view firstCommand, std::string_view secondCommand,
                                  std::string_view check, const std::vector<std::string>& refusalLines,
                                  bool delayedExpansion) {
  const std::string crlf = "\r\n";
  // Only the exact checksum jumps to the steps; an unset or stale QUARVEL_CHECK falls through to
  // the refusal, since check is never empty.
  std::string text = "@IF \"%QUARVEL_CHECK%\"==\"";
  text += check;
  text += "\" GOTO ";
  text += kStepsLabel;
  text += crlf;
  // An empty line becomes "@ECHO." so a blank line prints, where a bare "@ECHO" would print the
  // echo state.
  for (const std::string& line : refusalLines) text += (line.empty() ? "@ECHO." : "@ECHO " + line) + crlf;
  text += "@PAUSE" + crlf;
  text += "@EXIT /B 1" + crlf;
  text += ":";
  text += kStepsLabel;
  text += crlf;
  // The mode is set explicitly either way, so the script never depends on the interpreter's
  // default.
  text += delayedExpansion ? "@SETLOCAL EnableDelayedExpansion" : "@SETLOCAL DisableDelayedExpansion";
  text += crlf;
  text += "CD\\\r\n";
  text += Reference("QUARVEL_DRIVE", delayedExpansion) + crlf;
  text += "CD \"" + Reference("QUARVEL_FOLDER", delayedExpansion) + "\"" + crlf;
  // The commands go in unescaped: they are made of references, and doubling their '%' would break
  // %NAME%.
  text += std::string(firstCommand) + crlf;
  text += std::string(secondCommand) + crlf;
  text += "del \"" + Reference("QUARVEL_ISO", delayedExpansion) + "\"" + crlf;
  text += "Pause" + crlf;
  return text;
}

LaunchPlan BuildVariableLaunchPlan(const ConversionRequest& request, std::string_view programPath, CodePage codePage,
                                   CodePage consoleCodePage, const std::vector<std::string>& refusalLines) {
  LaunchPlan plan = BuildLaunchPlan(request, programPath, codePage);
  // Direct modes return unchanged, with no script and no variables.
  if (plan.Kind != LaunchKind::ChainedScript) return plan;
  const CommandTexts texts = TextsOf(request, codePage);
  std::vector<ScriptVariable>& v = plan.ScriptVariables;
  v = {{"QUARVEL_DRIVE", ToolDrive(programPath, codePage)},
       {"QUARVEL_FOLDER", ToolDirectory(programPath, codePage)},
       {"QUARVEL_SOURCE", texts.Source},
       {"QUARVEL_TARGET", texts.Target},
       {"QUARVEL_ISO", texts.Intermediate},
       {"QUARVEL_LEVEL", texts.Level}};
  // Only a DAX target runs mydax, which names the info file only when asked, so QUARVEL_INFO
  // exists exactly when a command refers to it.
  const bool infoFile = request.CreateInfoFile && ModeInfo(request.Mode).Target == ImageFormat::Dax;
  if (infoFile) v.push_back({"QUARVEL_INFO", texts.InfoFile});
  // Taken before QUARVEL_CHECK is appended, so the checksum covers the values but not itself.
  const std::string check = Checksum(v);
  // %NAME% shows the values in the commands the console echoes. Wine's
  // command interpreter, unlike Windows', reads a '%' inside such a value
  // as the start of another reference: where a value holds one (and none
  // holds a '!', which delayed expansion would take likewise), !NAME! is
  // used instead, which both read alike.
  auto anyHolds = [&](char c) {
    return std::any_of(v.begin(), v.end(), [c](const ScriptVariable& x) { return x.Value.find(c) != std::string::npos; });
  };
  // For example, a source "a%b.iso" with no '!' in any value selects !NAME!; if any value also
  // holds '!', %NAME% stays.
  const bool delayed = anyHolds('%') && !anyHolds('!');
  v.push_back({"QUARVEL_CHECK", check});

  const CommandTexts references{Reference("QUARVEL_LEVEL", delayed), Reference("QUARVEL_SOURCE", delayed),
                                Reference("QUARVEL_TARGET", delayed), Reference("QUARVEL_ISO", delayed),
                                Reference("QUARVEL_INFO", delayed)};
  // Both lines exist because only chained modes reach here.
  const std::vector<std::string> lines = BuildCommandLines(request, references);
  plan.ScriptText = ComposeVariableScript(lines.at(0), lines.at(1), check, refusalLines, delayed);
  // TextCodePage stays codePage, but the script is now ASCII plus refusal lines in the console's
  // code page.
  plan.ScriptCodePage = consoleCodePage;
  return plan;
}

LaunchPlan BuildLaunchPlan(const ConversionRequest& request, std::string_view programPath, CodePage codePage) {
  std::vector<std::string> lines = BuildCommandLines(request, codePage);
  LaunchPlan plan;
  plan.TextCodePage = codePage;
  plan.ScriptCodePage = codePage;
  // ModeInfo's Chained flag decides the kind; a direct mode has exactly one line, which is moved
  // out.
  if (!ModeInfo(request.Mode).Chained) {
    plan.Kind = LaunchKind::SingleCommand;
    plan.CommandLine = std::move(lines.at(0));
    return plan;
  }
  plan.Kind = LaunchKind::ChainedScript;
  plan.FirstCommand = std::move(lines.at(0));
  plan.SecondCommand = std::move(lines.at(1));
  plan.ScriptText =
      ComposeChainedScript(plan.FirstCommand, plan.SecondCommand, request.TargetPath, programPath, codePage);
  plan.ScriptPath = ChainedScriptPath(programPath, codePage);
  return plan;
}

}  // namespace quarvel
