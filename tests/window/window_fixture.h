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
