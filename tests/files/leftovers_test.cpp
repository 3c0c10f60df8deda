// The clean-up of temporary files that dead runs left: it removes only a
// file it can prove to be one (named with its own identity, held by
// nobody), whatever became of the process id in its name, and never the
// input or any other file that merely looks like one. Both converters, as
// processes; natively, under the sanitizers and under wine.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "hostile_fixture.h"
#include "support/files.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/win/handles.h"
#else
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;
using quarvel::test::Conversion;
using quarvel::test::Conversions;
using quarvel::test::CurrentProcessId;
using quarvel::test::HostileFiles;
using quarvel::test::PausedRun;
using quarvel::test::ProcessResult;
using quarvel::test::ReadText;
using quarvel::test::With;
using quarvel::test::WriteText;

std::string Hex(unsigned long long v) {
  char text[32];
  std::snprintf(text, sizeof text, "%llx", v);
  return text;
}

// The part of a temporary file's name that its target's name gives: eight
// hex digits of FNV-1a over the name (letters folded to upper case on
// Windows, where case does not tell files apart).
std::string Tag(const std::string& target) {
  uint32_t h = 2166136261u;
  for (char c : target) {
#ifdef _WIN32
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
#endif
    h ^= static_cast<uint8_t>(c);
    h *= 16777619u;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%08x", h);
  return text;
}

// The file's identity on its volume: the inode number, the file index on
// Windows.
unsigned long long Identity(const std::string& path) {
#ifdef _WIN32
  const win::UniqueHandle f(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!f || !GetFileInformationByHandle(f.get(), &info)) return 0;
  return static_cast<unsigned long long>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
#else
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
#endif
}

// A name the converters give a temporary file of `target`: process `pid`,
// identity `identity`.
std::string TempName(const std::string& target, unsigned long long pid, unsigned long long identity) {
  return ".qv-" + Tag(target) + "-" + Hex(pid) + "-" + Hex(identity) + ".tmp";
}

void Rename(const std::string& from, const std::string& to) { fs::rename(from, to); }

// ---------------------------------------------------------------- look-alikes

TEST_F(HostileFiles, TheCleanUpNeverRemovesTheInputOrFilesThatOnlyLookLikeLeftovers) {
  for (const Conversion& conv : Conversions()) {
    SCOPED_TRACE(conv.what);
    const std::string content = ReadText(P(conv.input));
    // The input, under the names of a dead run's temporary file of the
    // output: the form of earlier versions (a process that is gone), and
    // one that holds the input's own identity.
    const std::string old_form = ".qv-" + Tag("out.x") + "-7ffffff0-0.tmp";
    const std::string own_identity = TempName("out.x", 0x7ffffff0, Identity(P(conv.input)));
    for (const std::string& name : {old_form, own_identity}) {
      SCOPED_TRACE(name);
      Rename(P(conv.input), P(name));
      // And a user's file beside it, named as a dead run's leftover.
      WriteText(P(".qv-" + Tag("out.x") + "-7ffffff1-0.tmp"), "a file of the user's");
      const ProcessResult r = Run(conv, name, "out.x");
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(ReadText(P(name)), content) << "the input was removed";
      EXPECT_EQ(ReadText(P(".qv-" + Tag("out.x") + "-7ffffff1-0.tmp")), "a file of the user's");
      Rename(P(name), P(conv.input));
      fs::remove(P(".qv-" + Tag("out.x") + "-7ffffff1-0.tmp"));
      EXPECT_EQ(Files(), With(fixtures_, {"out.x"}));
      fs::remove(P("out.x"));
    }
  }
}

// ---------------------------------------------------------------- ids used again

TEST_F(HostileFiles, AKilledRunsTemporaryFileGoesEvenWhenItsProcessIdIsInUseAgain) {
  for (const Conversion& conv : Conversions()) {
    SCOPED_TRACE(conv.what);
    // A run killed outright just before its commit leaves its temporary
    // file (one with a name: the test build).
    PausedRun run(conv.test_build, {conv.flag, conv.input, "out.x"}, dir_.string(), "commit", true);
    ASSERT_TRUE(run.Paused());
    const std::set<std::string> left = Temporaries();
    ASSERT_EQ(left.size(), 1u);
    run.Kill();
    // Its process id now belongs to a live process (this test's).
    const std::string leftover = *left.begin();
    const size_t id_at = leftover.find('-', 4) + 1;
    const std::string reused =
        leftover.substr(0, id_at) + Hex(CurrentProcessId()) + leftover.substr(leftover.find('-', id_at));
    Rename(P(leftover), P(reused));
    const ProcessResult r = Run(conv, conv.input, "out.x");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Files(), With(fixtures_, {"out.x"}));
    fs::remove(P("out.x"));
  }
}

}  // namespace
