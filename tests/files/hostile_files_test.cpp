// Both converters, run as processes, against hostile files and odd file
// kinds: outputs that are devices, named pipes, sockets, links, "-",
// read-only files, streams of a process (/dev/stdout, /proc/self/fd/1) or
// Windows device names; inputs of no known size (/proc files among them)
// and named pipes with no writer (refused at once, never waited on); the mode
// of a replaced file; target names as long as the system allows; signals,
// a reader of the messages that goes away and a file size limit; and
// temporary files left by killed runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hostile_fixture.h"
#include "support/files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using quarvel::test::Child;
using quarvel::test::Conversion;
using quarvel::test::Conversions;
using quarvel::test::HostileFiles;
using quarvel::test::kCiso;
using quarvel::test::kCisoTestBuild;
using quarvel::test::kMydax;
using quarvel::test::kMydaxTestBuild;
using quarvel::test::MakeImage;
using quarvel::test::ProcessResult;
using quarvel::test::ReadText;
using quarvel::test::With;
using quarvel::test::WriteText;

#ifdef _WIN32
// The leftovers test passes this to Child::Kill, so the run ends with no chance to remove its own
// temporary file and leaves it behind.
constexpr int kHardKill = 9;  // Child::Kill ends the process at once on Windows whatever is asked
// The expected refusal of "-"; the suggested spelling of a file named - uses each system's path
// separator, so the text differs between builds.
const char kDashOut[] = "cannot write to standard output: give the name of a file (for a file named -, write .\\-)";
const char kDashIn[] = "cannot read standard input: give the name of a file (for a file named -, write .\\-)";
#else
// SIGKILL cannot be caught, so a run ended with it runs none of its own cleanup.
constexpr int kHardKill = SIGKILL;
const char kDashOut[] = "cannot write to standard output: give the name of a file (for a file named -, write ./-)";
const char kDashIn[] = "cannot read standard input: give the name of a file (for a file named -, write ./-)";
#endif
// Every input case but "-" expects this same refusal, whether the input is a device, a pipe, a
// socket or a /proc or /sys file.
const char kNoKnownSize[] = "cannot read: not a file of known size";
// Shared by the output, information-file and read-only-target tests, all of which make a file
// readable by everyone and writable by no one.
const char kReadOnly[] = "cannot replace: access denied (read-only file)";

// Gives the owner write permission back so the cleanup loop can remove a file a case left
// read-only; errors land in ec and are ignored.
void MakeWritable(const fs::path& p) {
  std::error_code ec;
  // A link is left as it is: fs::permissions follows links by default and would change the file
  // the link points to.
  if (fs::is_symlink(fs::symlink_status(p, ec))) return;
  // Devices, pipes and sockets get no change; only regular files and folders do.
  if (fs::is_regular_file(fs::symlink_status(p, ec)) || fs::is_directory(fs::symlink_status(p, ec)))
    fs::permissions(p, fs::perms::owner_write, fs::perm_options::add, ec);
}

