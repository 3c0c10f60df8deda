// Starting command lines and the chained script.
#include "conversion/paths.h"
#include "launch/launch.h"
#include "platform/win/handles.h"
#include "platform/win/text.h"

namespace quarvel {
namespace {

// The command interpreter running the script of the last chained start. Only
// the user-interface thread starts conversions, so no lock guards it.
win::UniqueHandle& RunningScript() {
  static win::UniqueHandle process;
  return process;
}

// Starts the bare script path as the whole command line, as WinExec would
// (the platform resolves an unquoted path with blanks and hands a .bat file
// to the command interpreter), in a console of its own, shown; keeps the
// process handle and waits for nothing. A failure to start is not reported,
// as WinExec's result is not either.
//
// The command interpreter expands %NAME% in the command line it is given,
// quoted or not, so a program directory such as "C:\%TEMP% tools" would make
// it look for another file and the conversion would silently not run. And
// when the path holds one of & ( ) ^ @, it drops the quotes it was given
// around the path and splits the line there ("C:\Program Files (x86)\...").
// A script path with any of these is therefore handed to the command
// interpreter by its bare file name, with its directory as the current one.
win::UniqueHandle StartScript(const std::string& scriptPath) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION process{};
  std::string application;
  std::string commandLine = scriptPath;  // CreateProcessA may write into it
  std::string directory;
  if (scriptPath.find_first_of("%&()^@") != std::string::npos) {
    char system[MAX_PATH];
    const UINT length = GetSystemDirectoryA(system, sizeof system);
    if (length == 0 || length >= sizeof system) return {};
    const CodePage codePage(GetACP());
    application = std::string(system) + "\\cmd.exe";
    // ".\" keeps cmd from reading "CD.bat" as its CD command.
    commandLine = "cmd.exe /c .\\";
    commandLine += FileNamePart(scriptPath, codePage);
    directory = DirectoryPart(scriptPath, codePage);
  }
  if (!CreateProcessA(application.empty() ? nullptr : application.c_str(), commandLine.data(), nullptr, nullptr,
                      FALSE, CREATE_NEW_CONSOLE, nullptr, directory.empty() ? nullptr : directory.c_str(), &startup,
                      &process))
    return {};
  const win::UniqueHandle thread(process.hThread);
  return win::UniqueHandle(process.hProcess);
}

}  // namespace

bool ChainedScriptRunning() {
  win::UniqueHandle& process = RunningScript();
  if (process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) return true;
  process.reset();
  return false;
}

void StartCommandLine(const std::string& commandLine) {
  WinExec(commandLine.c_str(), SW_SHOW);  // the result is deliberately ignored
}

void StartLaunchPlan(const LaunchPlan& plan) {
  if (plan.Kind == LaunchKind::SingleCommand) {
    StartCommandLine(plan.CommandLine);
    return;
  }
  // The command interpreter reads a batch file line by line as it runs it:
  // rewriting CD.bat now would make the running script go on with lines of
  // the new one.
  if (ChainedScriptRunning())
    throw LaunchError(L"上一个转换的脚本\u201c" + win::AnsiToWide(plan.ScriptPath) +
                      L"\u201d仍在运行，请等它结束（在它的窗口中按任意键）后再开始");
  WriteScriptFile(plan.ScriptPath, plan.ScriptText);
  RunningScript() = StartScript(plan.ScriptPath);
}

}  // namespace quarvel
