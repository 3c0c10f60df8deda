// The window with any file name. This program runs with the UTF-8 code page
// (utf8_window.manifest), as Quarvel.exe does on Windows 10 1903 and later,
// under the code pages 936 and 1252 (CMakeLists.txt):
//
// - a path in any script, chosen in a dialog or dropped on the window, fills
//   both edits, proposes its target by the UTF-8 rule and reaches the plan
//   (in UTF-8; CD.bat in the variable form);
// - a path the system's code page holds gives the command line and CD.bat
//   the very bytes they had when the window ran in that code page.
//
// window_tests runs the window without the UTF-8 code page, as older
// Windows run it: there a name the code page cannot hold is refused with a
// message (window_test.cpp, drop_test.cpp).
#include <windows.h>

#include <fstream>

#include "platform/win/text.h"
#include "window_fixture.h"

namespace quarvel::test {
namespace {

unsigned System() { return win::SystemAnsiCodePage(); }

// The bytes of a path in the system's code page, as the window gave them
// before.
std::string InSystem(const std::wstring& text) { return *win::WideToCodePageExact(text, System()); }

std::wstring Shown(const std::string& text) { return win::Utf8ToWide(text); }  // the window's text is UTF-8

class NamesTest : public WindowTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8)) << "this program runs with the UTF-8 code page";
    ASSERT_TRUE(System() == 936 || System() == 1252) << System();
    WindowTest::SetUp();
  }
  void ExpectEdits(const std::wstring& source, const std::wstring& target, const std::wstring& saveName) {
    EXPECT_TRUE(boxes_.empty()) << win::WideToUtf8(boxes_.empty() ? L"" : boxes_[0].Text);
    EXPECT_EQ(Shown(form_->Edit1->Text()), source);
    EXPECT_EQ(TextOf(form_->Edit1->Handle()), source);
    EXPECT_EQ(Shown(form_->Edit2->Text()), target);
    EXPECT_EQ(Shown(form_->SaveDialog1->FileName), saveName);
    EXPECT_TRUE(form_->BitBtn3->Enabled());
  }
};

const std::wstring kFolder = L"D:\\\uAC8C\uC784 \U0001F600";  // D:\게임 😀

TEST_F(NamesTest, PathChosenInTheDialogReachesThePlanInUtf8) {
  ChooseSource(kFolder + L"\\\uB514\uC2A4\uD06C.iso");  // 디스크.iso
  ExpectEdits(kFolder + L"\\\uB514\uC2A4\uD06C.iso", kFolder + L"\\\uB514\uC2A4\uD06C.CSO", L"\uB514\uC2A4\uD06C.CSO");
  // A target without an extension, whose last four bytes begin inside 게.
  const std::wstring target = L"E:\\out\\x\uAC8C\uB4DC";  // E:\out\x게드
  save_.Answers.push_back(target);
  Click(form_->BitBtn2);
  EXPECT_EQ(Shown(form_->Edit2->Text()), target);

  ChooseMode(form_->RadioButton5, form_->RadioButton2);  // CSO -> DAX
  ChooseSource(kFolder + L"\\a.cso");
  save_.Answers.push_back(target);
  Click(form_->BitBtn2);
  Click(form_->CheckBox3);  // the info file
  Click(form_->BitBtn3);
  ASSERT_EQ(plans_.size(), 1u);
  const LaunchPlan& plan = plans_[0];
  EXPECT_EQ(plan.TextCodePage.Id(), 65001u);
  const std::string folder = win::WideToUtf8(kFolder);
  // 게 went whole with the four bytes: the intermediate image and the info
  // file are named with whole characters.
  const std::string base = "E:\\out\\x";
  EXPECT_EQ(plan.FirstCommand, "ciso 0 \"" + folder + "\\a.cso\" \"" + base + ".ISO\" ");
  EXPECT_EQ(plan.SecondCommand,
            "mydax -V -S -L9 \"" + base + ".ISO\" \"" + win::WideToUtf8(target) + "\" \"" + base + ".TXT\"");
  ASSERT_FALSE(plan.ScriptVariables.empty()) << "CD.bat in the variable form";
  EXPECT_EQ(plan.ScriptVariables[2].Value, folder + "\\a.cso");
  EXPECT_EQ(plan.ScriptText.find(folder), std::string::npos);
  EXPECT_EQ(Shown(form_->Memo1->Text()), win::CodePageToWide(plan.ScriptText, plan.ScriptCodePage.Id()));
}

