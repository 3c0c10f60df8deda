// The window at other screen densities: laid out again for the DPI Windows
// gives it when it moves to a monitor of another DPI (WM_DPICHANGED), every
// control at the scaled place of the layout, the fonts at their size for
// the DPI, the banner and the label drawn at that resolution; and, run in a
// prefix whose screen has 144 DPI (window_system_dpi), built at the DPI the
// system gives it.
#include <windows.h>

#include <algorithm>
#include <cmath>

#include "AAFadeText.h"
#include "AALabel.h"
#include "BannerSettings.h"
#include "test_window.h"
#include "window/Unit1Description.h"
#include "window_fixture.h"

namespace quarvel::test {
namespace {

using aafont::Picture;

// The one rule: length x DPI / 96 to the nearest pixel, halves away from
// zero; font points x DPI / 72 the same way.
TEST(Dpi, ScalesByOneRoundingRule) {
  struct Case {
    int dpi, length, scaled;
  };
  const Case cases[] = {
      {96, 417, 417}, {120, 1, 1},    {120, 2, 3},    {120, 13, 16},  {120, 369, 461}, {144, 1, 2},
      {144, 21, 32},  {144, 369, 554}, {192, 417, 834}, {144, -3, -5}, {144, 0, 0},     {72, 3, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(win::Dpi(c.dpi).Scale(c.length), c.scaled) << c.dpi << " " << c.length;
  EXPECT_EQ(win::Dpi(96).Points(8), 11);
  EXPECT_EQ(win::Dpi(120).Points(8), 13);
  EXPECT_EQ(win::Dpi(144).Points(8), 16);
  EXPECT_EQ(win::Dpi(192).Points(8), 21);
  EXPECT_EQ(win::Dpi(0), win::Dpi());  // no DPI: the layout's own
}

// The window's outer rectangle at a DPI: its place and size scaled.
RECT OuterPlace(win::Dpi dpi) {
  const vcl::TBounds b = Form1Description().Bounds.At(dpi);
  return RECT{b.Left, b.Top, b.Left + b.Width, b.Top + b.Height};
}

// What Windows sends a window that moved to a monitor of that DPI, with the
// rectangle it suggests.
void MoveToDpi(TForm1& form, win::Dpi dpi) {
  RECT suggested = OuterPlace(dpi);
  SendMessageW(form.Handle(), WM_DPICHANGED, MAKEWPARAM(dpi.Value(), dpi.Value()),
               reinterpret_cast<LPARAM>(&suggested));
}

void ExpectPlace(HWND h, const vcl::TBounds& at96, win::Dpi dpi) {
  const RECT r = PlaceInParent(h);
  const vcl::TBounds b = at96.At(dpi);
  EXPECT_NEAR(r.left, b.Left, 1);
  EXPECT_NEAR(r.top, b.Top, 1);
  EXPECT_NEAR(r.right - r.left, b.Width, 1);
  EXPECT_NEAR(r.bottom - r.top, b.Height, 1);
}

// The whole window as it stands at a DPI: outer place, every control, the
// banner and the label at their scaled places, every control in the form's
// font at its size for the DPI, and a client area that holds them all.
void ExpectWindowAt(const TForm1& form, win::Dpi dpi) {
  SCOPED_TRACE(dpi.Value());
  EXPECT_EQ(win::DpiOf(form.Handle()), dpi);
  RECT outer{};
  GetWindowRect(form.Handle(), &outer);
  const RECT expected = OuterPlace(dpi);
  EXPECT_TRUE(EqualRect(&outer, &expected)) << outer.left << "," << outer.top << " " << outer.right - outer.left
                                            << "x" << outer.bottom - outer.top;
  ExpectLayout(form, dpi, 1);
  ExpectPlace(form.AAFadeText1->Handle(), {0, 0, 417, 34}, dpi);
  ExpectPlace(form.AALabel1->Handle(), {64, 296, 57, 20}, dpi);
  for (const Placement& p : kLayout) {
    HWND h = dynamic_cast<vcl::TWinControl*>(form.FindComponent(p.name))->Handle();
    LOGFONTW lf{};
    ASSERT_TRUE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)), sizeof lf, &lf));
    EXPECT_EQ(lf.lfHeight, -dpi.Points(8)) << p.name;
  }
  // The controls reach 417 x 321 pixels into the client area at 96 DPI.
  RECT client{};
  GetClientRect(form.Handle(), &client);
  EXPECT_GE(client.right, dpi.Scale(417));
  EXPECT_GE(client.bottom, dpi.Scale(321));
}