#ifdef _WIN32
// The name in this program's ANSI code page (which the converters share),
// empty when the code page cannot hold it.
std::string Ansi(const std::wstring& name) {
  // Set by the call when some character had no exact match in the code page.
  BOOL lossy = FALSE;
  // 64 bytes is ample for the short device names this is used for.
  char bytes[64];
  // WC_NO_BEST_FIT_CHARS keeps a character the code page lacks from being swapped for a
  // similar-looking one; such a swap is reported through lossy instead.
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.c_str(), static_cast<int>(name.size()), bytes,
                                    sizeof bytes, nullptr, &lossy);
  // An empty name makes the test loop skip the case with a note.
  return n > 0 && !lossy ? std::string(bytes, static_cast<size_t>(n)) : std::string();
}
#else
// lstat, not stat, so a link is judged as a link and not by what it points to; the intact checks
// use this to see the node still exists with its kind.
bool IsKind(const fs::path& p, mode_t kind) {
  struct stat st {};
  // S_IFMT keeps only the file-type bits, which are then compared with S_IFCHR, S_IFIFO, S_IFSOCK
  // or S_IFLNK.
  return lstat(p.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

// Makes a character device node like /dev/null; false where that is not
// allowed (not root, or a file system mounted nodev still allows making it).
bool MakeNullDevice(const fs::path& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }

// Binding a Unix socket creates a socket node at p; the node stays on disk after the descriptor is
// closed, which is all the tests need.
bool MakeSocket(const fs::path& p) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path is a fixed array that also needs room for the terminating zero, hence >=; a longer
  // path cannot be bound, and the case is skipped.
  if (p.string().size() >= sizeof addr.sun_path) return false;
  std::strcpy(addr.sun_path, p.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  // The node appears only if socket and bind both succeed.
  const bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (fd >= 0) close(fd);
  return ok;
}
#endif

// ---------------------------------------------------------------- outputs

struct OutputCase {
  // Shown in SCOPED_TRACE and in the skip note.
  const char* what;
  // Makes what stands at the output's place; returns the name to give as
  // OUT, empty when this system cannot make it.
  std::function<std::string(const fs::path& dir)> make;
  // Expected between "TOOL: error: " and " (OUT)" on standard error.
  std::string message;
  // Still what it was after the refusal.
  std::function<bool(const fs::path& dir)> intact;
};

// Each case puts something at the output's place, runs every conversion against it, and expects
// exit 1, the exact message, the thing untouched and no file added or removed.
TEST_F(HostileFiles, OutputsThatAreNotRegularFilesAreRefusedAndLeftAlone) {
  // For names that exist nowhere on disk (- and the device names): nothing must have been created.
  const auto unchanged = [this](const fs::path&) { return Files() == fixtures_; };
  std::vector<OutputCase> cases = {
      {"-", [](const fs::path&) { return std::string("-"); }, kDashOut, unchanged},
      {"a read-only file",
       [](const fs::path& d) {
         // The old contents are checked afterwards by this case's intact test.
         WriteText((d / "old.out").string(), "keep me");
         // Read for owner, group and others, write for no one.
         fs::permissions(d / "old.out", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return std::string("old.out");
       },
       kReadOnly, [](const fs::path& d) { return ReadText((d / "old.out").string()) == "keep me"; }},
#ifdef _WIN32
      {"NUL", [](const fs::path&) { return std::string("NUL"); }, "cannot write: not a regular file (a device name)",
       unchanged},
      {"CON", [](const fs::path&) { return std::string("CON"); }, "cannot write: not a regular file (a device name)",
       unchanged},
      {"COM1", [](const fs::path&) { return std::string("COM1"); }, "cannot write: not a regular file (a device name)",
       unchanged},
      {"nul with an extension", [](const fs::path&) { return std::string("nul.cso"); },
       "cannot write: not a regular file (a device name)", unchanged},
      {"Aux in a folder", [](const fs::path& d) { return (d / "Aux.iso").string(); },
       "cannot write: not a regular file (a device name)", unchanged},
      // COM and LPT with a superscript digit are devices too: in the ANSI
      // code page, and in UTF-8 (as once the converters read paths so).
      {"COM\u00B9", [](const fs::path&) { return Ansi(L"COM\u00B9"); }, "cannot write: not a regular file (a device name)",
       unchanged},
      {"lpt\u00B3 with an extension", [](const fs::path&) { return Ansi(L"lpt\u00B3.cso"); },
       "cannot write: not a regular file (a device name)", unchanged},
      {"Com\u00B2 in UTF-8", [](const fs::path&) { return std::string("Com\xC2\xB2"); },
       "cannot write: not a regular file (a device name)", unchanged},
#else
      {"a character device",
       [](const fs::path& d) { return MakeNullDevice(d / "dev") ? std::string("dev") : std::string(); },
       "cannot write: not a regular file (a device, pipe or socket)",
       [](const fs::path& d) { return IsKind(d / "dev", S_IFCHR); }},
      {"a link to a character device",
       [](const fs::path& d) {
         // Without the device there is no link made either; the whole case is skipped.
         if (!MakeNullDevice(d / "dev")) return std::string();
         // The link's relative target "dev" resolves from d itself.
         fs::create_symlink("dev", d / "devlink");
         return std::string("devlink");
       },
       "cannot write: not a regular file (a device, pipe or socket)",
       [](const fs::path& d) { return IsKind(d / "dev", S_IFCHR) && IsKind(d / "devlink", S_IFLNK); }},
      {"a named pipe",
       [](const fs::path& d) { return mkfifo((d / "fifo").c_str(), 0666) == 0 ? std::string("fifo") : std::string(); },
       "cannot write: not a regular file (a device, pipe or socket)",
       [](const fs::path& d) { return IsKind(d / "fifo", S_IFIFO); }},
      {"a socket", [](const fs::path& d) { return MakeSocket(d / "sock") ? std::string("sock") : std::string(); },
       "cannot write: not a regular file (a device, pipe or socket)",
       [](const fs::path& d) { return IsKind(d / "sock", S_IFSOCK); }},
#endif
  };
  // Each case runs both conversions against the same node, then the directory is cleaned before
  // the next case.
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Made before the snapshot, so the node counts among the files that must still be there after
    // the refusal.
    const std::string out = c.make(dir_);
    // Empty when the system cannot make it, e.g. mknod without root; the case is skipped with a
    // printed note rather than failed.
    if (out.empty()) {
      std::printf("skipped: cannot make %s here\n", c.what);
      continue;
    }
    // Fixtures plus whatever this case made.
    const std::set<std::string> before = Files();
    for (const Conversion& conv : Conversions()) {
      SCOPED_TRACE(conv.what);
      // The last argument bounds the run, so a converter that blocks, e.g. opening a named pipe
      // for writing with no reader, shows up as timed_out instead of hanging the suite.
      const ProcessResult r = Run(conv, conv.input, out, 30);
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.exit_code, 1);
      // E.g. "ciso: error: cannot write: not a regular file (a device, pipe or socket) (fifo)".
      EXPECT_EQ(r.err, conv.tool + ": error: " + c.message + " (" + out + ")\n");
      EXPECT_TRUE(c.intact(dir_));
      // Neither converter may leave a temporary file or remove what stood there.
      EXPECT_EQ(Files(), before);
    }
    // Back to the fixtures for the next case.
    for (const std::string& name : Files()) {
      if (fixtures_.count(name)) continue;
      // Without this the read-only old.out might not be removable.
      MakeWritable(P(name));
      fs::remove(P(name));
    }
  }
}

// ---------------------------------------------------------------- inputs

struct InputCase {
  // Shown in SCOPED_TRACE and in the skip note.
  const char* what;
  std::function<std::string(const fs::path& dir)> make;  // the name to give as IN, empty: cannot make it here
  // Expected between "TOOL: error: " and " (IN)".
  std::string message;
};

// A refusal must come at once: an input that would need waiting, such as a pipe with no writer,
// otherwise shows up as timed_out.
TEST_F(HostileFiles, InputsOfNoKnownSizeAreRefusedAtOnce) {
  std::vector<InputCase> cases = {
      {"-", [](const fs::path&) { return std::string("-"); }, kDashIn},
#ifdef _WIN32
      {"NUL", [](const fs::path&) { return std::string("NUL"); }, kNoKnownSize},
      {"CON", [](const fs::path&) { return std::string("CON"); }, kNoKnownSize},
      {"COM1", [](const fs::path&) { return std::string("COM1"); }, kNoKnownSize},
      {"nul with an extension", [](const fs::path&) { return std::string("nul.iso"); }, kNoKnownSize},
      {"the device namespace", [](const fs::path&) { return std::string("\\\\.\\NUL"); }, kNoKnownSize},
      {"LPT\u00B9", [](const fs::path&) { return Ansi(L"LPT\u00B9"); }, kNoKnownSize},
      {"com\u00B3 in UTF-8 with an extension", [](const fs::path&) { return std::string("com\xC2\xB3.iso"); },
       kNoKnownSize},
#else
      {"/dev/zero", [](const fs::path&) { return std::string("/dev/zero"); }, kNoKnownSize},
      // Opening it for reading would wait for a writer for ever.
      {"a named pipe with no writer",
       [](const fs::path& d) { return mkfifo((d / "fifo").c_str(), 0666) == 0 ? std::string("fifo") : std::string(); },
       kNoKnownSize},
      {"a character device",
       [](const fs::path& d) { return MakeNullDevice(d / "dev") ? std::string("dev") : std::string(); }, kNoKnownSize},
      {"a socket", [](const fs::path& d) { return MakeSocket(d / "sock") ? std::string("sock") : std::string(); },
       kNoKnownSize},
      // Regular files of size 0 (or a made-up one) to stat, views of the
      // system made as they are read.
      {"/proc/cpuinfo", [](const fs::path&) { return std::string("/proc/cpuinfo"); }, kNoKnownSize},
      {"/proc/self/status", [](const fs::path&) { return std::string("/proc/self/status"); }, kNoKnownSize},
      {"a file of /sys",
       [](const fs::path&) {
         // Present only on kernels built with this option; otherwise the case is skipped.
         const std::string p = "/sys/kernel/mm/transparent_hugepage/enabled";
         return fs::exists(p) ? p : std::string();
       },
       kNoKnownSize},
#endif
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Made before the snapshot, so the node is among the files expected to remain.
    const std::string in = c.make(dir_);
    if (in.empty()) {
      std::printf("skipped: cannot make %s here\n", c.what);
      continue;
    }
    const std::set<std::string> before = Files();
    for (const Conversion& conv : Conversions()) {
      SCOPED_TRACE(conv.what);
      // 20 is the time limit checked through timed_out below; "out.img" must never be created.
      const ProcessResult r = Run(conv, in, "out.img", 20);
      EXPECT_FALSE(r.timed_out) << "still waiting after 20 s";
      EXPECT_EQ(r.exit_code, 1);
      // The path shown is IN exactly as given, e.g. "(/proc/cpuinfo)".
      EXPECT_EQ(r.err, conv.tool + ": error: " + c.message + " (" + in + ")\n");
      EXPECT_EQ(Files(), before);
    }
    // No case here leaves a read-only file, so plain removal is enough.
    for (const std::string& name : Files())
      if (!fixtures_.count(name)) fs::remove(P(name));
  }
}

// ---------------------------------------------------------------- terminals

TEST_F(HostileFiles, ControlCharactersOfAPathNeverReachTheTerminal) {
  // ESC ] 0 ; TITLE BEL would set the terminal's title.
  const std::string in = "a\x1b]0;TITLE\x07" "b.iso";
  // The input does not exist, so each run fails and its message names the path.
  for (const Conversion& conv : Conversions()) {
    SCOPED_TRACE(conv.what);
    // Both languages, so every translation of the message escapes the path too.
    for (const char* lang : {"--lang=en", "--lang=zh"}) {
      const ProcessResult r = Run(conv.program, {lang, conv.flag, in, "out.x"});
      EXPECT_EQ(r.exit_code, 1);
      // No raw ESC or BEL byte may reach standard error.
      EXPECT_EQ(r.err.find_first_of("\x1b\x07"), std::string::npos) << r.err;
      // The control bytes appear as \x1b and \x07, lower-case hex, inside the parentheses that
      // name the path.
      EXPECT_NE(r.err.find("(a\\x1b]0;TITLE\\x07b.iso)\n"), std::string::npos) << r.err;
    }
  }
}

// ---------------------------------------------------------------- --check

TEST_F(HostileFiles, CheckTakesOneFileAndRefusesASecondOne) {
  // A damaged file first: checking only the second would say "plays".
  for (const auto& [program, tool, good] : {std::tuple{kCiso, "ciso", "image.cso"}, std::tuple{kMydax, "mydax", "image.dax"}}) {
    // The same check runs for each converter with its own good file.
    SCOPED_TRACE(tool);
    std::string damaged = ReadText(P(good));
    // Cutting 10 bytes off the end makes the file damaged, so checking it would fail.
    damaged.resize(damaged.size() - 10);
    WriteText(P("damaged"), damaged);
    // Both spellings of the option: a separate argument and the =FILE form.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--check", "damaged", "--check", good}, {"--check=damaged", "--check=" + std::string(good)}}) {
      const ProcessResult r = Run(program, args);
      // 2, not the 1 the file-level refusals in this document expect.
      EXPECT_EQ(r.exit_code, 2);
      // Nothing on standard output: no check of either file was begun.
      EXPECT_EQ(r.out, "");
      // Only the first line of standard error is compared; anything after it is free.
      EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
                std::string(tool) + ": error: --check takes one file, given twice ('damaged' and '" + good +
                    "'): check each file in a run of its own\n");
    }
  }
}

