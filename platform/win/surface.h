// Off-screen drawing: a 32-bit picture with its own DC that the screen is
// painted from with one BitBlt, and the colours drawn into it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "platform/win/handles.h"

namespace win {

// Colours as 0xRRGGBB, the way the pixels of a Surface hold them.
using Rgb = std::uint32_t;

inline COLORREF ToColorRef(Rgb c) { return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }
inline Rgb FromColorRef(COLORREF c) {
  return (static_cast<Rgb>(GetRValue(c)) << 16) | (static_cast<Rgb>(GetGValue(c)) << 8) | GetBValue(c);
}

// Mixes a towards b by t (0: a, 1: b), channel by channel, rounded.
Rgb Mix(Rgb a, Rgb b, float t);

// A top-down 32-bit DIB section selected into a memory DC: pixels
// 0x00RRGGBB, rows top to bottom. At least one pixel each way.
class Surface {
 public:
  Surface(int width, int height);
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  std::size_t Count() const { return static_cast<std::size_t>(width_) * height_; }
  std::uint32_t* Bits() { return bits_; }
  const std::uint32_t* Bits() const { return bits_; }
  HDC Dc() const { return dc_.get(); }

 private:
  int width_, height_;
  std::uint32_t* bits_ = nullptr;  // set by the bitmap's creation
  UniqueDc dc_;
  UniqueBitmap bitmap_;
  // Last: the bitmap is selected out before it and the DC go.
  Selected selected_;
};

// Fills a rectangle with a solid colour, leaving the DC as it was.
void FillSolid(HDC dc, const RECT& r, Rgb colour);

}  // namespace win
