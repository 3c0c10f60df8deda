// Starting the converters. A direct mode's command line goes to WinExec; a
// chained mode's script is written to CD.bat beside the program and run by
// the command interpreter in a console of its own. Nothing is waited for and
// the outcome of a conversion is never read.
//
// Paths and command lines are 8-bit text. The window's controls give them
// in the process's ANSI code page, which is UTF-8 where the program runs
// with the UTF-8 code page of its manifest (Windows 10 1903 and later);
// ForRules turns them into the code page the conversion rules run in: the
// system's ANSI code page wherever it holds them, so that the command lines
// and CD.bat keep the very bytes older Windows give, and UTF-8 otherwise.
// A plan carries the code page of its texts. The errors meant for the user
// are UTF-16.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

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

// ---- the code page of the rules ----------------------------------------------

// The code page the rules run in for these texts: the system's ANSI code
// page when it holds every one of them exactly, otherwise UTF-8.
CodePage RulesCodePage(std::initializer_list<std::wstring_view> texts);

// A request and the program's path in the code page of the rules.
struct RulesRequest {
  ConversionRequest Request;
  std::string ProgramPath;
  CodePage Page{0};
};

// The request's texts (paths and level) and the program's path, given in the
// process's ANSI code page, in the rules' code page for all of them (the
// program's path counts only in a chained mode, where CD.bat holds it).
RulesRequest ForRules(const ConversionRequest& request, const std::string& programPath);

// A rule of conversion/paths.h run on a text of the process's ANSI code page
// in the rules' code page for that text; the result in the process's.
std::string ApplyRule(const std::string& text, const std::function<std::string(std::string_view, CodePage)>& rule);

// A text in a code page as the user reads it.
std::wstring Readable(const std::string& text, CodePage page);

// The plan of a request: CD.bat in the plain form where its bytes read as
// the same text in the console's code page (the system's OEM code page),
// which is what the command interpreter reads it in, else in the variable
// form, whose refusal is said in English and, where the console's code page
// holds it, in Chinese.
LaunchPlan PlanLaunch(const RulesRequest& request);

// ---- checks before Start ---------------------------------------------------------

// Refuses (throws LaunchError, in Chinese, naming the paths) a request that
// would destroy the user's data or make a plainly wrong result: the target
// names the source; in a chained mode the intermediate image names the source
// or the target, or a file that exists already (the script would overwrite
// and then delete it); with the information file asked for, that file names
// the source or the target. Two names denote the same file when their full
// paths are equal without regard to letter case, as Windows compares file
// names, or when both exist and are one file (short names, links). Empty
// paths name no file. Call it before BuildLaunchPlan; it writes and starts
// nothing. The request's texts are in `page` (without it: the process's ANSI
// code page), the one its plan is built in.
void CheckRequest(const ConversionRequest& request, CodePage page);
void CheckRequest(const ConversionRequest& request);

// Whether the file the request writes last, its target (in a chained mode
// the final target), exists already. A folder of that name does not count:
// the converter refuses it with its own message.
bool TargetExists(const ConversionRequest& request, CodePage page);
bool TargetExists(const ConversionRequest& request);

// ---- starting ------------------------------------------------------------------

// Carries out the plan and returns at once. Its texts are taken in its
// TextCodePage and handed to the system as the same text.
// SingleCommand: StartCommandLine of the command line (in the process's ANSI
// code page; a command line that code page cannot hold is refused with
// LaunchError instead of being passed on damaged).
// ChainedScript: refused (LaunchError) while the script of an earlier
// chained start is still running, since rewriting CD.bat under a running
// command interpreter would run a mix of both scripts; otherwise
// WriteScriptFile, then the script is started in a console of its own,
// shown, not waited for (start.cpp: how, whatever characters its path
// holds), with the plan's ScriptVariables in its environment. Failures of
// WriteScriptFile propagate and nothing is started.
void StartLaunchPlan(const LaunchPlan& plan);

// WinExec with show command 5 (SW_SHOW); the result is discarded. The
// command line is in the process's ANSI code page. The program named first
// is looked for in the running program's directory first, then the current
// directory, the system directories and the path.
void StartCommandLine(const std::string& commandLine);

// Creates the file, or empties an existing one, with normal attributes,
// writes every byte of the text and closes it. Throws LaunchError with
// "Cannot create file \"<absolute path>\". <system's description>" when the
// file cannot be created (an existing file keeps its content), and with
// "Stream write error" when a write fails after creation.
void WriteScriptFile(const std::string& path, const std::string& text);  // path in the process's code page
void WriteScriptFile(const std::wstring& path, const std::string& text);

// True while the script of the last chained start is still running (its
// console is waiting for the closing key press, for instance).
bool ChainedScriptRunning();

}  // namespace quarvel