// ---------------------------------------------------------------- information file

TEST_F(HostileFiles, MydaxRefusesAnInformationFileItCannotWriteBeforeAnyWork) {
  // An existing read-only information file must stay as it is.
  WriteText(P("old.txt"), "keep me");
  fs::permissions(P("old.txt"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // A folder given as the information file.
  fs::create_directory(P("folder"));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"folder", "cannot write: is a directory"},
      {"old.txt", kReadOnly},
#ifdef _WIN32
      {"NUL", "cannot write: not a regular file (a device name)"},
      {"CON.txt", "cannot write: not a regular file (a device name)"},
      {"nowhere\\info.txt", "cannot create: no such file"},
#else
      {"/dev/null", "cannot write: not a regular file (a device, pipe or socket)"},
      {"/nonexistent/info.txt", "cannot create: no such file"},
#endif
  };
  // Includes old.txt and folder, so any new file, x.dax above all, fails the comparison.
  const std::set<std::string> before = Files();
  for (const auto& [info, message] : cases) {
    SCOPED_TRACE(info);
    // Had the work been done first, the DAX file would be there.
    const ProcessResult r = Run(kMydax, {"-L9", "image.iso", "x.dax", info});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "mydax: error: " + message + " (" + info + ")\n");
    // x.dax must be absent: the information file is checked before any conversion begins.
    EXPECT_EQ(Files(), before);
  }
}

