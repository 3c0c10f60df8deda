// The base of every component: ownership (TComponent) and the windowed
// control (TWinControl), one Win32 child window with its place, caption,
// enabled state, tab order and the notifications its parent passes back.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/dpi.h"
#include "platform/win/window.h"

namespace vcl {

class TObject {
 public:
  virtual ~TObject() = default;
};

// An event handler: told which component raised the event.
using TNotifyEvent = std::function<void(TObject* sender)>;

// Runs a handler; an error that escapes it ends the handler, not the
// program: the application's error box shows it.
void RunHandler(const TNotifyEvent& handler, TObject* sender);

// A component owns the components it creates and destroys them with itself,
// the last created first.
class TComponent : public TObject {
 public:
  TComponent(TComponent* owner, std::string name);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::string& Name() const { return name_; }
  TComponent* Owner() const { return owner_; }

  // Creates a component owned by this one.
  template <class T, class... Args>
  T* Make(Args&&... args) {
    auto made = std::make_unique<T>(this, std::forward<Args>(args)...);
    T* raw = made.get();
    components_.push_back(std::move(made));
    return raw;
  }

  // An owned component by its name, or null.
  TComponent* FindComponent(std::string_view name) const;

 private:
  TComponent* owner_;
  std::string name_;
  std::vector<std::unique_ptr<TComponent>> components_;
};

// Place and size in pixels at 96 DPI, relative to the parent's client area.
struct TBounds {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;

  // Place and size at a DPI: each of the four scaled by the DPI's rule.
  TBounds At(win::Dpi dpi) const {
    return {dpi.Scale(Left), dpi.Scale(Top), dpi.Scale(Width), dpi.Scale(Height)};
  }
};

class TWinControl : public TComponent {
 public:
  ~TWinControl() override;

  HWND Handle() const { return handle_; }
  TWinControl* Parent() const { return parent_; }
  // The children, in the order they were created.
  const std::vector<TWinControl*>& Controls() const { return children_; }

  // The control's own enabled and visible flags (WS_DISABLED, WS_VISIBLE).
  bool Enabled() const;
  void SetEnabled(bool enabled);
  bool Visible() const;
  void SetVisible(bool visible);

  // Caption as UTF-8, shown through the wide API.
  std::string Caption() const;
  void SetCaption(std::string_view utf8);

  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int order) { tabOrder_ = order; }
  bool TabStop() const;
  void SetTabStop(bool stop);

  // The control's Tag, kept as the window property win::kTagProperty so that
  // code that knows only the window handle can read it.
  int Tag() const;
  void SetTag(int tag);

  // Place and size as the layout gives them, at 96 DPI; the window stands
  // at their scaled values for the DPI its form is laid out for.
  const TBounds& Bounds() const { return bounds_; }
  // Moves the window to its place at the DPI and gives it its parent's
  // font (the form calls this when it is laid out for another DPI).
  virtual void ApplyDpi(win::Dpi dpi);

  // Visible and enabled, itself and every parent up to the form.
  bool CanFocus() const;
  void SetFocus();

  // A control that holds other controls (a group box): never a focus stop
  // itself; its children take its place in the tab order.
  virtual bool IsContainer() const { return false; }
  // The control kinds that take the focus.
  virtual bool AcceptsFocus() const { return true; }

  // The control whose window this handle is, or null.
  static TWinControl* FromHandle(HWND hwnd);
  // The link from a window to its control (the form's included).
  static constexpr win::WindowLink<TWinControl> kLink{L"Quarvel.Control"};
  // Messages of a control's subclassed window (win::Subclass).
  LRESULT OnMessage(const win::Message& m);
  // The control whose window is this handle or one of its parents (the
  // edit field inside a drop-down belongs to the drop-down), or null.
  static TWinControl* Containing(HWND hwnd);

 protected:
  TWinControl(TComponent* owner, std::string name);

  struct CreateParams {
    const wchar_t* ClassName = nullptr;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    TBounds Bounds;
    std::string Caption;  // UTF-8
  };
  // Creates the window as a child of `parent` at its bounds scaled to the
  // parent's DPI, with the parent's font.
  void CreateHandle(TWinControl* parent, const CreateParams& params);
  // For the form: takes over a window created elsewhere (the link is its
  // window procedure's business).
  void AttachHandle(HWND hwnd);

  // WM_COMMAND notifications that the parent passes back to the control.
  virtual void Notify(WORD code) { (void)code; }
  // WM_CTLCOLOR* that the parent passes back: a brush, or none for the
  // parent's default.
  virtual HBRUSH ControlColor(HDC dc) { (void)dc; return nullptr; }
  // Messages to the control's own window, before its class sees them.
  virtual std::optional<LRESULT> HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);

  // Passes WM_COMMAND and WM_CTLCOLOR* from a child window back to the child
  // control; true if handled.
  static bool ReflectToChild(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

  HFONT Font() const;
  void ApplyFont(HFONT font);

 private:
  void Detach();

  HWND handle_ = nullptr;
  bool subclassed_ = false;
  TBounds bounds_;
  TWinControl* parent_ = nullptr;
  std::vector<TWinControl*> children_;
  int tabOrder_ = 0;
  HFONT font_ = nullptr;
};

}  // namespace vcl
