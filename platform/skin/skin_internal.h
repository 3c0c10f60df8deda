// What the skin's parts share: the brushes and fonts of an active skin, and
// the state of each window it has subclassed.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/dpi.h"
#include "platform/win/fonts.h"
#include "platform/win/window.h"
#include "skin_paint.h"
#include "skin_settings.h"

namespace skin {

enum class CaptionButton { None, Close, Maximize, Minimize };

struct SkinContext;

struct MenuItemRecord {
  UINT id = 0;
  std::wstring text;
};

// A skinned top-level window (skin_frame.cpp), subclassed.
struct FrameState {
  static constexpr win::WindowLink<FrameState> kLink{L"Quarvel.SkinFrame"};
  LRESULT OnMessage(const win::Message& m);

  SkinContext* context = nullptr;
  HWND hwnd = nullptr;
  bool full = false;  // face colour and controls as well as the frame
  bool active = false;
  CaptionButton hot = CaptionButton::None;
  CaptionButton pressed = CaptionButton::None;
  bool tracking = false;  // a caption button is held down
  bool pressedInside = false;
  SIZE regionSize{0, 0};
  std::vector<std::unique_ptr<MenuItemRecord>> menuItems;  // the owner-drawn system menu
  UniqueFont menuFont;  // holds every character of the menu's texts
  win::Dpi menuFontDpi;
  UniqueFont captionFont;
  std::wstring captionFontFor;  // the title the caption font was chosen for
  win::Dpi captionFontDpi;
};

// A skinned control (skin_controls.cpp), subclassed.
struct ControlState {
  static constexpr win::WindowLink<ControlState> kLink{L"Quarvel.SkinControl"};
  LRESULT OnMessage(const win::Message& m);

  SkinContext* context = nullptr;
  HWND hwnd = nullptr;
  ControlKind kind = ControlKind::Button;
  bool hot = false;
};

struct SkinContext {
  explicit SkinContext(const SkinSettings& s);

  const SkinSettings& settings;
  const Scheme& scheme;
  UniqueBrush faceBrush, editBrush, disabledBrush, menuBrush;
  // The states the skin owns, by window; a window finds its own through its
  // link (FrameState::kLink, ControlState::kLink).
  std::map<HWND, std::unique_ptr<FrameState>> frames;
  std::map<HWND, std::unique_ptr<ControlState>> controls;
};

// Frames (skin_frame.cpp).
void InstallFrame(SkinContext& ctx, HWND hwnd, bool full);
void PaintFrame(FrameState& st);
void ApplyRegion(FrameState& st, bool force);
// Gives the window back its own frame.
void RemoveFrame(SkinContext& ctx, HWND hwnd);

// Controls (skin_controls.cpp).
void InstallControl(SkinContext& ctx, HWND hwnd, ControlKind kind);
void RemoveControl(SkinContext& ctx, HWND hwnd);
// Answers WM_CTLCOLOR* for a child of a skinned window or group box; false
// when the child is left to its own colours.
bool AnswerCtlColor(SkinContext& ctx, UINT msg, HDC dc, HWND child, LRESULT& result);
// Enabled itself and in every parent below the top-level window.
bool EffectivelyEnabled(HWND hwnd);
// The Tag rule for a control, read now.
bool IsExemptNow(const SkinContext& ctx, HWND hwnd);

}  // namespace skin