// The height of the title bar and top border.
int TitleBarHeight(const TForm1& form) {
  POINT origin{0, 0};
  ClientToScreen(form.Handle(), &origin);
  RECT outer{};
  GetWindowRect(form.Handle(), &outer);
  return origin.y - outer.top;
}

TEST_F(WindowTest, LaysItselfOutAgainWhenItsDpiChanges) {
  const win::Dpi start = win::DpiOf(form_->Handle());
  const int startTitleBar = TitleBarHeight(*form_);
  for (int value : {144, 192, 120}) {
    const win::Dpi dpi(value);
    MoveToDpi(*form_, dpi);
    Pump();
    ExpectWindowAt(*form_, dpi);
    // The frame follows: a title bar for the DPI.
    if (dpi.Value() > start.Value()) {
      EXPECT_GT(TitleBarHeight(*form_), startTitleBar);
    }
  }
  // And back: exactly where it was, still working.
  MoveToDpi(*form_, start);
  Pump();
  ExpectWindowAt(*form_, start);
  ExpectLayout(*form_, start);
  EXPECT_EQ(TitleBarHeight(*form_), startTitleBar);
  ChooseSource(L"D:\\a.iso");
  EXPECT_EQ(form_->Edit2->Text(), "D:\\a.CSO");
}

// ---- drawn at the DPI, not resampled -------------------------------------------

Picture Copied(const win::Surface& s) {
  Picture p(s.Width(), s.Height(), 0);
  std::transform(s.Bits(), s.Bits() + s.Count(), p.pixels.begin(), [](std::uint32_t px) { return px & 0xFFFFFF; });
  return p;
}

// The picture stretched to another size, each pixel interpolated between
// its four nearest neighbours: what a system that scales a window's bitmap
// shows.
Picture Resampled(const Picture& from, int width, int height) {
  Picture to(width, height, 0);
  auto channel = [](std::uint32_t p, int shift) { return static_cast<float>((p >> shift) & 0xFF); };
  for (int y = 0; y < height; ++y) {
    const float fy = std::clamp((y + 0.5f) * from.height / height - 0.5f, 0.0f, from.height - 1.0f);
    const int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, from.height - 1);
    for (int x = 0; x < width; ++x) {
      const float fx = std::clamp((x + 0.5f) * from.width / width - 0.5f, 0.0f, from.width - 1.0f);
      const int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, from.width - 1);
      std::uint32_t out = 0;
      for (int shift : {0, 8, 16}) {
        const float top = channel(from.At(x0, y0), shift) * (x0 + 1 - fx) + channel(from.At(x1, y0), shift) * (fx - x0);
        const float bottom =
            channel(from.At(x0, y1), shift) * (x0 + 1 - fx) + channel(from.At(x1, y1), shift) * (fx - x0);
        const float v = top * (y0 + 1 - fy) + bottom * (fy - y0);
        out |= static_cast<std::uint32_t>(std::lround(v)) << shift;
      }
      to.pixels[static_cast<std::size_t>(y) * width + x] = out;
    }
  }
  return to;
}

