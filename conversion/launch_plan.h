// The launch plan: what Start hands to the launcher. A direct mode is one
// command line; a chained mode (DAX <-> CSO) is the script CD.bat beside the
// program, which runs both converters through an intermediate ISO image.
#pragma once

#include <string>
#include <string_view>

#include "conversion/commands.h"
#include "conversion/paths.h"

namespace quarvel {

enum class LaunchKind { SingleCommand, ChainedScript };

struct LaunchPlan {
  LaunchKind Kind = LaunchKind::SingleCommand;
  std::string CommandLine;    // SingleCommand
  std::string FirstCommand;   // ChainedScript: makes the intermediate image
  std::string SecondCommand;  // ChainedScript: makes the target from it
  std::string ScriptText;     // ChainedScript: the whole of CD.bat
  std::string ScriptPath;     // ChainedScript: where CD.bat goes
};

LaunchPlan BuildLaunchPlan(const ConversionRequest& request, std::string_view programPath, CodePage codePage);

// The seven CRLF-terminated lines of CD.bat.
std::string ComposeChainedScript(std::string_view firstCommand, std::string_view secondCommand,
                                 std::string_view targetPath, std::string_view programPath, CodePage codePage);

// The program's directory followed by "CD.bat".
std::string ChainedScriptPath(std::string_view programPath, CodePage codePage);

// cmd expands %NAME% and drops a lone % in a batch file, even inside double
// quotes; doubling every % makes cmd see the text as written.
std::string EscapePercentForBatch(std::string_view text);

}  // namespace quarvel
