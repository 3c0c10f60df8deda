// Drawing anti-aliased text with its effects into pictures, and blending two
// pictures: the drawing half of the anti-aliased text components (GDI).
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "aa_rules.h"

namespace aafont {

// A picture of 32-bit pixels 0x00RRGGBB, rows top to bottom: the layout of a
// top-down 32-bit DIB, so it goes to the screen as it is.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  Picture() = default;
  Picture(int w, int h, Rgb fill) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Draws text (UTF-8) in a style on a picture of the given size filled with
// the background: measured in the style (a shadow adds its offsets), placed
// by the alignment and layout. An empty text leaves the plain background.
Picture RenderText(std::string_view text, const FontStyle& style, Alignment alignment, Layout layout,
                   int width, int height, Rgb background);

// out = from + (to - from) * weight / 256, pixel by pixel and channel by
// channel; the three pictures have the same size (out may be either input).
void Blend(const std::uint32_t* from, const std::uint32_t* to, int weight, std::uint32_t* out,
           std::size_t count);

// The face a style's text is drawn in: the asked-for face when the system has
// it and it holds every character of the text, otherwise the first fitting
// face of a list of alike faces (Chinese and Western, sans-serif first).
std::wstring ResolveFace(const std::string& face, std::wstring_view text);

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// A DIB section selected into a memory DC: a picture the screen can be
// painted from with one BitBlt.
class Surface {
 public:
  Surface(int width, int height);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  std::uint32_t* Bits() { return bits_; }
  const std::uint32_t* Bits() const { return bits_; }
  std::size_t Count() const { return static_cast<std::size_t>(width_) * height_; }
  HDC Dc() const { return dc_; }
  void CopyFrom(const Picture& p);

 private:
  int width_, height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  std::uint32_t* bits_ = nullptr;
};

}  // namespace aafont
