// What replaces the target is exactly the file that was checked: both
// converters' test builds paused between the check and the commit while
// another process acts on the temporary file (renames a file onto it,
// writes into it) or on the target (makes it a link or a folder, makes its
// folder read-only); natively, under the sanitizers and under wine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "hostile_fixture.h"
#include "support/files.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/win/handles.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using quarvel::test::Conversion;
using quarvel::test::Conversions;
using quarvel::test::HostileFiles;
using quarvel::test::PausedRun;
using quarvel::test::ProcessResult;
using quarvel::test::ReadText;
using quarvel::test::WriteText;

// ---------------------------------------------------------------- attacks

// Renames a new text file onto `temp`; true when the system let it.
bool RenameTextOnto(const std::string& dir, const std::string& temp) {
  const std::string text = (fs::path(dir) / "intruder.txt").string();
  WriteText(text, "not the output\n");
#ifdef _WIN32
  const bool done = MoveFileExA(text.c_str(), temp.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  const bool done = std::rename(text.c_str(), temp.c_str()) == 0;
#endif
  if (!done) fs::remove(text);
  return done;
}

// Writes 16 bytes into `temp` at byte 64; true when the system let it.
bool WriteInto(const std::string&, const std::string& temp) {
  static const char kBytes[] = "0123456789abcdef";
#ifdef _WIN32
  const win::UniqueHandle f(CreateFileA(temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
  OVERLAPPED at{};
  at.Offset = 64;
  DWORD n = 0;
  return f && WriteFile(f.get(), kBytes, 16, &n, &at) && n == 16;
#else
  const int fd = open(temp.c_str(), O_WRONLY);
  const bool done = fd >= 0 && pwrite(fd, kBytes, 16, 64) == 16;
  if (fd >= 0) close(fd);
  return done;
#endif
}

#ifndef _WIN32
// The same, by a process of another user (nobody); run as root only.
bool WriteIntoAsAnotherUser(const std::string& dir, const std::string& temp) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(WriteInto(dir, temp) ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// True when the folder's file system makes files without a name
// (O_TMPFILE): the converters' temporary files then have none.
bool UnnamedFilesHere(const std::string& dir) {
#ifdef O_TMPFILE
  const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR, 0600);
  if (fd >= 0) close(fd);
  return fd >= 0;
#else
  (void)dir;
  return false;
#endif
}
#endif

// The temporary files a paused run shows beside its target: natively none
// (the file has no name), one on Windows.
#ifdef _WIN32
constexpr size_t kTemporariesSeen = 1;
#else
constexpr size_t kTemporariesSeen = 0;
#endif

struct Attack {
  const char* what;
  bool named;        // the run's temporary file has a name the whole run
  bool other_user;   // the attack comes from another user (POSIX, as root)
  bool (*act)(const std::string& dir, const std::string& temp);
  bool takes;        // the system lets the attack happen
};

std::vector<Attack> Attacks() {
  std::vector<Attack> attacks = {
      // Natively the temporary file has no name to act on; on Windows it is
      // open sharing nothing but reads.
      {"a text file renamed onto the temporary file", false, false, RenameTextOnto, false},
      {"16 bytes written into the temporary file", false, false, WriteInto, false},
  };
#ifndef _WIN32
  // Where the file system cannot make a file without a name: the swap is
  // seen and refused, and no other user can open the file (0600).
  attacks.push_back({"a text file renamed onto the named temporary file", true, false, RenameTextOnto, true});
  if (geteuid() == 0)
    attacks.push_back({"16 bytes written by another user into the named temporary file", true, true,
                       WriteIntoAsAnotherUser, false});
#endif
  return attacks;
}

TEST_F(HostileFiles, WhatReplacesTheTargetIsTheFileThatWasChecked) {
#ifndef _WIN32
  if (!UnnamedFilesHere(dir_.string())) GTEST_SKIP() << "no files without a name on this file system";
  // So that a temporary file made as before (0666 less the umask) would be
  // writable by anyone.
  const mode_t saved = umask(0);
#endif
  for (const Conversion& conv : Conversions()) {
    SCOPED_TRACE(conv.what);
    ASSERT_EQ(Run(conv, conv.input, "reference.out").exit_code, 0);
    const std::string reference = ReadText(P("reference.out"));
    for (const Attack& attack : Attacks()) {
      SCOPED_TRACE(attack.what);
      WriteText(P("t.out"), "old");
      PausedRun run(conv.test_build, {conv.flag, conv.input, "t.out"}, dir_.string(), "commit", attack.named);
      ASSERT_TRUE(run.Paused());
      const std::set<std::string> temps = Temporaries();
      EXPECT_EQ(temps.size(), attack.named ? 1u : kTemporariesSeen);
      bool taken = false;
      for (const std::string& temp : temps) taken |= attack.act(dir_.string(), P(temp));
      EXPECT_EQ(taken, attack.takes);
      const ProcessResult r = run.Resume();
      if (taken) {
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, conv.tool + ": error: cannot replace: another file took the place of the temporary file " +
                             *temps.begin() + "; the target is left as it was (t.out)\n");
        EXPECT_EQ(ReadText(P("t.out")), "old");
        fs::remove(P(*temps.begin()));  // the intruder, left where it was put
      } else {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(ReadText(P("t.out")), reference);
      }
      EXPECT_EQ(Files(), quarvel::test::With(fixtures_, {"reference.out", "t.out"}));
    }
    fs::remove(P("reference.out"));
    fs::remove(P("t.out"));
  }
#ifndef _WIN32
  umask(saved);
#endif
}

// ---------------------------------------------------------------- the target

struct Change {
  const char* what;
  void (*make)(const fs::path& target);  // what the target becomes
  const char* message;
  bool (*still)(const fs::path& target);  // it is still that after the run
};

TEST_F(HostileFiles, ATargetThatChangesDuringTheRunIsReportedAsWhatItBecame) {
  std::vector<Change> changes = {
      {"a folder",
       [](const fs::path& t) {
         fs::remove(t);
         fs::create_directory(t);
       },
       "cannot write: is a directory", [](const fs::path& t) { return fs::is_directory(fs::symlink_status(t)); }},
#ifndef _WIN32
      {"a symbolic link",
       [](const fs::path& t) {
         fs::remove(t);
         fs::create_symlink("elsewhere.txt", t);
       },
       "cannot replace: the target became a symbolic link during the conversion",
       [](const fs::path& t) { return fs::is_symlink(fs::symlink_status(t)); }},
#endif
  };
  for (const Conversion& conv : Conversions()) {
    SCOPED_TRACE(conv.what);
    for (const Change& change : changes) {
      SCOPED_TRACE(change.what);
      WriteText(P("t.out"), "old");
      PausedRun run(conv.test_build, {conv.flag, conv.input, "t.out"}, dir_.string(), "commit");
      ASSERT_TRUE(run.Paused());
      change.make(dir_ / "t.out");
      const ProcessResult r = run.Resume();
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.err, conv.tool + ": error: " + change.message + " (t.out)\n");
      EXPECT_TRUE(change.still(dir_ / "t.out"));
      EXPECT_EQ(Files(), quarvel::test::With(fixtures_, {"t.out"}));
      fs::remove_all(P("t.out"));
    }
  }
}

#ifndef _WIN32

// Makes a folder read-only for everyone, root too (immutable, where the
// file system has the attribute), for as long as it lives.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const fs::path& dir) : dir_(dir) {
    immutable_ = geteuid() == 0 && std::system(("chattr +i '" + dir_.string() + "' 2>/dev/null").c_str()) == 0;
    if (!immutable_) fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  }
  ~ReadOnlyFolder() {
    if (immutable_) std::system(("chattr -i '" + dir_.string() + "'").c_str());
    fs::permissions(dir_, fs::perms::owner_all);
  }
  // True when the folder is read-only now (root ignores the mode bits).
  bool Works() const { return immutable_ || geteuid() != 0; }

 private:
  fs::path dir_;
  bool immutable_ = false;
};

