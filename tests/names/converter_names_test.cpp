// ciso.exe and mydax.exe started from cmd.exe, as a user at a prompt starts
// them (ciso.exe 9 게임.iso 게임.cso), on files whose names hold Korean and an
// emoji (in no ANSI code page), Chinese (in code page 936 only) and accented
// letters. The suite runs under code page 936 and under 1252 (CMakeLists.txt);
// the converters run with the UTF-8 code page of their manifest, so every
// name works under both. This program runs with the UTF-8 code page too, so
// that its 8-bit paths (the test helpers' "A" functions) hold every name.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/text.h"
#include "support/console.h"
#include "support/files.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace quarvel::test {
namespace {

// The programs' paths, with the backslashes cmd.exe takes.
std::string Backslashed(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}
const std::string kCiso = Backslashed(CISO_PATH);
const std::string kMydax = Backslashed(MYDAX_PATH);

// An image that compresses: text, a run of zeros, a little noise.
std::string Image() {
  std::string image;
  for (int i = 0; image.size() < 600000; ++i) image += "sector " + std::to_string(i) + " of a test image; ";
  image.append(300000, '\0');
  unsigned x = 12345;
  for (int i = 0; i < 100000; ++i) image += static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  return image;
}

class ConverterNames : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8)) << "this program runs with the UTF-8 code page";
    temp_ = std::make_unique<TempDir>("names " + CurrentTestName());
  }

  // Runs a command line with cmd.exe /c in a console of its own, in the
  // test's folder, as typed at a prompt there; its exit code.
  unsigned long Prompt(const std::string& line) {
    ConsoleChild cmd("cmd.exe /c \"cd /d \"" + temp_->Path() + "\" && " + line + "\"");
    if (!cmd.EndsWithin(120000)) {
      ADD_FAILURE() << "still running: " << line;
      return 259;
    }
    return cmd.ExitCode();
  }

  std::string At(const std::string& name) const { return temp_->Path() + "\\" + name; }

  std::unique_ptr<TempDir> temp_;
};

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The names, in UTF-8; a folder part is made first.
struct Name {
  const char* what;
  std::string folder;  // "" or a folder inside the test's folder
  std::string base;    // the file name without its extension
};

const Name kNames[] = {
    {"Korean and an emoji", "", "\xEA\xB2\x8C\xEC\x9E\x84 \xF0\x9F\x98\x80"},        // 게임 😀
    {"Chinese in a folder", "\xE6\xB8\xB8\xE6\x88\x8F\xE9\x95\x9C\xE5\x83\x8F",     // 游戏镜像
     "\xE6\xB5\x8B\xE8\xAF\x95\xE6\xB8\xB8\xE6\x88\x8F"},                            // 测试游戏
    {"accented letters", "", "Caf\xC3\xA9 na\xC3\xAFve"},                            // Café naïve
};

TEST_F(ConverterNames, BothConvertersCompressDecompressAndCheckAnyName) {
  const std::string image = Image();
  for (const Name& n : kNames) {
    SCOPED_TRACE(n.what);
    if (!n.folder.empty()) {
      ASSERT_TRUE(CreateDirectoryA(At(n.folder).c_str(), nullptr));
    }
    // Relative names, as typed at the prompt ("/" as the user typed).
    const std::string base = n.folder.empty() ? n.base : n.folder + "/" + n.base;
    WriteText(At(base + ".iso"), image);

    EXPECT_EQ(Prompt(kCiso + " 9 " + Quoted(base + ".iso") + " " + Quoted(base + ".cso")), 0u);
    EXPECT_EQ(Prompt(kCiso + " --check " + Quoted(base + ".cso")), 0u);
    EXPECT_EQ(Prompt(kCiso + " 0 " + Quoted(base + ".cso") + " " + Quoted(base + " cso.iso")), 0u);
    EXPECT_TRUE(ReadText(At(base + " cso.iso")) == image) << "the CSO round trip";

    EXPECT_EQ(Prompt(kMydax + " -V -S -L9 " + Quoted(base + ".iso") + " " + Quoted(base + ".dax") + " " +
                     Quoted(base + ".txt")),
              0u);
    EXPECT_EQ(Prompt(kMydax + " --check " + Quoted(base + ".dax")), 0u);
    EXPECT_EQ(Prompt(kMydax + " -D " + Quoted(base + ".dax") + " " + Quoted(base + " dax.iso")), 0u);
    EXPECT_TRUE(ReadText(At(base + " dax.iso")) == image) << "the DAX round trip";
    EXPECT_TRUE(Exists(At(base + ".txt")));
  }
}

// The information file names the source and the target: in the system's
// ANSI code page when it holds them (as before), otherwise in UTF-8 after a
// byte-order mark, which editors read as UTF-8.
TEST_F(ConverterNames, InformationFileIsInTheSystemCodePageOrElseUtf8) {
  const unsigned system = win::SystemAnsiCodePage();
  ASSERT_TRUE(system == 936 || system == 1252) << system;
  WriteText(At("a.iso"), Image());
  for (const Name& n : kNames) {
    SCOPED_TRACE(n.what);
    if (!n.folder.empty()) CreateDirectoryA(At(n.folder).c_str(), nullptr);
    const std::string base = n.folder.empty() ? n.base : n.folder + "\\" + n.base;
    ASSERT_EQ(Prompt(kMydax + " -L1 a.iso " + Quoted(base + ".dax") + " " + Quoted(base + ".txt")), 0u);
    const std::string info = ReadText(At(base + ".txt"));
    const std::wstring wideName = win::Utf8ToWide(base + ".dax");
    const std::optional<std::string> inSystem = win::WideToCodePageExact(wideName, system);
    if (inSystem) {
      EXPECT_NE(info.rfind("\xEF\xBB\xBF", 0), 0u) << "no byte-order mark";
      EXPECT_NE(info.find(*inSystem), std::string::npos) << "the target in the system's code page";
    } else {
      EXPECT_EQ(info.rfind("\xEF\xBB\xBF", 0), 0u) << "a byte-order mark";
      EXPECT_TRUE(win::IsUtf8(info));
      EXPECT_NE(info.find(base + ".dax"), std::string::npos) << "the target in UTF-8";
    }
    EXPECT_NE(info.find("\r\n"), std::string::npos);
  }
}

// A message whose output is redirected: in the system's language (Chinese
// where the system's code page is Chinese, even when the user's interface
// language is not: CMakeLists.txt runs this under 936 with English as that
// language too), never decided by the converters' own code page, which is
// UTF-8 on every system; and in the bytes of the system's code page, as
// whatever reads it expects, a character it cannot hold written as the
// system writes it.
TEST_F(ConverterNames, RedirectedMessagesAreInTheSystemsLanguageAndCodePage) {
  const unsigned system = win::SystemAnsiCodePage();
  ASSERT_TRUE(system == 936 || system == 1252) << system;
  const std::string missing = At(kNames[0].base + ".iso");  // 게임 😀.iso
  const std::string message = system == 936 ? "ciso: \u9519\u8bef: \u65e0\u6cd5\u6253\u5f00: "  // 错误: 无法打开:
                                              "\u6587\u4ef6\u4e0d\u5b58\u5728 ("                 // 文件不存在 (
                                            : "ciso: error: cannot open: no such file (";
  const ProcessResult r = RunProcess(kCiso, {"9", missing, At("out.cso")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, win::WideToCodePage(win::Utf8ToWide(message + missing + ")\n"), system));
}

}  // namespace
}  // namespace quarvel::test
