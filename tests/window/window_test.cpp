// The main window driven through its real controls: layout, initial state,
// modes, keyboard, file choice, Start and exit.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>

#include <functional>
#include <map>

#include "launch/launch.h"
#include "platform/win/text.h"
#include "window_fixture.h"

namespace quarvel::test {
namespace {

// True only when every bit of the mask is set, so a combined mask demands all its styles.
bool HasStyle(HWND h, LONG style) { return (GetWindowLongW(h, GWL_STYLE) & style) == style; }

// ---- the window's state as tables ---------------------------------------------

// A flag of a control, read from the control named in the row.
enum class Is { Enabled, Checked, ReadOnly, Visible };
struct FlagRow {
  const char* control;
  Is what;
  bool expected;
};

// Checked is read through whichever of radio button or check box the control is; any other kind
// adds a failure and counts as false. Visible asks the real window, so a hidden parent also reads
// as not visible.
bool FlagOf(vcl::TWinControl* control, Is what) {
  switch (what) {
    case Is::Enabled: return control->Enabled();
    case Is::Checked:
      if (auto* radio = dynamic_cast<vcl::TRadioButton*>(control)) return radio->Checked();
      if (auto* box = dynamic_cast<vcl::TCheckBox*>(control)) return box->Checked();
      ADD_FAILURE() << control->Name() << " has no check";
      return false;
    // ReadOnly uses a reference cast, which throws std::bad_cast for a control that is no TEdit.
    case Is::ReadOnly: return dynamic_cast<vcl::TEdit&>(*control).ReadOnly();
    case Is::Visible: return IsWindowVisible(control->Handle()) != FALSE;
  }
  // Reached only for a value outside the four enumerators.
  return false;
}

void ExpectFlags(const TForm1& form, std::initializer_list<FlagRow> rows) {
  // Indexed by the enumerator's value, so the order must follow Is: Enabled 0, Checked 1, ReadOnly
  // 2, Visible 3.
  constexpr const char* kNames[] = {"enabled", "checked", "read-only", "visible"};
  for (const FlagRow& row : rows) {
    auto* control = dynamic_cast<vcl::TWinControl*>(form.FindComponent(row.control));
    // ASSERT_NE ends the whole check at the first unknown name.
    ASSERT_NE(control, nullptr) << row.control;
    EXPECT_EQ(FlagOf(control, row.what), row.expected) << row.control << " " << kNames[static_cast<int>(row.what)];
  }
}

// A text the window holds (a control's, a dialog's, a request's), read by
// the test, and the text expected.
struct TextRow {
  const char* what;
  std::string actual;
  std::string expected;
};

void ExpectTexts(std::initializer_list<TextRow> rows) {
  // Every row is checked even after a mismatch, each failure labelled by its what.
  for (const TextRow& row : rows) EXPECT_EQ(row.actual, row.expected) << row.what;
}

// ---- layout and initial state ------------------------------------------------

TEST_F(WindowTest, WindowHasItsSizePlaceFrameAndFont) {
  RECT r{};
  GetWindowRect(form_->Handle(), &r);
  // The outer rectangle in screen pixels, frame included, as the form is shown.
  EXPECT_EQ(r.left, 362);
  EXPECT_EQ(r.top, 228);
  EXPECT_EQ(r.right - r.left, 426);
  EXPECT_EQ(r.bottom - r.top, 369);
  EXPECT_TRUE(HasStyle(form_->Handle(), WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CAPTION));
  EXPECT_EQ(TextOf(form_->Handle()), L"Quarvel");
  // A class brush given by system color is stored as the color index plus one, the Win32
  // convention.
  EXPECT_EQ(GetClassLongPtrW(form_->Handle(), GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
  EXPECT_EQ(GetMenu(form_->Handle()), nullptr);

  // Every control uses the form's font: "MS Sans Serif", 8 points, which is
  // 11 pixels at 96 dots per inch.
  for (const Placement& p : kLayout) {
    HWND h = dynamic_cast<vcl::TWinControl*>(form_->FindComponent(p.name))->Handle();
    // WM_GETFONT returns the control's font handle; GetObjectW fills nothing for a null one, so a
    // control without a font fails the assertion.
    auto font = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
    LOGFONTW lf{};
    ASSERT_TRUE(GetObjectW(font, sizeof lf, &lf)) << p.name;
    EXPECT_STREQ(lf.lfFaceName, L"MS Sans Serif") << p.name;
    EXPECT_EQ(lf.lfHeight, -11) << p.name;
  }
}

// Defaults mean 96 DPI and no tolerance: every control exactly at its kLayout pixels.
TEST_F(WindowTest, EveryControlSitsAtItsPlace) { ExpectLayout(*form_); }

TEST_F(WindowTest, ResizingAndMaximisingMoveNothing) {
  // Only the size changes (SWP_NOMOVE); the same fixed layout is expected before and after, so
  // nothing may be anchored to the form's edges.
  SetWindowPos(form_->Handle(), nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  ExpectLayout(*form_);
  ShowWindow(form_->Handle(), SW_MAXIMIZE);
  Pump();
  ExpectLayout(*form_);
}

TEST_F(WindowTest, StartsInIsoToCsoWithoutSource) {
  // The DAX options: the group disabled as a whole, the boxes themselves
  // enabled and showing their states.
  ExpectFlags(*form_, {
                          {"RadioButton3", Is::Checked, true},  {"RadioButton4", Is::Checked, false},
                          {"RadioButton5", Is::Checked, false}, {"RadioButton1", Is::Checked, true},
                          {"RadioButton2", Is::Checked, false}, {"BitBtn1", Is::Enabled, true},
                          {"BitBtn2", Is::Enabled, false},      {"BitBtn3", Is::Enabled, false},
                          {"Button1", Is::Enabled, true},       {"Edit1", Is::ReadOnly, true},
                          {"Edit2", Is::ReadOnly, true},        {"ComboBox1", Is::Enabled, true},
                          {"GroupBox3", Is::Enabled, false},    {"CheckBox1", Is::Enabled, true},
                          {"CheckBox2", Is::Enabled, true},     {"CheckBox3", Is::Enabled, true},
                          {"CheckBox1", Is::Checked, true},     {"CheckBox2", Is::Checked, true},
                          {"CheckBox3", Is::Checked, false},    {"Memo1", Is::Visible, false},
                      });
  ExpectTexts({
      {"Edit1", form_->Edit1->Text(), ""},
      {"Edit2", form_->Edit2->Text(), ""},
      {"open filter", form_->OpenDialog1->Filter, "*.ISO|*.ISO"},
      {"save filter", form_->SaveDialog1->Filter, "*.CSO|*.CSO"},
      {"open name", form_->OpenDialog1->FileName, ""},
      {"save name", form_->SaveDialog1->FileName, ""},
      {"level", form_->ComboBox1->Text(), "9"},
  });

  // The level: editable, nine entries in descending order, the first chosen.
  EXPECT_TRUE(HasStyle(form_->ComboBox1->Handle(), CBS_DROPDOWN));
  ASSERT_EQ(form_->ComboBox1->ItemCount(), 9);
  // Item i holds 9 - i: index 0 is "9", index 8 is "1", so ItemIndex 0 agrees with the text "9".
  for (int i = 0; i < 9; ++i) EXPECT_EQ(form_->ComboBox1->Item(i), std::to_string(9 - i));
  EXPECT_EQ(form_->ComboBox1->ItemIndex(), 0);

  // This is the first name of the Tab walk below.
  EXPECT_EQ(FocusedName(), "BitBtn1");
  // No handler ran while the window was built: nothing reached the outside.
  EXPECT_TRUE(open_.Requests.empty());
  // The seams start empty, so any handler run during construction would show here.
  EXPECT_TRUE(plans_.empty());
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(WindowTest, LevelListShowsEightEntriesAtATime) {
  // The list window only has its dropped height while shown, so it is dropped before measuring.
  SendMessageW(form_->ComboBox1->Handle(), CB_SHOWDROPDOWN, TRUE, 0);
  Pump();
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(form_->ComboBox1->Handle(), &info));
  RECT client{};
  GetClientRect(info.hwndList, &client);
  const int itemHeight = static_cast<int>(SendMessageW(info.hwndList, LB_GETITEMHEIGHT, 0, 0));
  ASSERT_GT(itemHeight, 0);
  // Client height divided by one item's height counts the rows, e.g. 104 pixels over 13-pixel
  // items gives 8; integer division ignores a partial row.
  EXPECT_EQ((client.bottom - client.top) / itemHeight, 8);
  // The list is closed again so the dropped state does not reach TearDown.
  SendMessageW(form_->ComboBox1->Handle(), CB_SHOWDROPDOWN, FALSE, 0);
  Pump();
}

// ---- modes -------------------------------------------------------------------

struct ModeRow {
  // pair picks RadioButton3, 4 or 5 and backward picks RadioButton2 over RadioButton1; level and
  // daxOptions are the expected enabled states of ComboBox1 and GroupBox3; the captions are those
  // of BitBtn1 and the two direction buttons.
  const char* mode;
  int pair;  // 3, 4, 5
  bool backward;
  const char* selectCaption;
  const char* openFilter;
  const char* saveFilter;
  bool level;
  bool daxOptions;
  const char* forwardCaption;
  const char* backwardCaption;
};

// Tests index this table: [0] is IsoToCso, [2] IsoToDax, [4] DaxToCso; only CsoToIso and DaxToIso
// turn the level off.
const ModeRow kModes[] = {
    {"IsoToCso", 3, false, "选择ISO文件", "*.ISO|*.ISO", "*.CSO|*.CSO", true, false, "ISO 转换 CSO", "CSO 转换 ISO"},
    {"CsoToIso", 3, true, "选择CSO文件", "*.CSO|*.CSO", "*.ISO|*.ISO", false, false, "ISO 转换 CSO", "CSO 转换 ISO"},
    {"IsoToDax", 4, false, "选择ISO文件", "*.ISO|*.ISO", "*.DAX|*.DAX", true, true, "ISO 转换 DAX", "DAX 转换 ISO"},
    {"DaxToIso", 4, true, "选择DAX文件", "*.DAX|*.DAX", "*.ISO|*.ISO", false, true, "ISO 转换 DAX", "DAX 转换 ISO"},
    {"DaxToCso", 5, false, "选择DAX文件", "*.DAX|*.DAX", "*.CSO|*.CSO", true, true, "DAX 转换 CSO", "CSO 转换 DAX"},
    {"CsoToDax", 5, true, "选择CSO文件", "*.CSO|*.CSO", "*.DAX|*.DAX", true, true, "DAX 转换 CSO", "CSO 转换 DAX"},
};

vcl::TRadioButton* PairButton(TForm1& form, int pair) {
  // Any value other than 3 or 4 yields RadioButton5.
  return pair == 3 ? form.RadioButton3 : pair == 4 ? form.RadioButton4 : form.RadioButton5;
}

// Both target-related buttons are expected disabled and both edits empty, so it fits only the
// start or a moment right after a mode change.
void ExpectMode(TForm1& form, const ModeRow& m) {
  SCOPED_TRACE(m.mode);
  ExpectFlags(form, {
                        {"RadioButton3", Is::Checked, m.pair == 3},
                        {"RadioButton4", Is::Checked, m.pair == 4},
                        {"RadioButton5", Is::Checked, m.pair == 5},
                        {"RadioButton1", Is::Checked, !m.backward},
                        {"RadioButton2", Is::Checked, m.backward},
                        {"ComboBox1", Is::Enabled, m.level},
                        {"GroupBox3", Is::Enabled, m.daxOptions},
                        {"BitBtn2", Is::Enabled, false},
                        {"BitBtn3", Is::Enabled, false},
                    });
  ExpectTexts({
      {"BitBtn1", form.BitBtn1->Caption(), m.selectCaption},
      {"open filter", form.OpenDialog1->Filter, m.openFilter},
      {"save filter", form.SaveDialog1->Filter, m.saveFilter},
      {"RadioButton1", form.RadioButton1->Caption(), m.forwardCaption},
      {"RadioButton2", form.RadioButton2->Caption(), m.backwardCaption},
      {"Edit1", form.Edit1->Text(), ""},
      {"Edit2", form.Edit2->Text(), ""},
  });
}

// Every mode reached from every other, each time with a source chosen
// before: the controls agree with the new mode and the file choice is gone.
TEST_F(WindowTest, EveryModeSetsItsControlStates) {
  // The loop checks a mode only after a change, so the start is checked here.
  ExpectMode(*form_, kModes[0]);
  for (const ModeRow& from : kModes) {
    for (const ModeRow& to : kModes) {
      // Each pass sets the from-mode and chooses a source, so a file choice that survived the
      // switch would show; Start must be enabled first, or its disabled state afterwards would
      // prove nothing.
      ChooseMode(PairButton(*form_, from.pair), from.backward ? form_->RadioButton2 : form_->RadioButton1);
      ChooseSource(L"D:\\a.iso");
      ASSERT_TRUE(form_->BitBtn3->Enabled());
      ChooseMode(PairButton(*form_, to.pair), to.backward ? form_->RadioButton2 : form_->RadioButton1);
      // Six of the 36 pairs repeat the same mode and are skipped.
      if (from.pair == to.pair && from.backward == to.backward) continue;  // nothing changed: see below
      SCOPED_TRACE(std::string("from ") + from.mode);
      ExpectMode(*form_, to);
    }
  }
}

// Counts the runs of the radio buttons' handlers, passing each on.
struct HandlerRuns {
  std::map<std::string, int> runs;
  void Watch(vcl::TRadioButton* radio) {
    // The old handler is captured by value before it is replaced, so counting changes no
    // behaviour; the lambda also captures this, so the HandlerRuns must outlive every click it
    // watches.
    radio->OnClick = [this, name = radio->Name(), original = radio->OnClick](vcl::TObject* sender) {
      ++runs[name];
      original(sender);
    };
  }
};

TEST_F(WindowTest, PairChoiceFromBackwardEndsInForwardModeWithoutRunningTheBackwardHandler) {
  // CsoToIso with a source, the state the backward handler set up.
  ChooseMode(form_->RadioButton3, form_->RadioButton2);
  ChooseSource(L"D:\\a.cso");
  ASSERT_EQ(form_->Edit1->Text(), "D:\\a.cso");

  HandlerRuns watch;
  for (auto* radio : {form_->RadioButton1, form_->RadioButton2, form_->RadioButton3, form_->RadioButton4,
                      form_->RadioButton5})
    watch.Watch(radio);
  Click(form_->RadioButton5);
  ExpectMode(*form_, kModes[4]);
  EXPECT_EQ(watch.runs["RadioButton5"], 1);
  // Clicking RadioButton5 from the backward direction runs the forward handler once and leaves the
  // pair handler's mode in force.
  EXPECT_EQ(watch.runs["RadioButton1"], 1);  // checked by the pair handler
  EXPECT_EQ(watch.runs["RadioButton2"], 0);  // unchecked silently
  EXPECT_EQ(watch.runs["RadioButton3"], 0);

  // From the forward direction the pair handler checks nothing new.
  watch.runs.clear();
  // RadioButton1 is already checked here, so only the pair handler runs.
  Click(form_->RadioButton4);
  ExpectMode(*form_, kModes[2]);
  EXPECT_EQ(watch.runs["RadioButton4"], 1);
  EXPECT_EQ(watch.runs["RadioButton1"], 0);
  EXPECT_EQ(watch.runs["RadioButton5"], 0);
}

TEST_F(WindowTest, ClickingTheCheckedButtonsChangesNothing) {
  ChooseMode(form_->RadioButton4, form_->RadioButton2);
  ChooseSource(L"D:\\a.dax");
  // No open answer stays queued, so any dialog run by the clicks would be cancelled.
  open_.Answers.clear();
  // A chosen target too, to show the clicks clear neither edit.
  save_.Answers.push_back(L"E:\\other.ISO");
  Click(form_->BitBtn2);
  HandlerRuns watch;
  for (auto* radio : {form_->RadioButton2, form_->RadioButton4}) watch.Watch(radio);
  Click(form_->RadioButton4);
  Click(form_->RadioButton2);
  // Clicking a button that is already checked runs no handler at all.
  EXPECT_TRUE(watch.runs.empty());
  EXPECT_EQ(form_->Edit1->Text(), "D:\\a.dax");
  EXPECT_EQ(form_->Edit2->Text(), "E:\\other.ISO");
  EXPECT_TRUE(form_->BitBtn2->Enabled());
  EXPECT_TRUE(form_->BitBtn3->Enabled());
}

TEST_F(WindowTest, ProgramCheckingARadioButtonRunsItsHandlerUncheckingRunsNone) {
  HandlerRuns watch;
  for (auto* radio : {form_->RadioButton1, form_->RadioButton2}) watch.Watch(radio);
  // A check set by the program runs the handler like a click and switches BitBtn1's caption to the
  // backward mode's.
  form_->RadioButton2->SetChecked(true);
  EXPECT_EQ(watch.runs["RadioButton2"], 1);
  EXPECT_EQ(watch.runs["RadioButton1"], 0);
  EXPECT_FALSE(form_->RadioButton1->Checked());
  EXPECT_EQ(form_->BitBtn1->Caption(), "选择CSO文件");
  // Unchecking by program runs nothing and leaves both directions unchecked.
  form_->RadioButton2->SetChecked(false);
  EXPECT_EQ(watch.runs["RadioButton2"], 1);
  EXPECT_EQ(watch.runs["RadioButton1"], 0);
  // Neither direction checked: no mode, so choosing a source proposes no
  // target and Start does nothing.
  ChooseSource(L"D:\\a.cso");
  EXPECT_EQ(form_->Edit1->Text(), "D:\\a.cso");
  EXPECT_EQ(form_->Edit2->Text(), "");
  Click(form_->BitBtn3);
  EXPECT_TRUE(plans_.empty());
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(WindowTest, ModeChangesKeepOptionsLevelAndDialogNames) {
  ChooseMode(form_->RadioButton4, form_->RadioButton1);
  Click(form_->CheckBox1);  // off
  Click(form_->CheckBox3);  // on
  ASSERT_FALSE(form_->CheckBox1->Checked());
  ASSERT_TRUE(form_->CheckBox3->Checked());
  // The trailing space is kept verbatim through the mode changes below.
  form_->ComboBox1->SetText("4 ");
  ChooseSource(L"D:\\a.iso");
  const std::string saveName = form_->SaveDialog1->FileName;
  // The source's base name with the target extension of IsoToDax.
  ASSERT_EQ(saveName, "a.DAX");

  // IsoCso disables the options without touching them; CsoToIso disables the
  // level without touching its text.
  ChooseMode(form_->RadioButton3, form_->RadioButton2);
  ExpectFlags(*form_, {{"GroupBox3", Is::Enabled, false},
                       {"ComboBox1", Is::Enabled, false},
                       {"CheckBox1", Is::Checked, false},
                       {"CheckBox2", Is::Checked, true},
                       {"CheckBox3", Is::Checked, true}});
  ExpectTexts({{"level", form_->ComboBox1->Text(), "4 "},
               {"open name", form_->OpenDialog1->FileName, "D:\\a.iso"},
               {"save name", form_->SaveDialog1->FileName, saveName}});

  ChooseMode(form_->RadioButton4, form_->RadioButton1);
  ExpectFlags(*form_, {{"GroupBox3", Is::Enabled, true},
                       {"ComboBox1", Is::Enabled, true},
                       {"CheckBox1", Is::Checked, false},
                       {"CheckBox2", Is::Checked, true},
                       {"CheckBox3", Is::Checked, true}});
  // The pair captions stay fixed; only the direction captions follow the pair.
  ExpectTexts({{"level", form_->ComboBox1->Text(), "4 "},
               {"RadioButton3", form_->RadioButton3->Caption(), "ISO <---> CSO"}});
}

// ---- keyboard ------------------------------------------------------------------

// The focused control's name after each of `steps` presses, the start first.
std::vector<std::string> TabWalk(const std::function<void()>& press, const std::function<std::string()>& focused,
                                 size_t steps) {
  // The start is recorded before any press, so steps presses give steps + 1 names.
  std::vector<std::string> seen{focused()};
  for (size_t i = 0; i < steps; ++i) {
    press();
    seen.push_back(focused());
  }
  return seen;
}

TEST_F(WindowTest, TabCyclesThroughTheStopsInTabOrder) {
  // Eight names for seven presses, a full cycle back to BitBtn1; only the checked radio button of
  // each group is a stop, and the disabled buttons and DAX options are skipped. Shift+Tab must
  // visit the same cycle reversed.
  const std::vector<std::string> atStart = {"BitBtn1", "ComboBox1", "RadioButton1", "Button1", "Edit2",
                                            "Edit1",   "RadioButton3", "BitBtn1"};
  auto focused = [this] { return FocusedName(); };
  EXPECT_EQ(TabWalk([this] { Press(VK_TAB); }, focused, 7), atStart);
  std::vector<std::string> backwards(atStart.rbegin(), atStart.rend());
  EXPECT_EQ(TabWalk([this] { Press(VK_TAB, true); }, focused, 7), backwards);

  // IsoToDax with a source: Start, the target button and the DAX options
  // join the cycle.
  ChooseMode(form_->RadioButton4, form_->RadioButton1);
  ChooseSource(L"D:\\a.iso");
  // The walk starts from BitBtn1, the list's first name.
  form_->BitBtn1->SetFocus();
  Pump();
  const std::vector<std::string> withSource = {
      "BitBtn1", "BitBtn3",      "ComboBox1", "RadioButton1", "Button1",   "BitBtn2",   "Edit2",
      "Edit1",   "RadioButton4", "CheckBox1", "CheckBox2",    "CheckBox3", "BitBtn1"};
  // Twelve presses, thirteen names, again ending where it began.
  EXPECT_EQ(TabWalk([this] { Press(VK_TAB); }, focused, 12), withSource);
  std::vector<std::string> withSourceBack(withSource.rbegin(), withSource.rend());
  EXPECT_EQ(TabWalk([this] { Press(VK_TAB, true); }, focused, 12), withSourceBack);
}

TEST_F(WindowTest, EnterAndSpaceClickOnlyTheFocusedButtonEscapeDoesNothing) {
  ASSERT_EQ(FocusedName(), "BitBtn1");
  // Enter and Space each click the focused BitBtn1; with no queued answer the open seam records
  // the request and returns nothing, like a cancel.
  Press(VK_RETURN);
  EXPECT_EQ(open_.Requests.size(), 1u);
  Press(VK_SPACE);
  EXPECT_EQ(open_.Requests.size(), 2u);

  // In an edit or on a radio button, Enter clicks nothing.
  ChooseSource(L"D:\\a.iso");
  // ChooseSource added one request itself, so the count is taken after it.
  const size_t runs = open_.Requests.size();
  for (auto* control : std::initializer_list<vcl::TWinControl*>{form_->Edit1, form_->RadioButton1, form_->ComboBox1}) {
    control->SetFocus();
    Pump();
    Press(VK_RETURN);
  }
  // Enter in the edit, on the radio button and in the combo box opened no dialog.
  EXPECT_EQ(open_.Requests.size(), runs);
  EXPECT_TRUE(plans_.empty());

  // Escape neither closes the window nor changes anything.
  form_->BitBtn1->SetFocus();
  Press(VK_ESCAPE);
  EXPECT_TRUE(IsWindowVisible(form_->Handle()));
  EXPECT_FALSE(app_->Terminated());
  EXPECT_EQ(form_->Edit1->Text(), "D:\\a.iso");
  EXPECT_EQ(open_.Requests.size(), runs);

  // Enter on the focused Start button starts.
  form_->BitBtn3->SetFocus();
  // Start enabled by the chosen source; Enter on it produces exactly one plan.
  Press(VK_RETURN);
  EXPECT_EQ(plans_.size(), 1u);
}

TEST_F(WindowTest, ArrowKeysChooseAmongTheRadioButtonsOfOneGroup) {
  form_->RadioButton3->SetFocus();
  Pump();
  // The arrow moves both focus and check within GroupBox2 and runs the mode change, giving
  // IsoToDax.
  Press(VK_RIGHT);
  EXPECT_EQ(FocusedName(), "RadioButton4");
  EXPECT_TRUE(form_->RadioButton4->Checked());
  EXPECT_FALSE(form_->RadioButton3->Checked());
  ExpectMode(*form_, kModes[2]);
  Press(VK_RIGHT);
  // Three presses from RadioButton3 go 3, 4, 5 and back to 3.
  Press(VK_RIGHT);  // round to the first again
  EXPECT_EQ(FocusedName(), "RadioButton3");
  ExpectMode(*form_, kModes[0]);
}

TEST_F(WindowTest, TypedLevelIsWhatStartReads) {
  ChooseSource(L"D:\\a.iso");
  form_->ComboBox1->SetFocus();
  Pump();
  // Focus selected the level's text, so the typed units replace "9".
  Type(L"x 5");  // the focus selected the field's text, so typing replaces it
  EXPECT_EQ(form_->ComboBox1->Text(), "x 5");
  Click(form_->BitBtn3);
  ASSERT_EQ(plans_.size(), 1u);
  // The level text goes into the command line unchanged, spaces and letters included.
  EXPECT_EQ(plans_[0].CommandLine, "ciso x 5 \"D:\\a.iso\" \"D:\\a.CSO\"");
}

TEST_F(WindowTest, DisabledOptionsTakeNoMouseClicks) {
  // A real click where CheckBox1 is drawn: the disabled group box takes it.
  auto clickAt = [this](vcl::TWinControl* control) {
    // Real mouse input at the control's center, so hit testing, not the control's own handler,
    // decides who gets the click.
    RECT r{};
    GetWindowRect(control->Handle(), &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    // Down and up are sent apart with a pump after each, so the press and release are dispatched
    // as separate steps.
    SendInput(1, &in[0], sizeof(INPUT));
    Pump();
    SendInput(1, &in[1], sizeof(INPUT));
    Pump();
  };
  clickAt(form_->CheckBox1);
  // In IsoToCso GroupBox3 is disabled, so the click never reaches CheckBox1.
  EXPECT_TRUE(form_->CheckBox1->Checked());
  // IsoToDax enables the group, so the same real click now unchecks the box.
  Click(form_->RadioButton4);
  clickAt(form_->CheckBox1);
  EXPECT_FALSE(form_->CheckBox1->Checked());
}

// ---- files ---------------------------------------------------------------------

// A path longer than its edit shows its end, the file name, in both edits;
// the text stays exactly the path.
TEST_F(WindowTest, LongPathsShowTheirFileName) {
  const std::wstring folder = L"D:\\Games\\Collections\\Handheld\\Role-playing games\\Japanese releases\\";
  ChooseSource(folder + L"The Last Disc.iso");
  save_.Answers.push_back(folder + L"Converted\\The Last Disc, small.CSO");
  auto shows_end = [](vcl::TEdit* edit) {
    const HWND h = edit->Handle();
    const LRESULT length = SendMessageW(h, WM_GETTEXTLENGTH, 0, 0);
    RECT client;
    GetClientRect(h, &client);
    // EM_POSFROMCHAR packs the character's client x in the low word, or returns -1 for an index
    // past the text; the short cast keeps a negative x.
    const LRESULT last = SendMessageW(h, EM_POSFROMCHAR, static_cast<WPARAM>(length - 1), 0);
    const LRESULT first = SendMessageW(h, EM_POSFROMCHAR, 0, 0);
    // The last character lies inside the edit; the first was scrolled away.
    return last != -1 && static_cast<short>(LOWORD(last)) < client.right && static_cast<short>(LOWORD(first)) < 0;
  };
  // The edit holds the whole path; only the scroll position differs.
  EXPECT_EQ(form_->Edit1->Text(), "D:\\Games\\Collections\\Handheld\\Role-playing games\\Japanese releases\\The Last Disc.iso");
  EXPECT_TRUE(shows_end(form_->Edit1));
  EXPECT_TRUE(shows_end(form_->Edit2));
  // A new target must again scroll to its end.
  Click(form_->BitBtn2);
  EXPECT_EQ(form_->Edit2->Text(),
            "D:\\Games\\Collections\\Handheld\\Role-playing games\\Japanese releases\\Converted\\The Last Disc, small.CSO");
  EXPECT_TRUE(shows_end(form_->Edit2));
}

TEST_F(WindowTest, SourceChoiceProposesTheTargetAndPreparesTheSaveDialog) {
  ChooseSource(L"D:\\Games\\Disc One.iso");
  ASSERT_EQ(open_.Requests.size(), 1u);
  const vcl::TFileDialogRequest& open = open_.Requests[0];
  // An open request, owned by the form.
  EXPECT_FALSE(open.Save);
  EXPECT_EQ(open.Owner, form_->Handle());
  // No demand that the file or its folder exists, read-only box hidden.
  EXPECT_EQ(open.Flags & (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT), 0u);
  EXPECT_NE(open.Flags & OFN_HIDEREADONLY, 0u);
  EXPECT_NE(open.Flags & OFN_ENABLESIZING, 0u);
  ExpectFlags(*form_, {{"BitBtn2", Is::Enabled, true}, {"BitBtn3", Is::Enabled, true}});
  ExpectTexts({
      {"open filter asked", win::WideToUtf8(open.Filter), "*.ISO|*.ISO"},
      {"open name asked", win::WideToUtf8(open.FileName), ""},
      {"Edit1", form_->Edit1->Text(), "D:\\Games\\Disc One.iso"},
      {"Edit2", form_->Edit2->Text(), "D:\\Games\\Disc One.CSO"},
      {"save name", form_->SaveDialog1->FileName, "Disc One.CSO"},
      {"save filter", form_->SaveDialog1->Filter, "*.CSO|*.CSO"},
  });

  // Another target, typed without an extension, is taken as it is.
  save_.Answers.push_back(L"E:\\out\\mine");
  Click(form_->BitBtn2);
  ASSERT_EQ(save_.Requests.size(), 1u);
  const vcl::TFileDialogRequest& save = save_.Requests[0];
  EXPECT_TRUE(save.Save);
  // The save request asks for no overwrite prompt and no existing file or folder.
  EXPECT_EQ(save.Flags & (OFN_OVERWRITEPROMPT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST), 0u);
  ExpectTexts({
      {"save name asked", win::WideToUtf8(save.FileName), "Disc One.CSO"},
      {"save filter asked", win::WideToUtf8(save.Filter), "*.CSO|*.CSO"},
      {"Edit2", form_->Edit2->Text(), "E:\\out\\mine"},
      {"Edit1", form_->Edit1->Text(), "D:\\Games\\Disc One.iso"},
  });

  // The save dialog now proposes that full path; the open dialog the last
  // source, also after a change of mode.
  save_.Answers.push_back(std::nullopt);
  Click(form_->BitBtn2);
  ChooseMode(form_->RadioButton4, form_->RadioButton2);
  open_.Answers.push_back(std::nullopt);
  Click(form_->BitBtn1);
  ExpectTexts({
      {"save name asked again", win::WideToUtf8(save_.Requests.back().FileName), "E:\\out\\mine"},
      {"open name asked again", win::WideToUtf8(open_.Requests.back().FileName), "D:\\Games\\Disc One.iso"},
      {"open filter asked again", win::WideToUtf8(open_.Requests.back().Filter), "*.DAX|*.DAX"},
  });
  // The mode change dropped the file choice, so Start is off.
  EXPECT_FALSE(form_->BitBtn3->Enabled());
}

// Under the code page 936 the window splits names by characters: in "乗"
// (0x81 0x5C) the second byte has the value of a backslash.
TEST_F(WindowTest, SourceNamesWithDoubleByteCharactersSplitByCharacter) {
  // ASSERT ends the test when the system ANSI code page is not 936.
  ASSERT_EQ(GetACP(), 936u) << "run under LC_ALL=zh_CN.UTF-8";
  ChooseSource(L"D:\\\u5149\u76d8\\\u4e57x.iso");  // D:\光盘\乗x.iso
  // Edit texts are ANSI strings, turned back to wide for the comparison; only the extension
  // changed.
  EXPECT_EQ(win::AnsiToWide(form_->Edit2->Text()), L"D:\\\u5149\u76d8\\\u4e57x.CSO");
  EXPECT_EQ(win::AnsiToWide(form_->SaveDialog1->FileName), L"\u4e57x.CSO");
}

TEST_F(WindowTest, TheSameSourceAgainReplacesAChosenTarget) {
  ChooseSource(L"D:\\a.iso");
  save_.Answers.push_back(L"E:\\b.CSO");
  Click(form_->BitBtn2);
  ASSERT_EQ(form_->Edit2->Text(), "E:\\b.CSO");
  ChooseSource(L"D:\\a.iso");
  // Choosing a source replaces any chosen target with the proposed one, even when the source is
  // the same.
  EXPECT_EQ(form_->Edit2->Text(), "D:\\a.CSO");
  EXPECT_EQ(form_->SaveDialog1->FileName, "a.CSO");
}

TEST_F(WindowTest, CancelledDialogsChangeNothing) {
  ChooseSource(L"D:\\a.iso");
  save_.Answers.push_back(L"E:\\b.CSO");
  Click(form_->BitBtn2);
  // nullopt answers act as cancels.
  open_.Answers.push_back(std::nullopt);
  Click(form_->BitBtn1);
  save_.Answers.push_back(std::nullopt);
  Click(form_->BitBtn2);
  // After both cancels the edits and the dialogs' names keep the earlier choices.
  ExpectTexts({{"Edit1", form_->Edit1->Text(), "D:\\a.iso"},
               {"Edit2", form_->Edit2->Text(), "E:\\b.CSO"},
               {"open name", form_->OpenDialog1->FileName, "D:\\a.iso"},
               {"save name", form_->SaveDialog1->FileName, "E:\\b.CSO"}});
  ExpectFlags(*form_, {{"BitBtn2", Is::Enabled, true}, {"BitBtn3", Is::Enabled, true}});
  EXPECT_TRUE(boxes_.empty());
}

// A chosen path that the ANSI code page cannot hold never reaches the
// window: a message says why, and nothing changes.
TEST_F(WindowTest, PathTheCodePageCannotHoldIsRefusedWithAMessage) {
  ChooseSource(L"D:\\a.iso");
  struct Case {
    const wchar_t* path;
    bool held;
  };
  // The Chinese case is held only under code page 936, so the table follows the machine it runs
  // on.
  const bool gbk = GetACP() == 936;
  const Case cases[] = {
      {L"D:\\Disc One.iso", true},
      {L"D:\\Ol\u00e1h.iso", true},             // in 1252 and in 936
      {L"D:\\V\u0151r\u00f6s.iso", false},      // 'o' with double acute: only a look-alike
      {L"D:\\\U0001F3C0.iso", false},           // outside every ANSI code page
      {L"D:\\\u6E38\u620F.iso", gbk},           // Chinese: only in 936
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(win::WideToUtf8(c.path));
    // Each case starts with no boxes, so the count below is that case's alone.
    boxes_.clear();
    const std::string before = form_->Edit1->Text();
    ChooseSource(c.path);
    if (c.held) {
      EXPECT_TRUE(boxes_.empty());
      // A held path round-trips through ANSI to exactly the chosen wide path.
      EXPECT_EQ(win::AnsiToWide(form_->Edit1->Text()), c.path);
      EXPECT_EQ(win::AnsiToWide(form_->OpenDialog1->FileName), c.path);
    } else {
      // A refused path gives exactly one box naming the path, and the edit and the dialog name
      // keep the earlier source.
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0].Caption, L"Quarvel");
      EXPECT_NE(boxes_[0].Text.find(c.path), std::wstring::npos);
      EXPECT_EQ(boxes_[0].Text, vcl::TOpenDialog::UnrepresentablePathMessage(c.path));
      EXPECT_EQ(form_->Edit1->Text(), before);
      EXPECT_EQ(win::AnsiToWide(form_->OpenDialog1->FileName), win::AnsiToWide(before));
    }
  }
  // The same for a target.
  boxes_.clear();
  const std::string target = form_->Edit2->Text();
  // A target outside every ANSI code page is refused the same way.
  save_.Answers.push_back(L"D:\\\U0001F3C0.CSO");
  Click(form_->BitBtn2);
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(form_->Edit2->Text(), target);
}

// ---- start and exit ------------------------------------------------------------

TEST_F(WindowTest, StartHandsTheLauncherTheExactPlanAndChangesNothing) {
  ChooseSource(L"D:\\Games\\Disc One.iso");
  Click(form_->BitBtn3);
  // Two clicks give two equal plans: Start changes nothing it later reads.
  Click(form_->BitBtn3);
  ASSERT_EQ(plans_.size(), 2u);
  for (const LaunchPlan& plan : plans_) {
    EXPECT_EQ(plan.Kind, LaunchKind::SingleCommand);
    // Default level 9, then source and proposed target, each quoted.
    EXPECT_EQ(plan.CommandLine, "ciso 9 \"D:\\Games\\Disc One.iso\" \"D:\\Games\\Disc One.CSO\"");
  }
  ExpectTexts({{"Edit1", form_->Edit1->Text(), "D:\\Games\\Disc One.iso"},
               {"Edit2", form_->Edit2->Text(), "D:\\Games\\Disc One.CSO"},
               {"Memo1", form_->Memo1->Text(), ""}});
  // Memo1 stays empty for a single command; it only takes a script.
  ExpectFlags(*form_, {{"BitBtn2", Is::Enabled, true}, {"BitBtn3", Is::Enabled, true}});

  // The DAX options of IsoToDax, read from the boxes as they stand.
  plans_.clear();
  ChooseMode(form_->RadioButton4, form_->RadioButton1);
  Click(form_->CheckBox2);  // off
  Click(form_->CheckBox3);  // on
  ChooseSource(L"D:\\a.iso");
  Click(form_->BitBtn3);
  ASSERT_EQ(plans_.size(), 1u);
  // The option switches follow the check boxes as they stand; with CheckBox3 on, a third path, the
  // source's base with .TXT, is added.
  EXPECT_EQ(plans_[0].CommandLine, "mydax -V -L9 \"D:\\a.iso\" \"D:\\a.DAX\" \"D:\\a.TXT\"");
}

TEST_F(WindowTest, StartInAChainedModeHandsOverTheScript) {
  ChooseMode(form_->RadioButton5, form_->RadioButton2);
  ChooseSource(L"D:\\in.cso");
  save_.Answers.push_back(L"E:\\out\\b.dax");
  Click(form_->BitBtn2);
  Click(form_->BitBtn3);
  ASSERT_EQ(plans_.size(), 1u);
  const LaunchPlan& plan = plans_[0];
  EXPECT_EQ(plan.Kind, LaunchKind::ChainedScript);
  // The intermediate ISO takes the target's folder and base name; the first command keeps a
  // trailing space.
  EXPECT_EQ(plan.FirstCommand, "ciso 0 \"D:\\in.cso\" \"E:\\out\\b.ISO\" ");
  EXPECT_EQ(plan.SecondCommand, "mydax -V -S -L9 \"E:\\out\\b.ISO\" \"E:\\out\\b.dax\"");
  // The script sits beside programPath_, in D:\Tools\Quarvel.
  EXPECT_EQ(plan.ScriptPath, "D:\\Tools\\Quarvel\\CD.bat");
  // CR LF lines: change to the program's drive and folder, run both commands, delete the
  // intermediate file, then pause.
  EXPECT_EQ(plan.ScriptText,
            "CD\\\r\nD:\r\nCD \"D:\\Tools\\Quarvel\"\r\n"
            "ciso 0 \"D:\\in.cso\" \"E:\\out\\b.ISO\" \r\n"
            "mydax -V -S -L9 \"E:\\out\\b.ISO\" \"E:\\out\\b.dax\"\r\n"
            "del \"E:\\out\\b.ISO\"\r\nPause\r\n");
  // The script also stands in the hidden Memo1.
  EXPECT_EQ(form_->Memo1->Text(), plan.ScriptText);
  EXPECT_FALSE(IsWindowVisible(form_->Memo1->Handle()));
}

TEST_F(WindowTest, RequestThatWouldOverwriteTheSourceIsRefusedInTheErrorBox) {
  ChooseSource(L"D:\\a.iso");
  // The same path as the source but for letter case, so Start must refuse it.
  save_.Answers.push_back(L"d:\\A.ISO");
  Click(form_->BitBtn2);
  Click(form_->BitBtn3);
  EXPECT_TRUE(plans_.empty());
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].Caption, L"Quarvel");
  // An error box: OK only, stop icon, owned by the form.
  EXPECT_EQ(boxes_[0].Flags, static_cast<UINT>(MB_OK | MB_ICONSTOP));
  EXPECT_EQ(boxes_[0].Owner, form_->Handle());
  // It names both files and ends in the error box's full stop.
  EXPECT_NE(boxes_[0].Text.find(L"\u201cd:\\A.ISO\u201d"), std::wstring::npos) << win::WideToUtf8(boxes_[0].Text);
  EXPECT_NE(boxes_[0].Text.find(L"\u201cD:\\a.iso\u201d"), std::wstring::npos);
  // The full stop ErrorBoxText adds when missing.
  EXPECT_EQ(boxes_[0].Text.back(), L'.');
  EXPECT_EQ(form_->Edit2->Text(), "d:\\A.ISO");
  // The refusal changes nothing: the target stays and Start stays enabled for another try.
  EXPECT_TRUE(form_->BitBtn3->Enabled());
}

// The real launcher, with the program in a folder where CD.bat is a folder:
// the script cannot be created, the error box says so, nothing starts, and
// the window goes on working.
TEST_F(WindowTest, UnwritableScriptShowsTheErrorBoxAndTheWindowGoesOn) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  // The process id keeps the folder apart from other runs.
  const std::wstring folder = std::wstring(temp) + L"quarvel window " + std::to_wstring(GetCurrentProcessId());
  const std::wstring blocker = folder + L"\\CD.bat";
  CreateDirectoryW(folder.c_str(), nullptr);
  // An existing folder from an earlier run is accepted; a folder named CD.bat blocks creating the
  // script file.
  ASSERT_TRUE(CreateDirectoryW(blocker.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  programPath_ = win::WideToAnsi(folder) + "\\Quarvel.exe";
  Form1Services services;
  // Only ProgramPath is replaced; no StartPlan seam is given, so the real launcher runs.
  services.ProgramPath = [this] { return programPath_; };
  BuildWindow(std::move(services));

  ChooseMode(form_->RadioButton5, form_->RadioButton1);
  ChooseSource(L"D:\\a.dax");
  Click(form_->BitBtn3);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].Caption, L"Quarvel");
  EXPECT_EQ(boxes_[0].Flags, static_cast<UINT>(MB_OK | MB_ICONSTOP));
  // The box starts with this sentence, followed by more text and exactly one final full stop; ".."
  // would mean a stop added after one already there.
  const std::wstring start = L"Cannot create file \"" + blocker + L"\". ";
  EXPECT_EQ(boxes_[0].Text.substr(0, start.size()), start) << win::WideToUtf8(boxes_[0].Text);
  EXPECT_GT(boxes_[0].Text.size(), start.size() + 1);
  EXPECT_EQ(boxes_[0].Text.back(), L'.');
  EXPECT_EQ(boxes_[0].Text.find(L".."), std::wstring::npos);

  // Nothing in the window changed, and it reacts at once.
  EXPECT_EQ(form_->Edit1->Text(), "D:\\a.dax");
  // DaxToCso proposes the CSO target beside the source.
  EXPECT_EQ(form_->Edit2->Text(), "D:\\a.CSO");
  EXPECT_TRUE(form_->BitBtn3->Enabled());
  // The window still handles a mode change and a new source after the failure.
  Click(form_->RadioButton4);
  ExpectMode(*form_, kModes[2]);
  ChooseSource(L"D:\\b.iso");
  EXPECT_EQ(form_->Edit2->Text(), "D:\\b.DAX");

  // Removed innermost first, since a folder must be empty to go.
  RemoveDirectoryW(blocker.c_str());
  RemoveDirectoryW(folder.c_str());
}

TEST_F(WindowTest, ExitButtonAndCloseBoxEndTheApplication) {
  Click(form_->Button1);
  // The exit button ends the application and hides the form without asking anything.
  EXPECT_TRUE(app_->Terminated());
  EXPECT_FALSE(IsWindowVisible(form_->Handle()));
  EXPECT_TRUE(boxes_.empty());

  // SetUp again builds a fresh application, replacing the terminated one, for the close-box case.
  SetUp();
  SendMessageW(form_->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
  Pump();
  EXPECT_TRUE(app_->Terminated());
  EXPECT_TRUE(boxes_.empty());
}

TEST(ErrorBoxText, AddsAFullStopUnlessTheMessageEndsInOneOrBelow) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"Stream write error", L"Stream write error."},
      {L"Done.", L"Done."},
      {L"a,", L"a,"},
      {L"a-", L"a-"},
      {L"a ", L"a "},
      {L"a\r\n", L"a\r\n"},
      {L"a/", L"a/."},  // '/' follows '.'
      {L"\u6587\u4EF6", L"\u6587\u4EF6."},
      {L"", L""},
  };
  // A full stop is added unless the last character is '.' or has a lower code: ',', '-', ' ' and
  // '\n' lie below '.', '/' just above, and the Chinese characters far above; an empty message
  // stays empty.
  for (const auto& [message, shown] : cases) EXPECT_EQ(vcl::TApplication::ErrorBoxText(message), shown);
}

}  // namespace
}  // namespace quarvel::test
