// The ciso program itself, run as a process: round trips through files,
// usage errors, every refusal with its exit code and nothing left behind,
// a full disk, an interrupt, and an image over 2 GiB.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <set>
#include <thread>

#include "common/bytes.h"
#include "support/files.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "test_data.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using quarvel::test::Fill;
using quarvel::test::MakeData;
using quarvel::test::ProcessResult;
using quarvel::test::ReadBytes;
using quarvel::test::ReadText;
using quarvel::test::WriteBytes;
using quarvel::test::WriteText;
using quarvel::test::RunProcess;

const std::string kCiso = CISO_PATH;

// A fresh folder per test, removed afterwards.
class CisoTool : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_ = std::make_unique<quarvel::test::TempDir>("ciso-" + quarvel::test::CurrentTestName());
    dir_ = temp_->Path();
  }
  void TearDown() override { temp_.reset(); }
  std::string P(const std::string& name) const { return (dir_ / name).string(); }
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }
  ProcessResult Ciso(const std::vector<std::string>& args) { return RunProcess(kCiso, quarvel::test::InEnglish(args)); }

  std::unique_ptr<quarvel::test::TempDir> temp_;
  fs::path dir_;
};

// ---------------------------------------------------------------- round trips

TEST_F(CisoTool, RoundTripsExactly) {
  struct Case {
    size_t size;
    Fill fill;
  };
  for (Case c : {Case{0, Fill::Zeros}, Case{1, Fill::Text}, Case{2049, Fill::Noise}, Case{65536, Fill::Zeros},
                 Case{2048 * 700 + 13, Fill::Mixed}}) {
    const auto image = MakeData(c.size, c.fill);
    WriteBytes(P("in.iso"), image);
    for (const char* level : {"1", "9"}) {
      SCOPED_TRACE(std::to_string(c.size) + " bytes, level " + level);
      auto r = Ciso({level, P("in.iso"), P("out.cso")});
      ASSERT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(r.err, "");  // not a console: quiet
      EXPECT_EQ(r.out, "");
      r = Ciso({"0", P("out.cso"), P("back.iso")});
      ASSERT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(ReadBytes(P("back.iso")), image);
      EXPECT_EQ(Files(), (std::set<std::string>{"in.iso", "out.cso", "back.iso"}));
    }
  }
}

TEST_F(CisoTool, ReplacesAnExistingOutput) {
  const auto image = MakeData(10000, Fill::Text);
  WriteBytes(P("in.iso"), image);
  WriteText(P("out.cso"), "an older file, longer than what replaces it? no, but different");
  ASSERT_EQ(Ciso({"5", P("in.iso"), P("out.cso")}).exit_code, 0);
  ASSERT_EQ(Ciso({"0", P("out.cso"), P("back.iso")}).exit_code, 0);
  EXPECT_EQ(ReadBytes(P("back.iso")), image);
}

TEST_F(CisoTool, ThreadCountsGiveTheSameFile) {
  WriteBytes(P("in.iso"), MakeData(2048 * 500 + 5, Fill::Mixed));
  ASSERT_EQ(Ciso({"--threads=1", "9", P("in.iso"), P("a.cso")}).exit_code, 0);
  ASSERT_EQ(Ciso({"--threads=4", "9", P("in.iso"), P("b.cso")}).exit_code, 0);
  EXPECT_EQ(ReadBytes(P("a.cso")), ReadBytes(P("b.cso")));
}

// ---------------------------------------------------------------- consoles

