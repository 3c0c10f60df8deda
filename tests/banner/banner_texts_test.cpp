// The banner's five lines as the program shows them, each drawn in the
// style its tags give it: every one fits the banner's 417 x 34 pixels.
#include <gtest/gtest.h>

#include "BannerSettings.h"
#include "aa_render.h"
#include "aa_rules.h"
#include "test_window.h"

namespace {

const aafont::FadeTextSettings& Banner() { return quarvel::AAFadeText1Settings(); }

TEST(BannerTexts, TheFiveLines) {
  const std::vector<std::string> lines = {
      "<Title1><Center><Ciso><DAX>Tarnlow V3",
      "",
      "<Title2><Center>提示：可以把 ISO、CSO 或 DAX 文件直接拖到本窗口上",
      "<Title2><Text1>界面与转换程序：Quarvel 开发组　压缩库：zlib",
      "用法、命令行与许可证见程序文件夹中的“使用说明.txt”",
  };
  EXPECT_EQ(Banner().lines, lines);
}

// Drawn on a canvas far wider and taller than the banner, each line's ink
// (its shadow included) must fit inside the banner with a few pixels to spare,
// so that a face a little wider than the one found here still fits.
TEST(BannerTexts, EveryLineFitsTheBannerInItsStyle) {
  constexpr int kCanvasWidth = 1200, kCanvasHeight = 120, kSpare = 8;
  aafont::LineSequence sequence(Banner());
  for (std::size_t i = 0; i < Banner().lines.size(); ++i) {
    const auto step = sequence.Next([](aafont::LabelKind) { return std::string("Quarvel"); });
    ASSERT_TRUE(step);
    if (step->line.text.empty()) continue;
    ASSERT_TRUE(step->line.state.style);
    const aafont::FontStyle& style = Banner().styles[*step->line.state.style].style;
    const aafont::Picture picture =
        aafont::RenderText(step->line.text, style, aafont::Alignment::Center, aafont::Layout::Center, kCanvasWidth,
                           kCanvasHeight, 0xFFFFFF, win::Dpi());
    const RECT ink = bannertest::InkBounds(picture.pixels.data(), kCanvasWidth, kCanvasHeight, 0xFFFFFF);
    SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + step->line.text);
    EXPECT_GT(ink.right - ink.left, 100);  // drawn at all
    EXPECT_LE(ink.right - ink.left, Banner().width - kSpare);
    EXPECT_LE(ink.bottom - ink.top, Banner().height - kSpare);
  }
}

}  // namespace
