// TSkinData: draws the program's windows in a skin of our own. Once
// activated it gives every top-level window of the thread a skinned frame
// (title bar with caption buttons, system menu, rounded top corners); the
// windows of the program itself also get the skin's face colour and have
// their standard controls (push buttons, check boxes, radio buttons, group
// boxes, edits, drop-downs) drawn skinned. System dialogs (the file dialogs,
// message boxes) get the frame. A control whose Tag (the window property
// win::kTagProperty) leaves the disable tag modulo 100 is left alone.
#pragma once

#include <windows.h>

#include <map>
#include <memory>

#include "skin_settings.h"

namespace skin {

struct SkinContext;

class TSkinData {
 public:
  // `ownerForm` is the window that holds the component: with the form type
  // OwnerFormOnly it is the only window skinned.
  TSkinData(HWND ownerForm, SkinSettings settings);
  ~TSkinData();
  TSkinData(const TSkinData&) = delete;
  TSkinData& operator=(const TSkinData&) = delete;

  // Called once the window holding the skin has been built: when the skin
  // is active, skins the thread's windows that exist and, through a hook of
  // the thread, every window created or activated later.
  void Activate();
  bool Active() const { return active_; }
  const SkinSettings& Settings() const { return settings_; }

  // Whether a window has the skinned frame, or is drawn as a skinned control.
  bool HasSkinnedFrame(HWND hwnd) const;
  bool IsSkinnedControl(HWND hwnd) const;

 private:
  friend struct SkinContext;
  static LRESULT CALLBACK CbtHook(int code, WPARAM wp, LPARAM lp);
  void SkinTopLevel(HWND hwnd);
  void SkinChild(HWND hwnd);

  HWND ownerForm_;
  SkinSettings settings_;
  std::unique_ptr<SkinContext> context_;
  HHOOK hook_ = nullptr;
  bool active_ = false;
};

// The Tag of a control as the skin reads it: the window property
// win::kTagProperty, 0 when absent.
long long ControlTag(HWND hwnd);

}  // namespace skin