// How soft the edges of the ink on the background are: of the pixels that
// differ from the background by more than a fifth of the darkest's
// difference, the share that differs by less than four fifths. Glyphs
// drawn at their resolution have edges about a pixel wide; a stretched
// picture's edges are wider.
double EdgeSoftness(const Picture& p, std::uint32_t background) {
  auto distance = [&](std::uint32_t px) {
    int d = 0;
    for (int shift : {0, 8, 16}) d += std::abs(static_cast<int>((px >> shift) & 0xFF) - static_cast<int>((background >> shift) & 0xFF));
    return d;
  };
  int darkest = 1;
  for (std::uint32_t px : p.pixels) darkest = std::max(darkest, distance(px));
  int ink = 0, edge = 0;
  for (std::uint32_t px : p.pixels) {
    const double t = static_cast<double>(distance(px)) / darkest;
    if (t <= 0.2) continue;
    ++ink;
    if (t < 0.8) ++edge;
  }
  return ink ? static_cast<double>(edge) / ink : 0.0;
}

int InkHeight(const Picture& p, std::uint32_t background) {
  const RECT ink = bannertest::InkBounds(p.pixels.data(), p.width, p.height, background);
  return ink.bottom - ink.top;
}

// A picture at `dpi` is the text drawn at that resolution: as high as the
// DPI makes the font, and with sharper edges than the 96-DPI picture
// stretched to its size.
void ExpectDrawnNotResampled(const Picture& at, const Picture& at96, win::Dpi dpi, std::uint32_t background) {
  const Picture stretched = Resampled(at96, at.width, at.height);
  const double factor = dpi.Factor();
  EXPECT_NEAR(InkHeight(at, background), InkHeight(at96, background) * factor, 2.0 * factor);
  const double sharp = EdgeSoftness(at, background), soft = EdgeSoftness(stretched, background);
  EXPECT_LT(sharp, soft * 0.85) << "edge softness " << sharp << " drawn, " << soft << " stretched";
  EXPECT_NE(at.pixels, stretched.pixels);
}

// Another DPI than the one the window started at.
win::Dpi OtherDpi(const TForm1& form) {
  return win::DpiOf(form.Handle()) == win::Dpi(144) ? win::Dpi(192) : win::Dpi(144);
}

TEST_F(WindowTest, BannerIsDrawnAtTheNewDpi) {
  const win::Dpi dpi = OtherDpi(*form_);
  MoveToDpi(*form_, dpi);  // the headline shows at once, at the new DPI
  const aafont::TAAFadeText& banner = *form_->AAFadeText1;
  ASSERT_EQ(banner.CurrentLine(), 0u);
  ASSERT_FALSE(banner.Fading());
  EXPECT_EQ(banner.Dpi(), dpi);
  const Picture shown = Copied(banner.Shown());
  ASSERT_EQ(shown.width, dpi.Scale(417));
  ASSERT_EQ(shown.height, dpi.Scale(34));

  const aafont::FadeTextSettings& s = AAFadeText1Settings();
  const aafont::FontStyle& title1 = s.styles[0].style;
  const std::string headline = "<Ciso><DAX>Tarnlow V3";
  EXPECT_EQ(shown.pixels, aafont::RenderText(headline, title1, aafont::Alignment::Center, aafont::Layout::Center,
                                             shown.width, shown.height, s.background, dpi)
                              .pixels);
  const Picture at96 = aafont::RenderText(headline, title1, aafont::Alignment::Center, aafont::Layout::Center, 417,
                                          34, s.background, win::Dpi());
  ExpectDrawnNotResampled(shown, at96, dpi, s.background);
  // It paints what it holds.
  EXPECT_EQ(bannertest::PrintClient(banner.Handle()).pixels, shown.pixels);
}

