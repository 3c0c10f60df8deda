/*
 * Runs the program's top-level windows and its event loop. TForm registers its window class and
 * creates its window, then lays out the font, icons and frame for the window's DPI, and lays them
 * out again on WM_DPICHANGED. Its OnMessage routes window messages: it saves and restores the
 * focus, handles closing, the frame's size and dropped files. TApplication pulls messages in Run
 * or ProcessMessages and hands each key-down to the root window's form, through DialogKey, before
 * normal dispatch. Tab, the arrow keys and Enter move the focus over the TabList order or click a
 * button. Handler errors become the message box text built by ErrorBoxText and MessageOf.
 */
#include "platform/vcl/forms.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "platform/vcl/stdctrls.h"
#include "platform/win/text.h"

namespace vcl {

// Set by the TApplication constructor and cleared by its destructor; forms read it to learn
// whether they are the main form.
TApplication* Application = nullptr;

// ---- TForm -----------------------------------------------------------------

TForm::TForm(TComponent* owner, std::string name, const TFormSettings& settings)
    : TWinControl(owner, std::move(name)), fontName_(settings.FontName), fontPoints_(settings.FontPoints) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  // LR_SHARED icons belong to the system and are never destroyed, so the class can keep them for
  // as long as it exists; the stock application icon stands in when the module has no MAINICON.
  auto icon = [&](int size) {
    HANDLE h = LoadImageW(instance, L"MAINICON", IMAGE_ICON, size, size, LR_SHARED);
    return h ? static_cast<HICON>(h) : LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  };
  win::RegisterWindowClass({.Name = settings.ClassName.c_str(),
                            .Procedure = &win::ObjectWindowProc<TForm>,
                            .Style = CS_DBLCLKS,
                            .Icon = icon(GetSystemMetrics(SM_CXICON)),
                            .SmallIcon = icon(GetSystemMetrics(SM_CXSMICON)),
                            .Background = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1))});

  const std::wstring caption = win::Utf8ToWide(settings.Caption);
  const TBounds& b = settings.Bounds;
  // Passing this as the creation parameter lets the window procedure reach the form while the
  // window is being created; OnMessage attaches the handle on WM_NCCREATE, so Handle() is valid
  // once this call returns.
  HWND h = CreateWindowExW(0, settings.ClassName.c_str(), caption.c_str(), WS_OVERLAPPEDWINDOW, b.Left, b.Top, b.Width,
                           b.Height, nullptr, nullptr, instance, this);
  if (!h) throw std::runtime_error("cannot create the form " + Name());
  // The window is not shown yet: it takes its place and size at its DPI
  // before anyone sees it.
  const win::Dpi dpi = win::SystemDpiOf(h);
  win::SetLayoutDpi(h, dpi);
  // At the default DPI the bounds given to CreateWindowExW already fit, so the extra move is
  // skipped.
  if (dpi != win::Dpi()) {
    const TBounds at = b.At(dpi);
    SetWindowPos(h, nullptr, at.Left, at.Top, at.Width, at.Height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  font_ = MakeFont(dpi);
  ApplyFont(font_.get());
  SetIcons(dpi);
}

win::UniqueFont TForm::MakeFont(win::Dpi dpi) const {
  // A negative height asks for the character height rather than the cell height, the usual way to
  // get a point size.
  return win::UniqueFont(CreateFontW(-dpi.Points(fontPoints_), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                     DEFAULT_PITCH | FF_DONTCARE, fontName_.c_str()));
}

// The program's icon in the sizes of the title bar and of the task bar at
// the DPI, from the icon's own images of those sizes; a program without an
// icon keeps its class's.
void TForm::SetIcons(win::Dpi dpi) {
  // Flags 0 (not LR_SHARED) gives icons that this form owns and frees through UniqueIcon.
  auto load = [&](int size) {
    return win::UniqueIcon(
        static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, size, size, 0)));
  };
  win::UniqueIcon small = load(dpi.Scale(16)), big = load(dpi.Scale(32));
  if (small) SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
  if (big) SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
  // The window is switched to the new icon before the old one is released by the move; an icon
  // that failed to load leaves the old one in place.
  if (small) smallIcon_ = std::move(small);
  if (big) bigIcon_ = std::move(big);
}

