// A fresh, empty folder for one test under the system's temporary folder,
// removed with everything in it (read-only files and folders too) when the
// object goes. Its name holds the given name, the test program's process id
// and a counter, so that test programs running side by side (several
// builds, ctest -j) never share one.
#pragma once

#include <string>
#include <vector>

namespace quarvel::test {

class TempDir {
 public:
  explicit TempDir(const std::string& name);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder's path, without a separator at the end.
  const std::string& Path() const { return path_; }
  // The path of `name` inside the folder.
  std::string operator/(const std::string& name) const;
  // The names of the files in the folder, sorted.
  std::vector<std::string> Files() const;

 private:
  std::string path_;
};

// The name of the running test, "Suite-Name" (parameterised names with '/'
// turned into '-'), for naming its folder.
std::string CurrentTestName();

}  // namespace quarvel::test
