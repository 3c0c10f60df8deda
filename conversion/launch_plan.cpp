#include "conversion/launch_plan.h"

namespace quarvel {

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
  text += EscapePercentForBatch("del \"" + BasePath(targetPath) + ".ISO\"") + crlf;
  text += "Pause" + crlf;
  return text;
}

LaunchPlan BuildLaunchPlan(const ConversionRequest& request, std::string_view programPath, CodePage codePage) {
  std::vector<std::string> lines = BuildCommandLines(request);
  LaunchPlan plan;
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
