/*
 * Draws the skin's shapes on a canvas kScale times larger than the target, then averages each
 * kScale-by-kScale block down in Resolve, so GDI's jagged edges come out smoothed. A Smooth is
 * built with its background, drawn on with RoundRect, Ellipse and Lines in target-pixel
 * coordinates, and then resolved onto a DC. FrameSolid and DrawTextIn draw straight onto a DC.
 */
#include "skin_paint.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace skin {

// A size below one becomes one, so a zero or negative size gives a 1-by-1 result. The big canvas
// is filled with the background so that Resolve averages shape edges against it.
Smooth::Smooth(int width, int height, Rgb background)
    : big_(std::max(1, width) * kScale, std::max(1, height) * kScale), width_(std::max(1, width)),
      height_(std::max(1, height)) {
  const RECT all{0, 0, big_.Width(), big_.Height()};
  FillSolid(big_.Dc(), all, background);
}

void Smooth::RoundRect(float left, float top, float right, float bottom, float radius, Rgb fillTop,
                       Rgb fillBottom, Rgb border, float borderWidth) {
  const int s = kScale;
  const int l = std::lround(left * s), t = std::lround(top * s), r = std::lround(right * s),
            b = std::lround(bottom * s);
  // d is the corner diameter on the big canvas: a radius of 3 gives 3*2*4 = 24.
  const int d = std::max(0, static_cast<int>(std::lround(radius * 2 * s)));
  UniqueRegion outer(CreateRoundRectRgn(l, t, r + 1, b + 1, d, d));
  HDC dc = big_.Dc();
  // When the border colour equals both fill colours the border pass is skipped, bw is 0, and the
  // gradient fills the whole shape.
  const bool framed = border != fillTop || border != fillBottom;
  const int bw = framed ? std::max(1, static_cast<int>(std::lround(borderWidth * s))) : 0;
  if (framed) {
    SelectClipRgn(dc, outer.get());
    FillSolid(dc, RECT{l, t, r, b}, border);
  }
  // The border is the whole outer shape filled in the border colour. An inner shape, inset by bw
  // and with a diameter smaller by 2*bw, covers it and leaves a ring bw wide; borderWidth 1 gives
  // bw = 4, one target pixel after Resolve.
  const int innerD = std::max(0, d - 2 * bw);
  UniqueRegion inner(CreateRoundRectRgn(l + bw, t + bw, r - bw + 1, b - bw + 1, innerD, innerD));
  SelectClipRgn(dc, inner.get());
  const int h = std::max(1, b - t - 2 * bw);
  // Bands of four rows: one band per target pixel row.
  for (int y = t + bw; y < b - bw; y += s) {
    // f runs from 0 at the first band towards 1. For top 0 and bottom 20, the big rows are 0..80,
    // bw is 4 and h is 72, so the last band, at y = 72, gets f = 68/72.
    const float f = static_cast<float>(y - t - bw) / static_cast<float>(h);
    FillSolid(dc, RECT{l, y, r, std::min(y + s, b - bw)}, Mix(fillTop, fillBottom, f));
  }
  // Clears the clip so that later shapes on the canvas are not cut to this one.
  SelectClipRgn(dc, nullptr);
}

void Smooth::Ellipse(float left, float top, float right, float bottom, Rgb fill) {
  const int s = kScale;
  HDC dc = big_.Dc();
  UniqueBrush brush(CreateSolidBrush(win::ToColorRef(fill)));
  Selected b(dc, brush.get());
  // The null pen fills the ellipse with the brush alone, with no outline.
  Selected p(dc, GetStockObject(NULL_PEN));
  ::Ellipse(dc, std::lround(left * s), std::lround(top * s), std::lround(right * s) + 1, std::lround(bottom * s) + 1);
}

void Smooth::Lines(std::initializer_list<Point> points, float width, Rgb colour) {
  const int s = kScale;
  LOGBRUSH lb{BS_SOLID, win::ToColorRef(colour), 0};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND,
                          std::max(1, static_cast<int>(std::lround(width * s))), &lb, 0, nullptr);
  // owned is declared before sel, so sel leaves its scope before the pen is deleted.
  const UniquePen owned(pen);
  std::vector<POINT> pts;
  for (const Point& p : points) pts.push_back(POINT{std::lround(p.x * s), std::lround(p.y * s)});
  Selected sel(big_.Dc(), pen);
  Polyline(big_.Dc(), pts.data(), static_cast<int>(pts.size()));
}

void Smooth::Resolve(HDC target, int x, int y) {
  // Flushes batched GDI drawing so that the canvas bits read below hold every shape.
  GdiFlush();
  Surface small(width_, height_);
  const int s = kScale, bigW = big_.Width();
  const std::uint32_t* src = big_.Bits();
  std::uint32_t* dst = small.Bits();
  for (int ty = 0; ty < height_; ++ty) {
    for (int tx = 0; tx < width_; ++tx) {
      std::uint32_t r = 0, g = 0, b = 0;
      for (int dy = 0; dy < s; ++dy) {
        const std::uint32_t* row = src + static_cast<std::size_t>(ty * s + dy) * bigW + tx * s;
        for (int dx = 0; dx < s; ++dx) {
          r += (row[dx] >> 16) & 0xFF;
          g += (row[dx] >> 8) & 0xFF;
          b += row[dx] & 0xFF;
        }
      }
      constexpr std::uint32_t n = kScale * kScale;
      // Each channel is the mean of its 16 samples: 4 samples of 0xFF and 12 of 0 give 1020/16 =
      // 63. The top byte of the result is always 0.
      dst[static_cast<std::size_t>(ty) * width_ + tx] = ((r / n) << 16) | ((g / n) << 8) | (b / n);
    }
  }
  BitBlt(target, x, y, width_, height_, small.Dc(), 0, 0, SRCCOPY);
}

void FrameSolid(HDC dc, const RECT& r, Rgb colour, int width) {
  // The top and bottom strips span the full width, and the side strips cover only the rows between
  // them. A width of 2 on a 10-row rectangle paints rows 0-1 and 8-9, with the sides on rows 2-7.
  FillSolid(dc, RECT{r.left, r.top, r.right, r.top + width}, colour);
  FillSolid(dc, RECT{r.left, r.bottom - width, r.right, r.bottom}, colour);
  FillSolid(dc, RECT{r.left, r.top + width, r.left + width, r.bottom - width}, colour);
  FillSolid(dc, RECT{r.right - width, r.top + width, r.right, r.bottom - width}, colour);
}

void DrawTextIn(HDC dc, const std::wstring& text, RECT r, UINT format, HFONT font, Rgb colour) {
  // A null font falls back to the stock GUI font. The background mode and text colour are restored
  // afterwards, and r is a copy, so DrawTextW may change it freely.
  Selected f(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, win::ToColorRef(colour));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
}

}  // namespace skin