TEST_F(HostileFiles, AFolderThatBecomesReadOnlyNamesTheTemporaryFileLeft) {
  fs::create_directory(P("sub"));
  for (const Conversion& conv : Conversions()) {
    SCOPED_TRACE(conv.what);
    for (const bool named : {false, true}) {
      SCOPED_TRACE(named ? "a temporary file with a name" : "a temporary file without a name");
      WriteText(P("sub/t.out"), "old");
      PausedRun run(conv.test_build, {conv.flag, conv.input, "sub/t.out"}, dir_.string(), "commit", named);
      ASSERT_TRUE(run.Paused());
      ProcessResult r;
      std::set<std::string> left;
      {
        const ReadOnlyFolder read_only(dir_ / "sub");
        if (!read_only.Works()) GTEST_SKIP() << "cannot make a folder read-only for root here";
        r = run.Resume();
        for (const std::string& name : Temporaries()) left.insert(name);
      }
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(ReadText(P("sub/t.out")), "old");
      std::string expected = conv.tool + ": error: cannot replace: permission denied";
      if (named) {
        ASSERT_EQ(left.size(), 1u);
        expected += "; the temporary file " + *left.begin() + " could not be removed (permission denied)";
      } else {
        EXPECT_TRUE(left.empty());
      }
      EXPECT_EQ(r.err, expected + " (sub/t.out)\n");
      for (const std::string& name : left) fs::remove(P(name));
    }
  }
}

#endif

}  // namespace