#ifdef _WIN32
// Started in a console of its own (as the window starts it), a failing
// ciso waits for a key so that its message can be read; a succeeding one
// closes at once, and inside a script's or shell's console it never waits.
TEST_F(CisoTool, FailureHoldsItsOwnConsoleUntilAKey) {
  auto start = [](std::string line) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                               &si, &pi))
        << line;
    CloseHandle(pi.hThread);
    return pi;
  };
  auto exit_code = [](HANDLE h) {
    DWORD code = 99;
    GetExitCodeProcess(h, &code);
    CloseHandle(h);
    return code;
  };
  const std::string ciso = std::string("\"") + kCiso + "\"";

  PROCESS_INFORMATION ok = start(ciso + " --version");
  ASSERT_EQ(WaitForSingleObject(ok.hProcess, 20000), WAIT_OBJECT_0);
  EXPECT_EQ(exit_code(ok.hProcess), 0u);

  PROCESS_INFORMATION in_shell = start("cmd.exe /c \"" + ciso + " --lang=zh x y\"");
  ASSERT_EQ(WaitForSingleObject(in_shell.hProcess, 20000), WAIT_OBJECT_0);
  EXPECT_EQ(exit_code(in_shell.hProcess), 2u);

  PROCESS_INFORMATION failing = start(ciso + " --lang=zh x y");
  EXPECT_EQ(WaitForSingleObject(failing.hProcess, 3000), static_cast<DWORD>(WAIT_TIMEOUT));
  // A key pressed in its console ends the wait.
  FreeConsole();
  ASSERT_TRUE(AttachConsole(failing.dwProcessId));
  HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  INPUT_RECORD key{};
  key.EventType = KEY_EVENT;
  key.Event.KeyEvent.bKeyDown = TRUE;
  key.Event.KeyEvent.wRepeatCount = 1;
  key.Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
  key.Event.KeyEvent.uChar.UnicodeChar = L' ';
  DWORD written = 0;
  EXPECT_TRUE(WriteConsoleInputW(input, &key, 1, &written));
  CloseHandle(input);
  FreeConsole();
  ASSERT_EQ(WaitForSingleObject(failing.hProcess, 20000), WAIT_OBJECT_0);
  EXPECT_EQ(exit_code(failing.hProcess), 2u);
}
#endif

// ---------------------------------------------------------------- usage

// The user's language: Chinese with --lang=zh or a Chinese system, in the
// 8-bit text of the system when the output is not a console (UTF-8 here,
// GBK under a Chinese Windows).
TEST_F(CisoTool, SpeaksChineseWhenAsked) {
#ifdef _WIN32
  const std::string error = "\xB4\xED\xCE\xF3";  // 错误 in GBK
  if (GetACP() != 936) GTEST_SKIP() << "the code page cannot hold Chinese";
#else
  const std::string error = "错误";
#endif
  // Without --lang, the system's language decides: these tests run as a
  // Chinese user (LC_ALL=zh_CN.UTF-8; under wine the code page 936).
  auto r = RunProcess(kCiso, {"x", P("in.iso")});
  EXPECT_EQ(r.err.rfind("ciso: " + error + ": ", 0), 0u) << r.err;
  r = Ciso({"--lang=zh", "x", P("in.iso")});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err.rfind("ciso: " + error + ": ", 0), 0u) << r.err;
  r = Ciso({"--lang=zh", "--help"});
  EXPECT_NE(r.out.find("ciso [") , std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Usage"), std::string::npos) << r.out;
}

