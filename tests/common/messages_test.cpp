// The converters' texts: every message in both languages with the same
// values put in, the system's common errors in both, paths shown safely, and
// the language chosen from the locale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>

#include "common/files.h"
#include "common/messages.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace quarvel::common {
namespace {

std::set<char> Placeholders(const std::string& t) {
  std::set<char> found;
  for (size_t i = 0; i + 2 < t.size(); ++i)
    if (t[i] == '{' && t[i + 2] == '}' && t[i + 1] >= '1' && t[i + 1] <= '9') found.insert(t[i + 1]);
  return found;
}

TEST(Messages, EveryMessageInBothLanguages) {
  for (int i = 0; i < static_cast<int>(Msg::Count); ++i) {
    const std::string en = Template(static_cast<Msg>(i), Language::English);
    const std::string zh = Template(static_cast<Msg>(i), Language::Chinese);
    EXPECT_FALSE(en.empty()) << i;
    EXPECT_FALSE(zh.empty()) << i;
    EXPECT_NE(en, zh) << "message " << i << " is not translated: " << en;
    EXPECT_EQ(Placeholders(en), Placeholders(zh)) << en << " / " << zh;
  }
}

TEST(Messages, ValuesGoInTheirPlaces) {
  const Language before = CurrentLanguage();
  SetLanguage(Language::English);
  EXPECT_EQ(Say(Msg::Damaged, {"block", "12", "inflates to fewer than 2048 bytes"}),
            "damaged block 12: inflates to fewer than 2048 bytes");
  SetLanguage(Language::Chinese);
  EXPECT_EQ(Say(Msg::Damaged, {Say(Msg::WordBlock), "12", "x"}), "第 12 块已损坏: x");
  SetLanguage(before);
}

// The errors a converter meets with files read in the user's language:
// no English of the system's inside a Chinese message.
TEST(Messages, CommonSystemErrorsHaveAChineseText) {
#ifdef _WIN32
  const long codes[] = {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED,   ERROR_SHARING_VIOLATION,   ERROR_DISK_FULL,
                        1295 /* ERROR_DISK_QUOTA_EXCEEDED */, ERROR_BUSY,      ERROR_NOT_SAME_DEVICE,     ERROR_FILENAME_EXCED_RANGE,
                        ERROR_CANT_RESOLVE_FILENAME, ERROR_WRITE_PROTECT, ERROR_CRC,          ERROR_TOO_MANY_OPEN_FILES,
                        ERROR_NOT_ENOUGH_MEMORY, ERROR_NOT_SUPPORTED, ERROR_FILE_EXISTS,      ERROR_DIR_NOT_EMPTY,
                        ERROR_BAD_NETPATH,     ERROR_NETNAME_DELETED, ERROR_FILE_TOO_LARGE,   ERROR_INVALID_NAME};
#else
  const long codes[] = {ENOENT, EACCES, EPERM,  EISDIR,   ENOSPC,     EDQUOT, EROFS,     EFBIG,  EIO,
                        ENAMETOOLONG,   ELOOP,  EBUSY,    ETXTBSY,    EXDEV,  EMFILE,    ENFILE, ENOMEM,
                        ENXIO,  ENODEV, ESTALE, EOPNOTSUPP, EEXIST,   ENOTEMPTY, EMLINK, ENOLCK, ETIMEDOUT,
                        EPIPE,  EAGAIN, EINVAL, ENETDOWN, ECONNRESET};
#endif
  const Language before = CurrentLanguage();
  for (const long code : codes) {
    SetLanguage(Language::English);
    const std::string en = SystemErrorText(code);
    SetLanguage(Language::Chinese);
    const std::string zh = SystemErrorText(code);
    EXPECT_FALSE(en.empty()) << code;
    EXPECT_EQ(std::count_if(zh.begin(), zh.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }), 0)
        << code << ": " << zh;
  }
  // Any other still names the error, by its number in Chinese.
  SetLanguage(Language::Chinese);
  EXPECT_EQ(SystemErrorText(9999).rfind("系统错误 ", 0), 0u) << SystemErrorText(9999);
  SetLanguage(before);
}

TEST(Messages, ControlCharactersOfAPathAreShownEscaped) {
  // ESC ] 0 ; TITLE BEL sets a terminal's title; CSI (C1) moves its cursor.
  EXPECT_EQ(DisplayPath("a\x1b]0;TITLE\x07" "b.iso"), "a\\x1b]0;TITLE\\x07b.iso");
  EXPECT_EQ(DisplayPath("x\x7f\ty"), "x\\x7f\\x09y");
#ifndef _WIN32
  // C1 control characters, and bytes that are no UTF-8.
  EXPECT_EQ(DisplayPath("\xc2\x9b" "2J.iso"), "\\xc2\\x9b2J.iso");
  EXPECT_EQ(DisplayPath("caf\xe9.iso"), "caf\\xe9.iso");
  EXPECT_EQ(DisplayPath("游戏/Café.iso"), "游戏/Café.iso");
#endif
}

#ifndef _WIN32
// Windows decides by the interface language and the ANSI code page; the
// tests under wine run the converters with --lang instead.
TEST(Messages, LanguageFromTheLocale) {
  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    Language expected;
  };
  const Case cases[] = {
      {"zh_CN.UTF-8", nullptr, nullptr, Language::Chinese},
      {nullptr, "zh_TW.UTF-8", "en_US.UTF-8", Language::Chinese},
      {nullptr, nullptr, "zh_CN.GBK", Language::Chinese},
      {"en_US.UTF-8", nullptr, "zh_CN.UTF-8", Language::English},
      {"", "", "C", Language::English},
      {nullptr, nullptr, nullptr, Language::English},
  };
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = std::getenv(names[i]);
    had[i] = v != nullptr;
    if (v) saved[i] = v;
  }
  for (const Case& c : cases) {
    const char* values[] = {c.lc_all, c.lc_messages, c.lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i]) {
        setenv(names[i], values[i], 1);
      } else {
        unsetenv(names[i]);
      }
    }
    EXPECT_EQ(DetectLanguage(), c.expected) << (c.lc_all ? c.lc_all : "-") << " " << (c.lang ? c.lang : "-");
  }
  for (int i = 0; i < 3; ++i) {
    if (had[i]) {
      setenv(names[i], saved[i].c_str(), 1);
    } else {
      unsetenv(names[i]);
    }
  }
}
#endif

}  // namespace
}  // namespace quarvel::common
