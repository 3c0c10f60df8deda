#include "aa_render.h"

#include "platform/win/fonts.h"
#include "platform/win/text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>

namespace aafont {
namespace {

win::UniqueFont MakeFont(const std::wstring& face, int height, bool bold) {
  LOGFONTW lf{};
  lf.lfHeight = -height;  // the character height, without internal leading
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  lf.lfQuality = ANTIALIASED_QUALITY;
  lstrcpynW(lf.lfFaceName, face.c_str(), LF_FACESIZE);
  win::UniqueFont font(CreateFontIndirectW(&lf));
  if (!font) throw std::runtime_error("CreateFontIndirect failed");
  return font;
}

// ---- faces ---------------------------------------------------------------

bool HoldsEveryCharacter(HDC dc, const std::wstring& face, std::wstring_view text) {
  if (text.empty()) return true;
  const win::UniqueFont font = MakeFont(face, 16, false);
  return win::HoldsEveryCharacter(dc, font.get(), text);
}

const std::vector<std::wstring>& AlikeFaces(const std::wstring& face) {
  auto joined = [](std::vector<std::wstring> first, const std::vector<std::wstring>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
  };
  static const std::vector<std::wstring> western = {L"Tahoma", L"Arial", L"DejaVu Sans"};
  static const std::vector<std::wstring> sansCjk = joined(win::ChineseFaces(), western);
  static const std::map<std::wstring, std::vector<std::wstring>> lists = [&] {
    std::map<std::wstring, std::vector<std::wstring>> m;
    m[L"黑体"] = joined({L"SimHei"}, sansCjk);
    m[L"楷体_GB2312"] = joined({L"KaiTi_GB2312", L"KaiTi", L"楷体", L"STKaiti", L"AR PL UKai CN"}, sansCjk);
    m[L"隶书"] = joined({L"LiSu", L"STLiti"}, sansCjk);
    m[L"MS Sans Serif"] = joined(joined({L"Microsoft Sans Serif"}, western), win::ChineseFaces());
    return m;
  }();
  auto it = lists.find(face);
  return it != lists.end() ? it->second : sansCjk;
}

// ---- masks ---------------------------------------------------------------

using Mask = std::vector<float>;  // coverage 0..1, one per pixel

// Box blur of the given radius, horizontally then vertically, twice: close
// to a Gaussian and cheap.
void Soften(Mask& m, int w, int h, int radius) {
  if (radius <= 0) return;
  Mask tmp(m.size());
  const float scale = 1.0f / static_cast<float>(2 * radius + 1);
  for (int pass = 0; pass < 2; ++pass) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        float sum = 0;
        for (int k = -radius; k <= radius; ++k) {
          const int xx = x + k;
          if (xx >= 0 && xx < w) sum += m[static_cast<std::size_t>(y) * w + xx];
        }
        tmp[static_cast<std::size_t>(y) * w + x] = sum * scale;
      }
    }
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        float sum = 0;
        for (int k = -radius; k <= radius; ++k) {
          const int yy = y + k;
          if (yy >= 0 && yy < h) sum += tmp[static_cast<std::size_t>(yy) * w + x];
        }
        m[static_cast<std::size_t>(y) * w + x] = sum * scale;
      }
    }
  }
}

// The thin ring just outside the glyphs' edges, `width` pixels wide: the
// glyphs dilated by a square of that radius, minus the glyphs themselves, so
// the letters stay hollow.
Mask Outline(const Mask& m, int w, int h, int width) {
  Mask out(m.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float hi = 0;
      for (int dy = -width; dy <= width; ++dy) {
        for (int dx = -width; dx <= width; ++dx) {
          const int xx = x + dx, yy = y + dy;
          if (xx >= 0 && xx < w && yy >= 0 && yy < h) hi = std::max(hi, m[static_cast<std::size_t>(yy) * w + xx]);
        }
      }
      out[static_cast<std::size_t>(y) * w + x] = hi - m[static_cast<std::size_t>(y) * w + x];
    }
  }
  return out;
}

// ---- drawing a text ------------------------------------------------------

// A style as it is drawn at a DPI: its font height and shadow offsets, and
// the widths of its softening, its shadow's and its outline, each a length
// of the 96-DPI style scaled by the DPI's rule.
struct DrawnStyle {
  FontStyle style;
  int blurRadius = 0;
  int shadowSoftness = 0;
  int outlineWidth = 0;
};

