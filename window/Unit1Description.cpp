#include "window/Unit1Description.h"

namespace quarvel {
namespace {

using K = ComponentKind;

constexpr std::string_view kLevels[] = {"9", "8", "7", "6", "5", "4", "3", "2", "1"};

// Creation order.
constexpr ComponentDescription kComponents[] = {
    // The anti-aliased label and the banner come first; their place, size,
    // caption, fonts and lines are in window/BannerSettings.
    {.Kind = K::AALabel, .Name = "AALabel1"},
    {.Kind = K::AAFadeText, .Name = "AAFadeText1"},
    {.Kind = K::BitBtn, .Name = "BitBtn1", .Bounds = {328, 224, 81, 25}, .Caption = "选择ISO文件", .TabOrder = 0,
     .OnClick = "BitBtn1Click"},
    {.Kind = K::BitBtn, .Name = "BitBtn3", .Bounds = {232, 296, 75, 25}, .Caption = "开始", .TabOrder = 1,
     .Enabled = false, .OnClick = "BitBtn3Click"},
    {.Kind = K::ComboBox, .Name = "ComboBox1", .Bounds = {136, 296, 73, 21}, .Caption = "9", .TabOrder = 2,
     .Items = kLevels, .ItemIndex = 0, .DropDownCount = 8},
    {.Kind = K::GroupBox, .Name = "GroupBox1", .Bounds = {8, 96, 401, 50}, .Caption = "", .TabOrder = 3},
    {.Kind = K::RadioButton, .Name = "RadioButton1", .Parent = "GroupBox1", .Bounds = {78, 17, 115, 19},
     .Caption = "ISO 转换 CSO", .TabOrder = 0, .Checked = true, .OnClick = "RadioButton1Click"},
    {.Kind = K::RadioButton, .Name = "RadioButton2", .Parent = "GroupBox1", .Bounds = {231, 20, 106, 13},
     .Caption = "CSO 转换 ISO", .TabOrder = 1, .OnClick = "RadioButton2Click"},
    {.Kind = K::Button, .Name = "Button1", .Bounds = {320, 296, 75, 25}, .Caption = "退出", .TabOrder = 4,
     .OnClick = "Button1Click"},
    {.Kind = K::BitBtn, .Name = "BitBtn2", .Bounds = {328, 256, 81, 25}, .Caption = "更改保存路径", .TabOrder = 5,
     .Enabled = false, .OnClick = "BitBtn2Click"},
    {.Kind = K::Edit, .Name = "Edit2", .Bounds = {8, 256, 297, 21}, .Caption = "", .TabOrder = 6, .ReadOnly = true},
    {.Kind = K::Edit, .Name = "Edit1", .Bounds = {8, 224, 297, 21}, .Caption = "", .TabOrder = 7, .ReadOnly = true},
    {.Kind = K::GroupBox, .Name = "GroupBox2", .Bounds = {8, 40, 401, 50}, .Caption = "", .TabOrder = 8},
    {.Kind = K::RadioButton, .Name = "RadioButton3", .Parent = "GroupBox2", .Bounds = {24, 21, 89, 17},
     .Caption = "ISO <---> CSO", .TabOrder = 0, .Checked = true, .OnClick = "RadioButton3Click"},
    {.Kind = K::RadioButton, .Name = "RadioButton4", .Parent = "GroupBox2", .Bounds = {163, 21, 90, 17},
     .Caption = "ISO <---> DAX", .TabOrder = 1, .OnClick = "RadioButton4Click"},
    {.Kind = K::RadioButton, .Name = "RadioButton5", .Parent = "GroupBox2", .Bounds = {289, 21, 104, 17},
     .Caption = "DAX <---> CSO", .TabOrder = 2, .OnClick = "RadioButton5Click"},
    {.Kind = K::GroupBox, .Name = "GroupBox3", .Bounds = {8, 152, 401, 51}, .Caption = "DAX压缩选项", .TabOrder = 9,
     .Enabled = false},
    {.Kind = K::CheckBox, .Name = "CheckBox1", .Parent = "GroupBox3", .Bounds = {22, 20, 119, 20},
     .Caption = "不压缩视频文件", .TabOrder = 0, .Checked = true},
    {.Kind = K::CheckBox, .Name = "CheckBox2", .Parent = "GroupBox3", .Bounds = {147, 20, 119, 19},
     .Caption = "不压缩音频文件", .TabOrder = 1, .Checked = true},
    {.Kind = K::CheckBox, .Name = "CheckBox3", .Parent = "GroupBox3", .Bounds = {269, 20, 110, 19},
     .Caption = "创建信息文件", .TabOrder = 2},
    {.Kind = K::Memo, .Name = "Memo1", .Bounds = {224, 264, 49, 25}, .Caption = "", .TabOrder = 10, .Visible = false},
    {.Kind = K::OpenDialog, .Name = "OpenDialog1", .Filter = "*.ISO|*.ISO"},
    {.Kind = K::SaveDialog, .Name = "SaveDialog1", .Filter = "*.CSO|*.CSO"},
    // The skin comes last, when every control exists.
    {.Kind = K::SkinData, .Name = "SkinData1"},
};

constexpr FormDescription kForm1 = {
    .ClassName = L"TForm1",
    .Caption = "Quarvel",
    .Bounds = {362, 228, 426, 369},
    .FontName = L"MS Sans Serif",
    .FontPoints = 8,
    .Components = kComponents,
};

}  // namespace

const FormDescription& Form1Description() { return kForm1; }

}  // namespace quarvel
