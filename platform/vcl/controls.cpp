/*
 * Ties each TWinControl to one Win32 child window. CreateHandle makes the window, subclasses it
 * and links the handle back to the object, so its messages reach OnMessage and FromHandle finds
 * the control. A parent hands WM_COMMAND and WM_CTLCOLOR* back to the child control through
 * ReflectToChild. Enabled, visible, caption and Tag are read from the window itself, while the
 * 96-DPI bounds, tab order and font are kept in the object. WM_NCDESTROY or the destructor unlinks
 * the window.
 */
#include "platform/vcl/controls.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>

#include "platform/vcl/forms.h"
#include "platform/win/text.h"

namespace vcl {
namespace {

using ControlSubclass = win::Subclass<TWinControl>;

int NextControlId() {
  // Child window identifiers; kept clear of IDOK and IDCANCEL.
  static int next = 100;
  // A process-wide counter: ids grow from 100 and are never reused.
  return next++;
}

}  // namespace

void RunHandler(const TNotifyEvent& handler, TObject* sender) {
  if (!handler) return;
  try {
    handler(sender);
  } catch (...) {
    // Exceptions must not unwind through the system's window procedures.
    if (Application) {
      Application->HandleException(std::current_exception());
    } else {
      MessageBoxW(nullptr, L"An unexpected error occurred", nullptr, MB_OK | MB_ICONSTOP);
    }
  }
}

// ---- TComponent ------------------------------------------------------------

TComponent::TComponent(TComponent* owner, std::string name) : owner_(owner), name_(std::move(name)) {}

TComponent::~TComponent() {
  while (!components_.empty()) components_.pop_back();
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  // Searches only the directly owned components and returns the first one with that name.
  for (const auto& c : components_)
    if (c->Name() == name) return c.get();
  return nullptr;
}

// ---- TWinControl -----------------------------------------------------------

TWinControl::TWinControl(TComponent* owner, std::string name) : TComponent(owner, std::move(name)) {}

TWinControl::~TWinControl() {
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  // Children lose their parent pointer, so their own destructors do not reach into this control's
  // freed list.
  for (TWinControl* child : children_) child->parent_ = nullptr;
  if (handle_) {
    // The handle is copied because Detach clears handle_. Detaching first means the messages that
    // DestroyWindow sends no longer reach this object's OnMessage.
    HWND h = handle_;
    Detach();
    DestroyWindow(h);
  }
}

void TWinControl::CreateHandle(TWinControl* parent, const CreateParams& params) {
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  bounds_ = params.Bounds;
  // Bounds are kept at 96 DPI and scaled to the parent window's DPI only for the window itself.
  const TBounds at = bounds_.At(win::DpiOf(parent_ ? parent_->Handle() : nullptr));
  const std::wstring caption = win::Utf8ToWide(params.Caption);
  HWND h = CreateWindowExW(params.ExStyle, params.ClassName, caption.c_str(), params.Style | WS_CHILD, at.Left,
                           at.Top, at.Width, at.Height, parent_ ? parent_->Handle() : nullptr,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(NextControlId())), GetModuleHandleW(nullptr),
                           nullptr);
  if (!h) throw std::runtime_error("cannot create the control " + Name());
  AttachHandle(h);
  subclassed_ = ControlSubclass::Install(h, this);
  // The link is set even when subclassing fails, so FromHandle and reflection still find the
  // control, though its own messages bypass OnMessage.
  if (!subclassed_) kLink.Set(h, this);  // found by its handle all the same
  if (parent_) ApplyFont(parent_->Font());
}

void TWinControl::AttachHandle(HWND hwnd) {
  handle_ = hwnd;
  SetTag(0);
}

void TWinControl::Detach() {
  if (!handle_) return;
  if (subclassed_) ControlSubclass::Remove(handle_);
  kLink.Remove(handle_);
  win::RemoveWindowTag(handle_);
  subclassed_ = false;
  handle_ = nullptr;
}

TWinControl* TWinControl::FromHandle(HWND hwnd) { return kLink.Get(hwnd); }

