// Start with a target that exists already: the window asks once, naming the
// file, before anything replaces it; "No" starts nothing and changes nothing.
#include <windows.h>

#include <deque>
#include <fstream>
#include <iterator>

#include "platform/win/text.h"
#include "window_fixture.h"

namespace quarvel::test {
namespace {

std::string Content(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::wstring& path, const std::string& content) {
  std::ofstream(path.c_str(), std::ios::binary) << content;
}

class ReplaceTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The message boxes answer from a queue (No when it is empty).
    app_->SetMessageBoxFunction([this](HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) {
      boxes_.push_back({owner, text, caption, flags});
      if (answers_.empty()) return IDNO;
      const int answer = answers_.front();
      answers_.pop_front();
      return answer;
    });
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"quarvel replace " + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder_.c_str(), nullptr);
  }
  void TearDown() override {
    for (const wchar_t* name : {L"\\game.cso", L"\\game.ISO", L"\\game.DAX", L"\\game.TXT"})
      DeleteFileW((folder_ + name).c_str());
    RemoveDirectoryW((folder_ + L"\\game.ISO").c_str());
    RemoveDirectoryW(folder_.c_str());
    WindowTest::TearDown();
  }

  std::wstring At(const wchar_t* name) const { return folder_ + L"\\" + name; }
  std::string Ansi(const wchar_t* name) const { return win::WideToAnsi(At(name)); }

  static std::wstring Question(const std::wstring& target) {
    return L"目标文件已经存在：\n\n" + target +
           L"\n\n要替换它吗？原来的文件会被转换结果覆盖。\n"
           L"选“否”则不开始转换，可以用“更改保存路径”另选目标文件。";
  }

  void ExpectQuestion(const std::wstring& target) {
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].Text, Question(target)) << win::WideToUtf8(boxes_[0].Text);
    EXPECT_EQ(boxes_[0].Caption, L"Quarvel");
    EXPECT_EQ(boxes_[0].Owner, form_->Handle());
    EXPECT_EQ(boxes_[0].Flags, static_cast<UINT>(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));
  }

  std::wstring folder_;
  std::deque<int> answers_;
};

TEST_F(ReplaceTest, ExistingTargetIsReplacedOnlyAfterYes) {
  // CSO -> ISO proposes game.ISO beside game.cso: the user's original image.
  Write(At(L"game.cso"), "compressed");
  Write(At(L"game.ISO"), "the original rip");
  ChooseMode(form_->RadioButton3, form_->RadioButton2);
  ChooseSource(At(L"game.cso"));
  ASSERT_EQ(form_->Edit2->Text(), Ansi(L"game.ISO"));

  answers_ = {IDNO};
  Click(form_->BitBtn3);
  ExpectQuestion(At(L"game.ISO"));
  EXPECT_TRUE(plans_.empty());
  EXPECT_EQ(Content(At(L"game.ISO")), "the original rip");
  EXPECT_EQ(form_->Edit1->Text(), Ansi(L"game.cso"));
  EXPECT_EQ(form_->Edit2->Text(), Ansi(L"game.ISO"));
  EXPECT_TRUE(form_->BitBtn3->Enabled());

  boxes_.clear();
  answers_ = {IDYES};
  Click(form_->BitBtn3);
  ExpectQuestion(At(L"game.ISO"));
  ASSERT_EQ(plans_.size(), 1u);
  EXPECT_EQ(plans_[0].CommandLine, "ciso 0 \"" + Ansi(L"game.cso") + "\" \"" + Ansi(L"game.ISO") + "\"");
}

// In a chained mode the question is about the final target; "No" writes no
// script either.
TEST_F(ReplaceTest, ChainedModeAsksAboutTheFinalTarget) {
  Write(At(L"game.cso"), "compressed");
  Write(At(L"game.DAX"), "another game");
  ChooseMode(form_->RadioButton5, form_->RadioButton2);
  ChooseSource(At(L"game.cso"));
  save_.Answers.push_back(At(L"game.DAX"));
  Click(form_->BitBtn2);

  Click(form_->BitBtn3);
  ExpectQuestion(At(L"game.DAX"));
  EXPECT_TRUE(plans_.empty());
  EXPECT_EQ(form_->Memo1->Text(), "");
  EXPECT_EQ(Content(At(L"game.DAX")), "another game");

  boxes_.clear();
  answers_ = {IDYES};
  Click(form_->BitBtn3);
  ExpectQuestion(At(L"game.DAX"));
  ASSERT_EQ(plans_.size(), 1u);
  EXPECT_EQ(plans_[0].Kind, LaunchKind::ChainedScript);
  EXPECT_EQ(form_->Memo1->Text(), plans_[0].ScriptText);
}

// Only a file that exists is asked about; a folder of that name is left to
// the converter's own message, and a refused request is refused first.
TEST_F(ReplaceTest, NoQuestionWithoutAFileToReplace) {
  Write(At(L"game.cso"), "compressed");
  ChooseMode(form_->RadioButton3, form_->RadioButton2);
  ChooseSource(At(L"game.cso"));
  Click(form_->BitBtn3);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(plans_.size(), 1u);

  ASSERT_TRUE(CreateDirectoryW(At(L"game.ISO").c_str(), nullptr));
  Click(form_->BitBtn3);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(plans_.size(), 2u);

  // The target names the source, which exists: the refusal, not the question.
  save_.Answers.push_back(At(L"GAME.CSO"));
  Click(form_->BitBtn2);
  Click(form_->BitBtn3);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].Flags, static_cast<UINT>(MB_OK | MB_ICONSTOP));
  EXPECT_EQ(plans_.size(), 2u);
  EXPECT_EQ(Content(At(L"game.cso")), "compressed");
}

}  // namespace
}  // namespace quarvel::test
