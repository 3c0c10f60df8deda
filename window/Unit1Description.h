// The main window's stored description: the form's own settings and every
// component's member of TForm1, name, parent, place, size, caption, initial
// state, tab order and click handler, in the order the components are
// created. The window is built from this data and nothing else. Members,
// parents and handlers are member pointers, so that a row naming something
// TForm1 lacks, or a component of the wrong kind, does not compile.
#pragma once

#include <span>
#include <string_view>
#include <variant>

#include "platform/vcl/controls.h"

namespace vcl {
class TBitBtn;
class TButton;
class TEdit;
class TMemo;
class TComboBox;
class TGroupBox;
class TRadioButton;
class TCheckBox;
class TOpenDialog;
class TSaveDialog;
}  // namespace vcl
namespace aafont {
class TAALabel;
class TAAFadeText;
}  // namespace aafont
namespace skin {
class TSkinData;
}  // namespace skin

namespace quarvel {

class TForm1;

// The member of TForm1 a component is created into; its type is the
// component's kind. The banner, the anti-aliased label and the skin take
// their settings from window/BannerSettings.
using ComponentMember =
    std::variant<vcl::TBitBtn* TForm1::*, vcl::TButton* TForm1::*, vcl::TEdit* TForm1::*, vcl::TMemo* TForm1::*,
                 vcl::TComboBox* TForm1::*, vcl::TGroupBox* TForm1::*, vcl::TRadioButton* TForm1::*,
                 vcl::TCheckBox* TForm1::*, vcl::TOpenDialog* TForm1::*, vcl::TSaveDialog* TForm1::*,
                 aafont::TAALabel* TForm1::*, aafont::TAAFadeText* TForm1::*, skin::TSkinData* TForm1::*>;

using ClickHandler = void (TForm1::*)(vcl::TObject* sender);

struct ComponentDescription {
  ComponentMember Member;
  std::string_view Name;
  vcl::TGroupBox* TForm1::* Parent = nullptr;  // a group box; none for the form itself
  vcl::TBounds Bounds = {};  // relative to the parent's client area
  std::string_view Caption = {};  // UTF-8; for edits and the drop-down, their text
  int TabOrder = 0;
  bool Enabled = true;
  bool Visible = true;
  bool Checked = false;
  bool ReadOnly = false;
  std::span<const std::string_view> Items = {};  // the drop-down's list
  int ItemIndex = -1;
  int DropDownCount = 0;
  std::string_view Filter = {};  // file dialogs
  ClickHandler OnClick = nullptr;  // buttons and radio buttons
};

struct FormDescription {
  std::wstring_view ClassName;
  std::string_view Caption;  // the title bar's text, UTF-8
  vcl::TBounds Bounds;       // outer size, place on the screen
  std::wstring_view FontName;
  int FontPoints;
  std::span<const ComponentDescription> Components;  // in creation order
};

const FormDescription& Form1Description();

}  // namespace quarvel
