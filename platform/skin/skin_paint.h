// Drawing helpers of the skin: colours, a supersampled canvas for smooth
// rounded shapes and glyphs, and small owners for GDI objects.
#pragma once

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "skin_settings.h"

namespace skin {

inline COLORREF Ref(Rgb c) { return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }
inline Rgb FromRef(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
// Mixes a towards b by t (0..1).
Rgb Mix(Rgb a, Rgb b, float t);

struct GdiDeleter {
  void operator()(HGDIOBJ o) const {
    if (o) DeleteObject(o);
  }
};
using UniqueBrush = std::unique_ptr<std::remove_pointer_t<HBRUSH>, GdiDeleter>;
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiDeleter>;
using UniqueRegion = std::unique_ptr<std::remove_pointer_t<HRGN>, GdiDeleter>;

// Selects an object into a DC for the life of the guard.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ obj) : dc_(dc), old_(SelectObject(dc, obj)) {}
  ~Selected() { SelectObject(dc_, old_); }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

void FillSolid(HDC dc, const RECT& r, Rgb colour);

// A 32-bit off-screen picture with its own DC.
class Canvas {
 public:
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  HDC Dc() const { return dc_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  std::uint32_t* Bits() const { return bits_; }

 private:
  int width_, height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  std::uint32_t* bits_ = nullptr;
};

// Shapes drawn at four times the size and scaled down with a box filter:
// smooth curves and slanted lines without anti-aliasing support in GDI.
// Coordinates given to the drawing calls are in target pixels (floats);
// whole numbers are pixel edges, so a one-pixel border is crisp.
class Smooth {
 public:
  static constexpr int kScale = 4;
  Smooth(int width, int height, Rgb background);

  // A rounded rectangle filled with a vertical gradient and framed by a
  // one-pixel border (no border when borderColour is the fill's).
  void RoundRect(float left, float top, float right, float bottom, float radius, Rgb fillTop, Rgb fillBottom,
                 Rgb border, float borderWidth = 1.0f);
  void Ellipse(float left, float top, float right, float bottom, Rgb fill);
  struct Point {
    float x, y;
  };
  // A polyline of the given width, with round ends and joins.
  void Lines(std::initializer_list<Point> points, float width, Rgb colour);
  // Copies the result onto the target at (x, y).
  void Resolve(HDC target, int x, int y);

 private:
  Canvas big_;
  int width_, height_;
};

// Draws text in a font and colour, transparently.
void DrawTextIn(HDC dc, const std::wstring& text, RECT r, UINT format, HFONT font, Rgb colour);

std::wstring WindowText(HWND hwnd);
std::wstring ClassNameOf(HWND hwnd);

}  // namespace skin
