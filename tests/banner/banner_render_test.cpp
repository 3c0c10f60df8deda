// The banner as the window shows it, checked by its pixels: the real
// component with the window's stored settings, in a test window.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AAFadeText.h"
#include "BannerSettings.h"
#include "test_window.h"

namespace {

using aafont::Picture;
using aafont::TAAFadeText;
using bannertest::Blue;
using bannertest::Green;
using bannertest::InkBounds;
using bannertest::Red;

constexpr std::uint32_t kWhite = 0xFFFFFF;

const aafont::FadeTextSettings& Settings() { return quarvel::AAFadeText1Settings(); }

const aafont::FontStyle& Style(const std::string& name) {
  for (const auto& s : Settings().styles) {
    if (s.name == name) return s.style;
  }
  throw std::runtime_error("no style " + name);
}

Picture Render(const std::string& text, const std::string& style) {
  return aafont::RenderText(text, Style(style), aafont::Alignment::Center, aafont::Layout::Center, 417, 34, kWhite, win::Dpi());
}

Picture Shown(const TAAFadeText& banner) {
  Picture p(banner.Shown().Width(), banner.Shown().Height(), 0);
  std::copy(banner.Shown().Bits(), banner.Shown().Bits() + banner.Shown().Count(), p.pixels.begin());
  for (auto& px : p.pixels) px &= 0xFFFFFF;
  return p;
}

bool IsNeutral(std::uint32_t p) {
  return std::abs(Red(p) - Green(p)) <= 6 && std::abs(Green(p) - Blue(p)) <= 6;
}

bool IsBluish(std::uint32_t p) { return Blue(p) > Red(p) + 60 && Blue(p) > Green(p) + 60; }

int Count(const Picture& p, bool (*pred)(std::uint32_t)) {
  int n = 0;
  for (auto px : p.pixels) n += pred(px) ? 1 : 0;
  return n;
}

// Drives a banner in a test window on a clock of the test's own.
struct DrivenBanner {
  bannertest::TestWindow window;
  TAAFadeText banner{window.Handle(), Settings()};
  std::int64_t now = 0;

  DrivenBanner() { banner.SetClock([this] { return now; }); }
  void FadeTo(std::int64_t t) {
    now = t;
    SendMessageW(banner.Handle(), WM_TIMER, TAAFadeText::kFadeTimer, 0);
  }
  void NextLine(std::int64_t t) {
    now = t;
    SendMessageW(banner.Handle(), WM_TIMER, TAAFadeText::kLineTimer, 0);
  }
};

TEST(BannerPicture, LineOneCentredOnWhite) {
  const Picture line1 = Render("<Ciso><DAX>Tarnlow V3", "Title1");
  // White around the text, on every edge.
  for (int x = 0; x < 417; ++x) {
    EXPECT_EQ(line1.At(x, 0), kWhite);
    EXPECT_EQ(line1.At(x, 33), kWhite);
  }
  const RECT ink = InkBounds(line1.pixels.data(), 417, 34, kWhite);
  ASSERT_GT(ink.right - ink.left, 100);  // the whole text is there
  // Centred horizontally and vertically: the text with its shadow offset
  // (2, 2) sits in the middle, the shadow's blur adding a pixel or so.
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 417 / 2.0, 3.0);
  EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 34 / 2.0, 3.0);
  // Black text, anti-aliased: many shades between black and white.
  int shades[256] = {};
  for (auto px : line1.pixels) shades[Green(px)] = 1;
  int distinct = 0;
  for (int s : shades) distinct += s;
  EXPECT_GT(distinct, 20);
  EXPECT_LT(Green(*std::min_element(line1.pixels.begin(), line1.pixels.end(),
                                    [](auto a, auto b) { return Green(a) < Green(b); })),
            40);
}

TEST(BannerPicture, StylesShowInColourAndShadow) {
  // Title2 (line 3): blue text with a grey shadow.
  const Picture line3 = Render("https://quarvel.example.org", "Title2");
  EXPECT_GT(Count(line3, IsBluish), 40);
  EXPECT_GT(Count(line3, [](std::uint32_t p) { return IsNeutral(p) && p != kWhite && Green(p) > 0x50; }), 20);
  // Text1 (lines 4 and 5): black, no colour at all.
  const Picture line4 = Render(Settings().lines[4], "Text1");
  EXPECT_GT(Count(line4, [](std::uint32_t p) { return p != kWhite; }), 40);
  EXPECT_EQ(Count(line4, [](std::uint32_t p) { return !IsNeutral(p); }), 0);
  // No shadow under Text1: nothing drawn to the right of or below the glyphs
  // beyond what the anti-aliasing of the glyphs gives.
  aafont::FontStyle shadowed = Style("Text1");
  shadowed.shadow = {true, 2, 2};
  const Picture withShadow =
      aafont::RenderText("Tarnlow", shadowed, aafont::Alignment::Left, aafont::Layout::Top, 417, 34, kWhite, win::Dpi());
  const Picture plainLeft =
      aafont::RenderText("Tarnlow", Style("Text1"), aafont::Alignment::Left, aafont::Layout::Top, 417, 34, kWhite, win::Dpi());
  const RECT a = InkBounds(plainLeft.pixels.data(), 417, 34, kWhite);
  const RECT b = InkBounds(withShadow.pixels.data(), 417, 34, kWhite);
  EXPECT_GE(b.right, a.right + 2);
  EXPECT_GE(b.bottom, a.bottom + 2);
}

