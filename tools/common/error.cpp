#include "common/error.h"

#include "common/messages.h"

#include <cstdio>
#include <exception>
#include <new>

#ifdef _WIN32
#include <windows.h>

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

void HoldConsole() {
#ifdef _WIN32
  // The console itself, whatever the standard handles were given.
  HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (input != INVALID_HANDLE_VALUE) {
    if (output != INVALID_HANDLE_VALUE) {
      std::string line(1, '\n');
      line += Say(Msg::PressAnyKey);
      line += '\n';
      const std::wstring wide = win::Utf8ToWide(line);
      DWORD written = 0;
      WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    }
    FlushConsoleInputBuffer(input);
    for (;;) {
      INPUT_RECORD record;
      DWORD read = 0;
      if (!ReadConsoleInputW(input, &record, 1, &read) || read == 0) break;
      if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
    }
    CloseHandle(input);
  }
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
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
