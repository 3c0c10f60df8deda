// The standard controls the window uses, each one Win32 control class:
// push buttons (TButton, TBitBtn), single- and multi-line edits (TEdit,
// TMemo), the editable drop-down (TComboBox), the group box (TGroupBox),
// radio buttons (TRadioButton) and check boxes (TCheckBox).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/controls.h"

namespace vcl {

// What every control is created with.
struct TControlSettings {
  TBounds Bounds;
  std::string Caption;  // UTF-8
  bool Visible = true;
  bool Enabled = true;
  int TabOrder = 0;
};

// A push button with a text. Enter clicks it while it has the focus; it then
// shows the default-button frame.
class TButton : public TWinControl {
 public:
  TButton(TComponent* owner, std::string name, TWinControl* parent, const TControlSettings& settings);
  void Click();
  TNotifyEvent OnClick;

 protected:
  void Notify(WORD code) override;
  std::optional<LRESULT> HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// A push button that could carry a picture; the window's carry none, so it
// is a push button like TButton.
class TBitBtn : public TButton {
 public:
  using TButton::TButton;
};

// Text of edits and the drop-down is 8-bit text in the ANSI code page (paths,
// the level), shown through the wide API.
class TEdit : public TWinControl {
 public:
  TEdit(TComponent* owner, std::string name, TWinControl* parent, const TControlSettings& settings);
  std::string Text() const;
  void SetText(std::string_view ansi);
  bool ReadOnly() const;
  void SetReadOnly(bool readOnly);
  void SelectAll();
  // Puts the caret after the last character and scrolls it into view: a
  // long path then shows its end, the file name. The text is unchanged.
  void ShowEnd();

 protected:
  TEdit(TComponent* owner, std::string name, TWinControl* parent, const TControlSettings& settings, DWORD style);
  // A read-only edit keeps the window colour of an editable one.
  HBRUSH ControlColor(HDC dc) override;
};

class TMemo : public TEdit {
 public:
  TMemo(TComponent* owner, std::string name, TWinControl* parent, const TControlSettings& settings);
};

// A drop-down with an edit field: its text is whatever the field shows.
class TComboBox : public TWinControl {
 public:
  TComboBox(TComponent* owner, std::string name, TWinControl* parent, const TControlSettings& settings);
  std::string Text() const;
  void SetText(std::string_view ansi);
  void AddItem(std::string_view utf8);
  int ItemCount() const;
  std::string Item(int index) const;
  int ItemIndex() const;
  void SetItemIndex(int index);
  // How many entries the opened list shows at a time.
  void SetDropDownCount(int count);
  // Also keeps the closed height and the opened list's entries.
  void ApplyDpi(win::Dpi dpi) override;

 private:
  void FitClosedHeight();

  int dropDownCount_ = 0;
};

class TGroupBox : public TWinControl {
 public:
  TGroupBox(TComponent* owner, std::string name, TWinControl* parent, const TControlSettings& settings);
  bool IsContainer() const override { return true; }
  bool AcceptsFocus() const override { return false; }
};

// One of the radio buttons of its parent: checking it unchecks the others of
// the same parent silently, and runs OnClick. OnClick runs whenever the
// button turns checked, by the user or by the program, and never otherwise.
// A radio button is a tab stop exactly while it is checked.
class TRadioButton : public TWinControl {
 public:
  TRadioButton(TComponent* owner, std::string name, TWinControl* parent, const TControlSettings& settings);
  bool Checked() const;
  void SetChecked(bool checked);
  TNotifyEvent OnClick;

 protected:
  void Notify(WORD code) override;

 private:
  void SetCheckState(bool checked);
};

class TCheckBox : public TWinControl {
 public:
  TCheckBox(TComponent* owner, std::string name, TWinControl* parent, const TControlSettings& settings);
  bool Checked() const;
  void SetChecked(bool checked);
};

}  // namespace vcl