TEST_F(CisoTool, HelpAndVersion) {
  auto r = Ciso({"--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("Usage: ciso"), std::string::npos);
  r = Ciso({"--version"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "ciso " QUARVEL_VERSION " (Quarvel): disc images, ISO <-> CSO\n");
}

TEST_F(CisoTool, UsageErrorsExitWith2AndWriteNothing) {
  WriteBytes(P("in.iso"), MakeData(5000, Fill::Text));
  const std::string in = P("in.iso"), out = P("out.cso");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"9"},
      {"9", in},
      {"9", in, out, "extra"},
      {"", in, out},
      {"10", in, out},
      {"a", in, out},
      {" 9", in, out},
      {"9 ", in, out},
      {"-1", in, out},
      {"09", in, out},
      {"--threads=0", "9", in, out},
      {"--threads=x", "9", in, out},
      {"--fast", "9", in, out},
      {"9", "", out},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    auto r = Ciso(args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err.rfind("ciso: error: ", 0), 0u) << r.err;
    EXPECT_EQ(Files(), std::set<std::string>{"in.iso"});
  }
  auto r = Ciso({"x", in, out});
  EXPECT_NE(r.err.find("LEVEL must be a digit from 0 to 9"), std::string::npos) << r.err;
}

// ---------------------------------------------------------------- refusals

struct Refusal {
  const char* name;
  std::vector<std::string> args;  // "{d}" stands for the test's folder
  std::string message;            // stderr's first line but the newline, "{d}" as above
  std::set<std::string> files_after;
  int exit_code = 1;  // 2: a usage error, whose hint to --help follows the message
};

TEST_F(CisoTool, RefusalsLeaveOutputAlone) {
  // Fixtures: a plain file, a good CSO, a damaged and a cut one, a folder.
  const auto image = MakeData(2048 * 20, Fill::Text);
  WriteBytes(P("plain.iso"), image);
  ASSERT_EQ(Ciso({"9", P("plain.iso"), P("good.cso")}).exit_code, 0);
  auto cso = ReadBytes(P("good.cso"));
  auto damaged = cso;
  const uint32_t first = quarvel::common::LoadLE32(&damaged[24]);
  std::fill(damaged.begin() + first, damaged.begin() + first + 16, 0xFF);
  WriteBytes(P("damaged.cso"), damaged);
  auto cut = cso;
  cut.resize(cut.size() - 100);
  WriteBytes(P("cut.cso"), cut);
  fs::create_directory(dir_ / "folder");
  const std::set<std::string> fixtures = {"plain.iso", "good.cso", "damaged.cso", "cut.cso", "folder", "out"};
  const std::string sep = (dir_ / "x").string().substr(dir_.string().size(), 1);
  const std::string d = dir_.string();

  const std::vector<Refusal> cases = {
      {"missing input", {"9", d + sep + "nothing.iso", d + sep + "out"},
       "ciso: error: cannot open: no such file ({d}" + sep + "nothing.iso)", fixtures},
      {"input is a folder", {"9", d + sep + "folder", d + sep + "out"},
       "ciso: error: cannot open: is a directory ({d}" + sep + "folder)", fixtures},
      {"not CSO", {"0", d + sep + "plain.iso", d + sep + "out"},
       "ciso: error: not a CSO file ({d}" + sep + "plain.iso)", fixtures},
      {"damaged CSO", {"0", d + sep + "damaged.cso", d + sep + "out"},
       "ciso: error: damaged block 0: not valid deflate data ({d}" + sep + "damaged.cso)", fixtures},
      {"cut CSO", {"0", d + sep + "cut.cso", d + sep + "out"},
       "ciso: error: truncated or damaged CSO file: block 19 lies past the end of the file ({d}" + sep + "cut.cso)",
       fixtures},
      {"same file", {"9", d + sep + "plain.iso", d + sep + "plain.iso"},
       "ciso: error: input and output are the same file ({d}" + sep + "plain.iso)", fixtures, 2},
      {"same file, other spelling", {"0", d + sep + "good.cso", d + sep + "folder" + sep + ".." + sep + "good.cso"},
       "ciso: error: input and output are the same file ({d}" + sep + "folder" + sep + ".." + sep + "good.cso)", fixtures,
       2},
      {"output folder missing", {"9", d + sep + "plain.iso", d + sep + "none" + sep + "out"},
       "ciso: error: cannot create: no such file ({d}" + sep + "none" + sep + "out)", fixtures},
      {"output is a folder", {"9", d + sep + "plain.iso", d + sep + "folder"},
       "ciso: error: cannot write: is a directory ({d}" + sep + "folder)", fixtures},
#ifdef _WIN32
      {"same file, other case", {"9", d + sep + "plain.iso", d + sep + "PLAIN.ISO"},
       "ciso: error: input and output are the same file ({d}" + sep + "PLAIN.ISO)", fixtures, 2},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(P("out"), "keep me");
    auto r = Ciso(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    std::string expected = c.message;
    for (size_t at; (at = expected.find("{d}")) != std::string::npos;) expected.replace(at, 3, d);
    EXPECT_EQ(c.exit_code == 2 ? r.err.substr(0, r.err.find('\n') + 1) : r.err, expected + "\n");
    EXPECT_EQ(ReadText(P("out")), "keep me");
    EXPECT_EQ(Files(), c.files_after);
    EXPECT_EQ(ReadBytes(P("plain.iso")), image);
    EXPECT_EQ(ReadBytes(P("good.cso")), cso);
  }
}

#ifndef _WIN32
TEST_F(CisoTool, FullDiskFailsAndRemovesTheTemporaryFile) {
  // A file size limit makes writes fail the way a full disk does.
  WriteBytes(P("in.iso"), MakeData(1 << 20, Fill::Noise));
  WriteText(P("out.cso"), "keep me");
  quarvel::test::ProcessOptions limit;
  limit.file_size_limit = 256 << 10;
  auto r = RunProcess(kCiso, quarvel::test::InEnglish({"1", P("in.iso"), P("out.cso")}), limit);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "ciso: error: cannot write: file too large (" + P("out.cso") + ")\n");
  EXPECT_EQ(ReadText(P("out.cso")), "keep me");
  EXPECT_EQ(Files(), (std::set<std::string>{"in.iso", "out.cso"}));
}

TEST_F(CisoTool, InterruptRemovesTheTemporaryFile) {
  // Slow enough to be caught at work: level 9, one thread, 48 MB of text.
  WriteBytes(P("in.iso"), MakeData(48 << 20, Fill::Text));
  WriteText(P("out.cso"), "keep me");
  const pid_t pid = quarvel::test::StartProcess(kCiso, {"--threads=1", "9", P("in.iso"), P("out.cso")});
  // Wait for the output to be started, then press Ctrl+C: a temporary file
  // beside the target, or one without a name, open in that folder
  // ("DIR/#INODE (deleted)" among the process's files).
  const auto started = [&] {
    if (Files().size() == 3) return true;
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
      if (fs::read_symlink(fd.path(), ec).string().rfind(dir_.string() + "/#", 0) == 0) return true;
    return false;
  };
  bool seen = false;
  for (int i = 0; i < 2000 && !seen; ++i) {
    seen = started();
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(seen);
  ASSERT_TRUE(WIFSIGNALED(status)) << "finished before the interrupt";
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_EQ(ReadText(P("out.cso")), "keep me");
  EXPECT_EQ(Files(), (std::set<std::string>{"in.iso", "out.cso"}));
}
#endif

// ---------------------------------------------------------------- > 2 GiB

TEST_F(CisoTool, ImageOver2GiBRoundTripsWithIndexShift) {
  // A sparse image of 2 GiB + 12345 bytes: zeros but for marks every
  // 256 MiB, one across the 2 GiB line and one at the very end. Sparse
  // files and zero blocks keep this cheap; reading all of it back is not
  // (a few seconds here), so the check reads the marks and the zeros around
  // them, where a wrong offset or index shift would show.
  const uint64_t size = (uint64_t{1} << 31) + 12345;
  {
    std::ofstream f(P("big.iso"), std::ios::binary);
  }
  std::error_code ec;
  fs::resize_file(P("big.iso"), size, ec);
  if (ec) GTEST_SKIP() << "no large files here: " << ec.message();
  const auto marks = MakeData(6000, Fill::Mixed);
  std::vector<uint64_t> at = {(uint64_t{1} << 31) - 3000, size - marks.size()};
  for (uint64_t a = 0; a < size - marks.size(); a += 256 << 20) at.push_back(a + 777);
  {
    std::fstream f(P("big.iso"), std::ios::binary | std::ios::in | std::ios::out);
    for (uint64_t a : at) {
      f.seekp(static_cast<std::streamoff>(a));
      f.write(reinterpret_cast<const char*>(marks.data()), static_cast<std::streamsize>(marks.size()));
    }
  }
  auto r = Ciso({"1", P("big.iso"), P("big.cso")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<uint8_t> head(24);
  {
    std::ifstream f(P("big.cso"), std::ios::binary);
    f.read(reinterpret_cast<char*>(head.data()), 24);
  }
  EXPECT_EQ(quarvel::common::LoadLE64(&head[8]), size);
  EXPECT_EQ(head[21], 1);  // index shift
  EXPECT_LT(fs::file_size(P("big.cso")), uint64_t{32} << 20);

  r = Ciso({"0", P("big.cso"), P("back.iso")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(fs::file_size(P("back.iso")), size);
  std::ifstream back(P("back.iso"), std::ios::binary);
  const size_t margin = 70000;  // zeros checked on each side of a mark
  std::vector<uint8_t> got(marks.size() + 2 * margin);
  for (uint64_t a : at) {
    const uint64_t from = a >= margin ? a - margin : 0;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(got.size(), size - from));
    back.seekg(static_cast<std::streamoff>(from));
    back.read(reinterpret_cast<char*>(got.data()), static_cast<std::streamsize>(n));
    ASSERT_TRUE(back) << "at " << a;
    for (size_t i = 0; i < n; ++i) {
      const uint64_t pos = from + i;
      // Marks may overlap; the later one written wins, and every mark is the same bytes.
      bool in_mark = false;
      uint8_t want = 0;
      for (uint64_t m : at) {
        if (pos >= m && pos < m + marks.size()) {
          in_mark = true;
          want = marks[static_cast<size_t>(pos - m)];
        }
      }
      ASSERT_EQ(got[i], in_mark ? want : 0) << "differs at " << pos;
    }
  }
}

}  // namespace
