// The real main window, built and shown on the test's display, with its
// outside world replaced: the file dialogs answer from queues, the launcher
// and the message boxes record what reaches them.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conversion/launch_plan.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/win/dpi.h"
#include "window/Unit1.h"

namespace quarvel::test {

struct ShownBox {
  HWND Owner;
  std::wstring Text;
  std::wstring Caption;
  UINT Flags;
};

struct DialogSeam {
  std::deque<std::optional<std::wstring>> Answers;  // nothing: cancelled
  std::vector<vcl::TFileDialogRequest> Requests;
  vcl::TFileDialogRunner Runner() {
    return [this](const vcl::TFileDialogRequest& request) -> std::optional<std::wstring> {
      Requests.push_back(request);
      if (Answers.empty()) return std::nullopt;
      auto answer = Answers.front();
      Answers.pop_front();
      return answer;
    };
  }
};

// The window's layout as the tests know it: every control with its window
// class, parent, place and size at 96 DPI, and caption.
struct Placement {
  const char* name;
  const wchar_t* cls;
  const char* parent;
  int left, top, width, height;
  const char* caption;
};

inline constexpr Placement kLayout[] = {
    {"GroupBox2", L"Button", "Form1", 8, 40, 401, 50, ""},
    {"RadioButton3", L"Button", "GroupBox2", 24, 21, 89, 17, "ISO <---> CSO"},
    {"RadioButton4", L"Button", "GroupBox2", 163, 21, 90, 17, "ISO <---> DAX"},
    {"RadioButton5", L"Button", "GroupBox2", 289, 21, 104, 17, "DAX <---> CSO"},
    {"GroupBox1", L"Button", "Form1", 8, 96, 401, 50, ""},
    {"RadioButton1", L"Button", "GroupBox1", 78, 17, 115, 19, "ISO 转换 CSO"},
    {"RadioButton2", L"Button", "GroupBox1", 231, 20, 106, 13, "CSO 转换 ISO"},
    {"GroupBox3", L"Button", "Form1", 8, 152, 401, 51, "DAX压缩选项"},
    {"CheckBox1", L"Button", "GroupBox3", 22, 20, 119, 20, "不压缩视频文件"},
    {"CheckBox2", L"Button", "GroupBox3", 147, 20, 119, 19, "不压缩音频文件"},
    {"CheckBox3", L"Button", "GroupBox3", 269, 20, 110, 19, "创建信息文件"},
    {"Edit1", L"Edit", "Form1", 8, 224, 297, 21, ""},
    {"BitBtn1", L"Button", "Form1", 328, 224, 81, 25, "选择ISO文件"},
    {"Edit2", L"Edit", "Form1", 8, 256, 297, 21, ""},
    {"BitBtn2", L"Button", "Form1", 328, 256, 81, 25, "更改保存路径"},
    {"ComboBox1", L"ComboBox", "Form1", 136, 296, 73, 21, "9"},
    {"BitBtn3", L"Button", "Form1", 232, 296, 75, 25, "开始"},
    {"Button1", L"Button", "Form1", 320, 296, 75, 25, "退出"},
    {"Memo1", L"Edit", "Form1", 224, 264, 49, 25, ""},
};

std::wstring ClassOf(HWND h);
std::wstring TextOf(HWND h);
// A window's rectangle in its parent's client coordinates.
RECT PlaceInParent(HWND h);

// Every control of kLayout is a window of its class, a child of its parent,
// showing its caption, at its place and size scaled to the DPI, each of the
// four within `tolerance` pixels.
void ExpectLayout(const TForm1& form, win::Dpi dpi = win::Dpi(), int tolerance = 0);

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates and shows the window; tests that need other services set them
  // before calling it (SetUp calls it with the recording ones).
  void BuildWindow(Form1Services services);

  // Dispatches what is waiting, including input sent with SendInput.
  void Pump(int rounds = 6);

  // A left click by message on a button, check box or radio button, as the
  // control's own click handling sees it.
  void Click(vcl::TWinControl* control);
  // Real key strokes through the system's input queue.
  void Press(WORD key, bool shift = false);
  void Type(const std::wstring& text);

  // The name of the control that has the focus, or "" if none of ours.
  std::string FocusedName() const;

  // Chooses a source through BitBtn1 and the open dialog.
  void ChooseSource(const std::wstring& path);
  // Chooses the mode by clicking the pair button, then the direction button.
  void ChooseMode(vcl::TRadioButton* pair, vcl::TRadioButton* direction);

  std::unique_ptr<vcl::TApplication> app_;
  TForm1* form_ = nullptr;
  DialogSeam open_;
  DialogSeam save_;
  std::vector<LaunchPlan> plans_;
  std::vector<ShownBox> boxes_;
  std::string programPath_ = "D:\\Tools\\Quarvel\\Quarvel.exe";
};

}  // namespace quarvel::test
