// Windows and the C++ objects behind them: registering a window class once,
// the one link from a window to the object that serves it (a window property
// named after the object's kind), window procedures that hand each message
// to that object (for windows of our own classes, and for windows of other
// classes that we subclass), the Tag property, and a window's texts.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

namespace win {

// What a window class of ours is registered with.
struct WindowClass {
  const wchar_t* Name;
  WNDPROC Procedure;
  UINT Style = 0;
  HICON Icon = nullptr;
  HICON SmallIcon = nullptr;
  HBRUSH Background = nullptr;  // none: the window paints all of itself
};

// Registers the class in the running program unless it already is; the
// arrow cursor. Throws std::runtime_error when the system refuses.
void RegisterWindowClass(const WindowClass& windowClass);

// The link from a window to the object of type T that serves it: the window
// property of the given name. The object sets it while it serves the window
// and removes it before it goes.
template <class T>
class WindowLink {
 public:
  explicit constexpr WindowLink(const wchar_t* name) : name_(name) {}
  void Set(HWND hwnd, T* object) const { SetPropW(hwnd, name_, object); }
  T* Get(HWND hwnd) const { return hwnd ? static_cast<T*>(GetPropW(hwnd, name_)) : nullptr; }
  void Remove(HWND hwnd) const { RemovePropW(hwnd, name_); }

 private:
  const wchar_t* name_;
};

// One message, as a window procedure receives it.
struct Message {
  HWND Window;
  UINT Id;
  WPARAM WParam;
  LPARAM LParam;
};

// The window procedure of a class of ours whose windows are served by
// objects of type T: the object passed as the creation parameter
// (CreateWindowEx's last argument) is linked through T::kLink at
// WM_NCCREATE and gets every message from then on through
// `LRESULT T::OnMessage(const Message&)`; the link is removed before
// WM_NCDESTROY reaches the object, which may then let go of the window.
// Messages before WM_NCCREATE, or after the object removed the link, go to
// DefWindowProc.
template <class T>
LRESULT CALLBACK ObjectWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE)
    T::kLink.Set(hwnd, static_cast<T*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
  auto* self = static_cast<T*>(T::kLink.Get(hwnd));
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  if (msg == WM_NCDESTROY) T::kLink.Remove(hwnd);
  return self->OnMessage(Message{hwnd, msg, wp, lp});
}

// Subclassing a window of another class for an object of type T, linked
// through T::kLink: every message reaches `LRESULT T::OnMessage(const
// Message&)` first, which passes on what it leaves to the window's own
// procedure with CallOriginal. At WM_NCDESTROY the link and the subclass
// are removed before the object hears of it. False when the system refuses
// the subclass (nothing is linked then).
template <class T>
class Subclass {
 public:
  static bool Install(HWND hwnd, T* object) {
    T::kLink.Set(hwnd, object);
    if (SetWindowSubclass(hwnd, &Proc, kId, 0)) return true;
    T::kLink.Remove(hwnd);
    return false;
  }
  static void Remove(HWND hwnd) {
    RemoveWindowSubclass(hwnd, &Proc, kId);
    T::kLink.Remove(hwnd);
  }

 private:
  static constexpr UINT_PTR kId = 1;  // one subclass per procedure, and one procedure per T
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    auto* self = static_cast<T*>(T::kLink.Get(hwnd));
    if (!self) return DefSubclassProc(hwnd, msg, wp, lp);
    if (msg == WM_NCDESTROY) Remove(hwnd);
    return self->OnMessage(Message{hwnd, msg, wp, lp});
  }
};

// Hands a subclassed window's message on to the window's own procedure.
inline LRESULT CallOriginal(const Message& m) { return DefSubclassProc(m.Window, m.Id, m.WParam, m.LParam); }

// The window property holding a control's Tag, so that code that knows only
// the window handle (the skin) can read it.
inline constexpr wchar_t kTagProperty[] = L"Quarvel.Tag";
long long WindowTag(HWND hwnd);  // 0 when absent
void SetWindowTag(HWND hwnd, long long tag);
void RemoveWindowTag(HWND hwnd);

std::wstring WindowText(HWND hwnd);
std::wstring ClassNameOf(HWND hwnd);

}  // namespace win
