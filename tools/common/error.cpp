#include "error.h"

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

void WriteMessage(const std::string& text) {
  std::fflush(stdout);
  std::fflush(stderr);
#ifdef _WIN32
  HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (!text.empty() && GetConsoleMode(console, &mode)) {
    const std::wstring wide = win::AnsiToWide(text);
    DWORD written = 0;
    if (!wide.empty() && WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr))
      return;
  }
#endif
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

void ReportError(const std::string& what, const std::string& path) {
  std::string line = ToolName() + ": error: " + what;
  if (!path.empty()) line += " (" + path + ")";
  WriteMessage(line + "\n");
}

int RunTool(const std::function<int()>& body) {
  try {
    return body();
  } catch (const UsageError& e) {
    ReportError(e.what());
    WriteMessage("Try '" + ToolName() + " --help' for more information.\n");
    return kExitUsage;
  } catch (const Error& e) {
    ReportError(e.what(), e.Path());
    return kExitFailed;
  } catch (const std::bad_alloc&) {
    ReportError("out of memory");
    return kExitFailed;
  } catch (const std::exception& e) {
    ReportError(e.what());
    return kExitFailed;
  }
}

}  // namespace quarvel::common
