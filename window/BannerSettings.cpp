/*
 * Builds the stored settings of the banner, the label and the skin, each by a function that fills
 * one settings value field by field. The public accessors build each value on first call into a
 * function-local static and return a reference to it, so every caller sees the same object for the
 * rest of the program. Font and WithShadow let a style be written in one expression.
 */
#include "BannerSettings.h"

namespace quarvel {
namespace {

using aafont::Alignment;
using aafont::FontStyle;
using aafont::GradientDirection;
using aafont::LabelKind;
using aafont::Layout;

// Colours are written 0xRRGGBB.
constexpr aafont::Rgb kBlack = 0x000000, kBlue = 0x0000FF, kTeal = 0x008080, kWhite = 0xFFFFFF;

// Sets only face, height, colour and bold; shadow, gradient, blur and outline keep the FontStyle
// defaults.
FontStyle Font(const char* face, int height, aafont::Rgb colour, bool bold) {
  FontStyle f;
  f.face = face;
  f.height = height;
  f.colour = colour;
  f.bold = bold;
  return f;
}

// Takes the style by value and returns it with the shadow switched on at offset dx, dy, so it can
// wrap a Font call inline.
FontStyle WithShadow(FontStyle f, int dx, int dy) {
  f.shadow = {true, dx, dy};
  return f;
}

aafont::FadeTextSettings MakeAAFadeText1() {
  aafont::FadeTextSettings s;
  s.left = 0;
  s.top = 0;
  s.width = 417;
  s.height = 34;
  s.active = true;
  s.repeatCount = 0;
  s.fadeDelayMs = 1000;
  s.lineDelayMs = 3000;
  s.fadeStepMs = 25;
  s.alignment = Alignment::Center;
  s.layout = Layout::Center;
  s.labelEffect = aafont::LabelEffect::UntilNextLabel;
  s.background = kWhite;  // its own colour, not the window's
  s.font = Font("MS Sans Serif", 11, kBlack, false);

  // Styles that need more than Font and WithShadow are built beforehand: title4 adds a
  // left-to-right gradient from 0x0022FF to 0xFF1022, a 50 percent blur and an outline.
  FontStyle title4 = WithShadow(Font("隶书", 29, kBlack, false), 2, 2);
  title4.gradient = {true, GradientDirection::LeftToRight, 0x0022FF, 0xFF1022};
  title4.blurPercent = 50;
  title4.outline = true;
  FontStyle text3 = WithShadow(Font("隶书", 15, kBlue, false), 1, 1);
  text3.gradient = {true, GradientDirection::TopToBottom, 0x1188CC, 0xAA22FF};

  // Named styles whose names match the tags in the lines below, as <Title1> in the first line.
  s.styles = {
      {"Title1", WithShadow(Font("黑体", 16, kBlack, true), 2, 2)},
      {"Title2", WithShadow(Font("黑体", 12, kBlue, true), 1, 1)},
      {"Title3", WithShadow(Font("楷体_GB2312", 15, kBlue, false), 2, 2)},
      {"Text1", Font("楷体_GB2312", 12, kBlack, false)},
      {"Text2", WithShadow(Font("楷体_GB2312", 11, kTeal, false), 1, 1)},
      {"Title4", title4},
      {"Text3", text3},
  };
  // Tag names mapped to label kinds, such as <Center> used in the lines below.
  s.labels = {
      {"Left", LabelKind::LeftJustify},
      {"Center", LabelKind::Center},
      {"Right", LabelKind::RightJustify},
      {"Owner", LabelKind::RegOwner},
      {"Organization", LabelKind::RegOrganization},
      {"AppTitle", LabelKind::AppTitle},
      {"Date", LabelKind::Date},
      {"Time", LabelKind::Time},
  };
  s.lines = {
      "<Title1><Center><Ciso><DAX>Tarnlow V3",
      "",
      // A hint, the credit, and where the user's guide lies (it ships in
      // the release zip beside the programs).
      "<Title2><Center>提示：可以把 ISO、CSO 或 DAX 文件直接拖到本窗口上",
      "<Title2><Text1>界面与转换程序：Quarvel 开发组　压缩库：zlib",
      "用法、命令行与许可证见程序文件夹中的“使用说明.txt”",
  };
  return s;
}

// Placed at 64, 296 and sized 57 by 20, left-aligned at the top.
aafont::LabelSettings MakeAALabel1() {
  aafont::LabelSettings s;
  s.left = 64;
  s.top = 296;
  s.width = 57;
  s.height = 20;
  s.caption = "压缩率";
  s.font = Font("MS Sans Serif", 16, kBlue, false);
  s.alignment = Alignment::Left;
  s.layout = Layout::Top;
  return s;
}

skin::SkinSettings MakeSkinData1() {
  using K = skin::ControlKind;
  skin::SkinSettings s;
  s.active = true;
  s.formType = skin::FormType::MainForm;
  s.disableTag = 99;
  s.skinControls = {K::Combo,  K::CheckBox, K::RadioButton, K::Edit,
                    K::Button, K::BitBtn,   K::GroupBox,    K::SystemMenu};
  // Window classes of other control libraries and the kind each is drawn as.
  s.skin3rd = {
      {"RichEdit20W", K::Edit},
      {"RichEdit50W", K::Edit},
  };
  // The embedded skin: a calm blue-grey look of our own.
  s.scheme = {
      .face = 0xECEFF3,
      .text = 0x1B1F24,
      .disabledText = 0x9AA3AE,
      .accent = 0x2D6CC0,
      .captionActive = 0x2F5586,
      .captionInactive = 0x8E9BAC,
      .captionText = 0xFFFFFF,
      .captionTextInactive = 0xE6EAF0,
      .frameBorder = 0x1E3A5F,
      .closeHot = 0xD2453A,
      .buttonTop = 0xFDFEFF,
      .buttonBottom = 0xE1E7EE,
      .buttonHotTop = 0xFFFFFF,
      .buttonHotBottom = 0xD3E3F5,
      .buttonDownTop = 0xC4D6EB,
      .buttonDownBottom = 0xDCE6F1,
      .buttonBorder = 0x8594A8,
      .disabledFace = 0xF1F3F6,
      .disabledBorder = 0xC2CAD4,
      .editBackground = 0xFFFFFF,
      .editBorder = 0x8594A8,
      .groupLine = 0xB5C1CF,
      .groupText = 0x1E3A5F,
      .menuBackground = 0xF7F9FB,
      .menuHighlight = 0x2F5586,
      .menuHighlightText = 0xFFFFFF,
      .cornerRadius = 6,
  };
  return s;
}

}  // namespace

const aafont::FadeTextSettings& AAFadeText1Settings() {
  static const aafont::FadeTextSettings settings = MakeAAFadeText1();
  return settings;
}

const aafont::LabelSettings& AALabel1Settings() {
  static const aafont::LabelSettings settings = MakeAALabel1();
  return settings;
}

// Like the other two accessors, this is built once on first call, and later calls return the same
// object.
const skin::SkinSettings& SkinData1Settings() {
  static const skin::SkinSettings settings = MakeSkinData1();
  return settings;
}

}  // namespace quarvel
