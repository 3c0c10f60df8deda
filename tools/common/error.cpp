#include "error.h"

#include <cstdio>
#include <exception>
#include <new>

namespace quarvel::common {
namespace {
std::string& NameStorage() {
  static std::string name = "tool";
  return name;
}
}  // namespace

void SetToolName(std::string name) { NameStorage() = std::move(name); }
const std::string& ToolName() { return NameStorage(); }

void ReportError(const std::string& what, const std::string& path) {
  std::string line = ToolName() + ": error: " + what;
  if (!path.empty()) line += " (" + path + ")";
  line += "\n";
  std::fflush(stdout);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

int RunTool(const std::function<int()>& body) {
  try {
    return body();
  } catch (const UsageError& e) {
    ReportError(e.what());
    std::fprintf(stderr, "Try '%s --help' for more information.\n", ToolName().c_str());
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
