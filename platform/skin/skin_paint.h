// Drawing helpers of the skin: a supersampled canvas for smooth rounded
// shapes and glyphs, and text drawn in a font and colour.
#pragma once

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/win/handles.h"
#include "platform/win/surface.h"
#include "skin_settings.h"

namespace skin {

// The foundation's colours, owners and off-screen surface, as the skin's
// drawing code names them.
using win::FillSolid;
using win::Mix;
using win::Selected;
using win::Surface;
using win::UniqueBrush;
using win::UniqueFont;
using win::UniquePen;
using win::UniqueRegion;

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
  Surface big_;
  int width_, height_;
};

// A frame `width` pixels wide just inside the rectangle.
void FrameSolid(HDC dc, const RECT& r, Rgb colour, int width);

// Draws text in a font and colour, transparently.
void DrawTextIn(HDC dc, const std::wstring& text, RECT r, UINT format, HFONT font, Rgb colour);

}  // namespace skin
