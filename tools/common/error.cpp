#include "common/error.h"

#include "common/messages.h"

#include <cstdio>
#include <exception>
#include <new>

#ifdef _WIN32
#include <windows.h>

#include "platform/win/handles.h"
#include "platform/win/text.h"
#endif

namespace quarvel::common {
namespace {
std::string& NameStorage() {
  static std::string name = "tool";
  return name;
}
}  // namespace

void SetToolName(std::string name) { NameStorage() = std::move(name); }
const std::string& ToolName() { return NameStorage(); }

#ifdef _WIN32
std::string FromUtf8(const std::string& text) { return win::WideToAnsi(win::Utf8ToWide(text)); }
#else
std::string FromUtf8(const std::string& text) { return text; }
#endif

void WriteText(FILE* stream, const std::string& text) {
  std::fflush(stdout);
  std::fflush(stderr);
#ifdef _WIN32
  HANDLE console = GetStdHandle(stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (!text.empty() && GetConsoleMode(console, &mode)) {
    const std::wstring wide = win::Utf8ToWide(text);
    DWORD written = 0;
    if (!wide.empty() && WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr))
      return;
  }
#endif
  std::fputs(FromUtf8(text).c_str(), stream);
  std::fflush(stream);
}

void WriteMessage(const std::string& text) { WriteText(stderr, text); }

void ReportError(const std::string& what, const std::string& path) {
  std::string line = Say(Msg::ErrorLine, {ToolName(), what});
  if (!path.empty()) line += " (" + DisplayPath(path) + ")";
  WriteMessage(line + "\n");
}

bool OwnsItsConsole() {
#ifdef _WIN32
  // The console's process list: this process alone when it was started in
  // a console of its own (by the window, a double-click); a shell or a
  // script (CD.bat) is attached too otherwise. Only a console the user sees,
  // showing our messages, is worth holding: a program that starts us with
  // no window (CREATE_NO_WINDOW) or reads our stderr must never wait.
  DWORD processes[4];
  if (GetConsoleProcessList(processes, 4) != 1) return false;
  const HWND window = GetConsoleWindow();
  DWORD mode = 0;
  return window && IsWindowVisible(window) && GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
#else
  return false;
#endif
}

#ifdef _WIN32
namespace {
// The console itself, whatever the standard handles were given.
struct Console {
  win::UniqueHandle input{CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr)};
  win::UniqueHandle output{CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr)};

  void Write(const std::string& text) const {
    const std::wstring wide = win::Utf8ToWide(text);
    DWORD written = 0;
    if (output) WriteConsoleW(output.get(), wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  }

  // Waits for a key press, at most timeout_ms (INFINITE: for as long as it
  // takes). True when a key was pressed; other input (mouse, focus) is
  // passed over.
  bool WaitForKey(DWORD timeout_ms) const {
    if (!input) {
      if (timeout_ms != INFINITE) Sleep(timeout_ms);
      return false;
    }
    const ULONGLONG end = GetTickCount64() + timeout_ms;
    for (;;) {
      if (timeout_ms != INFINITE) {
        const ULONGLONG now = GetTickCount64();
        if (now >= end || WaitForSingleObject(input.get(), static_cast<DWORD>(end - now)) != WAIT_OBJECT_0)
          return false;
      }
      INPUT_RECORD record;
      DWORD read = 0;
      if (!ReadConsoleInputW(input.get(), &record, 1, &read)) return false;
      if (read == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return true;
    }
  }

  // Keys pressed while the tool worked do not count.
  void ForgetKeys() const {
    if (input) FlushConsoleInputBuffer(input.get());
  }
};
}  // namespace
#endif

void HoldConsole() {
#ifdef _WIN32
  const Console console;
  std::string line(1, '\n');  // built in steps: GCC 12 warns about "\n" + string (-Wrestrict)
  line += Say(Msg::PressAnyKey);
  line += '\n';
  console.Write(line);
  console.ForgetKeys();
  console.WaitForKey(INFINITE);
#endif
}

void CountDownConsole(int seconds) {
#ifdef _WIN32
  const Console console;
  console.ForgetKeys();
  console.Write("\n");
  // The line is rewritten where it began as the number falls, unless it
  // did not fit on one line of the console; then it stays as first shown.
  CONSOLE_SCREEN_BUFFER_INFO start{}, end{};
  bool in_place = GetConsoleScreenBufferInfo(console.output.get(), &start);
  for (int left = seconds; left > 0; --left) {
    if (left == seconds || in_place) {
      if (in_place) SetConsoleCursorPosition(console.output.get(), start.dwCursorPosition);
      // The blank covers the last character of a longer number before.
      console.Write(Say(Msg::DoneClosing, {std::to_string(left)}) + " ");
    }
    if (left == seconds)
      in_place = in_place && GetConsoleScreenBufferInfo(console.output.get(), &end) &&
                 end.dwCursorPosition.Y == start.dwCursorPosition.Y;
    if (console.WaitForKey(1000)) break;
  }
  console.Write("\n");
#else
  (void)seconds;
#endif
}

namespace {
int Report(const std::function<int()>& body) {
  try {
    return body();
  } catch (const UsageError& e) {
    ReportError(e.what());
    WriteMessage(Say(Msg::TryHelp, {ToolName()}) + "\n");
    return kExitUsage;
  } catch (const Error& e) {
    ReportError(e.what(), e.Path());
    return kExitFailed;
  } catch (const std::bad_alloc&) {
    ReportError(Say(Msg::OutOfMemory));
    return kExitFailed;
  } catch (const std::exception& e) {
    ReportError(e.what());
    return kExitFailed;
  }
}
}  // namespace

int RunTool(const std::function<int()>& body) {
  const int code = Report(body);
  // A console that closes with the process would take the message with it.
  if (code != kExitOk && OwnsItsConsole()) HoldConsole();
  return code;
}

}  // namespace quarvel::common
