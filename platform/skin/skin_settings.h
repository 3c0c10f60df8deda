// The skin component's settings, its embedded skin (colours and metrics of
// our own design) and the pure rules that decide what gets skinned. No
// windows.h: these build and are tested on every platform.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skin {

using Rgb = std::uint32_t;  // 0xRRGGBB

// The kinds of control the skin draws, and the window's system menu.
enum class ControlKind : unsigned {
  Combo,
  CheckBox,
  RadioButton,
  Edit,
  Button,
  BitBtn,
  GroupBox,
  SystemMenu,
};

// A set of control kinds.
class ControlKinds {
 public:
  constexpr ControlKinds() = default;
  constexpr ControlKinds(std::initializer_list<ControlKind> kinds) {
    for (ControlKind k : kinds) bits_ |= Bit(k);
  }
  constexpr bool Has(ControlKind k) const { return (bits_ & Bit(k)) != 0; }

 private:
  static constexpr std::uint32_t Bit(ControlKind k) { return 1u << static_cast<unsigned>(k); }
  std::uint32_t bits_ = 0;
};

// Which windows the skin serves: the main window and every other window of
// the program, or only the window that owns the component.
enum class FormType { MainForm, OwnerFormOnly };

// The skin itself: its colours and a few metrics.
struct Scheme {
  Rgb face;               // window and group background
  Rgb text;               // control text
  Rgb disabledText;
  Rgb accent;             // focus rings, check marks, the focused edit's border
  Rgb captionActive;      // title bar of the active window
  Rgb captionInactive;
  Rgb captionText;
  Rgb captionTextInactive;
  Rgb frameBorder;        // the thin line around the whole frame
  Rgb closeHot;           // the close button under the mouse
  Rgb buttonTop, buttonBottom;          // push button gradient
  Rgb buttonHotTop, buttonHotBottom;
  Rgb buttonDownTop, buttonDownBottom;
  Rgb buttonBorder;
  Rgb disabledFace;       // push buttons, glyphs and edits when disabled
  Rgb disabledBorder;
  Rgb editBackground;
  Rgb editBorder;
  Rgb groupLine;
  Rgb groupText;
  Rgb menuBackground;
  Rgb menuHighlight;
  Rgb menuHighlightText;
  int cornerRadius;       // rounded top corners of the frame, buttons
};

struct Skin3rdEntry {
  std::string className;
  ControlKind kind;
};

struct SkinSettings {
  bool active = true;
  FormType formType = FormType::MainForm;
  int disableTag = 99;
  ControlKinds skinControls;
  std::vector<Skin3rdEntry> skin3rd;  // further window classes and the kind each is drawn as
  Scheme scheme;
};

// A control whose Tag leaves the disable tag as remainder when divided by
// 100 is left as the system draws it.
constexpr bool IsExempt(long long tag, int disableTag) { return tag % 100 == disableTag; }

// Window style bits that the classification looks at (the values Windows
// gives them), so that this header needs no windows.h.
namespace style {
constexpr std::uint32_t kButtonTypeMask = 0x0F;  // BS_TYPEMASK
constexpr std::uint32_t kPushButton = 0x00, kDefPushButton = 0x01, kCheckBox = 0x02,
                        kAutoCheckBox = 0x03, kRadioButton = 0x04, k3State = 0x05,
                        kAuto3State = 0x06, kGroupBox = 0x07, kAutoRadioButton = 0x09,
                        kOwnerDraw = 0x0B;
constexpr std::uint32_t kComboTypeMask = 0x03;  // CBS_SIMPLE / DROPDOWN / DROPDOWNLIST
constexpr std::uint32_t kComboSimple = 0x01;
constexpr std::uint32_t kComboOwnerDrawFixed = 0x10, kComboOwnerDrawVariable = 0x20;
}  // namespace style

// The kind a window of the given class and style is drawn as, or none for
// windows the skin leaves alone. Class names compare without regard to case,
// as Windows compares them; the third-party list is consulted first.
std::optional<ControlKind> ClassifyControl(std::string_view className, std::uint32_t windowStyle,
                                           const std::vector<Skin3rdEntry>& skin3rd = {});

// The kind the skin takes a window of this class and style over as, or none
// when it leaves the window alone: skin inactive, kind unknown or not in the
// set. The skin decides this once, when the window appears.
std::optional<ControlKind> SkinnedKind(const SkinSettings& settings, std::string_view className,
                                       std::uint32_t windowStyle);

// Whether a window of this class and style is drawn skinned under these
// settings while it has this Tag: taken over (SkinnedKind) and not exempt
// (IsExempt, read every time the window is drawn, as a Tag may change).
bool ShouldSkin(const SkinSettings& settings, std::string_view className, std::uint32_t windowStyle,
                long long tag);

}  // namespace skin