TEST(BannerPicture, GradientStylesRunTheirWay) {
  // Title4: left to right from #0022FF to #FF1022, outline only, blurred.
  const Picture title4 = Render("WWWWWWWW", "Title4");
  const RECT ink = InkBounds(title4.pixels.data(), 417, 34, kWhite);
  ASSERT_GT(ink.right - ink.left, 80);
  auto mostSaturated = [&](int x0, int x1) {
    std::uint32_t best = kWhite;
    int bestSat = -1;
    for (int y = 0; y < 34; ++y) {
      for (int x = x0; x < x1; ++x) {
        const auto p = title4.At(x, y);
        const int sat = std::max({Red(p), Green(p), Blue(p)}) - std::min({Red(p), Green(p), Blue(p)});
        if (sat > bestSat) bestSat = sat, best = p;
      }
    }
    return best;
  };
  const int third = (ink.right - ink.left) / 3;
  const auto left = mostSaturated(ink.left, ink.left + third);
  const auto right = mostSaturated(ink.right - third, ink.right);
  EXPECT_GT(Blue(left), Red(left));
  EXPECT_GT(Red(right), Blue(right));
  // Outline only: the middle of a thick stroke stays light.
  const Picture filled = [] {
    aafont::FontStyle s = Style("Title4");
    s.outline = false;
    s.blurPercent = 0;
    s.shadow.enabled = false;
    return aafont::RenderText("WWWWWWWW", s, aafont::Alignment::Center, aafont::Layout::Center, 417, 34, kWhite, win::Dpi());
  }();
  int darkFilled = 0, darkOutlined = 0;
  for (std::size_t i = 0; i < filled.pixels.size(); ++i) {
    const auto f = filled.pixels[i], o = title4.pixels[i];
    darkFilled += (Red(f) + Green(f) + Blue(f) < 300) ? 1 : 0;
    darkOutlined += (Red(o) + Green(o) + Blue(o) < 300) ? 1 : 0;
  }
  EXPECT_LT(darkOutlined, darkFilled);

  // Text3: top to bottom from #1188CC to #AA22FF.
  const Picture text3 = Render("HHHHHHHH", "Text3");
  const RECT t = InkBounds(text3.pixels.data(), 417, 34, kWhite);
  auto rowRed = [&](int y) {
    int best = 0;
    for (int x = t.left; x < t.right; ++x) {
      const auto p = text3.At(x, y);
      if (Red(p) + Green(p) + Blue(p) < 500) best = std::max(best, Red(p) - Green(p));
    }
    return best;
  };
  EXPECT_LT(rowRed(t.top + 2), rowRed(t.bottom - 4));
}

TEST(BannerPicture, EmptyTextIsPlainBackground) {
  const Picture empty = Render("", "Title1");
  for (auto px : empty.pixels) ASSERT_EQ(px, kWhite);
}

TEST(BannerPicture, BlendIsChannelByChannel) {
  const std::uint32_t from[] = {0xFFFFFF, 0x000000, 0x0000FF, 0x123456};
  const std::uint32_t to[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x123456};
  std::uint32_t out[4];
  aafont::Blend(from, to, 128, out, 4);
  EXPECT_EQ(out[0], 0x7F7F7Fu);
  EXPECT_EQ(out[1], 0x7F7F7Fu);
  EXPECT_EQ(out[2], 0x7F007Fu);
  EXPECT_EQ(out[3], 0x123456u);
  aafont::Blend(from, to, 0, out, 4);
  EXPECT_TRUE(std::equal(out, out + 4, from));
  aafont::Blend(from, to, 256, out, 4);
  EXPECT_TRUE(std::equal(out, out + 4, to));
}

