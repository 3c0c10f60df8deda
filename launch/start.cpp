// Starting command lines and the chained script.
#include <algorithm>
#include <optional>
#include <vector>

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

// The environment of this process with the script's variables set: a block
// of "NAME=value" entries for CreateProcessW, sorted by name as the system
// keeps it. Entries of the same names (in any letter case) are replaced.
std::wstring EnvironmentWith(const std::vector<ScriptVariable>& variables, CodePage page) {
  auto nameOf = [](const std::wstring& entry) { return entry.substr(0, entry.find(L'=', 1)); };
  std::vector<std::wstring> entries;
  for (const ScriptVariable& v : variables) entries.push_back(Readable(v.Name, page) + L"=" + Readable(v.Value, page));
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
      const std::wstring name = nameOf(entry);
      const bool replaced = std::any_of(variables.begin(), variables.end(), [&](const ScriptVariable& v) {
        return _wcsicmp(Readable(v.Name, page).c_str(), name.c_str()) == 0;
      });
      if (!replaced) entries.emplace_back(entry);
    }
    FreeEnvironmentStringsW(block);
  }
  std::stable_sort(entries.begin(), entries.end(), [&](const std::wstring& a, const std::wstring& b) {
    return _wcsicmp(nameOf(a).c_str(), nameOf(b).c_str()) < 0;
  });
  std::wstring environment;
  for (const std::wstring& entry : entries) environment += entry + L'\0';
  environment += L'\0';
  return environment;
}

// Starts the bare script path as the whole command line, as WinExec would
// (the platform resolves an unquoted path with blanks and hands a .bat file
// to the command interpreter), in a console of its own, shown, with the
// variables in its environment; keeps the process handle and waits for
// nothing. A failure to start is not reported, as WinExec's result is not
// either. The path and the variables go to the system as UTF-16, whatever
// characters they hold.
//
// The command interpreter expands %NAME% in the command line it is given,
// quoted or not, so a program directory such as "C:\%TEMP% tools" would make
// it look for another file and the conversion would silently not run. And
// when the path holds one of & ( ) ^ @, it drops the quotes it was given
// around the path and splits the line there ("C:\Program Files (x86)\...").
// A script path with any of these is therefore handed to the command
// interpreter by its bare file name, with its directory as the current one.
win::UniqueHandle StartScript(const std::wstring& scriptPath, const std::wstring& environment) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION process{};
  std::wstring application;
  std::wstring commandLine = scriptPath;  // CreateProcessW may write into it
  std::wstring directory;
  if (scriptPath.find_first_of(L"%&()^@") != std::wstring::npos) {
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    application = std::wstring(system) + L"\\cmd.exe";
    // ".\" keeps cmd from reading "CD.bat" as its CD command.
    const size_t split = scriptPath.find_last_of(L"\\:") + 1;  // 0 when there is no folder
    commandLine = L"cmd.exe /c .\\" + scriptPath.substr(split);
    directory = scriptPath.substr(0, split);
  }
  DWORD flags = CREATE_NEW_CONSOLE;
  if (!environment.empty()) flags |= CREATE_UNICODE_ENVIRONMENT;
  if (!CreateProcessW(application.empty() ? nullptr : application.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                      flags, environment.empty() ? nullptr : const_cast<wchar_t*>(environment.data()),
                      directory.empty() ? nullptr : directory.c_str(), &startup, &process))
    return {};
  const win::UniqueHandle thread(process.hThread);
  return win::UniqueHandle(process.hProcess);
}

// A plan's command line in the process's ANSI code page, which WinExec
// takes: the same text, or a refusal where that code page cannot hold it.
std::string ForThisProcess(const std::string& text, CodePage page) {
  const unsigned process = GetACP();
  if (page.Id() == 0 || page.Id() == process) return text;
  const std::wstring wide = Readable(text, page);
  if (std::optional<std::string> bytes = win::WideToCodePageExact(wide, process)) return *bytes;
  throw LaunchError(L"无法开始转换：命令行含有本系统代码页（" + std::to_wstring(process) +
                    L"）无法表示的字符，转换程序打不开这样的路径。\n\n" + wide);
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
    StartCommandLine(ForThisProcess(plan.CommandLine, plan.TextCodePage));
    return;
  }
  const std::wstring scriptPath = Readable(plan.ScriptPath, plan.TextCodePage);
  // The command interpreter reads a batch file line by line as it runs it:
  // rewriting CD.bat now would make the running script go on with lines of
  // the new one.
  if (ChainedScriptRunning())
    throw LaunchError(L"上一个转换的脚本\u201c" + scriptPath +
                      L"\u201d仍在运行，请等它结束（在它的窗口中按任意键）后再开始");
  WriteScriptFile(scriptPath, plan.ScriptText);
  const std::wstring environment =
      plan.ScriptVariables.empty() ? std::wstring() : EnvironmentWith(plan.ScriptVariables, plan.TextCodePage);
  RunningScript() = StartScript(scriptPath, environment);
}

}  // namespace quarvel
