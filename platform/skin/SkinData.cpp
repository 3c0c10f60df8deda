/*
 * Skins the windows of one thread. Activate builds the context from the settings and registers
 * this object as the thread's skin. It then sets a CBT hook and skins the windows that already
 * exist; later windows arrive through CbtHook as they are created or activated. SkinTopLevel
 * frames captioned top-level windows and, unless the window is a system dialog, passes its
 * children to SkinChild. SkinChild asks the rules for a control kind and installs the control's
 * subclass. The destructor unhooks, frees the thread's slot, and removes every control and frame
 * it installed.
 */
#include "SkinData.h"

#include <commctrl.h>

#include "skin_internal.h"

namespace skin {
namespace {

// The skin of this thread that the hook serves (one per thread).
thread_local TSkinData* threadSkin = nullptr;

// "#32770" is the system dialog class; such windows get the frame only.
bool IsSystemDialog(HWND hwnd) { return win::ClassNameOf(hwnd) == L"#32770"; }

// The class name as the pure rules take it: the names of interest are ASCII.
std::string NarrowClassName(HWND hwnd) {
  const std::wstring w = win::ClassNameOf(hwnd);
  std::string narrow;
  // Non-ASCII characters become '?', so they never match an ASCII class name.
  for (wchar_t c : w) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  return narrow;
}

// WS_CAPTION is two style bits, and both are required. Child windows never count, even with a
// caption.
bool HasCaption(LONG style) { return (style & WS_CAPTION) == WS_CAPTION && !(style & WS_CHILD); }

}  // namespace

long long ControlTag(HWND hwnd) { return win::WindowTag(hwnd); }

SkinContext::SkinContext(const SkinSettings& s)
    : settings(s),
      scheme(s.scheme),
      faceBrush(CreateSolidBrush(win::ToColorRef(s.scheme.face))),
      editBrush(CreateSolidBrush(win::ToColorRef(s.scheme.editBackground))),
      disabledBrush(CreateSolidBrush(win::ToColorRef(s.scheme.disabledFace))),
      menuBrush(CreateSolidBrush(win::ToColorRef(s.scheme.menuBackground))) {}

TSkinData::TSkinData(HWND ownerForm, SkinSettings settings)
    : ownerForm_(ownerForm), settings_(std::move(settings)) {}

TSkinData::~TSkinData() {
  if (hook_) UnhookWindowsHookEx(hook_);
  if (threadSkin == this) threadSkin = nullptr;
  if (context_) {
    // The handles are copied first because RemoveControl and RemoveFrame erase from the maps being
    // walked.
    std::vector<HWND> controls, frames;
    for (auto& [hwnd, st] : context_->controls) controls.push_back(hwnd);
    for (auto& [hwnd, st] : context_->frames) frames.push_back(hwnd);
    for (HWND h : controls) RemoveControl(*context_, h);
    for (HWND h : frames) RemoveFrame(*context_, h);
  }
}

void TSkinData::Activate() {
  if (active_ || !settings_.active) return;
  // A second skin on a thread stays inactive while the first holds the thread's slot.
  if (threadSkin && threadSkin != this) return;  // one skin per thread
  context_ = std::make_unique<SkinContext>(settings_);
  active_ = true;
  // threadSkin is set before the hook because CbtHook finds its skin only through it.
  threadSkin = this;
  hook_ = SetWindowsHookExW(WH_CBT, &TSkinData::CbtHook, nullptr, GetCurrentThreadId());
  // The windows that exist already: the one holding the skin above all.
  std::vector<HWND> existing;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&existing));
  // SkinTopLevel skips windows that already have a frame, so a window the hook met meanwhile is
  // not framed twice.
  for (HWND hwnd : existing) SkinTopLevel(hwnd);
}

bool TSkinData::HasSkinnedFrame(HWND hwnd) const { return context_ && context_->frames.count(hwnd) != 0; }

bool TSkinData::IsSkinnedControl(HWND hwnd) const {
  // ShouldSkin is checked again on every call, so a control whose Tag or style changed after
  // install reports false.
  return context_ && context_->controls.count(hwnd) != 0 &&
         ShouldSkin(settings_, NarrowClassName(hwnd), static_cast<std::uint32_t>(GetWindowLongW(hwnd, GWL_STYLE)),
                    ControlTag(hwnd));
}

void TSkinData::SkinTopLevel(HWND hwnd) {
  if (!context_ || context_->frames.count(hwnd)) return;
  const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  if (!HasCaption(style)) return;
  if (settings_.formType == FormType::OwnerFormOnly && hwnd != ownerForm_) return;
  const bool full = !IsSystemDialog(hwnd);
  InstallFrame(*context_, hwnd, full);
  // A system dialog keeps its own controls; only the frame is skinned.
  if (!full) return;
  std::vector<HWND> children;
  EnumChildWindows(
      hwnd,
      [](HWND child, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  for (HWND child : children) SkinChild(child);
}

void TSkinData::SkinChild(HWND hwnd) {
  if (!context_) return;
  const auto kind =
      SkinnedKind(settings_, NarrowClassName(hwnd), static_cast<std::uint32_t>(GetWindowLongW(hwnd, GWL_STYLE)));
  if (!kind) return;
  // The edit field of a drop-down is drawn with the drop-down.
  if (*kind == ControlKind::Edit) {
    const HWND parent = GetParent(hwnd);
    if (parent && win::ClassNameOf(parent) == L"ComboBox") return;
  }
  InstallControl(*context_, hwnd, *kind);
}

LRESULT CALLBACK TSkinData::CbtHook(int code, WPARAM wp, LPARAM lp) {
  TSkinData* self = threadSkin;
  // Negative codes are passed on untouched, and every code reaches CallNextHookEx.
  if (self && self->context_ && code >= 0) {
    const HWND hwnd = reinterpret_cast<HWND>(wp);
    if (code == HCBT_CREATEWND) {
      const CREATESTRUCTW* cs = reinterpret_cast<CBT_CREATEWNDW*>(lp)->lpcs;
      if (cs->style & WS_CHILD) {
        // A new child is skinned only when its root window already has a full frame. Children of
        // system dialogs and of unframed windows stay as they are.
        const HWND root = cs->hwndParent ? GetAncestor(cs->hwndParent, GA_ROOT) : nullptr;
        const FrameState* frame = FrameState::kLink.Get(root);
        if (frame && frame->full) self->SkinChild(hwnd);
      } else if (HasCaption(static_cast<LONG>(cs->style))) {
        const bool ownerOnly = self->settings_.formType == FormType::OwnerFormOnly;
        // With OwnerFormOnly nothing is framed at creation; the owner form is framed when it is
        // activated, through SkinTopLevel.
        if (!ownerOnly) InstallFrame(*self->context_, hwnd, win::ClassNameOf(hwnd) != L"#32770");
      }
    } else if (code == HCBT_ACTIVATE) {
      // Activation frames the window if it still lacks a frame, and skins the children it has by
      // then.
      self->SkinTopLevel(hwnd);
    }
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

}  // namespace skin
