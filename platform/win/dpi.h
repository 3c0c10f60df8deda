// Screen density: the one rule that scales the 96-DPI layout to the DPI a
// window is shown at, where every part of a window reads that DPI, and the
// system's DPI-dependent metrics (Windows 10 1607 and later give them for
// any DPI; older systems only for their own, which are then scaled).
#pragma once

#include <windows.h>

namespace win {

class Dpi {
 public:
  // The DPI the layout is written for: at it, every length is as written.
  static constexpr int kDesign = 96;

  constexpr Dpi() = default;
  constexpr explicit Dpi(int value) : value_(value > 0 ? value : kDesign) {}
  constexpr int Value() const { return value_; }

  // A length of the 96-DPI layout at this DPI: length x DPI / 96, rounded
  // to the nearest pixel, halves away from zero. Every position, size and
  // drawn length of the window is scaled by this rule.
  constexpr int Scale(int length) const { return Rounded(length, value_, kDesign); }
  // A length given at another DPI, at this one, by the same rule.
  constexpr int ScaleFrom(int length, Dpi from) const { return Rounded(length, value_, from.value_); }
  // A font size in points as pixels at this DPI (8 points are 11 pixels at
  // 96 DPI), by the same rule.
  constexpr int Points(int points) const { return Rounded(points, value_, 72); }
  // DPI / 96, for shapes drawn at fractional coordinates (anti-aliased).
  constexpr float Factor() const { return static_cast<float>(value_) / kDesign; }

  friend constexpr bool operator==(Dpi, Dpi) = default;

 private:
  static constexpr int Rounded(int length, int numerator, int denominator) {
    const long long n = static_cast<long long>(length) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>((n >= 0 ? n + half : n - half) / denominator);
  }

  int value_ = kDesign;
};

// The message Windows 10 (1703 and later) sends every child window after
// its top-level window changed its DPI (WM_DPICHANGED_AFTERPARENT).
inline constexpr UINT kDpiChangedAfterParent = 0x02E3;

// The DPI a window is laid out and drawn at: the one its top-level window
// was last laid out for (SetLayoutDpi), or, for a window no one laid out,
// the DPI the system gives it.
Dpi DpiOf(HWND hwnd);
// Records the DPI a top-level window is laid out for, for every part drawn
// in it; the window removes the record before it goes.
void SetLayoutDpi(HWND topLevel, Dpi dpi);
void RemoveLayoutDpi(HWND topLevel);

// The DPI the system gives a window: its monitor's for a per-monitor aware
// program (Windows 10 1607 and later), the screen's otherwise.
Dpi SystemDpiOf(HWND hwnd);
// The screen's DPI, the one the system's own metrics are given at.
Dpi ScreenDpi();

// A system metric (GetSystemMetrics) at a DPI.
int SystemMetric(int index, Dpi dpi);
// The fonts of captions, menus and messages at a DPI.
NONCLIENTMETRICSW NonClientMetrics(Dpi dpi);
// How far the frame (borders and title bar) of a window of this style
// reaches into its window rectangle at a DPI, on each side.
RECT FrameInsets(DWORD style, DWORD exStyle, Dpi dpi);

}  // namespace win
