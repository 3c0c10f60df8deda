/*
 * Builds each test's folder with a generated image and the CSO and DAX forms that the converters
 * make from it. It lists the files and temporary files that runs leave, and drives paused runs of
 * the converters' test builds. PausedRun passes the child a test point and a handshake path
 * through the environment, polls for the ".paused" file, then writes ".resume" or kills the child.
 * Each ScopedEnv must outlive the Child construction it governs. SetUp must run first, since Run
 * and Files use dir_.
 */
#include "hostile_fixture.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/files.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace quarvel::test {
namespace fs = std::filesystem;

const std::string kCiso = CISO_PATH;
const std::string kMydax = MYDAX_PATH;
const std::string kCisoTestBuild = CISO_TEST_BUILD_PATH;
const std::string kMydaxTestBuild = MYDAX_TEST_BUILD_PATH;

std::string MakeImage(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"disc ", "image ", "sector ", "PSP_GAME ", "\n", "0123 ", "frame "};
  std::string s;
  s.reserve(size);
  // The +1 keeps the state nonzero for seed 0, because a xorshift state of zero stays zero
  // forever.
  uint32_t x = seed * 2654435761u + 1;
  while (s.size() < size) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    // Each xorshift step picks one of the seven words, so the same seed always gives the same
    // bytes.
    s += kWords[x % 7];
  }
  // The last word may overrun the requested size, so the string is cut back to exactly `size`.
  s.resize(size);
  return s;
}

const std::vector<Conversion>& Conversions() {
  static const std::vector<Conversion> all = {
      {"ciso compresses", kCiso, "ciso", "9", "image.iso", kCisoTestBuild},
      {"ciso decompresses", kCiso, "ciso", "0", "image.cso", kCisoTestBuild},
      {"mydax compresses", kMydax, "mydax", "-L9", "image.iso", kMydaxTestBuild},
      {"mydax decompresses", kMydax, "mydax", "-D", "image.dax", kMydaxTestBuild},
  };
  return all;
}

std::set<std::string> With(std::set<std::string> s, std::initializer_list<std::string> more) {
  s.insert(more);
  return s;
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
#ifdef _WIN32
  SetEnvironmentVariableA(name_.c_str(), value.c_str());
#else
  setenv(name_.c_str(), value.c_str(), 1);
#endif
}

ScopedEnv::~ScopedEnv() {
#ifdef _WIN32
  SetEnvironmentVariableA(name_.c_str(), nullptr);
#else
  unsetenv(name_.c_str());
#endif
}

// ---------------------------------------------------------------- fixture

void HostileFiles::SetUp() {
  temp_ = std::make_unique<TempDir>("hostile-" + CurrentTestName());
  dir_ = temp_->Path();
  // This is 40 whole 2048-byte sectors plus 100 bytes (82,020 in all), so the last sector is
  // partial.
  WriteText(P("image.iso"), MakeImage(2048 * 40 + 100, 1));
  // The converters run with dir_ as their working folder, so bare names resolve inside it.
  ASSERT_EQ(Run(kCiso, {"9", "image.iso", "image.cso"}).exit_code, 0);
  ASSERT_EQ(Run(kMydax, {"-L9", "image.iso", "image.dax"}).exit_code, 0);
  // After SetUp this holds image.iso, image.cso and image.dax; tests compare Files() against it to
  // spot anything left behind.
  fixtures_ = Files();
}

ProcessResult HostileFiles::Run(const std::string& program, const std::vector<std::string>& args, double seconds) {
  return RunChild(program, InEnglish(args), dir_.string(), seconds);
}

ProcessResult HostileFiles::Run(const Conversion& c, const std::string& in, const std::string& out, double seconds) {
  return Run(c.program, {c.flag, in, out}, seconds);
}

std::set<std::string> HostileFiles::Files() const {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir_))
    names.insert(e.path().lexically_relative(dir_).generic_string());
  return names;
}

std::set<std::string> HostileFiles::Temporaries() const {
  std::set<std::string> names;
  for (const std::string& name : Files()) {
    const std::string file = fs::path(name).filename().string();
    // The size check needs at least one character between the prefix and the suffix: ".qv-.tmp" (8
    // characters) is rejected.
    if (file.rfind(".qv-", 0) == 0 && file.size() > 8 && file.compare(file.size() - 4, 4, ".tmp") == 0)
      names.insert(name);
  }
  return names;
}

std::string HostileFiles::WaitForNewFile(const std::set<std::string>& before) {
  // This polls about 20 seconds (4000 × 5 ms) and returns an empty name on timeout.
  for (int i = 0; i < 4000; ++i) {
    for (const std::string& name : Files())
      if (!before.count(name)) return name;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return {};
}

std::string HostileFiles::WaitForNewTemporary(const std::set<std::string>& before) {
  for (int i = 0; i < 4000; ++i) {
    for (const std::string& name : Temporaries())
      if (!before.count(name) && name.find("-new") == std::string::npos) return name;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return {};
}

std::unique_ptr<Child> HostileFiles::StartNamed(const std::string& test_build, const std::vector<std::string>& args) {
  // The variable is set only while the Child is constructed and is cleared when this returns.
  const ScopedEnv named("QUARVEL_TEST_NAMED_TEMP", "1");
  return std::make_unique<Child>(test_build, InEnglish(args), dir_.string());
}

// ---------------------------------------------------------------- paused runs

namespace {

// The handshake files of a paused run, outside the test's folder, apart for
// every run and every test program.
std::string HandshakeBase() {
  static int counter = 0;
  // The process id together with the counter keeps handshake paths distinct across runs and across
  // concurrent test programs.
  const std::string name = "quarvel-pause-" + std::to_string(CurrentProcessId()) + "-" + std::to_string(++counter);
  return (fs::temp_directory_path() / name).string();
}

}  // namespace

PausedRun::PausedRun(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                     const std::string& point, bool named)
    : handshake_(HandshakeBase()) {
  // The child receives "point:handshake", for example "commit:/tmp/quarvel-pause-123-1".
  const ScopedEnv pause("QUARVEL_TEST_PAUSE", point + ":" + handshake_);
  const ScopedEnv name("QUARVEL_TEST_NAMED_TEMP", named ? "1" : "0");
  child_ = std::make_unique<Child>(program, InEnglish(args), dir);
}

bool PausedRun::Paused() {
  // This waits up to about 120 seconds (60000 × 2 ms), ending early with false once the child has
  // exited.
  for (int i = 0; i < 60000; ++i) {
    if (Exists(handshake_ + ".paused")) return true;
    if (!child_->Running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

ProcessResult PausedRun::Resume(double seconds) {
  // An empty file is the signal. Both handshake files are removed after the wait, and removal
  // errors are ignored.
  WriteText(handshake_ + ".resume", "");
  ProcessResult r = child_->Wait(seconds);
  std::error_code ec;
  fs::remove(handshake_ + ".paused", ec);
  fs::remove(handshake_ + ".resume", ec);
  return r;
}

ProcessResult PausedRun::Kill() {
  child_->Kill(9);
  ProcessResult r = child_->Wait(60);
  std::error_code ec;
  fs::remove(handshake_ + ".paused", ec);
  // No resume file was written, so only the ".paused" file needs removing. The child's own files
  // stay for the test to inspect.
  return r;
}

}  // namespace quarvel::test