DrawnStyle AtDpi(const FontStyle& style, win::Dpi dpi) {
  DrawnStyle drawn{style};
  drawn.style.height = dpi.Scale(style.height);
  drawn.style.shadow.offsetX = dpi.Scale(style.shadow.offsetX);
  drawn.style.shadow.offsetY = dpi.Scale(style.shadow.offsetY);
  drawn.blurRadius = dpi.Scale(static_cast<int>(std::lround(style.blurPercent / 50.0)));
  drawn.shadowSoftness = dpi.Scale(1);
  drawn.outlineWidth = dpi.Scale(1);
  return drawn;
}

// Where a text stands in its picture and what its glyphs cover.
struct TextBox {
  int x = 0, y = 0;  // the text's top left corner
  SIZE extent{};     // the text's size in its font
  Mask glyphs;       // coverage 0..1, one per pixel of the picture
};

// The text's top left corner: the text with its shadow's offsets is a box
// placed by the alignment and the layout; the text sits in the box where
// the shadow leaves room.
POINT PlaceText(SIZE extent, const Shadow& shadow, Alignment alignment, Layout layout, int width, int height) {
  const int dx = shadow.enabled ? shadow.offsetX : 0;
  const int dy = shadow.enabled ? shadow.offsetY : 0;
  const int boxW = extent.cx + std::abs(dx), boxH = extent.cy + std::abs(dy);
  int boxX = 0, boxY = 0;
  switch (alignment) {
    case Alignment::Left: boxX = 0; break;
    case Alignment::Center: boxX = (width - boxW) / 2; break;
    case Alignment::Right: boxX = width - boxW; break;
  }
  switch (layout) {
    case Layout::Top: boxY = 0; break;
    case Layout::Center: boxY = (height - boxH) / 2; break;
    case Layout::Bottom: boxY = height - boxH; break;
  }
  return POINT{boxX + (dx < 0 ? -dx : 0), boxY + (dy < 0 ? -dy : 0)};
}

// How much of each pixel white glyphs drawn on black cover: the brightest
// channel (GDI may anti-alias each channel on its own), 0 to 1.
Mask CoverageOf(const win::Surface& cover) {
  Mask glyphs(cover.Count());
  for (std::size_t i = 0; i < cover.Count(); ++i) {
    const std::uint32_t p = cover.Bits()[i];
    const std::uint32_t c = std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF});
    glyphs[i] = static_cast<float>(c) / 255.0f;
  }
  return glyphs;
}

// Measures and places the text in the style's font and takes its glyphs'
// coverage: the text drawn white on black, anti-aliased by GDI, in a
// picture of the target's size.
TextBox DrawGlyphs(const std::wstring& text, const FontStyle& style, Alignment alignment, Layout layout,
                   const Picture& target) {
  win::Surface cover(target.width, target.height);
  std::fill(cover.Bits(), cover.Bits() + cover.Count(), 0u);
  const win::UniqueFont font = MakeFont(ResolveFace(style.face, text), style.height, style.bold);
  TextBox box;
  {
    win::Selected sel(cover.Dc(), font.get());
    GetTextExtentPoint32W(cover.Dc(), text.data(), static_cast<int>(text.size()), &box.extent);
    const POINT at = PlaceText(box.extent, style.shadow, alignment, layout, target.width, target.height);
    box.x = at.x;
    box.y = at.y;
    SetBkMode(cover.Dc(), TRANSPARENT);
    SetTextColor(cover.Dc(), RGB(255, 255, 255));
    SetTextAlign(cover.Dc(), TA_LEFT | TA_TOP | TA_NOUPDATECP);
    TextOutW(cover.Dc(), box.x, box.y, text.data(), static_cast<int>(text.size()));
    GdiFlush();
  }
  box.glyphs = CoverageOf(cover);
  return box;
}

// The shape that is filled: the glyphs, or only their outline; softened by
// the style's blur.
Mask ShapeOf(const Mask& glyphs, const DrawnStyle& drawn, int width, int height) {
  Mask shape = drawn.style.outline ? Outline(glyphs, width, height, drawn.outlineWidth) : glyphs;
  Soften(shape, width, height, drawn.blurRadius);
  return shape;
}