TEST_F(WindowTest, LabelIsDrawnAtTheNewDpi) {
  const win::Dpi dpi = OtherDpi(*form_);
  MoveToDpi(*form_, dpi);
  const aafont::TAALabel& label = *form_->AALabel1;
  EXPECT_EQ(label.Dpi(), dpi);
  const Picture shown = bannertest::PrintClient(label.Handle());
  ASSERT_EQ(shown.width, dpi.Scale(57));
  ASSERT_EQ(shown.height, dpi.Scale(20));

  const aafont::LabelSettings& s = AALabel1Settings();
  const aafont::Rgb face = label.BackgroundColour();
  EXPECT_EQ(shown.pixels, aafont::RenderText(s.caption, s.font, s.alignment, s.layout, shown.width, shown.height,
                                             face, dpi)
                              .pixels);
  const Picture at96 = aafont::RenderText(s.caption, s.font, s.alignment, s.layout, 57, 20, face, win::Dpi());
  ExpectDrawnNotResampled(shown, at96, dpi, face);
}

// The width of the close button, found by hit-testing along the middle of
// the title bar.
int CloseButtonWidth(const TForm1& form) {
  RECT outer{};
  GetWindowRect(form.Handle(), &outer);
  const int y = outer.top + TitleBarHeight(form) / 2;
  int width = 0;
  for (int x = outer.left; x < outer.right; ++x)
    width += SendMessageW(form.Handle(), WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE ? 1 : 0;
  return width;
}

// The rectangle of the pixels in a picture's left `columns` columns that
// differ from the colour by more than a little (`differing`), or that are
// that colour give or take a little (not `differing`).
RECT BoundsOf(const Picture& p, int columns, std::uint32_t colour, bool differing) {
  RECT r{p.width, p.height, 0, 0};
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < std::min(columns, p.width); ++x) {
      const std::uint32_t px = p.At(x, y);
      int d = 0;
      for (int shift : {0, 8, 16})
        d += std::abs(static_cast<int>((px >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF));
      if ((d > 24) != differing) continue;
      r.left = std::min<LONG>(r.left, x);
      r.top = std::min<LONG>(r.top, y);
      r.right = std::max<LONG>(r.right, x + 1);
      r.bottom = std::max<LONG>(r.bottom, y + 1);
    }
  }
  return r;
}

TEST_F(WindowTest, SkinDrawsFrameAndGlyphsAtTheNewDpi) {
  const skin::Scheme& scheme = SkinData1Settings().scheme;
  const win::Dpi start = win::DpiOf(form_->Handle());
  const int closeWidth = CloseButtonWidth(*form_);
  const win::Dpi dpi(start.Value() * 2);
  MoveToDpi(*form_, dpi);
  Pump();
  // The caption buttons grow with the title bar.
  EXPECT_NEAR(CloseButtonWidth(*form_), 2 * closeWidth, closeWidth / 4);
  // The check box's glyph, 13 pixels square at 96 DPI; the radio button's
  // dot, 6 pixels across.
  const int glyph = dpi.Scale(13);
  const RECT box = BoundsOf(bannertest::PrintClient(form_->CheckBox1->Handle()), glyph + dpi.Scale(2), scheme.face, true);
  EXPECT_NEAR(box.right - box.left, glyph, 1);
  EXPECT_NEAR(box.bottom - box.top, glyph, 1);
  const RECT dot = BoundsOf(bannertest::PrintClient(form_->RadioButton3->Handle()), glyph, scheme.accent, false);
  EXPECT_NEAR(dot.right - dot.left, dpi.Scale(6), 2);
  EXPECT_NEAR(dot.bottom - dot.top, dpi.Scale(6), 2);
}

// Run in a prefix whose screen has another DPI than 96 (window_system_dpi):
// the window comes up at the DPI the system gives it.
TEST_F(WindowTest, BuildsItselfAtTheSystemsDpi) {
  const win::Dpi dpi = win::ScreenDpi();
  if (dpi == win::Dpi()) GTEST_SKIP() << "a screen of 96 DPI: window_system_dpi runs this at 144 DPI";
  ExpectWindowAt(*form_, dpi);
  EXPECT_EQ(form_->AAFadeText1->Dpi(), dpi);
  EXPECT_EQ(form_->AALabel1->Dpi(), dpi);
  EXPECT_EQ(form_->AAFadeText1->Shown().Width(), dpi.Scale(417));
}

}  // namespace
}  // namespace quarvel::test
