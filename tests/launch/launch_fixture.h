// What the launcher's tests share: the stand-in converters' log
// (stand_in.cpp), waiting for started processes, ending a chained script's
// closing Pause with a key press as a user would (press_key.exe beside the
// test program), and the fixture that gives each test a folder of its own.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quarvel::launch_test {

using namespace std::chrono_literals;

// Waiting for the started processes: poll with a generous bound.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s);

// The folder of a path, with its final backslash; this program's folder.
std::string DirectoryOf(const std::string& path);
std::string ExeDirectory();

// A path of the process's code page as wide text.
std::wstring W(const std::string& ansi);

// One record of stand_in.cpp's log.
struct Call {
  std::string Program;
  std::string Command;
  std::vector<std::string> Args;
};

// The complete records of the log, in order.
std::vector<Call> ReadCalls(const std::string& log);

// The command interpreters this process has started and that still run.
std::vector<DWORD> RunningScriptInterpreters();

// Presses a key in the console of every running script; true if one was.
bool PressKeyInScriptConsoles();

// Ends the paused script of a chained start the way a user does. The key is
// pressed again if the script has not ended a while later.
void EndScriptWithKeyPress();

// After a failed test: ends whatever script still runs, by a key press or,
// failing that, by force, so that no test leaves one behind.
void EndLeftoverScripts();

// Each test gets a fresh directory whose path holds a blank, removed at the
// end with everything in it, and its own stand-in log. Scripts still waiting
// for a key are ended first, so that no test leaves one behind.
class Launch : public testing::Test {
 protected:
  void SetUp() override {
    // A blank in the path, as in "Program Files".
    temp_ = std::make_unique<test::TempDir>("launch " + test::CurrentTestName());
    dir_ = temp_->Path() + "\\";
    log_ = dir_ + "calls.log";
    SetEnvironmentVariableA("QUARVEL_STAND_IN_LOG", log_.c_str());
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(sizeof cwd, cwd);
    oldCwd_ = cwd;
  }

  void TearDown() override {
    EndLeftoverScripts();
    SetCurrentDirectoryA(oldCwd_.c_str());
    temp_.reset();
  }

  // A program directory under the test's directory with both stand-ins in it.
  std::string MakeProgramDirectory(const std::string& name) {
    const std::string dir = dir_ + name + "\\";
    EXPECT_TRUE(CreateDirectoryA(dir.c_str(), nullptr)) << dir;
    for (const char* tool : {"ciso.exe", "mydax.exe"})
      EXPECT_TRUE(CopyFileA((ExeDirectory() + tool).c_str(), (dir + tool).c_str(), FALSE)) << tool;
    return dir;
  }

  // "$name" is the test's directory followed by name; other texts stay.
  std::string Expand(const std::string& text) const { return text.rfind('$', 0) == 0 ? dir_ + text.substr(1) : text; }
  std::vector<std::string> Expand(const std::vector<std::string>& texts) const {
    std::vector<std::string> out;
    for (const std::string& t : texts) out.push_back(Expand(t));
    return out;
  }

  std::unique_ptr<test::TempDir> temp_;
  std::string dir_;
  std::string log_;
  std::string oldCwd_;
};

}  // namespace quarvel::launch_test