TEST_F(NamesTest, DroppedPathReachesThePlanInUtf8) {
  const std::wstring dax = kFolder + L"\\\uAC8C\uC784.DAX";
  Drop({dax});
  ExpectEdits(dax, kFolder + L"\\\uAC8C\uC784.ISO", L"\uAC8C\uC784.ISO");
  EXPECT_EQ(Shown(form_->OpenDialog1->FileName), dax);
  Click(form_->BitBtn3);
  ASSERT_EQ(plans_.size(), 1u);
  EXPECT_EQ(plans_[0].Kind, LaunchKind::SingleCommand);
  EXPECT_EQ(plans_[0].TextCodePage.Id(), 65001u);
  EXPECT_EQ(plans_[0].CommandLine, "mydax -D \"" + win::WideToUtf8(dax) + "\" \"" +
                                       win::WideToUtf8(kFolder + L"\\\uAC8C\uC784.ISO") + "\"");
}

// What the window gave before, when it ran in the system's code page: the
// same bytes. Under 1252 CD.bat with "é" takes the variable form instead,
// since the console (code page 437) reads that byte as another letter.
TEST_F(NamesTest, PathsTheSystemCodePageHoldsKeepTheirBytes) {
  const std::wstring source = System() == 936 ? L"D:\\\u5149\u76d8\\\u4e57x.iso"  // D:\光盘\乗x.iso
                                              : L"D:\\Caf\u00e9\\na\u00efve.iso";  // D:\Café\naïve.iso
  const std::wstring target = source.substr(0, source.size() - 4) + L".CSO";
  ChooseSource(source);
  ExpectEdits(source, target, target.substr(target.rfind(L'\\') + 1));
  Click(form_->BitBtn3);
  ASSERT_EQ(plans_.size(), 1u);
  EXPECT_EQ(plans_[0].TextCodePage.Id(), System());
  EXPECT_EQ(plans_[0].CommandLine, "ciso 9 \"" + InSystem(source) + "\" \"" + InSystem(target) + "\"");

  ChooseMode(form_->RadioButton5, form_->RadioButton1);  // DAX -> CSO
  const std::wstring dax = source.substr(0, source.size() - 4) + L".dax";
  ChooseSource(dax);
  Click(form_->BitBtn3);
  ASSERT_EQ(plans_.size(), 2u);
  const LaunchPlan& chained = plans_[1];
  const std::string base = InSystem(source.substr(0, source.size() - 4));
  const std::string first = "mydax -D \"" + base + ".dax\" \"" + base + ".ISO\"";
  const std::string second = "ciso 9 \"" + base + ".ISO\" \"" + base + ".CSO\"";
  EXPECT_EQ(chained.FirstCommand, first);
  EXPECT_EQ(chained.SecondCommand, second);
  if (System() == 936) {
    EXPECT_TRUE(chained.ScriptVariables.empty());
    EXPECT_EQ(chained.ScriptText, "CD\\\r\nD:\r\nCD \"D:\\Tools\\Quarvel\"\r\n" + first + "\r\n" + second +
                                      "\r\ndel \"" + base + ".ISO\"\r\nPause\r\n");
  } else {
    EXPECT_FALSE(chained.ScriptVariables.empty());
  }

  // ASCII paths: CD.bat as it always was, under every code page.
  ChooseSource(L"D:\\in.dax");
  Click(form_->BitBtn3);
  ASSERT_EQ(plans_.size(), 3u);
  EXPECT_EQ(plans_[2].ScriptText,
            "CD\\\r\nD:\r\nCD \"D:\\Tools\\Quarvel\"\r\nmydax -D \"D:\\in.dax\" \"D:\\in.ISO\"\r\n"
            "ciso 9 \"D:\\in.ISO\" \"D:\\in.CSO\"\r\ndel \"D:\\in.ISO\"\r\nPause\r\n");
}

// The refusal and the question before replacing a file name Unicode paths
// as chosen.
TEST_F(NamesTest, RefusalAndQuestionNameThePaths) {
  const std::wstring iso = kFolder + L"\\a.iso";
  ChooseSource(iso);
  save_.Answers.push_back(kFolder + L"\\A.ISO");
  Click(form_->BitBtn2);
  Click(form_->BitBtn3);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].Text.find(L"\u201c" + kFolder + L"\\A.ISO\u201d"), std::wstring::npos)
      << win::WideToUtf8(boxes_[0].Text);
  EXPECT_TRUE(plans_.empty());

  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring existing = std::wstring(temp) + L"\uAC8C\uC784 " + std::to_wstring(GetCurrentProcessId()) + L".CSO";
  std::ofstream(existing.c_str()) << "the user's file";
  boxes_.clear();
  save_.Answers.push_back(existing);
  Click(form_->BitBtn2);
  Click(form_->BitBtn3);  // the question is answered with OK: not Yes, so nothing starts
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].Text.find(L"\n\n" + existing + L"\n\n"), std::wstring::npos) << win::WideToUtf8(boxes_[0].Text);
  EXPECT_TRUE(plans_.empty());
  DeleteFileW(existing.c_str());
}

}  // namespace
}  // namespace quarvel::test
