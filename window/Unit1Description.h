// The main window's stored description: the form's own settings and every
// component's kind, parent, place, size, caption, initial state, tab order
// and click handler, in the order the components are created. The window is
// built from this data and nothing else.
#pragma once

#include <span>
#include <string_view>

#include "platform/vcl/controls.h"

namespace quarvel {

enum class ComponentKind {
  BitBtn,
  Button,
  Edit,
  Memo,
  ComboBox,
  GroupBox,
  RadioButton,
  CheckBox,
  OpenDialog,
  SaveDialog,
  AALabel,     // these three take their settings from window/BannerSettings
  AAFadeText,
  SkinData,
};

struct ComponentDescription {
  ComponentKind Kind;
  std::string_view Name;
  std::string_view Parent = {};  // a group box's name; empty for the form itself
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
  std::string_view Filter = {};   // file dialogs
  std::string_view OnClick = {};  // the handler's name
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
