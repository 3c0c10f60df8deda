/*
 * Decides which control kind, if any, a window is skinned as, from its class name, its style bits
 * and the settings, with no Windows calls.
 */
#include "skin_settings.h"

namespace skin {
namespace {

// Folds only ASCII capitals, so every other byte must match exactly; names of different lengths
// never match.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<ControlKind> ClassifyControl(std::string_view className, std::uint32_t windowStyle,
                                           const std::vector<Skin3rdEntry>& skin3rd) {
  // The first matching third-party entry wins, even over the built-in classes below.
  for (const Skin3rdEntry& e : skin3rd) {
    if (SameName(className, e.className)) return e.kind;
  }
  if (SameName(className, "Button")) {
    // Only the low four style bits name the button type: style 0x50010003 gives 3, a check box.
    // Owner-drawn (0x0B) and any unlisted type give none.
    switch (windowStyle & style::kButtonTypeMask) {
      case style::kPushButton:
      case style::kDefPushButton: return ControlKind::Button;
      case style::kCheckBox:
      case style::kAutoCheckBox:
      case style::k3State:
      case style::kAuto3State: return ControlKind::CheckBox;
      case style::kRadioButton:
      case style::kAutoRadioButton: return ControlKind::RadioButton;
      case style::kGroupBox: return ControlKind::GroupBox;
      default: return std::nullopt;  // owner-drawn and user buttons draw themselves
    }
  }
  if (SameName(className, "Edit")) return ControlKind::Edit;
  if (SameName(className, "ComboBox")) {
    // A simple combo box has no drop-down button, and owner-drawn ones draw
    // their own items: both are left alone.
    if ((windowStyle & style::kComboTypeMask) == style::kComboSimple) return std::nullopt;
    if (windowStyle & (style::kComboOwnerDrawFixed | style::kComboOwnerDrawVariable)) return std::nullopt;
    return ControlKind::Combo;
  }
  return std::nullopt;
}

std::optional<ControlKind> SkinnedKind(const SkinSettings& settings, std::string_view className,
                                       std::uint32_t windowStyle) {
  if (!settings.active) return std::nullopt;
  const auto kind = ClassifyControl(className, windowStyle, settings.skin3rd);
  // A kind that the classification knows but that the settings' set leaves out is not taken over.
  if (!kind || !settings.skinControls.Has(*kind)) return std::nullopt;
  return kind;
}

bool ShouldSkin(const SkinSettings& settings, std::string_view className, std::uint32_t windowStyle,
                long long tag) {
  // The Tag is tested first: with disable tag 99, a Tag of 199 leaves a remainder of 99, and the
  // window stays as the system draws it.
  return !IsExempt(tag, settings.disableTag) && SkinnedKind(settings, className, windowStyle).has_value();
}

}  // namespace skin
