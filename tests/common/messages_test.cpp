// The converters' texts: every message in both languages with the same
// values put in, and the language chosen from the locale.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "common/messages.h"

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
