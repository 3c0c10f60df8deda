/*
 * Gives each test a private folder under the system temporary folder and removes it afterwards.
 * The constructor builds the path, clears any leftover and creates it. The destructor makes every
 * entry writable before deleting the tree. CurrentTestName supplies gtest's suite and test name
 * for the folder's name.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/process.h"

namespace quarvel::test {
namespace fs = std::filesystem;

TempDir::TempDir(const std::string& name) {
  static int counter = 0;
  const fs::path p =
      fs::temp_directory_path() / ("quarvel-" + name + "-" + std::to_string(CurrentProcessId()) + "-" + std::to_string(++counter));
  std::error_code ec;
  // Clears a leftover of the same path; the error code keeps a missing folder from throwing, while
  // create_directories still throws when it fails.
  fs::remove_all(p, ec);
  fs::create_directories(p);
  path_ = p.string();
}

TempDir::~TempDir() {
  // Tests leave read-only files and folders behind: writable first, so that
  // they can go.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Links are skipped because permissions would follow them and change their targets.
    if (!fs::is_symlink(it->symlink_status(ec)))
      fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::string TempDir::operator/(const std::string& name) const { return (fs::path(path_) / name).string(); }

std::vector<std::string> TempDir::Files() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
  // Sorted because directory_iterator yields no set order.
  std::sort(names.begin(), names.end());
  return names;
}

std::string CurrentTestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "-" + info->name();
  // Keeps a parameterised name such as "P/Suite" from making a subfolder.
  std::replace(name.begin(), name.end(), '/', '-');
  return name;
}

}  // namespace quarvel::test