TEST(BannerFade, CycleThroughTheLines) {
  DrivenBanner d;
  const Picture white(417, 34, kWhite);
  EXPECT_EQ(Shown(d.banner).pixels, white.pixels);  // before Start: its own white

  d.banner.Start();
  EXPECT_TRUE(d.banner.Fading());
  EXPECT_EQ(d.banner.CurrentLine(), 0u);
  const Picture line1 = Render("<Ciso><DAX>Tarnlow V3", "Title1");
  d.FadeTo(1000);
  EXPECT_FALSE(d.banner.Fading());
  EXPECT_EQ(Shown(d.banner).pixels, line1.pixels);

  // Line 2 is empty: the banner fades to plain white.
  d.NextLine(3000);
  EXPECT_EQ(d.banner.CurrentLine(), 1u);
  d.FadeTo(4000);
  EXPECT_EQ(Shown(d.banner).pixels, white.pixels);

  // Lines 3 to 5, then line 1 again.
  const std::string tail3 = Settings().lines[2].substr(16), tail4 = Settings().lines[3].substr(15);
  const Picture expected[] = {Render(tail3, "Title2"), Render(tail4, "Text1"), Render(Settings().lines[4], "Text1"),
                              line1};
  std::int64_t t = 6000;
  for (std::size_t i = 0; i < 4; ++i, t += 3000) {
    SCOPED_TRACE(i);
    d.NextLine(t);
    EXPECT_EQ(d.banner.CurrentLine(), (2 + i) % 5);
    d.FadeTo(t + 1000);
    EXPECT_EQ(Shown(d.banner).pixels, expected[i].pixels);
  }
}

TEST(BannerFade, MidFadeIsABlendOfTheTwoLines) {
  DrivenBanner d;
  d.banner.Start();
  d.FadeTo(1000);
  d.NextLine(3000);
  d.FadeTo(4000);
  d.NextLine(6000);  // line 3 fades in over white
  d.FadeTo(6500);
  const Picture half = Shown(d.banner);
  d.FadeTo(7000);
  const Picture line3 = Shown(d.banner);
  const Picture white(417, 34, kWhite);
  int differing = 0;
  for (std::size_t i = 0; i < half.pixels.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      const int a = (white.pixels[i] >> shift) & 0xFF, b = (line3.pixels[i] >> shift) & 0xFF;
      const int m = (half.pixels[i] >> shift) & 0xFF;
      ASSERT_NEAR(m, (a + b) / 2.0, 1.0) << "pixel " << i;
      differing += (a != b) ? 1 : 0;
    }
  }
  EXPECT_GT(differing, 100);

  // A step part way shows part of the new line; steps go one way only.
  d.NextLine(9000);
  int previous = -1;
  for (std::int64_t s = 9000; s <= 10000; s += 25) {
    d.FadeTo(s);
    const Picture p = Shown(d.banner);
    int changed = 0;
    for (std::size_t i = 0; i < p.pixels.size(); ++i) changed += std::abs(Green(p.pixels[i]) - Green(line3.pixels[i]));
    EXPECT_GE(changed, previous);
    previous = changed;
  }
}

TEST(BannerFade, RunsByItselfOnItsTimers) {
  bannertest::TestWindow window;
  TAAFadeText banner(window.Handle(), Settings());
  banner.Start();
  bannertest::PumpFor(1300);
  EXPECT_FALSE(banner.Fading());
  EXPECT_EQ(banner.CurrentLine(), 0u);
  EXPECT_EQ(Shown(banner).pixels, Render("<Ciso><DAX>Tarnlow V3", "Title1").pixels);
  // It paints what it holds.
  EXPECT_EQ(bannertest::PrintClient(banner.Handle()).pixels, Shown(banner).pixels);
}

TEST(BannerFade, InactiveBannerStaysWhite) {
  bannertest::TestWindow window;
  aafont::FadeTextSettings s = Settings();
  s.active = false;
  TAAFadeText banner(window.Handle(), s);
  banner.Start();
  EXPECT_FALSE(banner.Fading());
  for (std::size_t i = 0; i < banner.Shown().Count(); ++i) ASSERT_EQ(banner.Shown().Bits()[i] & 0xFFFFFF, kWhite);
}

TEST(BannerWindow, TakesNoInputAndNoFocus) {
  bannertest::TestWindow window;
  TAAFadeText banner(window.Handle(), Settings());
  RECT r;
  GetWindowRect(banner.Handle(), &r);
  EXPECT_EQ(r.right - r.left, 417);
  EXPECT_EQ(r.bottom - r.top, 34);
  EXPECT_EQ(SendMessageW(banner.Handle(), WM_NCHITTEST, 0, MAKELPARAM(r.left + 5, r.top + 5)), HTTRANSPARENT);
  EXPECT_EQ(GetWindowLongW(banner.Handle(), GWL_STYLE) & WS_TABSTOP, 0);
}

}  // namespace