// A soft grey copy of the shape under it, at the shadow's offset.
void PaintShadow(Picture& pic, const Mask& shape, const DrawnStyle& drawn) {
  const int width = pic.width, height = pic.height;
  const Shadow& shadow = drawn.style.shadow;
  Mask shade = shape;
  Soften(shade, width, height, drawn.shadowSoftness);
  constexpr Rgb kShadow = 0x444444;
  constexpr float kShadowOpacity = 0.7f;
  for (int y = 0; y < height; ++y) {
    const int sy = y - shadow.offsetY;
    if (sy < 0 || sy >= height) continue;
    for (int x = 0; x < width; ++x) {
      const int sx = x - shadow.offsetX;
      if (sx < 0 || sx >= width) continue;
      const float a = shade[static_cast<std::size_t>(sy) * width + sx] * kShadowOpacity;
      if (a > 0) {
        Rgb& px = pic.pixels[static_cast<std::size_t>(y) * width + x];
        px = win::Mix(px, kShadow, a);
      }
    }
  }
}

// The shape in the style's colour, or in its gradient across the text.
void PaintFill(Picture& pic, const Mask& shape, const FontStyle& style, const TextBox& box) {
  const Gradient& g = style.gradient;
  const float spanX = std::max<LONG>(1, box.extent.cx - 1), spanY = std::max<LONG>(1, box.extent.cy - 1);
  for (int y = 0; y < pic.height; ++y) {
    for (int x = 0; x < pic.width; ++x) {
      const float a = std::min(1.0f, shape[static_cast<std::size_t>(y) * pic.width + x]);
      if (a <= 0) continue;
      Rgb colour = style.colour;
      if (g.enabled) {
        const float t = g.direction == GradientDirection::LeftToRight ? static_cast<float>(x - box.x) / spanX
                                                                      : static_cast<float>(y - box.y) / spanY;
        colour = win::Mix(g.from, g.to, std::clamp(t, 0.0f, 1.0f));
      }
      Rgb& px = pic.pixels[static_cast<std::size_t>(y) * pic.width + x];
      px = win::Mix(px, colour, a);
    }
  }
}

}  // namespace

std::wstring ResolveFace(const std::string& face, std::wstring_view text) {
  static std::mutex lock;
  static std::map<std::pair<std::string, std::wstring>, std::wstring> resolved;
  std::lock_guard<std::mutex> guard(lock);
  const auto key = std::make_pair(face, std::wstring(text));
  if (auto it = resolved.find(key); it != resolved.end()) return it->second;

  const win::UniqueDc dc(CreateCompatibleDC(nullptr));
  if (!dc) throw std::runtime_error("CreateCompatibleDC failed");
  const std::wstring asked = win::Utf8ToWide(face);
  std::wstring chosen = asked;  // what the system maps it to, if nothing fits better
  std::vector<std::wstring> candidates{asked};
  const auto& alike = AlikeFaces(asked);
  candidates.insert(candidates.end(), alike.begin(), alike.end());
  for (const std::wstring& c : candidates) {
    if (win::HasScalableFace(dc.get(), c) && HoldsEveryCharacter(dc.get(), c, text)) {
      chosen = c;
      break;
    }
  }
  resolved.emplace(key, chosen);
  return chosen;
}

Picture RenderText(std::string_view utf8, const FontStyle& style, Alignment alignment, Layout layout,
                   int width, int height, Rgb background, win::Dpi dpi) {
  Picture pic(width, height, background);
  const std::wstring text = win::Utf8ToWide(utf8);
  if (text.empty() || width <= 0 || height <= 0) return pic;
  const DrawnStyle drawn = AtDpi(style, dpi);
  const TextBox box = DrawGlyphs(text, drawn.style, alignment, layout, pic);
  const Mask shape = ShapeOf(box.glyphs, drawn, width, height);
  if (style.shadow.enabled) PaintShadow(pic, shape, drawn);
  PaintFill(pic, shape, drawn.style, box);
  return pic;
}

void Blend(const std::uint32_t* from, const std::uint32_t* to, int weight, std::uint32_t* out,
           std::size_t count) {
  const std::uint32_t w = static_cast<std::uint32_t>(std::clamp(weight, 0, 256));
  const std::uint32_t v = 256 - w;
  // Red and blue move together in one word, green in another: each channel
  // times 256 still fits below the next channel.
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t a = from[i], b = to[i];
    const std::uint32_t rb = (((a & 0xFF00FF) * v + (b & 0xFF00FF) * w) >> 8) & 0xFF00FF;
    const std::uint32_t g = (((a & 0x00FF00) * v + (b & 0x00FF00) * w) >> 8) & 0x00FF00;
    out[i] = rb | g;
  }
}

void CopyPicture(const Picture& p, win::Surface& surface) {
  if (p.width == surface.Width() && p.height == surface.Height())
    std::copy(p.pixels.begin(), p.pixels.end(), surface.Bits());
}

}  // namespace aafont
