// TAALabel: a caption drawn as anti-aliased text in its own font, on the
// background colour its parent gives static controls (WM_CTLCOLORSTATIC),
// so that whoever colours the window also colours the label's background.
// Fixed size; takes no input and no focus. Its place, size and font are
// given at 96 DPI; it stands and draws at the DPI of its window, and again
// at a new one when its window changes DPI (WM_DPICHANGED_AFTERPARENT).
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "aa_render.h"
#include "aa_rules.h"
#include "platform/win/window.h"

namespace aafont {

class TAALabel {
 public:
  TAALabel(HWND parent, LabelSettings settings);
  ~TAALabel();
  TAALabel(const TAALabel&) = delete;
  TAALabel& operator=(const TAALabel&) = delete;

  HWND Handle() const { return hwnd_; }
  const std::string& Caption() const { return settings_.caption; }
  void SetCaption(std::string utf8);

  // The background the label paints on now: what the parent answers to
  // WM_CTLCOLORSTATIC, the button face colour when it answers nothing usable.
  Rgb BackgroundColour() const;
  // The DPI it is drawn at.
  win::Dpi Dpi() const { return dpi_; }

  // Messages of the label's window (win::ObjectWindowProc).
  static constexpr win::WindowLink<TAALabel> kLink{L"Quarvel.AALabel"};
  LRESULT OnMessage(const win::Message& m);

 private:
  void Paint(HDC dc);
  void ChangeDpi(win::Dpi dpi);

  LabelSettings settings_;
  HWND hwnd_ = nullptr;
  win::Dpi dpi_;
  std::unique_ptr<Picture> picture_;  // the caption on the last background
  Rgb pictureBackground_ = 0;
};

}  // namespace aafont