// ---------------------------------------------------------------- read-only

TEST_F(HostileFiles, ReadOnlyTargetIsRefusedBeforeAnyWork) {
  // A large input: had the work been done first, the refusal would come
  // late; the message must come before the output is even started.
  WriteText(P("big.iso"), MakeImage(24 << 20, 2));
  // Read for all, write for none, so replacing it must be refused.
  WriteText(P("old.out"), "keep me");
  fs::permissions(P("old.out"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  for (const auto& [program, tool, flag] :
       {std::tuple{kCisoTestBuild, "ciso", "9"}, std::tuple{kMydaxTestBuild, "mydax", "-L9"}}) {
    SCOPED_TRACE(tool);
    // No temporary file (one with a name: the test build) ever appears
    // beside it.
    const std::set<std::string> before = Files();
    // The test build names its temporary file, so any output started would show in the listing.
    const std::unique_ptr<Child> child = StartNamed(program, {"--threads=1", flag, "big.iso", "old.out"});
    bool started = false;
    while (child->Running() && !started) started = Files() != before;
    EXPECT_FALSE(started) << "an output was started";
    // Waits at most 60 seconds.
    const ProcessResult r = child->Wait(60);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, std::string(tool) + ": error: " + kReadOnly + " (old.out)\n");
    EXPECT_EQ(ReadText(P("old.out")), "keep me");
  }
}

// ---------------------------------------------------------------- long names

TEST_F(HostileFiles, TargetNamesAsLongAsTheSystemAllows) {
  // 255 bytes is the usual limit on one name for Linux file systems and NTFS; each length must
  // still convert with exit 0.
  for (size_t length : {200u, 244u, 250u, 255u}) {
    // length - 4 'n's plus ".out" gives exactly length bytes, e.g. 255 is 251 'n's and ".out".
    const std::string name = std::string(length - 4, 'n') + ".out";
    SCOPED_TRACE(length);
    for (const Conversion& conv : Conversions()) {
      SCOPED_TRACE(conv.what);
      const ProcessResult r = Run(conv, conv.input, name);
      EXPECT_EQ(r.exit_code, 0) << r.err;
      // Only the target is added: no temporary file stays beside it.
      EXPECT_EQ(Files(), With(fixtures_, {name}));
      fs::remove(P(name));
    }
  }
}

// ---------------------------------------------------------------- leftovers

TEST_F(HostileFiles, TemporaryFilesOfKilledRunsAreRemovedByTheNextRunLiveOnesKept) {
  // Large enough that the slow run is still writing when the other runs are done.
  WriteText(P("big.iso"), MakeImage(48 << 20, 3));
  WriteText(P("small.iso"), MakeImage(5000, 4));
  // The baseline for spotting the slow run's temporary file.
  const std::set<std::string> inputs = With(fixtures_, {"big.iso", "small.iso"});
  for (const auto& [program, test_build, flag] :
       {std::tuple{kCiso, kCisoTestBuild, "9"}, std::tuple{kMydax, kMydaxTestBuild, "-L9"}}) {
    SCOPED_TRACE(program);
    // The lowest level in each tool's own syntax: "9" becomes "1", "-L9" becomes "-L1".
    const std::string fast = flag == std::string("9") ? "1" : "-L1";
    // A slow run writing out.x, alive while another run replaces out.x (the
    // test build: its temporary file has a name the whole run).
    const std::unique_ptr<Child> slow = StartNamed(test_build, {"--threads=1", flag, "big.iso", "out.x"});
    // The name of the temporary file that shows up beyond inputs; empty if none shows up.
    const std::string slowTemp = WaitForNewTemporary(inputs);
    ASSERT_FALSE(slowTemp.empty());
    // The shipped build replaces out.x while the slow run is still writing it.
    ProcessResult r = Run(program, {fast, "small.iso", "out.x"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // If the slow run had ended, the check below would prove nothing about live runs.
    ASSERT_TRUE(slow->Running()) << "the slow run ended before the check";
    // A temporary file of a live run must never be taken for a leftover.
    EXPECT_TRUE(fs::exists(P(slowTemp))) << "a live run's temporary file was removed";
    // Killed outright, it leaves its temporary file.
    slow->Kill(kHardKill);
    // The wait reaps the child; its result is not needed.
    slow->Wait(60);
    // A killed run had no chance to clean up; the file is the leftover the next run must find.
    ASSERT_TRUE(fs::exists(P(slowTemp)));
    // Another killed run, writing another target.
    const std::set<std::string> now = Files();
    // The snapshot includes slowTemp, so the temporary file found next is the new run's.
    const std::unique_ptr<Child> other = StartNamed(test_build, {"--threads=1", flag, "big.iso", "other.x"});
    const std::string otherTemp = WaitForNewTemporary(now);
    ASSERT_FALSE(otherTemp.empty());
    other->Kill(kHardKill);
    other->Wait(60);
    ASSERT_TRUE(fs::exists(P(otherTemp)));
    // The next run writing out.x removes out.x's leftover only.
    r = Run(program, {fast, "small.iso", "out.x"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(fs::exists(P(slowTemp)));
    EXPECT_TRUE(fs::exists(P(otherTemp)));
    // Writing other.x clears its leftover in turn.
    r = Run(program, {fast, "small.iso", "other.x"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Both leftovers are gone: only the inputs and the two outputs remain.
    EXPECT_EQ(Files(), With(inputs, {"out.x", "other.x"}));
    fs::remove(P("out.x"));
    fs::remove(P("other.x"));
  }
}

#ifndef _WIN32

// ---------------------------------------------------------------- links

struct LinkCase {
  // Shown in SCOPED_TRACE.
  const char* what;
  // Builds the link and any file it names inside the test folder.
  std::function<void(const fs::path& dir)> make;
  std::string out;                                          // the name given as OUT
  std::string final;                                        // the file that receives the data
  // The text read_symlink must still give after the run.
  std::vector<std::pair<std::string, std::string>> links;  // each link and what it must still say
};

// A run through a link must write into the file it finally names and leave every link as a link
// with its text unchanged.
TEST_F(HostileFiles, LinkedOutputsWriteIntoTheFileTheyNameAndStayLinks) {
  // Folders for the cases that link from one folder into another; cleanup keeps them.
  fs::create_directories(P("a"));
  fs::create_directories(P("b"));
  const std::vector<LinkCase> cases = {
      {"link to a file",
       [](const fs::path& d) {
         WriteText((d / "real.out").string(), "old");
         fs::create_symlink("real.out", d / "link.out");
       },
       "link.out", "real.out", {{"link.out", "real.out"}}},
      {"dangling link", [](const fs::path& d) { fs::create_symlink("new.out", d / "link.out"); }, "link.out",
       "new.out", {{"link.out", "new.out"}}},
      {"relative link into another folder",
       [](const fs::path& d) {
         WriteText((d / "b/real.out").string(), "old");
         // The relative target resolves from a, the link's own folder.
         fs::create_symlink("../b/real.out", d / "a/link.out");
       },
       "a/link.out", "b/real.out", {{"a/link.out", "../b/real.out"}}},
      {"absolute dangling link into another folder",
       [](const fs::path& d) { fs::create_symlink(d / "b/new.out", d / "a/link.out"); }, "a/link.out", "b/new.out",
       {{"a/link.out", (dir_ / "b/new.out").string()}}},
      {"chain of two links",
       [](const fs::path& d) {
         WriteText((d / "b/real.out").string(), "old");
         // link.out points to b/mid.out, whose relative target "real.out" resolves inside b,
         // giving b/real.out.
         fs::create_symlink("b/mid.out", d / "link.out");
         fs::create_symlink("real.out", d / "b/mid.out");
       },
       "link.out", "b/real.out", {{"link.out", "b/mid.out"}, {"b/mid.out", "real.out"}}},
  };
  for (const Conversion& conv : Conversions()) {
    SCOPED_TRACE(conv.what);
    // The output written straight to a plain name is the reference each linked output must equal.
    ASSERT_EQ(Run(conv, conv.input, "direct.out").exit_code, 0);
    const std::string expected = ReadText(P("direct.out"));
    fs::remove(P("direct.out"));
    for (const LinkCase& c : cases) {
      SCOPED_TRACE(c.what);
      c.make(dir_);
      // Taken after make, so the links and any existing target are part of it.
      const std::set<std::string> before = Files();
      const ProcessResult r = Run(conv, conv.input, c.out);
      EXPECT_EQ(r.exit_code, 0) << r.err;
      // Each link still exists and says what it said.
      for (const auto& [link, says] : c.links) {
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(P(link)))) << link;
        if (fs::is_symlink(fs::symlink_status(P(link)))) {
          EXPECT_EQ(fs::read_symlink(P(link)).string(), says);
        }
      }
      // The final file is a regular file, not a link swapped in.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(P(c.final))));
      EXPECT_EQ(ReadText(P(c.final)), expected);
      // For a dangling link the target is the one new name; for an existing target the listing
      // must be unchanged.
      EXPECT_EQ(Files(), With(before, {c.final}));  // and nothing else, beside the link or the file
      // The folders a and b stay for the next case.
      for (const std::string& name : Files())
        if (!fixtures_.count(name) && name != "a" && name != "b") fs::remove(P(name));
    }
  }
}

// ---------------------------------------------------------------- modes

TEST_F(HostileFiles, ReplacedFilesKeepTheirModeNewFilesGetTheUsualOne) {
  struct Case {
    const char* what;
    // Also applied to the existing file before the run.
    int existing;  // mode of the file replaced, -1: none
    mode_t umask;
    // Mode bits the output must have afterwards.
    int expected;
    // chown to another user needs root, so this case is skipped for others.
    bool otherOwner;  // the file replaced belongs to another user (run as root only)
  };
  const Case cases[] = {
      {"0600 stays 0600", 0600, 022, 0600, false},
      {"0640 stays 0640", 0640, 077, 0640, false},
      {"0755 stays 0755", 0755, 077, 0755, false},
      {"new file, umask 022", -1, 022, 0644, false},
      {"new file, umask 027", -1, 027, 0640, false},
      {"another user's 0600 file stays theirs", 0600, 022, 0600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without root the file could not be given to another owner.
    if (c.otherOwner && geteuid() != 0) continue;
    for (const Conversion& conv : Conversions()) {
      SCOPED_TRACE(conv.what);
      if (c.existing >= 0) {
        WriteText(P("t.out"), "old");
        // The mode set exactly, with no umask involved.
        fs::permissions(P("t.out"), static_cast<fs::perms>(c.existing));
        if (c.otherOwner) {
          // Arbitrary ids; no user or group need exist under them.
          ASSERT_EQ(chown(P("t.out").c_str(), 4321, 4322), 0);
        }
      }
      // The child inherits the umask, so it is set only around the run and restored right after. A
      // new file gets 0666 & ~022 = 0644 or 0666 & ~027 = 0640; an existing 0640 under umask 077
      // must still be 0640, so the mode comes from the file replaced.
      const mode_t saved = umask(c.umask);
      const ProcessResult r = Run(conv, conv.input, "t.out");
      umask(saved);
      EXPECT_EQ(r.exit_code, 0) << r.err;
      struct stat st {};
      ASSERT_EQ(stat(P("t.out").c_str(), &st), 0);
      // 07777 takes in setuid, setgid and sticky as well as the permission bits.
      EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(c.expected));
      // The file was replaced, not left alone.
      EXPECT_NE(ReadText(P("t.out")), "old");
      if (c.otherOwner) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
      }
      EXPECT_EQ(Files(), With(fixtures_, {"t.out"}));
      fs::remove(P("t.out"));
    }
  }
}

// ---------------------------------------------------------------- signals

TEST_F(HostileFiles, SignalsThatEndARunRemoveItsTemporaryFile) {
  // Large enough that the run is still writing when the signal comes.
  WriteText(P("big.iso"), MakeImage(48 << 20, 5));
  // The target that each interrupted run must leave untouched.
  WriteText(P("out.x"), "keep me");
  const std::set<std::string> before = Files();
  // Each signal whose default action ends the process, SIGPIPE included.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    for (const auto& [program, flag] : {std::pair{kCisoTestBuild, "9"}, std::pair{kMydaxTestBuild, "-L9"}}) {
      SCOPED_TRACE(std::string(program) + ", signal " + std::to_string(sig));
      // The test build, whose temporary file has a name to remove.
      const std::unique_ptr<Child> child = StartNamed(program, {"--threads=1", flag, "big.iso", "out.x"});
      // The signal is sent only once the temporary file exists, so there is something to remove.
      ASSERT_FALSE(WaitForNewTemporary(before).empty());
      child->Kill(sig);
      const ProcessResult r = child->Wait(60);
      // The run must end by the same signal rather than with an exit code.
      EXPECT_EQ(r.signal, sig) << "exit " << r.exit_code;
      EXPECT_EQ(ReadText(P("out.x")), "keep me");
      // The temporary file is gone and nothing else changed.
      EXPECT_EQ(Files(), before);
    }
  }
}

// ---------------------------------------------------------------- streams

TEST_F(HostileFiles, OutputsThatAreStreamsOfAProcessAreRefused) {
  // The test's own descriptor of the log, reached through /proc.
  WriteText(P("build.log"), "line 1\nline 2\n");
  // The test's own descriptor of build.log, so a /proc path to it names a regular file through a
  // process's streams.
  const int log = open(P("build.log").c_str(), O_RDONLY);
  ASSERT_GE(log, 0);
  // A link whose target is /dev/stdout, to be refused the same way as /dev/stdout itself.
  fs::create_symlink("/dev/stdout", dir_ / "stdout.link");
  // /proc/PID/fd/N of this test process, which leads to build.log.
  const std::string ours = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(log);
  for (const std::string out : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "stdout.link", ours.c_str()}) {
    SCOPED_TRACE(out);
    for (const Conversion& conv : Conversions()) {
      SCOPED_TRACE(conv.what);
      // tool -v --lang=en FLAG IN OUT >> build.log 2> err.log
      const ProcessResult r =
          quarvel::test::RunChild("/bin/sh",
                                  {"-c", "exec \"$0\" \"$@\" >>build.log 2>err.log", conv.program, "-v", "--lang=en",
                                   conv.flag, conv.input, out},
                                  dir_.string());
      // Each of these names is refused.
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(ReadText(P("err.log")), conv.tool + ": error: cannot write: not a file to replace (a stream such as "
                                                    "/dev/stdout, or a file of /proc or /sys) (" + out + ")\n");
      // build.log keeps its two lines: the converter neither replaced it nor wrote into it.
      EXPECT_EQ(ReadText(P("build.log")), "line 1\nline 2\n");
      // err.log is made by the shell redirect and stdout.link by the test; nothing else appears.
      EXPECT_EQ(Files(), With(fixtures_, {"build.log", "err.log", "stdout.link"}));
    }
  }
  // The descriptor stays open until every case has used the /proc path to it.
  close(log);
}

// ---------------------------------------------------------------- pipes and limits

// Runs program in `dir` as `program ARGS 2>&1 | head -c KEEP` would: its
// messages go into a pipe that is closed once `keep` bytes came. Returns
// the wait status.
int RunIntoShortPipe(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                     size_t keep) {
  // argv[0] is the program path itself.
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // execv wants non-const char*; the strings in all outlive the call.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  // The child.
  if (pid == 0) {
    close(fds[0]);
    // Standard output and standard error both go into the pipe.
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[1]);
    // An ignored SIGPIPE stays ignored across exec, so the default is set back to let the program
    // die by it when it writes after the reader is gone.
    signal(SIGPIPE, SIG_DFL);
    // chdir first, so relative names in args resolve in dir; 127 reports that either step failed.
    if (chdir(dir.c_str()) == 0) execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent keeps only the read end, so closing it below leaves the pipe with no reader.
  close(fds[1]);
  char buffer[64];
  // Reads until keep bytes came, at most 64 at a time; with keep 10 one read of up to 10 bytes may
  // be enough.
  for (size_t got = 0; got < keep;) {
    const ssize_t n = read(fds[0], buffer, std::min(sizeof buffer, keep - got));
    // The child ended or the read failed: stop early.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  // From here on any write into the pipe raises SIGPIPE in the child.
  close(fds[0]);
  int status = 0;
  // Returned raw for WIFSIGNALED and WTERMSIG.
  waitpid(pid, &status, 0);
  return status;
}

// Both ending causes come unasked, in the middle of the writing; each must leave the target and
// the folder as they were.
TEST_F(HostileFiles, ABrokenPipeOrAFileSizeLimitEndsTheRunWithoutItsTemporaryFile) {
  WriteText(P("big.iso"), MakeImage(48 << 20, 6));
  WriteText(P("out.x"), "keep me");
  const std::set<std::string> before = Files();
  for (const auto& [program, tool, flag, fast, named] :
       {std::tuple{kCiso, "ciso", "9", "1", false}, std::tuple{kCisoTestBuild, "ciso", "9", "1", true},
        std::tuple{kMydax, "mydax", "-L9", "-L1", false}, std::tuple{kMydaxTestBuild, "mydax", "-L9", "-L1", true}}) {
    SCOPED_TRACE(program + (named ? ", a temporary file with a name" : ""));
    // With named set, the temporary file has a name for the whole run, so this also covers
    // removing one by name.
    const quarvel::test::ScopedEnv temp("QUARVEL_TEST_NAMED_TEMP", named ? "1" : "0");
    // ciso -v 9 big.iso out.x 2>&1 | head -c 10
    const int status = RunIntoShortPipe(program, {"-v", "--threads=1", flag, "big.iso", "out.x"}, dir_.string(), 10);
    // The run must end by SIGPIPE itself, not by any other way.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "status " << status;
    EXPECT_EQ(ReadText(P("out.x")), "keep me");
    EXPECT_EQ(Files(), before);
    // ulimit -f 2000 (KiB), SIGXFSZ as the shell leaves it
    quarvel::test::ProcessOptions limit;
    // 2000 KiB, i.e. 2,048,000 bytes, per file.
    limit.file_size_limit = 2000 << 10;
    // SIGXFSZ left at its default, as a shell leaves it; the run must still end with exit 1 and
    // its message, not by the signal.
    limit.file_size_signal = true;
    limit.directory = dir_.string();
    const ProcessResult r = quarvel::test::RunProcess(program, quarvel::test::InEnglish({fast, "big.iso", "out.x"}), limit);
    EXPECT_EQ(r.exit_code, 1) << "signal " << r.signal;
    // The output grew past the limit, and the refusal names the target.
    EXPECT_EQ(r.err, std::string(tool) + ": error: cannot write: file too large (out.x)\n");
    EXPECT_EQ(ReadText(P("out.x")), "keep me");
    EXPECT_EQ(Files(), before);
  }
}

#endif

}  // namespace
