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
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "support/console.h"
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
// Started in a console of its own (as the window starts it), ciso keeps the
// console open at the end so that its last lines can be read: after a
// failure until a key, after a conversion or a check that worked for 10 s
// counted down, or until a key. Inside a script's or a shell's console it
// never waits, and --version does not.
TEST_F(CisoTool, OwnConsoleStaysOpenUntilReadButAShellsNever) {
  using quarvel::test::ConsoleChild;
  WriteBytes(P("in.iso"), MakeData(2048 * 40, Fill::Mixed));
  ASSERT_EQ(Ciso({"9", P("in.iso"), P("in.cso")}).exit_code, 0);

  // Done: still there after 3 s, gone when the countdown ends.
  ConsoleChild done(kCiso, {"--lang=zh", "0", P("in.cso"), P("done.iso")});
  EXPECT_FALSE(done.EndsWithin(3000));
  EXPECT_EQ(ReadBytes(P("done.iso")), ReadBytes(P("in.iso")));  // the work is over, only the console waits
  ASSERT_TRUE(done.EndsWithin(12000));
  EXPECT_EQ(done.ExitCode(), 0u);

  // A check that found nothing wrong, and a failure: a key closes them.
  struct Case {
    std::vector<std::string> args;
    unsigned long exit_code;
  };
  for (const Case& c : {Case{{"--check", P("in.cso")}, 0}, Case{{"--lang=zh", "x", "y"}, 2}}) {
    SCOPED_TRACE(c.args[0]);
    ConsoleChild child(kCiso, c.args);
    EXPECT_FALSE(child.EndsWithin(3000));
    EXPECT_TRUE(child.PressKey());
    ASSERT_TRUE(child.EndsWithin(3000));
    EXPECT_EQ(child.ExitCode(), c.exit_code);
  }

  // Gone at once: inside a shell, and --version.
  const std::string ciso = "\"" + kCiso + "\"";
  const std::string in_shell = "cmd.exe /c \"" + ciso + " 9 \"" + P("in.iso") + "\" \"" + P("shell.cso") + "\"\"";
  const std::vector<std::pair<std::string, unsigned long>> at_once = {
      {in_shell, 0}, {"cmd.exe /c \"" + ciso + " --lang=zh x y\"", 2}, {ciso + " --version", 0}};
  for (const auto& [line, exit_code] : at_once) {
    SCOPED_TRACE(line);
    ConsoleChild child(line);
    ASSERT_TRUE(child.EndsWithin(5000));
    EXPECT_EQ(child.ExitCode(), exit_code);
  }
  EXPECT_TRUE(quarvel::test::Exists(P("shell.cso")));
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
  EXPECT_EQ(r.err, "ciso: error: bad level 'x': give 1 (fastest) to 9 (smallest) to compress, 0 to decompress\n"
                   "Try 'ciso --help' for more information.\n");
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

// --check reads every block, but a block that did not compress is kept as
// it is, with no check value: damage inside it cannot be seen. The report
// says how many such blocks there are, and its last line names the file.
TEST_F(CisoTool, CheckNamesTheBlocksItCouldNotCheck) {
  WriteBytes(P("text.iso"), MakeData(2048 * 20, Fill::Text));
  WriteBytes(P("mixed.iso"), MakeData(2048 * 20, Fill::Mixed));  // every third block noise
  ASSERT_EQ(Ciso({"9", P("text.iso"), P("text.cso")}).exit_code, 0);
  ASSERT_EQ(Ciso({"9", P("mixed.iso"), P("mixed.cso")}).exit_code, 0);
  // Damage inside a stored block (one of noise: blocks 1, 4, 7, ...).
  auto cso = ReadBytes(P("mixed.cso"));
  const uint32_t entry = quarvel::common::LoadLE32(&cso[24 + 4 * 4]);
  ASSERT_NE(entry & 0x80000000u, 0u) << "block 4 is stored as it is";
  const size_t at = size_t{entry & 0x7FFFFFFFu} << cso[21];
  for (size_t i = 0; i < 600; ++i) cso[at + 100 + i] ^= 0x5A;
  WriteBytes(P("damaged.cso"), cso);

  struct Case {
    std::string file;
    std::string out;
  };
  const std::string plays = " blocks: 20 in shape: this file plays on the device\n";
  const std::string stored = "7 blocks are stored uncompressed; damage inside them cannot be detected\n";
  for (const Case& c : {Case{P("text.cso"), P("text.cso") + ": 20" + plays},
                        Case{P("mixed.cso"), stored + P("mixed.cso") + ": 20" + plays},
                        Case{P("damaged.cso"), stored + P("damaged.cso") + ": 20" + plays}}) {
    SCOPED_TRACE(c.file);
    const auto r = Ciso({"--check", c.file});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
  const auto r = Ciso({"--lang=zh", "--check", P("mixed.cso")});
#ifdef _WIN32
  if (GetACP() == 936) {
    EXPECT_EQ(r.out.rfind("\xD3\xD0 7 \xBF\xE9", 0), 0u) << r.out;  // "有 7 块" in GBK
  }
#else
  EXPECT_EQ(r.out.rfind("有 7 块未经压缩按原样存储，其中的损坏无法检测出来\n", 0), 0u) << r.out;
#endif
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
