/*
 * Windows only: starts a program in a console window of its own, and lets a test wait for it, read
 * its exit code and type Enter into that console. ConsoleChild owns the process handle and keeps
 * the process id, which PressKeyInConsoleOf needs to attach to the right console. The destructor
 * terminates a process that has not ended yet.
 */
#include "support/console.h"

#ifdef _WIN32
#include <stdexcept>

#include "support/process.h"

namespace quarvel::test {

ConsoleChild::ConsoleChild(const std::string& program, const std::vector<std::string>& args)
    : ConsoleChild(CommandLine(program, args)) {}

// command_line is taken by value because CreateProcessA needs a writable buffer. No handles are
// inherited, so the child's standard handles are those of its new console.
ConsoleChild::ConsoleChild(std::string command_line) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                      &si, &pi))
    throw std::runtime_error("cannot start " + command_line);
  CloseHandle(pi.hThread);
  process_.reset(pi.hProcess);
  pid_ = pi.dwProcessId;
}

ConsoleChild::~ConsoleChild() {
  // A zero wait tests whether the process has ended. After terminating it, the destructor waits at
  // most five seconds.
  if (!EndsWithin(0)) {
    TerminateProcess(process_.get(), 1);
    WaitForSingleObject(process_.get(), 5000);
  }
}

bool ConsoleChild::EndsWithin(unsigned long ms) { return WaitForSingleObject(process_.get(), ms) == WAIT_OBJECT_0; }

unsigned long ConsoleChild::ExitCode() const {
  // Starting from STILL_ACTIVE means a failed query reads the same as a running process.
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process_.get(), &code);
  return code;
}

bool ConsoleChild::PressKey() const { return PressKeyInConsoleOf(pid_); }

bool PressKeyInConsoleOf(unsigned long pid) {
  // A process can be attached to only one console, so this one leaves its own before attaching to
  // the child's; after the second FreeConsole it has none. CONIN$ then opens the attached
  // console's input buffer.
  FreeConsole();
  if (!AttachConsole(pid)) return false;
  const win::UniqueHandle input(CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, OPEN_EXISTING, 0, nullptr));
  // Two records, Enter pressed and then released, as one keystroke arrives from the keyboard.
  INPUT_RECORD keys[2] = {};
  for (int i = 0; i < 2; ++i) {
    KEY_EVENT_RECORD& key = keys[i].Event.KeyEvent;
    keys[i].EventType = KEY_EVENT;
    key.bKeyDown = i == 0;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = VK_RETURN;
    key.wVirtualScanCode = 0x1C;
    key.uChar.UnicodeChar = L'\r';
  }
  DWORD written = 0;
  const bool ok = input && WriteConsoleInputW(input.get(), keys, 2, &written) && written == 2;
  FreeConsole();
  return ok;
}

}  // namespace quarvel::test
#endif
