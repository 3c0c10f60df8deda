// Both converters' --help and --version, in both languages, read from the
// programs themselves: every line fits an 80-column console, the parts both
// tools share are worded the same in both, the version lines differ only in
// the tool's name and format, and the Chinese texts hold no English words
// but names and options.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/messages.h"
#include "support/process.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/win/text.h"
#endif

namespace quarvel {
namespace {

using common::Language;
using common::Msg;

// What the program wrote, as UTF-8: redirected output is in the system's
// 8-bit text (the ANSI code page on Windows).
std::string AsUtf8(const std::string& output) {
#ifdef _WIN32
  return win::WideToUtf8(win::AnsiToWide(output));
#else
  return output;
#endif
}

// Console columns of a line: CJK characters and the punctuation a Chinese
// console draws in two cells (the curly quotes among them) take two.
size_t Columns(const std::string& utf8) {
  size_t columns = 0;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = cp << 6 | (utf8[i + k] & 0x3F);
    const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2018 && cp <= 0x201D) || cp == 0x2026 ||
                      (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
                      (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
                      (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6);
    columns += wide ? 2 : 1;
    i += n;
  }
  return columns;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The words of ASCII letters and digits that hold a letter, outside the
// names, options (-L9, --threads=N, --lang=zh|en) and paths (/dev/stdout)
// that a Chinese text keeps as they are.
std::vector<std::string> EnglishWords(const std::string& text) {
  static const std::set<std::string> kNames = {"ciso", "mydax", "Quarvel", "ISO", "CSO", "DAX", "PMF", "AT3", "OMA",
                                               "AA3",  "zlib",  "deflate", "Adler", "MB", "GiB", "N", "zh", "en"};
  std::vector<std::string> found;
  std::string word;
  bool option = false;
  for (size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : ' ';
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      if (word.empty()) option = i > 0 && (text[i - 1] == '-' || text[i - 1] == '/');
      word += c;
      continue;
    }
    if (!option && word.find_first_not_of("0123456789") != std::string::npos && !kNames.count(word))
      found.push_back(word);
    word.clear();
  }
  return found;
}

struct Tool {
  const char* name;
  const char* program;
  const char* format;
  Msg help;
};
const Tool kTools[] = {{"ciso", CISO_PROGRAM, "CSO", Msg::CisoHelp}, {"mydax", MYDAX_PROGRAM, "DAX", Msg::MydaxHelp}};

struct Lang {
  const char* option;
  Language language;
};
const Lang kLanguages[] = {{"--lang=en", Language::English}, {"--lang=zh", Language::Chinese}};

std::string Answer(const Tool& tool, const Lang& lang, const char* what) {
  const test::ProcessResult r = test::RunProcess(tool.program, {lang.option, what});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return AsUtf8(r.out);
}

// A text with the tool's name and format put back as placeholders.
std::string Generic(std::string text, const Tool& tool) {
  for (const auto& [from, to] : {std::pair<std::string, std::string>{tool.name, "TOOL"}, {tool.format, "FORMAT"}}) {
    for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  }
  return text;
}

bool CanShowChinese() {
#ifdef _WIN32
  return GetACP() == 936;  // redirected output is in the ANSI code page
#else
  return true;
#endif
}

TEST(ToolTexts, HelpAndVersionFitTheConsoleAndSpeakWithOneVoice) {
  for (const Lang& lang : kLanguages) {
    if (lang.language == Language::Chinese && !CanShowChinese()) continue;
    const std::string shared = common::Template(Msg::HelpShared, lang.language);
    std::string versions[2], exit_lines[2];
    for (int t = 0; t < 2; ++t) {
      const Tool& tool = kTools[t];
      SCOPED_TRACE(std::string(tool.name) + " " + lang.option);
      const std::string help = Answer(tool, lang, "--help");
      const std::string version = Answer(tool, lang, "--version");
      for (const std::string& line : Lines(help + version)) {
        // A line of all 80 columns makes a Windows console wrap and show an
        // empty line after it.
        EXPECT_LT(Columns(line), 80u) << line;
      }
      EXPECT_NE(help.find(shared), std::string::npos) << help;
      const std::vector<std::string> lines = Lines(help);
      ASSERT_FALSE(lines.empty());
      exit_lines[t] = lines.back();
      versions[t] = Generic(version, tool);
      EXPECT_EQ(version.rfind(std::string(tool.name) + " " QUARVEL_VERSION " (Quarvel): ", 0), 0u) << version;
      if (lang.language == Language::Chinese) {
        EXPECT_EQ(EnglishWords(help + version), std::vector<std::string>{}) << help << version;
      }
    }
    EXPECT_EQ(versions[0], versions[1]);
    EXPECT_EQ(exit_lines[0], exit_lines[1]);
    EXPECT_NE(exit_lines[0].find(lang.language == Language::Chinese ? "退出码" : "Exit status"), std::string::npos);
  }
}

// Every Chinese text of the converters, not only the help: names and
// options stay as they are, nothing else in English.
TEST(ToolTexts, ChineseTextsHoldNoEnglishWords) {
  for (int i = 0; i < static_cast<int>(Msg::Count); ++i) {
    const std::string zh = common::Template(static_cast<Msg>(i), Language::Chinese);
    EXPECT_EQ(EnglishWords(zh), std::vector<std::string>{}) << zh;
  }
}

}  // namespace
}  // namespace quarvel
