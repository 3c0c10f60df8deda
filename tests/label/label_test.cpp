// The anti-aliased label as the window shows it, checked by its pixels: the
// real component with the window's stored settings, in a test window; and
// the faces its caption falls back to.
#include <gtest/gtest.h>

#include "AALabel.h"
#include "BannerSettings.h"
#include "platform/win/text.h"
#include "test_window.h"

namespace {

using aafont::Picture;
using bannertest::Blue;
using bannertest::Green;
using bannertest::InkBounds;
using bannertest::Red;

bool IsBluish(std::uint32_t p) { return Blue(p) > Red(p) + 60 && Blue(p) > Green(p) + 60; }

int Count(const Picture& p, bool (*pred)(std::uint32_t)) {
  int n = 0;
  for (auto px : p.pixels) n += pred(px) ? 1 : 0;
  return n;
}

TEST(AALabel, BlueCaptionOnTheParentsColour) {
  const COLORREF face = RGB(0xEC, 0xEF, 0xF3);
  HBRUSH brush = CreateSolidBrush(face);
  bannertest::TestWindow window(L"Label test", WS_OVERLAPPEDWINDOW,
                                [brush](HWND, UINT msg, WPARAM, LPARAM, LRESULT& r) {
                                  if (msg != WM_CTLCOLORSTATIC) return false;
                                  r = reinterpret_cast<LRESULT>(brush);
                                  return true;
                                });
  aafont::TAALabel label(window.Handle(), quarvel::AALabel1Settings());
  EXPECT_EQ(label.BackgroundColour(), 0xECEFF3u);
  const Picture p = bannertest::PrintClient(label.Handle());
  ASSERT_EQ(p.width, 57);
  ASSERT_EQ(p.height, 20);
  EXPECT_EQ(p.At(56, 19), 0xECEFF3u);
  const RECT ink = InkBounds(p.pixels.data(), p.width, p.height, 0xECEFF3);
  EXPECT_LE(ink.left, 2);  // at the top left
  EXPECT_LE(ink.top, 4);
  EXPECT_GT(ink.right - ink.left, 30);  // three Chinese characters
  EXPECT_GT(Count(p, IsBluish), 20);
  EXPECT_EQ(label.Caption(), "压缩率");
  DeleteObject(brush);
}

TEST(Faces, MissingFacesFallBackToOnesHoldingTheText) {
  // Whatever the system has, the face chosen for Chinese text holds it.
  const std::wstring text = L"压缩率";
  const std::wstring face = aafont::ResolveFace("MS Sans Serif", text);
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT f = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, face.c_str());
  HGDIOBJ old = SelectObject(dc, f);
  WORD glyphs[3];
  GetGlyphIndicesW(dc, text.c_str(), 3, glyphs, GGI_MARK_NONEXISTING_GLYPHS);
  for (WORD g : glyphs) EXPECT_NE(g, 0xFFFF) << win::WideToUtf8(face);
  SelectObject(dc, old);
  DeleteObject(f);
  DeleteDC(dc);
}

}  // namespace
