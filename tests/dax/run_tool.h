// Runs a converter program through the tests' one process runner
// (tests/common/process.h), and collects its exit code and what it wrote to
// stderr and stdout; a folder of its own for each test.
#pragma once

#include <string>
#include <vector>

namespace quarvel::testing {

struct ToolRun {
  int ExitCode = -1;  // 128 + the signal when one ended it
  std::string Err;
  std::string Out;
};

ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args);

// A fresh, empty folder for one test, removed by the destructor.
class TempDir {
 public:
  explicit TempDir(const std::string& name);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(const std::string& name) const;
  // The names of the files in the folder, sorted.
  std::vector<std::string> Files() const;

 private:
  std::string path_;
};

}  // namespace quarvel::testing
