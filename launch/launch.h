// Starting the converters. A direct mode's command line goes to WinExec; a
// chained mode's script is written to CD.bat beside the program and run by
// the command interpreter in a console of its own. Nothing is waited for and
// the outcome of a conversion is never read.
//
// Paths and command lines are 8-bit text in the system's ANSI code page, as
// the conversion rules make them; the errors meant for the user are UTF-16.
#pragma once

#include <string>

#include "conversion/commands.h"
#include "conversion/launch_plan.h"
#include "platform/win/error.h"

namespace quarvel {

// An error for the user, shown by the window in its error box: a win::Error
// whose message is Text(). The text carries no closing full stop of its
// own: the error box adds it.
class LaunchError : public win::Error {
 public:
  using win::Error::Error;
  const std::wstring& Text() const { return Message(); }
};

// Refuses (throws LaunchError, in Chinese, naming the paths) a request that
// would destroy the user's data or make a plainly wrong result: the target
// names the source; in a chained mode the intermediate image names the source
// or the target, or a file that exists already (the script would overwrite
// and then delete it); with the information file asked for, that file names
// the source or the target. Two names denote the same file when their full
// paths are equal without regard to letter case, as Windows compares file
// names, or when both exist and are one file (short names, links). Empty
// paths name no file. Call it before BuildLaunchPlan; it writes and starts
// nothing.
void CheckRequest(const ConversionRequest& request);

// Whether the file the request writes last, its target (in a chained mode
// the final target), exists already. A folder of that name does not count:
// the converter refuses it with its own message.
bool TargetExists(const ConversionRequest& request);

// Carries out the plan and returns at once.
// SingleCommand: StartCommandLine of the command line.
// ChainedScript: refused (LaunchError) while the script of an earlier
// chained start is still running, since rewriting CD.bat under a running
// command interpreter would run a mix of both scripts; otherwise
// WriteScriptFile, then the script is started in a console of its own,
// shown, not waited for (start.cpp: how, whatever characters its path
// holds). Failures of WriteScriptFile propagate and nothing is started.
void StartLaunchPlan(const LaunchPlan& plan);

// WinExec with show command 5 (SW_SHOW); the result is discarded. The
// program named first is looked for in the running program's directory
// first, then the current directory, the system directories and the path.
void StartCommandLine(const std::string& commandLine);

// Creates the file, or empties an existing one, with normal attributes,
// writes every byte of the text and closes it. Throws LaunchError with
// "Cannot create file \"<absolute path>\". <system's description>" when the
// file cannot be created (an existing file keeps its content), and with
// "Stream write error" when a write fails after creation.
void WriteScriptFile(const std::string& path, const std::string& text);

// True while the script of the last chained start is still running (its
// console is waiting for the closing key press, for instance).
bool ChainedScriptRunning();

}  // namespace quarvel
