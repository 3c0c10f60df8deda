// The keyboard focus after a dropped file switched the mode: on the checked
// button of the radio group it was in, on the control that had it while that
// control can take the focus, or else on the first tab stop; and the skin
// draws the focus frame of a radio button or check box only where the focus
// is.
#include <windows.h>

#include <cstdlib>

#include "BannerSettings.h"
#include "platform/win/surface.h"
#include "platform/win/text.h"
#include "test_window.h"
#include "window_fixture.h"

namespace quarvel::test {
namespace {

using F = TForm1;

// The skin's focus frame in a radio button's or check box's picture: pixels
// of its colour to the right of the glyph.
bool ShowsFocusFrame(vcl::TWinControl* control) {
  const skin::Scheme& s = SkinData1Settings().scheme;
  const std::uint32_t frame = win::Mix(s.accent, s.face, 0.25f);
  const aafont::Picture p = bannertest::PrintClient(control->Handle());
  const int from = win::DpiOf(control->Handle()).Scale(14);
  int n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = from; x < p.width; ++x) {
      const std::uint32_t px = p.At(x, y);
      int d = 0;
      for (int shift : {0, 8, 16})
        d += std::abs(static_cast<int>((px >> shift) & 0xFF) - static_cast<int>((frame >> shift) & 0xFF));
      n += d <= 6 ? 1 : 0;
    }
  return n > 10;
}

class DropFocusTest : public WindowTest {
 protected:
  // Only the focused one among the radio buttons and check boxes shows the
  // focus frame.
  void ExpectFocusFrameOnlyOn(const std::string& focused) {
    for (vcl::TWinControl* c : std::initializer_list<vcl::TWinControl*>{
             form_->RadioButton1, form_->RadioButton2, form_->RadioButton3, form_->RadioButton4, form_->RadioButton5,
             form_->CheckBox1, form_->CheckBox2, form_->CheckBox3})
      EXPECT_EQ(ShowsFocusFrame(c), c->Name() == focused) << c->Name();
  }
};

TEST_F(DropFocusTest, FocusStaysWhereItBelongs) {
  struct Case {
    const char* focused;  // before the drop
    vcl::TRadioButton* F::*pair;
    vcl::TRadioButton* F::*direction;
    const wchar_t* dropped;
    const char* expected;
  };
  const Case cases[] = {
      // A radio button turned unchecked: the checked one of its group.
      {"RadioButton3", &F::RadioButton3, &F::RadioButton1, L"D:\\a.dax", "RadioButton4"},
      {"RadioButton2", &F::RadioButton3, &F::RadioButton2, L"D:\\a.iso", "RadioButton1"},
      // The pair changes, the direction comes back to the focused button.
      {"RadioButton2", &F::RadioButton4, &F::RadioButton2, L"D:\\a.cso", "RadioButton2"},
      // A control that can take the focus keeps it, also when the mode's
      // change disabled it for a moment.
      {"Edit1", &F::RadioButton3, &F::RadioButton1, L"D:\\a.dax", "Edit1"},
      {"BitBtn3", &F::RadioButton3, &F::RadioButton1, L"D:\\a.dax", "BitBtn3"},
      {"BitBtn2", &F::RadioButton5, &F::RadioButton1, L"D:\\a.iso", "BitBtn2"},
      // One that cannot any more: the first tab stop.
      {"CheckBox1", &F::RadioButton4, &F::RadioButton1, L"D:\\a.cso", "BitBtn1"},
      {"ComboBox1", &F::RadioButton3, &F::RadioButton1, L"D:\\a.cso", "BitBtn1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.focused) + " " + win::WideToUtf8(c.dropped));
    ChooseMode(form_->*c.pair, form_->*c.direction);
    ChooseSource(L"D:\\before.iso");
    dynamic_cast<vcl::TWinControl*>(form_->FindComponent(c.focused))->SetFocus();
    Pump();
    ASSERT_EQ(FocusedName(), c.focused);
    Drop({c.dropped});
    EXPECT_EQ(win::AnsiToWide(form_->Edit1->Text()), c.dropped);  // taken
    EXPECT_EQ(FocusedName(), c.expected);
    ExpectFocusFrameOnlyOn(c.expected);
    if (auto* radio = dynamic_cast<vcl::TRadioButton*>(form_->ActiveControl())) {
      EXPECT_TRUE(radio->Checked());
    }
  }
}

// The program checks another button while the window is not active: the
// focus that comes back with the activation lands on the checked button, and
// the mode stays.
TEST_F(DropFocusTest, FocusComingBackFindsTheCheckedButton) {
  form_->RadioButton3->SetFocus();
  Pump();
  bannertest::TestWindow other(L"Another window");
  ShowWindow(other.Handle(), SW_SHOW);
  SetForegroundWindow(other.Handle());
  Pump();
  ASSERT_NE(GetActiveWindow(), form_->Handle());
  form_->RadioButton4->SetChecked(true);
  SetForegroundWindow(form_->Handle());
  Pump();
  EXPECT_EQ(FocusedName(), "RadioButton4");
  EXPECT_TRUE(form_->RadioButton4->Checked());
  EXPECT_FALSE(form_->RadioButton3->Checked());
  ExpectFocusFrameOnlyOn("RadioButton4");
}

}  // namespace
}  // namespace quarvel::test
