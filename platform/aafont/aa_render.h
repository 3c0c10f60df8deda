// Drawing anti-aliased text with its effects into pictures, and blending two
// pictures: the drawing half of the anti-aliased text components (GDI).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "aa_rules.h"
#include "platform/win/dpi.h"
#include "platform/win/surface.h"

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
// The style's lengths (font height, shadow offsets, blur, outline) are
// given at 96 DPI; the text is drawn at the DPI given, in a font of the
// height for it, never scaled from a picture of another DPI.
Picture RenderText(std::string_view text, const FontStyle& style, Alignment alignment, Layout layout,
                   int width, int height, Rgb background, win::Dpi dpi);

// out = from + (to - from) * weight / 256, pixel by pixel and channel by
// channel; the three pictures have the same size (out may be either input).
void Blend(const std::uint32_t* from, const std::uint32_t* to, int weight, std::uint32_t* out,
           std::size_t count);

// The face a style's text is drawn in: the asked-for face when the system has
// it and it holds every character of the text, otherwise the first fitting
// face of a list of alike faces (Chinese and Western, sans-serif first).
std::wstring ResolveFace(const std::string& face, std::wstring_view text);

// Shows a picture of the surface's size on it (others are ignored).
void CopyPicture(const Picture& picture, win::Surface& surface);

}  // namespace aafont
