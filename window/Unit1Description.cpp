/*
 * Fills in the main window's fixed description: each component's kind, parent, place, caption,
 * initial state, tab order and click handler, in creation order, plus the form's own settings, all
 * returned by Form1Description. The captions, filters and enabled states that depend on the mode
 * are read from the mode table rows for the first mode, so the window opens already matching that
 * mode. A compile-time check stops the build if any row gives a click handler to a component that
 * is not a button or radio button. All of it is constexpr, so the table is settled before the
 * program runs.
 */
#include "window/Unit1Description.h"

#include <algorithm>

#include "conversion/modes.h"
#include "window/Unit1.h"

namespace quarvel {
namespace {

using F = TForm1;

// The levels run from highest to lowest. ItemIndex 0 selects "9", which matches the drop-down's
// caption. DropDownCount 8 shows eight of the nine entries at once, so the list scrolls by one.
constexpr std::string_view kLevels[] = {"9", "8", "7", "6", "5", "4", "3", "2", "1"};

// The window opens in the first mode: its captions, filters and usable
// controls are that mode's rows of the mode table.
constexpr ConversionMode kFirstMode = ConversionMode::IsoToCso;
// These references are only valid in a constant expression because ModeInfo and PairInfo are
// constexpr. RadioButton1 starts checked when kMode.Dir is Forward, and RadioButton2 when it is
// Backward.
constexpr const ModeInfoRow& kMode = ModeInfo(kFirstMode);
// The row for the first mode's format pair supplies the forward and backward captions. Its
// DaxOptionsEnabled decides whether GroupBox3 and its three check boxes start enabled.
constexpr const PairInfoRow& kPair = PairInfo(kMode.Pair);

// Creation order.
constexpr ComponentDescription kComponents[] = {
    // The anti-aliased label and the banner come first.
    {.Member = &F::AALabel1, .Name = "AALabel1"},
    {.Member = &F::AAFadeText1, .Name = "AAFadeText1"},
    {.Member = &F::BitBtn1, .Name = "BitBtn1", .Bounds = {328, 224, 81, 25}, .Caption = kMode.SelectCaption,
     .TabOrder = 0, .OnClick = &F::BitBtn1Click},
    {.Member = &F::BitBtn3, .Name = "BitBtn3", .Bounds = {232, 296, 75, 25}, .Caption = "开始", .TabOrder = 1,
     .Enabled = false, .OnClick = &F::BitBtn3Click},
    {.Member = &F::ComboBox1, .Name = "ComboBox1", .Bounds = {136, 296, 73, 21}, .Caption = "9", .TabOrder = 2,
     .Enabled = kMode.LevelEnabled, .Items = kLevels, .ItemIndex = 0, .DropDownCount = 8},
    {.Member = &F::GroupBox1, .Name = "GroupBox1", .Bounds = {8, 96, 401, 50}, .Caption = "", .TabOrder = 3},
    {.Member = &F::RadioButton1, .Name = "RadioButton1", .Parent = &F::GroupBox1, .Bounds = {78, 17, 115, 19},
     .Caption = kPair.ForwardCaption, .TabOrder = 0, .Checked = kMode.Dir == Direction::Forward,
     .OnClick = &F::RadioButton1Click},
    {.Member = &F::RadioButton2, .Name = "RadioButton2", .Parent = &F::GroupBox1, .Bounds = {231, 20, 106, 13},
     .Caption = kPair.BackwardCaption, .TabOrder = 1, .Checked = kMode.Dir == Direction::Backward,
     .OnClick = &F::RadioButton2Click},
    {.Member = &F::Button1, .Name = "Button1", .Bounds = {320, 296, 75, 25}, .Caption = "退出", .TabOrder = 4,
     .OnClick = &F::Button1Click},
    {.Member = &F::BitBtn2, .Name = "BitBtn2", .Bounds = {328, 256, 81, 25}, .Caption = "更改保存路径",
     .TabOrder = 5, .Enabled = false, .OnClick = &F::BitBtn2Click},
    {.Member = &F::Edit2, .Name = "Edit2", .Bounds = {8, 256, 297, 21}, .Caption = "", .TabOrder = 6,
     .ReadOnly = true},
    {.Member = &F::Edit1, .Name = "Edit1", .Bounds = {8, 224, 297, 21}, .Caption = "", .TabOrder = 7,
     .ReadOnly = true},
    {.Member = &F::GroupBox2, .Name = "GroupBox2", .Bounds = {8, 40, 401, 50}, .Caption = "", .TabOrder = 8},
    {.Member = &F::RadioButton3, .Name = "RadioButton3", .Parent = &F::GroupBox2, .Bounds = {24, 21, 89, 17},
     .Caption = PairInfo(FormatPair::IsoCso).PairCaption, .TabOrder = 0, .Checked = kMode.Pair == FormatPair::IsoCso,
     .OnClick = &F::RadioButton3Click},
    {.Member = &F::RadioButton4, .Name = "RadioButton4", .Parent = &F::GroupBox2, .Bounds = {163, 21, 90, 17},
     .Caption = PairInfo(FormatPair::IsoDax).PairCaption, .TabOrder = 1, .Checked = kMode.Pair == FormatPair::IsoDax,
     .OnClick = &F::RadioButton4Click},
    {.Member = &F::RadioButton5, .Name = "RadioButton5", .Parent = &F::GroupBox2, .Bounds = {289, 21, 104, 17},
     .Caption = PairInfo(FormatPair::DaxCso).PairCaption, .TabOrder = 2, .Checked = kMode.Pair == FormatPair::DaxCso,
     .OnClick = &F::RadioButton5Click},
    {.Member = &F::GroupBox3, .Name = "GroupBox3", .Bounds = {8, 152, 401, 51}, .Caption = "DAX压缩选项",
     .TabOrder = 9, .Enabled = kPair.DaxOptionsEnabled},
    {.Member = &F::CheckBox1, .Name = "CheckBox1", .Parent = &F::GroupBox3, .Bounds = {22, 20, 119, 20},
     .Caption = "不压缩视频文件", .TabOrder = 0, .Checked = true},
    {.Member = &F::CheckBox2, .Name = "CheckBox2", .Parent = &F::GroupBox3, .Bounds = {147, 20, 119, 19},
     .Caption = "不压缩音频文件", .TabOrder = 1, .Checked = true},
    {.Member = &F::CheckBox3, .Name = "CheckBox3", .Parent = &F::GroupBox3, .Bounds = {269, 20, 110, 19},
     .Caption = "创建信息文件", .TabOrder = 2},
    {.Member = &F::Memo1, .Name = "Memo1", .Bounds = {224, 264, 49, 25}, .Caption = "", .TabOrder = 10,
     .Visible = false},
    {.Member = &F::OpenDialog1, .Name = "OpenDialog1", .Filter = kMode.OpenFilter},
    {.Member = &F::SaveDialog1, .Name = "SaveDialog1", .Filter = kMode.SaveFilter},
    // The skin comes last, when every control exists.
    {.Member = &F::SkinData1, .Name = "SkinData1"},
};

// Only buttons and radio buttons are clicked.
constexpr bool Clickable(const ComponentMember& member) {
  // holds_alternative tests which member-pointer type the variant holds, so the check follows the
  // component's kind rather than its name. TButton and TBitBtn are separate alternatives, so each
  // needs its own test.
  return std::holds_alternative<vcl::TBitBtn * F::*>(member) || std::holds_alternative<vcl::TButton * F::*>(member) ||
         std::holds_alternative<vcl::TRadioButton * F::*>(member);
}
// The check runs over every row at compile time. A row that puts an OnClick on an edit, a check
// box or a dialog makes this assertion fail, and the program does not build.
static_assert(std::ranges::all_of(kComponents, [](const ComponentDescription& c) {
  return c.OnClick == nullptr || Clickable(c.Member);
}));

// These Bounds are the window's outer size and place on the screen: 426 by 369 at 362, 228. Each
// control's Bounds are relative to its parent's client area instead.
constexpr FormDescription kForm1 = {
    .ClassName = L"TForm1",
    .Caption = "Quarvel",
    .Bounds = {362, 228, 426, 369},
    .FontName = L"MS Sans Serif",
    .FontPoints = 8,
    .Components = kComponents,
};

}  // namespace

// Returns a reference to the one table in static storage. It lives for the whole run, so callers
// may keep the reference or the spans inside it.
const FormDescription& Form1Description() { return kForm1; }

}  // namespace quarvel
