// What the skin draws and what it leaves alone, decided from a window's class
// name, style and Tag.
#include <gtest/gtest.h>

#include "BannerSettings.h"
#include "skin_settings.h"

namespace {

using skin::ControlKind;
namespace st = skin::style;

// Each case pairs a class name and a full style with the kind expected: the name matches whatever
// its letter case but never as a prefix ("Buttons"), and styles the skin does not draw, such as
// owner-drawn buttons or simple and owner-drawn combo boxes, give no kind.
TEST(SkinRules, ControlKindByClassAndStyle) {
  struct Case {
    const char* className;
    std::uint32_t style;
    std::optional<ControlKind> kind;
  };
  const std::uint32_t visibleChild = 0x50000000;  // WS_CHILD | WS_VISIBLE: not part of the kind
  const Case cases[] = {
      {"Button", visibleChild | st::kPushButton, ControlKind::Button},
      {"BUTTON", st::kDefPushButton, ControlKind::Button},
      {"button", st::kAutoCheckBox, ControlKind::CheckBox},
      {"Button", st::kCheckBox, ControlKind::CheckBox},
      {"Button", st::kAuto3State, ControlKind::CheckBox},
      {"Button", visibleChild | st::kAutoRadioButton, ControlKind::RadioButton},
      {"Button", st::kRadioButton, ControlKind::RadioButton},
      {"Button", st::kGroupBox, ControlKind::GroupBox},
      {"Button", st::kOwnerDraw, std::nullopt},
      {"Edit", 0x0804 /* ES_READONLY | ES_MULTILINE */, ControlKind::Edit},
      {"ComboBox", 0x0002 /* CBS_DROPDOWN */, ControlKind::Combo},
      {"ComboBox", 0x0003 /* CBS_DROPDOWNLIST */, ControlKind::Combo},
      {"ComboBox", 0x0001 /* CBS_SIMPLE */, std::nullopt},
      {"ComboBox", 0x0012 /* owner-drawn items */, std::nullopt},
      {"Static", 0, std::nullopt},
      {"QuarvelAAFadeText", 0, std::nullopt},
      {"Buttons", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(skin::ClassifyControl(c.className, c.style), c.kind) << c.className << " " << c.style;
  }
  // Extra entries match whatever their letter case too, and one naming a built-in class wins over
  // its style: a check box of class Button becomes a group box.
  const std::vector<skin::Skin3rdEntry> extra{{"TMyButton", ControlKind::Button}, {"Button", ControlKind::GroupBox}};
  EXPECT_EQ(skin::ClassifyControl("tmybutton", 0, extra), ControlKind::Button);
  EXPECT_EQ(skin::ClassifyControl("Button", st::kCheckBox, extra), ControlKind::GroupBox);
}

TEST(SkinRules, TagsLeavingTheDisableTagAreExempt) {
  struct Case {
    long long tag;
    bool exempt;
  };
  // By these cases a tag is exempt when it is positive and ends in the decimal digits of the
  // disable tag: 1099 ends in 99, while 990 and -99 are not exempt.
  const Case cases[] = {{0, false}, {99, true}, {199, true}, {1099, true}, {98, false},
                        {100, false}, {990, false}, {-1, false}, {-99, false}};
  for (const Case& c : cases) EXPECT_EQ(skin::IsExempt(c.tag, 99), c.exempt) << c.tag;
}

TEST(SkinRules, TheWindowsSkinDrawsItsControls) {
  const skin::SkinSettings& s = quarvel::SkinData1Settings();
  EXPECT_TRUE(s.active);
  EXPECT_EQ(s.formType, skin::FormType::MainForm);
  EXPECT_EQ(s.disableTag, 99);
  // Each control kind listed is drawn at tag 0 and left alone at tag 199, which ends in the
  // disable tag 99.
  for (auto [cls, style] : {std::pair<const char*, std::uint32_t>{"Button", st::kPushButton},
                            {"Button", st::kAutoCheckBox}, {"Button", st::kAutoRadioButton},
                            {"Button", st::kGroupBox}, {"Edit", 0}, {"ComboBox", 2}}) {
    EXPECT_TRUE(skin::ShouldSkin(s, cls, style, 0)) << cls << " " << style;
    EXPECT_FALSE(skin::ShouldSkin(s, cls, style, 199)) << cls << " " << style;
  }
  EXPECT_TRUE(s.skinControls.Has(ControlKind::SystemMenu));

  // Each copy changes one field: switching the skin off stops all drawing, and narrowing
  // skinControls to buttons leaves an edit undrawn even though it is still classified.
  skin::SkinSettings off = s;
  off.active = false;
  EXPECT_FALSE(skin::ShouldSkin(off, "Button", st::kPushButton, 0));
  skin::SkinSettings buttonsOnly = s;
  buttonsOnly.skinControls = {ControlKind::Button};
  EXPECT_TRUE(skin::ShouldSkin(buttonsOnly, "Button", st::kPushButton, 0));
  EXPECT_FALSE(skin::ShouldSkin(buttonsOnly, "Edit", 0, 0));
}

}  // namespace