void TForm::ChangeDpi(win::Dpi dpi, const RECT& place) {
  HWND h = Handle();
  win::SetLayoutDpi(h, dpi);
  win::UniqueFont font = MakeFont(dpi);
  // font_ still holds the old font until every control has the new one, so no control is ever left
  // drawing with a destroyed font.
  ApplyFont(font.get());
  // Parents before their children: each control takes its parent's font.
  std::function<void(const TWinControl*)> layOut = [&](const TWinControl* parent) {
    for (TWinControl* c : parent->Controls()) {
      c->ApplyDpi(dpi);
      layOut(c);
    }
  };
  layOut(this);
  // Assigning here frees the previous font only after the walk above is done.
  font_ = std::move(font);
  SetIcons(dpi);
  // place is the rectangle WM_DPICHANGED suggests; SWP_FRAMECHANGED makes the frame be measured
  // again through OnNcCalcSize at the new DPI.
  SetWindowPos(h, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  // Windows 10 sends this to every child itself; the systems that do not
  // (older ones, wine) get it here, and a second one changes nothing.
  EnumChildWindows(
      h,
      [](HWND child, LPARAM) -> BOOL {
        SendMessageW(child, win::kDpiChangedAfterParent, 0, 0);
        return TRUE;
      },
      0);
  RedrawWindow(h, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// The frame's widths are the system's for the DPI the form is laid out for:
// on every system, whatever DPI its own metrics are given at.
LRESULT TForm::OnNcCalcSize(const win::Message& m) {
  // When WParam is nonzero, LParam points to NCCALCSIZE_PARAMS whose first rectangle is the
  // proposed window rectangle; otherwise it points to a single RECT. The rectangle is shrunk in
  // place to become the client area.
  if (IsIconic(m.Window) || !m.LParam) return DefWindowProcW(m.Window, m.Id, m.WParam, m.LParam);
  RECT& r = m.WParam ? reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam)->rgrc[0] : *reinterpret_cast<RECT*>(m.LParam);
  const RECT in = win::FrameInsets(static_cast<DWORD>(GetWindowLongW(m.Window, GWL_STYLE)),
                                   static_cast<DWORD>(GetWindowLongW(m.Window, GWL_EXSTYLE)), win::DpiOf(m.Window));
  r.left += in.left;
  r.top += in.top;
  r.right -= in.right;
  r.bottom -= in.bottom;
  // Returning 0 keeps the client area at the top-left of the shrunk rectangle.
  return 0;
}

TForm::~TForm() {
  // The application keeps no pointer to a destroyed form.
  if (Application && Application->MainForm() == this) Application->SetMainForm(nullptr);
  // No more messages reach this object while the window goes, and the
  // window holds none of the icons that go before it.
  if (Handle()) {
    kLink.Remove(Handle());
    // The icon members are destroyed after this body, so the window is told to drop them first.
    SendMessageW(Handle(), WM_SETICON, ICON_SMALL, 0);
    SendMessageW(Handle(), WM_SETICON, ICON_BIG, 0);
  }
}

TForm* TForm::FromWindow(HWND hwnd) { return dynamic_cast<TForm*>(FromHandle(hwnd)); }

void TForm::Show(int showCommand) {
  ShowWindow(Handle(), showCommand);
  UpdateWindow(Handle());
}

void TForm::Close() { SendMessageW(Handle(), WM_CLOSE, 0, 0); }

LRESULT TForm::OnMessage(const win::Message& m) {
  // Attaching on the first message lets Handle() work for every message that follows, including
  // those sent during CreateWindowExW.
  if (m.Id == WM_NCCREATE) AttachHandle(m.Window);
  const UINT msg = m.Id;
  const WPARAM wParam = m.WParam;
  const LPARAM lParam = m.LParam;
  HWND h = Handle();
  LRESULT result = 0;
  // Notifications from children are passed back to their controls first; if one handles it, its
  // result is returned as is.
  if (ReflectToChild(msg, wParam, lParam, result)) return result;
  switch (msg) {
    case WM_ACTIVATE:
      // Deactivation records which child had the focus so that it can be given back on the next
      // activation.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(h, focus)) savedFocus_ = focus;
        return 0;
      }
      // A nonzero high word means the window is minimised; the focus is restored only once it is
      // not.
      if (HIWORD(wParam) == 0) RestoreFocus();  // not while minimised
      return 0;
    case WM_SETFOCUS:
      RestoreFocus();
      return 0;
    case WM_CLOSE:
      // Nothing is asked. Closing the main form ends the application; the
      // window goes when the application destroys its forms.
      ShowWindow(h, SW_HIDE);
      if (Application && Application->MainForm() == this) Application->Terminate();
      return 0;
    case WM_NCCALCSIZE:
      return OnNcCalcSize(m);
    case WM_DPICHANGED:
      // The low word holds the new DPI, and LParam points to the suggested new window rectangle.
      ChangeDpi(win::Dpi(LOWORD(wParam)), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_DROPFILES:
      DropFiles(reinterpret_cast<HDROP>(wParam));
      return 0;
    case WM_NCDESTROY:
      win::RemoveWindowTag(h);  // the link is gone already
      win::RemoveLayoutDpi(h);
      // break rather than return so that DefWindowProcW still finishes the destruction.
      break;
    default:
      break;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

void TForm::SetOnDropFiles(TDropFilesEvent handler) {
  onDropFiles_ = std::move(handler);
  const bool accept = static_cast<bool>(onDropFiles_);
  DragAcceptFiles(Handle(), accept);
  // A program run as administrator hears no drops from the desktop's
  // Explorer, which runs with lower rights, unless it lets these through.
  const UINT kCopyGlobalData = 0x0049;
  for (UINT message : {static_cast<UINT>(WM_DROPFILES), static_cast<UINT>(WM_COPYDATA), kCopyGlobalData})
    ChangeWindowMessageFilterEx(Handle(), message, accept ? MSGFLT_ALLOW : MSGFLT_RESET, nullptr);
}

// Reads the dropped paths, releases the drop (as its receiver must) and
// hands the paths to the handler.
void TForm::DropFiles(HDROP drop) {
  std::vector<std::wstring> files;
  {
    // DragFinish runs when this scope ends, on every path, even when the handler is empty or there
    // are no files.
    const std::unique_ptr<std::remove_pointer_t<HDROP>, decltype(&DragFinish)> owned(drop, &DragFinish);
    // An index of 0xFFFFFFFF asks for the number of files.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      std::wstring name(DragQueryFileW(drop, i, nullptr, 0), L'\0');
      // The first call gives the length without the terminator; the buffer passed is one longer
      // because the string's own terminator slot takes the null, and the second call's copied
      // length trims the string.
      name.resize(DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size() + 1)));
      files.push_back(std::move(name));
    }
  }
  if (!onDropFiles_ || files.empty()) return;
  // The user's eyes are on the form the files were dropped on: it comes to
  // the front, so that what the handler shows (a message box) is seen.
  SetForegroundWindow(Handle());
  RunHandler([&](TObject* sender) { onDropFiles_(sender, files); }, this);
}

void TForm::RestoreFocus() {
  // The saved window may have been destroyed or moved since, so it is checked again before use.
  if (savedFocus_ && IsWindow(savedFocus_) && IsChild(Handle(), savedFocus_)) {
    if (TWinControl* control = Containing(savedFocus_); control && control->CanFocus()) {
      ::SetFocus(savedFocus_);
      return;
    }
  }
  // With no usable saved focus, the focus goes to the first tab stop.
  SelectFirst();
}

TWinControl* TForm::ActiveControl() const {
  HWND focus = GetFocus();
  // A focus outside this form (another window, or none) counts as no active control.
  if (!focus || !IsChild(Handle(), focus)) return nullptr;
  return Containing(focus);
}

std::vector<TWinControl*> TForm::TabList() const {
  std::vector<TWinControl*> list;
  std::function<void(const TWinControl*)> add = [&](const TWinControl* parent) {
    std::vector<TWinControl*> children = parent->Controls();
    // stable_sort keeps creation order among controls with the same tab order.
    std::stable_sort(children.begin(), children.end(),
                     [](TWinControl* a, TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    for (TWinControl* c : children) {
      // A container is not itself in the list; its children take its place in the order.
      if (c->IsContainer()) {
        add(c);
      } else {
        list.push_back(c);
      }
    }
  };
  add(this);
  return list;
}

void TForm::FocusControl(TWinControl* control, bool selectText) {
  control->SetFocus();
  // Text is selected only when selectText is true, which is the case for Tab and for the first
  // focus, not for the arrow keys.
  if (auto* edit = dynamic_cast<TEdit*>(control); edit && selectText) edit->SelectAll();
}

void TForm::SelectFirst() {
  for (TWinControl* c : TabList()) {
    if (c->AcceptsFocus() && c->TabStop() && c->CanFocus()) {
      FocusControl(c, true);
      return;
    }
  }
}

void TForm::SelectNext(bool forward) {
  const std::vector<TWinControl*> list = TabList();
  const int n = static_cast<int>(list.size());
  if (n == 0) return;
  const auto at = std::find(list.begin(), list.end(), ActiveControl());
  // With nothing focused the start is one before the first entry (forward) or one after the last
  // (back), so the first step lands on the first or the last entry.
  int index = at == list.end() ? (forward ? -1 : n) : static_cast<int>(at - list.begin());
  for (int step = 0; step < n; ++step) {
    // The wrap works for negatives too: with n = 4, going back from 0 gives ((-1) % 4 + 4) % 4 =
    // 3.
    index = ((forward ? index + 1 : index - 1) % n + n) % n;
    TWinControl* c = list[static_cast<size_t>(index)];
    if (c->AcceptsFocus() && c->TabStop() && c->CanFocus()) {
      FocusControl(c, true);
      return;
    }
  }
}

bool TForm::SelectSibling(bool forward) {
  TWinControl* current = ActiveControl();
  if (!current || !current->Parent()) return false;
  std::vector<TWinControl*> siblings;
  for (TWinControl* c : current->Parent()->Controls())
    if (!c->IsContainer() && c->AcceptsFocus()) siblings.push_back(c);
  std::stable_sort(siblings.begin(), siblings.end(),
                   [](TWinControl* a, TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
  const int n = static_cast<int>(siblings.size());
  int index = static_cast<int>(std::find(siblings.begin(), siblings.end(), current) - siblings.begin());
  // step starts at 1, so the current control is never chosen again; at most n - 1 siblings are
  // tried.
  for (int step = 1; step < n; ++step) {
    TWinControl* c = siblings[static_cast<size_t>(((forward ? index + step : index - step) % n + n) % n)];
    if (!c->CanFocus()) continue;
    FocusControl(c, false);
    // Arriving at a radio button with the arrow keys chooses it.
    if (auto* radio = dynamic_cast<TRadioButton*>(c)) radio->SetChecked(true);
    return true;
  }
  // The arrow key counts as used even when no other sibling could take the focus.
  return true;
}

bool TForm::DialogKey(const MSG& msg) {
  // Keys pressed while Alt is held are left for normal handling.
  if (msg.message != WM_KEYDOWN || GetKeyState(VK_MENU) < 0) return false;
  HWND target = msg.hwnd;
  if (!target || (target != Handle() && !IsChild(Handle(), target))) return false;
  const LRESULT code =
      SendMessageW(target, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(const_cast<MSG*>(&msg)));
  switch (msg.wParam) {
    case VK_TAB:
      // Ctrl+Tab is also left to the control.
      if ((code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) || GetKeyState(VK_CONTROL) < 0) return false;
      SelectNext(GetKeyState(VK_SHIFT) >= 0);
      return true;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      if (code & (DLGC_WANTARROWS | DLGC_WANTALLKEYS)) return false;
      return SelectSibling(msg.wParam == VK_RIGHT || msg.wParam == VK_DOWN);
    case VK_RETURN:
      if (code & DLGC_WANTALLKEYS) return false;
      if (auto* button = dynamic_cast<TButton*>(ActiveControl())) {
        // A focused button that cannot take the focus still uses up the Enter key, but is not
        // clicked.
        if (button->CanFocus()) button->Click();
        return true;
      }
      return false;
    default:
      // Escape included: the form has no cancel button.
      return false;
  }
}

// ---- TApplication ----------------------------------------------------------

TApplication::TApplication() : TComponent(nullptr, "Application") {
  Application = this;
  // The default shows real message boxes; SetMessageBoxFunction replaces it.
  messageBox_ = [](HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) {
    return MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
  };
}

TApplication::~TApplication() {
  if (Application == this) Application = nullptr;
}

void TApplication::Run() {
  if (!mainForm_) return;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  // Only maximised and minimised-without-activation are honoured from the start-up request; every
  // other show request opens the form normally.
  const int asked = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWNORMAL;
  int show = SW_SHOWNORMAL;
  if (asked == SW_SHOWMAXIMIZED) show = SW_SHOWMAXIMIZED;
  if (asked == SW_SHOWMINNOACTIVE) show = SW_SHOWMINNOACTIVE;
  mainForm_->Show(show);
  while (!terminated_) {
    MSG msg;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // 0 is WM_QUIT and -1 is an error; either ends the loop, as does Terminate.
    if (got == 0 || got == -1) break;
    ProcessMessage(msg);
  }
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      terminated_ = true;
      // The quit message is consumed and the rest of the queue is still drained.
      continue;
    }
    ProcessMessage(msg);
  }
}

void TApplication::ProcessMessage(MSG& msg) {
  if (msg.message == WM_KEYDOWN && msg.hwnd) {
    // Key-downs go to the form that holds the target window as its root; a key used as a dialog
    // key is neither translated nor dispatched.
    if (TForm* form = TForm::FromWindow(GetAncestor(msg.hwnd, GA_ROOT)); form && form->DialogKey(msg)) return;
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

void TApplication::Terminate() {
  terminated_ = true;
  // The posted quit message wakes a GetMessageW that is waiting in Run.
  PostQuitMessage(0);
}

std::wstring TApplication::ErrorBoxText(std::wstring message) {
  // Anything ending in a character above '.' gets a full stop: "Failed" becomes "Failed.", while
  // "Done!" and "(x)" stay as they are, since '!' and ')' come before '.'.
  if (!message.empty() && message.back() > L'.') message += L'.';
  return message;
}

std::wstring TApplication::MessageOf(std::exception_ptr error) const {
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    const std::string what = e.what();
    // what() is read as UTF-8 if it is valid UTF-8, and as ANSI otherwise.
    return win::IsUtf8(what) ? win::Utf8ToWide(what) : win::AnsiToWide(what);
  } catch (...) {
    return L"Unknown error";
  }
}

void TApplication::HandleException(std::exception_ptr error) {
  ShowMessageBox(ErrorBoxText(MessageOf(error)), MB_OK | MB_ICONSTOP);
}

int TApplication::ShowMessageBox(const std::wstring& text, UINT flags) {
  HWND owner = mainForm_ ? mainForm_->Handle() : nullptr;
  return messageBox_(owner, text, win::Utf8ToWide(title_), flags);
}

}  // namespace vcl
