#include "launch_fixture.h"

#include <tlhelp32.h>

#include "launch/launch.h"
#include "platform/win/handles.h"
#include "platform/win/text.h"
#include "support/files.h"

namespace quarvel::launch_test {

using test::ReadText;

// Waiting for the started processes: poll with a generous bound.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Sleep(20);
  }
  return true;
}

std::string DirectoryOf(const std::string& path) { return path.substr(0, path.find_last_of('\\') + 1); }

std::string ExeDirectory() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, sizeof path);
  return DirectoryOf(path);
}

std::wstring W(const std::string& ansi) { return win::AnsiToWide(ansi); }

// The complete records of the log, in order.
std::vector<Call> ReadCalls(const std::string& log) {
  std::vector<Call> calls;
  Call call;
  const std::string text = ReadText(log);
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    if (line.rfind("program ", 0) == 0) call = Call{line.substr(8), {}, {}};
    else if (line.rfind("command ", 0) == 0) call.Command = line.substr(8);
    else if (line.rfind("arg ", 0) == 0) call.Args.push_back(line.substr(4));
    else if (line == "end") calls.push_back(call);
  }
  return calls;
}

// The command interpreters this process has started and that still run.
std::vector<DWORD> RunningScriptInterpreters() {
  std::vector<DWORD> pids;
  win::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL ok = Process32First(snapshot.get(), &entry); ok; ok = Process32Next(snapshot.get(), &entry)) {
    if (entry.th32ParentProcessID == GetCurrentProcessId() && lstrcmpiA(entry.szExeFile, "cmd.exe") == 0)
      pids.push_back(entry.th32ProcessID);
  }
  return pids;
}

// Presses a key in the console of every running script; true if one was.
bool PressKeyInScriptConsoles() {
  bool pressed = false;
  for (DWORD pid : RunningScriptInterpreters()) {
    // (Built with +=: GCC 12 warns falsely about "literal" + std::string.)
    std::string commandLine = "\"";
    commandLine += ExeDirectory();
    commandLine += "press_key.exe\" ";
    commandLine += std::to_string(pid);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                        &startup, &process))
      continue;
    win::UniqueHandle thread(process.hThread), handle(process.hProcess);
    DWORD status = 1;
    if (WaitForSingleObject(handle.get(), 30000) == WAIT_OBJECT_0 && GetExitCodeProcess(handle.get(), &status) &&
        status == 0)
      pressed = true;
  }
  return pressed;
}

// Ends the paused script of a chained start the way a user does. The key is
// pressed again if the script has not ended a while later.
void EndScriptWithKeyPress() {
  ASSERT_TRUE(ChainedScriptRunning()) << "the script should wait for a key after its last step";
  for (int attempt = 0; attempt < 5 && ChainedScriptRunning(); ++attempt) {
    PressKeyInScriptConsoles();
    WaitUntil([] { return !ChainedScriptRunning(); }, 3s);
  }
  ASSERT_FALSE(ChainedScriptRunning()) << "the script did not end on a key press";
}

// After a failed test: ends whatever script still runs, by a key press or,
// failing that, by force, so that no test leaves one behind.
void EndLeftoverScripts() {
  if (!ChainedScriptRunning()) return;
  PressKeyInScriptConsoles();
  if (WaitUntil([] { return !ChainedScriptRunning(); }, 3s)) return;
  for (DWORD pid : RunningScriptInterpreters()) {
    win::UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
    if (process && TerminateProcess(process.get(), 1)) WaitForSingleObject(process.get(), 5000);
  }
}

}  // namespace quarvel::launch_test
