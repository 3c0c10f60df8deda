/*
 * Runs a test program and gathers its exit status, stderr and stdout, and gives each test its own
 * temporary folder; the folder's name comes from the process id and a counter, it starts empty,
 * and the destructor removes it.
 */
#include "run_tool.h"

#include <algorithm>
#include <filesystem>

#include "process.h"

namespace quarvel::testing {
namespace fs = std::filesystem;
ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args) {
  const test::ProcessResult r = test::RunProcess(program, test::InEnglish(args));
  // A run ended by a signal reports 128 plus the signal, so signal 9 gives 137.
  return ToolRun{r.signal ? 128 + r.signal : r.exit_code, r.err, r.out};
}

TempDir::TempDir(const std::string& name) {
  static int counter = 0;
  const unsigned long pid = test::CurrentProcessId();
  fs::path p = fs::temp_directory_path() / ("quarvel_" + name + "_" + std::to_string(pid) + "_" + std::to_string(++counter));
  // Clears anything left by an earlier run under the same name.
  fs::remove_all(p);
  fs::create_directories(p);
  path_ = p.string();
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempDir::operator/(const std::string& name) const { return (fs::path(path_) / name).string(); }

std::vector<std::string> TempDir::Files() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quarvel::testing
