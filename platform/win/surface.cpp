/*
 * Builds a Surface in a fixed order: a memory DC, then a top-down 32-bit DIB section whose pixel
 * pointer is written straight into bits_, then a guard that selects the bitmap into the DC. Bits()
 * and Dc() therefore reach the same pixels.
 */
#include "platform/win/surface.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace win {
namespace {

UniqueBitmap MakeDib(int width, int height, std::uint32_t*& bits) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = width;
  // A negative height asks GDI for rows stored top to bottom, so row y starts at bits + y × width.
  bi.bmiHeader.biHeight = -height;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  UniqueBitmap bitmap(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &pixels, nullptr, 0));
  // On failure, pixels stays null and so does bits_; Checked then throws before anything is
  // selected.
  bits = static_cast<std::uint32_t*>(pixels);
  return bitmap;
}

HDC Checked(HDC dc, HBITMAP bitmap) {
  // The exception is thrown inside the member initialisers, so the DC and bitmap already made are
  // freed by their owners.
  if (!dc || !bitmap) throw std::runtime_error("cannot create an off-screen picture");
  return dc;
}

}  // namespace

Rgb Mix(Rgb a, Rgb b, float t) {
  auto channel = [&](int shift) {
    // Each channel is interpolated in float and clamped, so a t outside 0..1 still gives a byte.
    // Example: 0x00 towards 0xFF at t = 0.5 is 127.5, which lround makes 128.
    const float x = static_cast<float>((a >> shift) & 0xFF), y = static_cast<float>((b >> shift) & 0xFF);
    return static_cast<Rgb>(std::lround(std::clamp(x + (y - x) * t, 0.0f, 255.0f))) << shift;
  };
  return channel(16) | channel(8) | channel(0);
}

Surface::Surface(int width, int height)
    : width_(std::max(1, width)),
      height_(std::max(1, height)),
      dc_(CreateCompatibleDC(nullptr)),
      bitmap_(MakeDib(width_, height_, bits_)),
      selected_(Checked(dc_.get(), bitmap_.get()), bitmap_.get()) {}

void FillSolid(HDC dc, const RECT& r, Rgb colour) {
  const COLORREF old = SetBkColor(dc, ToColorRef(colour));
  // With ETO_OPAQUE and no text, ExtTextOutW only fills the rectangle with the background colour,
  // which is why that colour is set and then restored.
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  SetBkColor(dc, old);
}

}  // namespace win
