/*
 * Builds the standard Win32 controls (push button, single-line and multiline edit, drop-down combo
 * box, group box, radio button, check box) as TWinControl children of a parent. Each constructor
 * turns TControlSettings into window styles and creates the handle, then sets the tab order.
 * Clicks come in through Notify and go out to handlers through RunHandler. Radio buttons manage
 * their own checked state and tab stop, and the combo box keeps its closed height and drop-down
 * size across DPI changes.
 */
#include "platform/vcl/stdctrls.h"

#include "platform/win/text.h"

namespace vcl {
namespace {

DWORD Common(const TControlSettings& s) {
  // Every control starts visible and enabled or not as its settings say; the other style bits are
  // added by each constructor.
  return (s.Visible ? WS_VISIBLE : 0) | (s.Enabled ? 0 : WS_DISABLED);
}

}  // namespace

// ---- TButton ---------------------------------------------------------------

TButton::TButton(TComponent* owner, std::string name, TWinControl* parent, const TControlSettings& s)
    : TWinControl(owner, std::move(name)) {
  CreateHandle(parent, {L"BUTTON", Common(s) | WS_TABSTOP | BS_PUSHBUTTON, 0, s.Bounds, s.Caption});
  SetTabOrder(s.TabOrder);
}

void TButton::Click() { RunHandler(OnClick, this); }

void TButton::Notify(WORD code) {
  // A disabled button takes no clicks, whatever sent the notification.
  if (code == BN_CLICKED && CanFocus()) Click();
}

std::optional<LRESULT> TButton::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The focused button shows the default frame, as the button Enter clicks.
  if (msg == WM_SETFOCUS) SendMessageW(Handle(), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  if (msg == WM_KILLFOCUS) SendMessageW(Handle(), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  return TWinControl::HandleMessage(msg, wParam, lParam);
}

// ---- TEdit, TMemo ------------------------------------------------------------

TEdit::TEdit(TComponent* owner, std::string name, TWinControl* parent, const TControlSettings& s)
    : TEdit(owner, std::move(name), parent, s, ES_AUTOHSCROLL) {}

TEdit::TEdit(TComponent* owner, std::string name, TWinControl* parent, const TControlSettings& s, DWORD style)
    : TWinControl(owner, std::move(name)) {
  // All edits get the sunken client edge; TMemo passes its multiline styles through this
  // constructor.
  CreateHandle(parent, {L"EDIT", Common(s) | WS_TABSTOP | style, WS_EX_CLIENTEDGE, s.Bounds, s.Caption});
  SetTabOrder(s.TabOrder);
}

std::string TEdit::Text() const { return win::WideToAnsi(win::WindowText(Handle())); }
void TEdit::SetText(std::string_view ansi) { SetWindowTextW(Handle(), win::AnsiToWide(ansi).c_str()); }
// The read-only state is read from the window style, which EM_SETREADONLY keeps up to date.
bool TEdit::ReadOnly() const { return GetWindowLongW(Handle(), GWL_STYLE) & ES_READONLY; }
void TEdit::SetReadOnly(bool readOnly) { SendMessageW(Handle(), EM_SETREADONLY, readOnly ? TRUE : FALSE, 0); }
void TEdit::SelectAll() { SendMessageW(Handle(), EM_SETSEL, 0, -1); }
void TEdit::ShowEnd() {
  const LRESULT length = SendMessageW(Handle(), WM_GETTEXTLENGTH, 0, 0);
  // Collapsing the selection at the text's length puts the caret at the end, and EM_SCROLLCARET
  // brings it into view, as for a log that keeps growing.
  SendMessageW(Handle(), EM_SETSEL, static_cast<WPARAM>(length), length);
  SendMessageW(Handle(), EM_SCROLLCARET, 0, 0);
}

HBRUSH TEdit::ControlColor(HDC dc) {
  // A null brush leaves the system's own colours; only an enabled read-only edit is painted with
  // the window colours instead of the default grey.
  if (!ReadOnly() || !Enabled()) return nullptr;
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  return GetSysColorBrush(COLOR_WINDOW);
}

TMemo::TMemo(TComponent* owner, std::string name, TWinControl* parent, const TControlSettings& s)
    : TEdit(owner, std::move(name), parent, s, ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN) {}

// ---- TComboBox -------------------------------------------------------------

TComboBox::TComboBox(TComponent* owner, std::string name, TWinControl* parent, const TControlSettings& s)
    : TWinControl(owner, std::move(name)) {
  CreateHandle(parent, {L"COMBOBOX", Common(s) | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0,
                        s.Bounds, s.Caption});
  SetTabOrder(s.TabOrder);
  FitClosedHeight();
}

// The closed drop-down is as high as the layout says, whatever the height
// the font would give the edit field: the field's height is asked for until
// the closed drop-down has it (wine does not give a field the height it
// reports back, so one step may not reach it).
void TComboBox::FitClosedHeight() {
  const int closedHeight = win::DpiOf(Handle()).Scale(Bounds().Height);
  // An index of -1 addresses the height of the selection field rather than of the list items.
  int asked = static_cast<int>(SendMessageW(Handle(), CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
  for (int step = 0; step < 3; ++step) {
    RECT r{};
    GetWindowRect(Handle(), &r);
    const int difference = closedHeight - (r.bottom - r.top);
    // Example: the layout asks for 21 pixels, the window is 23 and the field 15, so the difference
    // is -2 and the field is set to 13. The loop stops when the heights match, after three steps,
    // or when the field would shrink to zero or less.
    if (difference == 0 || asked + difference <= 0) return;
    asked += difference;
    SendMessageW(Handle(), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), asked);
  }
}

void TComboBox::ApplyDpi(win::Dpi dpi) {
  TWinControl::ApplyDpi(dpi);
  FitClosedHeight();
  // Resizing the field resets the window height, so a drop-down count set earlier is applied
  // again.
  if (dropDownCount_ > 0) SetDropDownCount(dropDownCount_);
}

// The field's text is read and set as ANSI text, while list items go in and come out as UTF-8.
std::string TComboBox::Text() const { return win::WideToAnsi(win::WindowText(Handle())); }
void TComboBox::SetText(std::string_view ansi) { SetWindowTextW(Handle(), win::AnsiToWide(ansi).c_str()); }

void TComboBox::AddItem(std::string_view utf8) {
  SendMessageW(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(win::Utf8ToWide(utf8).c_str()));
}

int TComboBox::ItemCount() const { return static_cast<int>(SendMessageW(Handle(), CB_GETCOUNT, 0, 0)); }

std::string TComboBox::Item(int index) const {
  const LRESULT n = SendMessageW(Handle(), CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  // A negative length is CB_ERR, for an index with no item; that gives an empty string.
  if (n < 0) return {};
  // One more character makes room for the terminator CB_GETLBTEXT writes; the resize then drops
  // it.
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  SendMessageW(Handle(), CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(n));
  return win::WideToUtf8(text);
}

int TComboBox::ItemIndex() const { return static_cast<int>(SendMessageW(Handle(), CB_GETCURSEL, 0, 0)); }
void TComboBox::SetItemIndex(int index) { SendMessageW(Handle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0); }

void TComboBox::SetDropDownCount(int count) {
  dropDownCount_ = count;
  // The height given to a drop-down's window is that of the closed field and
  // the opened list together; the list shows `count` entries and a border.
  RECT r{};
  GetWindowRect(Handle(), &r);
  const int itemHeight = static_cast<int>(SendMessageW(Handle(), CB_GETITEMHEIGHT, 0, 0));
  // Example: a closed height of 21, items of 13 and a count of 8 give 21 + 8 * 13 + 2 = 127
  // pixels.
  SetWindowPos(Handle(), nullptr, 0, 0, r.right - r.left, (r.bottom - r.top) + count * itemHeight + 2,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- TGroupBox -------------------------------------------------------------

TGroupBox::TGroupBox(TComponent* owner, std::string name, TWinControl* parent, const TControlSettings& s)
    : TWinControl(owner, std::move(name)) {
  // WS_EX_CONTROLPARENT lets the dialog navigation reach the group box's children; the box itself
  // has no WS_TABSTOP.
  CreateHandle(parent, {L"BUTTON", Common(s) | BS_GROUPBOX, WS_EX_CONTROLPARENT, s.Bounds, s.Caption});
  SetTabOrder(s.TabOrder);
}

// ---- TRadioButton ------------------------------------------------------------

TRadioButton::TRadioButton(TComponent* owner, std::string name, TWinControl* parent, const TControlSettings& s)
    : TWinControl(owner, std::move(name)) {
  // BS_RADIOBUTTON, not the automatic kind: the control decides itself when
  // it turns checked, so that the handler runs exactly then.
  CreateHandle(parent, {L"BUTTON", Common(s) | BS_RADIOBUTTON, 0, s.Bounds, s.Caption});
  SetTabOrder(s.TabOrder);
}

bool TRadioButton::Checked() const { return SendMessageW(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TRadioButton::SetCheckState(bool checked) {
  SendMessageW(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  // Only a checked radio button is a tab stop, so Tab lands on the chosen button of a group.
  SetTabStop(checked);
}

void TRadioButton::SetChecked(bool checked) {
  // Setting the state it already has does nothing and runs no handler.
  if (checked == Checked()) return;
  if (!checked) {
    // Unchecking runs no handler.
    SetCheckState(false);
    return;
  }
  if (TWinControl* parent = Parent()) {
    // The siblings of the same parent form the group: each other checked radio button there is
    // unchecked without running its handler.
    for (TWinControl* sibling : parent->Controls()) {
      auto* radio = dynamic_cast<TRadioButton*>(sibling);
      if (radio && radio != this && radio->Checked()) radio->SetCheckState(false);
    }
  }
  SetCheckState(true);
  // The handler runs only here, after the button has turned from unchecked to checked.
  RunHandler(OnClick, this);
}

void TRadioButton::Notify(WORD code) {
  // A click, or the focus arriving by keyboard, on an unchecked button.
  if ((code == BN_CLICKED || code == BN_DOUBLECLICKED) && CanFocus()) SetChecked(true);
}

// ---- TCheckBox -------------------------------------------------------------

TCheckBox::TCheckBox(TComponent* owner, std::string name, TWinControl* parent, const TControlSettings& s)
    : TWinControl(owner, std::move(name)) {
  // BS_AUTOCHECKBOX lets the control toggle itself on a click; no handler is run here.
  CreateHandle(parent, {L"BUTTON", Common(s) | WS_TABSTOP | BS_AUTOCHECKBOX, 0, s.Bounds, s.Caption});
  SetTabOrder(s.TabOrder);
}

bool TCheckBox::Checked() const { return SendMessageW(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED; }
void TCheckBox::SetChecked(bool checked) {
  SendMessageW(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

}  // namespace vcl
