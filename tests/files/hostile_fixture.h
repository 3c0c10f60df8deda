// What the tests of hostile conditions share: a fresh folder per test with
// an image and its CSO and DAX forms, the converters run as processes in
// it, the conversions they make, and the test build of the converters
// (converter_hooks.cpp) paused at a known moment of a run.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace quarvel::test {

extern const std::string kCiso, kMydax;
// The converters built with the test points steered by the environment.
extern const std::string kCisoTestBuild, kMydaxTestBuild;

// Text-like bytes that compress, the same every time.
std::string MakeImage(size_t size, uint32_t seed);

// One conversion of each kind the converters make; `input` names the
// fixture it reads.
struct Conversion {
  const char* what;
  std::string program;
  std::string tool;  // as it names itself in messages
  std::string flag;
  std::string input;
  std::string test_build;  // the same converter's test build
};
const std::vector<Conversion>& Conversions();

std::set<std::string> With(std::set<std::string> s, std::initializer_list<std::string> more);

// Sets an environment variable for the children started while it lives.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
};

// A fresh folder per test, the children's working folder, with an image and
// its CSO and DAX forms.
class HostileFiles : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override { temp_.reset(); }

  ProcessResult Run(const std::string& program, const std::vector<std::string>& args, double seconds = 120);
  ProcessResult Run(const Conversion& c, const std::string& in, const std::string& out, double seconds = 120);

  // Every name in the folder and below it, folders too ("a", "a/b.out").
  std::set<std::string> Files() const;
  // The names in the folder and below it that are temporary files
  // (".qv-...tmp", "sub/.qv-...tmp").
  std::set<std::string> Temporaries() const;
  // Waits for a name not in `before` to appear (a child's temporary file).
  std::string WaitForNewFile(const std::set<std::string>& before);
  // Waits for a temporary file not in `before` to appear under its lasting
  // name (not the one it has for the moment of its creation, ".qv-*-new*").
  std::string WaitForNewTemporary(const std::set<std::string>& before);
  // Starts a converter's test build in the folder whose temporary file has
  // a name for the whole run, so that it can be seen beside the target.
  std::unique_ptr<Child> StartNamed(const std::string& test_build, const std::vector<std::string>& args);

  std::string P(const std::string& name) const { return (dir_ / name).string(); }

  std::unique_ptr<TempDir> temp_;  // removed with what the test left in it
  std::filesystem::path dir_;
  std::set<std::string> fixtures_;
};

// A run of a converter's test build that stops at a test point ("commit":
// checked, before the commit; "read-back": written, before it is read
// back), so that a test can act on its files at that moment. With `named`,
// its temporary file has a name for the whole run.
class PausedRun {
 public:
  PausedRun(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
            const std::string& point, bool named = false);
  // Waits until the run stands at the point; false when it ended first.
  bool Paused();
  // Lets it go on and waits for its end.
  ProcessResult Resume(double seconds = 120);
  // Ends it at once, as a power cut would (no clean-up of its own).
  ProcessResult Kill();

 private:
  std::string handshake_;
  std::unique_ptr<Child> child_;
};

}  // namespace quarvel::test
