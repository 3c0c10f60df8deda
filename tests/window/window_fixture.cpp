/*
 * Helpers that read a real control window's class, text and place through Win32, and the
 * WindowTest fixture that builds the real application and main form with its outside world swapped
 * for recording seams. SetUp gives BuildWindow services that append each launch plan to plans_ and
 * return programPath_. BuildWindow replaces any earlier application, hooks message boxes into
 * boxes_, gives both dialogs their DialogSeam runners, and shows the form. Pump, Click, Press and
 * Type each end by dispatching queued messages, so a test sees the handlers' effects as soon as
 * the call returns.
 */
#include "window_fixture.h"

#include "platform/win/text.h"

namespace quarvel::test {

std::wstring ClassOf(HWND h) {
  // The buffer is zero-filled, so a failed call still yields an empty string; a longer class name
  // is cut to fit the 64 elements.
  wchar_t name[64] = {};
  GetClassNameW(h, name, 64);
  return name;
}

std::wstring TextOf(HWND h) {
  // One element past the reported length leaves room for the terminator; the resize then keeps
  // only the count actually copied, e.g. a 4-character caption allocates 5 and ends at 4.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(h, text.data(), static_cast<int>(text.size()))));
  return text;
}

RECT PlaceInParent(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  // The RECT is read as two POINTs, its two corners, and a null source means screen coordinates,
  // so both corners land in the parent's client space.
  MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void ExpectLayout(const TForm1& form, win::Dpi dpi, int tolerance) {
  for (const Placement& p : kLayout) {
    SCOPED_TRACE(p.name);
    auto* control = dynamic_cast<vcl::TWinControl*>(form.FindComponent(p.name));
    // ASSERT_NE returns from ExpectLayout, so the rows after the first missing control go
    // unchecked.
    ASSERT_NE(control, nullptr);
    HWND h = control->Handle();
    // Class names compare case-insensitively; on a mismatch the real class is printed as UTF-8.
    EXPECT_EQ(_wcsicmp(ClassOf(h).c_str(), p.cls), 0) << win::WideToUtf8(ClassOf(h));
    const std::string parentName = p.parent;
    // "Form1" means the form itself; any other parent name is looked up as a component of the
    // form.
    HWND parent = parentName == "Form1"
                      ? form.Handle()
                      : dynamic_cast<vcl::TWinControl*>(form.FindComponent(parentName))->Handle();
    EXPECT_EQ(GetParent(h), parent);
    const RECT r = PlaceInParent(h);
    EXPECT_NEAR(r.left, dpi.Scale(p.left), tolerance);
    EXPECT_NEAR(r.top, dpi.Scale(p.top), tolerance);
    EXPECT_NEAR(r.right - r.left, dpi.Scale(p.width), tolerance);
    EXPECT_NEAR(r.bottom - r.top, dpi.Scale(p.height), tolerance);
    EXPECT_EQ(win::WideToUtf8(TextOf(h)), p.caption);
  }
}

void WindowTest::SetUp() {
  Form1Services services;
  // The launcher seam copies each plan into plans_ instead of starting anything.
  services.StartPlan = [this](const LaunchPlan& plan) { plans_.push_back(plan); };
  services.ProgramPath = [this] { return programPath_; };
  BuildWindow(std::move(services));
}

void WindowTest::BuildWindow(Form1Services services) {
  // The old application is destroyed and form_ cleared before a new one is made, so form_ only
  // ever refers to the form of the current app_.
  app_.reset();
  form_ = nullptr;
  app_ = std::make_unique<vcl::TApplication>();
  app_->Initialize();
  app_->SetTitle("Quarvel");
  // Every box is recorded and answered as if OK were pressed, so no modal box blocks a test.
  app_->SetMessageBoxFunction([this](HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) {
    boxes_.push_back({owner, text, caption, flags});
    return IDOK;
  });
  form_ = app_->CreateForm<TForm1>(std::move(services));
  // The runners are set after the form is created, so only later dialog calls go through open_ and
  // save_.
  form_->OpenDialog1->SetRunner(open_.Runner());
  form_->SaveDialog1->SetRunner(save_.Runner());
  form_->Show(SW_SHOWNORMAL);
  // Input sent with SendInput in Press and Type goes to the foreground window, so the form is
  // brought there first.
  SetForegroundWindow(form_->Handle());
  Pump();
}

void WindowTest::TearDown() {
  app_.reset();
  // Leave nothing of this window for the next test's queue.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

void WindowTest::Pump(int rounds) {
  // Each round dispatches, then sleeps 5 ms so injected input can arrive; the final call handles
  // what came in during the last sleep.
  for (int i = 0; i < rounds; ++i) {
    app_->ProcessMessages();
    Sleep(5);
  }
  app_->ProcessMessages();
}

void WindowTest::Click(vcl::TWinControl* control) {
  SendMessageW(control->Handle(), BM_CLICK, 0, 0);
  // BM_CLICK runs the click synchronously; one round dispatches whatever the handlers posted.
  Pump(1);
}

void WindowTest::Press(WORD key, bool shift) {
  std::vector<INPUT> inputs;
  auto add = [&](WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    // Both the virtual key and its scan code are filled, so code reading either sees the key.
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    inputs.push_back(in);
  };
  // Shift wraps the key, e.g. Press(VK_TAB, true) sends shift down, tab down, tab up, shift up.
  if (shift) add(VK_SHIFT, false);
  add(key, false);
  add(key, true);
  if (shift) add(VK_SHIFT, true);
  // One SendInput call keeps the events together; Pump then dispatches them.
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  Pump();
}

void WindowTest::Type(const std::wstring& text) {
  std::vector<INPUT> inputs;
  for (wchar_t c : text) {
    for (bool up : {false, true}) {
      INPUT in{};
      in.type = INPUT_KEYBOARD;
      // With KEYEVENTF_UNICODE each UTF-16 unit travels in wScan with no virtual key, independent
      // of the keyboard layout; every unit gives a down and an up event, so "x 5" sends six.
      in.ki.wScan = c;
      in.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
      inputs.push_back(in);
    }
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  Pump();
}

std::string WindowTest::FocusedName() const {
  vcl::TWinControl* c = form_->ActiveControl();
  // A null active control gives an empty name.
  return c ? c->Name() : std::string();
}

void WindowTest::ChooseSource(const std::wstring& path) {
  // The answer is queued before the click, so the open dialog run by BitBtn1's handler returns
  // this path.
  open_.Answers.push_back(path);
  Click(form_->BitBtn1);
}

void WindowTest::ChooseMode(vcl::TRadioButton* pair, vcl::TRadioButton* direction) {
  // The pair goes first because choosing a pair can itself check a direction; the direction click
  // then settles the mode.
  Click(pair);
  Click(direction);
}

}  // namespace quarvel::test