TWinControl* TWinControl::Containing(HWND hwnd) {
  // Walks up GetParent to the first linked window: the edit inside a drop-down yields the
  // drop-down's control.
  for (HWND h = hwnd; h; h = GetParent(h))
    if (TWinControl* c = FromHandle(h)) return c;
  return nullptr;
}

bool TWinControl::Enabled() const { return handle_ && !(GetWindowLongW(handle_, GWL_STYLE) & WS_DISABLED); }
void TWinControl::SetEnabled(bool enabled) {
  if (handle_) EnableWindow(handle_, enabled ? TRUE : FALSE);
}

bool TWinControl::Visible() const { return handle_ && (GetWindowLongW(handle_, GWL_STYLE) & WS_VISIBLE); }
void TWinControl::SetVisible(bool visible) {
  if (handle_) ShowWindow(handle_, visible ? SW_SHOW : SW_HIDE);
}

std::string TWinControl::Caption() const { return handle_ ? win::WideToUtf8(win::WindowText(handle_)) : std::string(); }

void TWinControl::SetCaption(std::string_view utf8) {
  if (handle_) SetWindowTextW(handle_, win::Utf8ToWide(utf8).c_str());
}

bool TWinControl::TabStop() const { return handle_ && (GetWindowLongW(handle_, GWL_STYLE) & WS_TABSTOP); }
void TWinControl::SetTabStop(bool stop) {
  if (!handle_) return;
  const LONG style = GetWindowLongW(handle_, GWL_STYLE);
  SetWindowLongW(handle_, GWL_STYLE, stop ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP));
}

int TWinControl::Tag() const { return static_cast<int>(win::WindowTag(handle_)); }

void TWinControl::SetTag(int tag) {
  if (handle_) win::SetWindowTag(handle_, tag);
}

bool TWinControl::CanFocus() const {
  // Every level up the parent_ chain needs a window that is visible and enabled by its own style
  // bits.
  for (const TWinControl* c = this; c; c = c->parent_) {
    if (!c->handle_ || !c->Visible() || !c->Enabled()) return false;
  }
  return true;
}

void TWinControl::SetFocus() {
  if (handle_) ::SetFocus(handle_);
}

void TWinControl::ApplyDpi(win::Dpi dpi) {
  if (!handle_) return;
  // Scaled each time from the stored 96-DPI bounds, not from the window's present place.
  const TBounds at = bounds_.At(dpi);
  SetWindowPos(handle_, nullptr, at.Left, at.Top, at.Width, at.Height, SWP_NOZORDER | SWP_NOACTIVATE);
  if (parent_) ApplyFont(parent_->Font());
}

HFONT TWinControl::Font() const { return font_; }

void TWinControl::ApplyFont(HFONT font) {
  // The font is kept even without a window; WM_SETFONT with TRUE redraws the control in the new
  // font.
  font_ = font;
  if (handle_) SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

std::optional<LRESULT> TWinControl::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (ReflectToChild(msg, wParam, lParam, result)) return result;
  return std::nullopt;
}

bool TWinControl::ReflectToChild(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_COMMAND:
      // lParam names the child window that sent the notification, and HIWORD of wParam is the
      // notification code.
      if (TWinControl* child = FromHandle(reinterpret_cast<HWND>(lParam))) {
        child->Notify(HIWORD(wParam));
        result = 0;
        return true;
      }
      return false;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
      if (TWinControl* child = FromHandle(reinterpret_cast<HWND>(lParam))) {
        // A null brush leaves the message to the parent's default handling.
        if (HBRUSH brush = child->ControlColor(reinterpret_cast<HDC>(wParam))) {
          result = reinterpret_cast<LRESULT>(brush);
          return true;
        }
      }
      return false;
    default:
      return false;
  }
}

LRESULT TWinControl::OnMessage(const win::Message& m) {
  if (m.Id == WM_NCDESTROY) {
    // WM_NCDESTROY is the window's last message. The link is dropped first, and the class then
    // still gets the message for its own cleanup.
    Detach();
    return win::CallOriginal(m);
  }
  if (auto handled = HandleMessage(m.Id, m.WParam, m.LParam)) return *handled;
  return win::CallOriginal(m);
}

}  // namespace vcl
