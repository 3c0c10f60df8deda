// The launch plan: what Start hands to the launcher. A direct mode is one
// command line; a chained mode (DAX <-> CSO) is the script CD.bat beside the
// program, which runs both converters through an intermediate ISO image.
//
// CD.bat comes in two forms. The plain form holds the paths' bytes: the
// command interpreter reads a batch file in its console's code page, so it
// serves where the paths' code page reads the same there (ASCII paths; the
// Chinese system, whose ANSI and console code pages are both 936). The
// variable form holds only ASCII and names every text the user chose as a
// %QUARVEL_...% variable, which the launcher sets for the command
// interpreter it starts: environment variables carry any character, so this
// form reads right whatever the console's code page. Run again without them
// (by hand, from Explorer), it says so and does nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "conversion/commands.h"
#include "conversion/paths.h"

namespace quarvel {

enum class LaunchKind { SingleCommand, ChainedScript };

// A variable of CD.bat's variable form and its value.
struct ScriptVariable {
  std::string Name;
  std::string Value;  // in the plan's TextCodePage
  bool operator==(const ScriptVariable&) const = default;
};

struct LaunchPlan {
  LaunchKind Kind = LaunchKind::SingleCommand;
  std::string CommandLine;    // SingleCommand
  std::string FirstCommand;   // ChainedScript: makes the intermediate image
  std::string SecondCommand;  // ChainedScript: makes the target from it
  std::string ScriptText;     // ChainedScript: the whole of CD.bat
  std::string ScriptPath;     // ChainedScript: where CD.bat goes
  // The code page of the command lines, ScriptPath and the variables'
  // values (0: the running process's ANSI code page).
  CodePage TextCodePage{0};
  // The code page ScriptText is written in, the one the command
  // interpreter reads it with.
  CodePage ScriptCodePage{0};
  // ChainedScript in the variable form: what to set in the command
  // interpreter's environment. Empty in the plain form.
  std::vector<ScriptVariable> ScriptVariables;
};

// The plan with CD.bat in the plain form, all of it in codePage.
LaunchPlan BuildLaunchPlan(const ConversionRequest& request, std::string_view programPath, CodePage codePage);

// The plan with CD.bat in the variable form (a direct mode's plan is the
// same as BuildLaunchPlan's): the command lines, ScriptPath and the
// variables in codePage, the script in consoleCodePage. refusalLines (in
// consoleCodePage, free of & | < > ^ ( ) and %) are what the script shows
// when it runs without its variables.
LaunchPlan BuildVariableLaunchPlan(const ConversionRequest& request, std::string_view programPath, CodePage codePage,
                                   CodePage consoleCodePage, const std::vector<std::string>& refusalLines);

// The seven CRLF-terminated lines of CD.bat.
std::string ComposeChainedScript(std::string_view firstCommand, std::string_view secondCommand,
                                 std::string_view targetPath, std::string_view programPath, CodePage codePage);

// CD.bat's variable form: a first line that goes to the refusal unless
// QUARVEL_CHECK holds `check` (the variables' checksum, so that variables
// left from another conversion never run this one), the refusal (its lines
// echoed, a pause, exit code 1), then the seven lines with every chosen text
// as a variable: CD\, %QUARVEL_DRIVE%, CD "%QUARVEL_FOLDER%", the two
// commands as given, del "%QUARVEL_ISO%", Pause; after a SETLOCAL that
// turns delayed expansion off, or on for !NAME! in place of %NAME%.
std::string ComposeVariableScript(std::string_view firstCommand, std::string_view secondCommand,
                                  std::string_view check, const std::vector<std::string>& refusalLines,
                                  bool delayedExpansion);

// The program's directory followed by "CD.bat".
std::string ChainedScriptPath(std::string_view programPath, CodePage codePage);

// cmd expands %NAME% and drops a lone % in a batch file, even inside double
// quotes; doubling every % makes cmd see the text as written.
std::string EscapePercentForBatch(std::string_view text);

}  // namespace quarvel
