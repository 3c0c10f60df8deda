// The form (a top-level window holding the controls, with keyboard
// navigation of its own) and the application object (title, main form,
// event loop, error box).
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/win/error.h"
#include "platform/win/handles.h"

namespace vcl {

// A handler for files dropped on a form from the shell: told the form and
// the dropped paths (UTF-16, as the shell gives them), in the drop's order.
using TDropFilesEvent = std::function<void(TObject* sender, const std::vector<std::wstring>& files)>;

struct TFormSettings {
  std::wstring ClassName;  // the Win32 window class, named after the form class
  std::string Caption;     // UTF-8
  TBounds Bounds;          // outer size and screen place, at 96 DPI
  std::wstring FontName;
  int FontPoints = 8;
};

// A resizable top-level window with system menu, minimise and maximise box,
// the button-face background and the program's icon. Its controls keep their
// places whatever its size. It is laid out at the DPI the system gives it
// (its monitor's, for a per-monitor aware program) and again whenever that
// changes (WM_DPICHANGED): its outer size and place, every control's place
// and size, the font and the icons follow the DPI, and so do the frame's
// widths (its borders and title bar, at the system's metrics for that DPI).
// Keyboard: Tab and Shift+Tab walk the tab order
// (a group box's children at the group box's place; only what can take the
// focus and is a tab stop); the arrow keys move among the controls of the
// same parent and check a radio button they arrive at; Enter clicks the
// focused push button and nothing else; Escape does nothing.
class TForm : public TWinControl {
 public:
  TForm(TComponent* owner, std::string name, const TFormSettings& settings);
  ~TForm() override;

  void Show(int showCommand = SW_SHOWNORMAL);
  // Closes the form; closing the main form ends the application.
  void Close();

  // The focused control, or null.
  TWinControl* ActiveControl() const;
  // Focuses the next or previous tab stop after the focused control, round
  // the cycle; the first tab stop if nothing has the focus.
  void SelectNext(bool forward);
  void SelectFirst();

  // Handles the dialog keys of a key message meant for this form; true if
  // the key was used.
  bool DialogKey(const MSG& msg);

  // While a handler is set the form accepts files dropped on it (also from
  // a program of lower rights when this one runs elevated); with none it
  // refuses them, as it starts.
  void SetOnDropFiles(TDropFilesEvent handler);

  static TForm* FromWindow(HWND hwnd);

  // Messages of the form's window (win::ObjectWindowProc).
  LRESULT OnMessage(const win::Message& m);

 private:
  // Lays the form out for a DPI in the given window rectangle: the font,
  // every control, the icons, the frame, and (through the message Windows
  // sends every child after its window changed its DPI) the parts of the
  // form that are not its controls.
  void ChangeDpi(win::Dpi dpi, const RECT& place);
  win::UniqueFont MakeFont(win::Dpi dpi) const;
  void SetIcons(win::Dpi dpi);
  LRESULT OnNcCalcSize(const win::Message& m);

  // Every control of the form, group box children at their group box's
  // place, in tab order.
  std::vector<TWinControl*> TabList() const;
  void FocusControl(TWinControl* control, bool selectText);
  bool SelectSibling(bool forward);
  void RestoreFocus();
  void DropFiles(HDROP drop);

  std::wstring fontName_;
  int fontPoints_;
  win::UniqueFont font_;
  win::UniqueIcon smallIcon_, bigIcon_;
  TDropFilesEvent onDropFiles_;
  HWND savedFocus_ = nullptr;
};

// The one application object of the program (global `Application`).
class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  void Initialize() {}
  // The title: the caption of the error boxes. UTF-8.
  const std::string& Title() const { return title_; }
  void SetTitle(std::string_view utf8) { title_ = utf8; }

  // Creates a form owned by the application; the first one becomes the
  // main form.
  template <class T, class... Args>
  T* CreateForm(Args&&... args) {
    T* form = Make<T>(std::forward<Args>(args)...);
    if (!mainForm_) mainForm_ = form;
    return form;
  }
  TForm* MainForm() const { return mainForm_; }
  // Forms created outside (tests) can be made the main form.
  void SetMainForm(TForm* form) { mainForm_ = form; }

  // Shows the main form as the program was asked to show its window
  // (maximised, minimised without activation, or normal) and dispatches
  // events until the application is told to end.
  void Run();
  // Dispatches the events that are waiting, then returns.
  void ProcessMessages();
  void Terminate();
  bool Terminated() const { return terminated_; }

  // The standard error box for an error that escaped a handler: caption the
  // title, the error's message with a full stop added unless it already
  // ends in a character no greater than '.', an OK button, the error icon.
  // The message is that of a vcl::Exception (a win::Error), or what() of any other
  // std::exception read as UTF-8 (as 8-bit ANSI text where it is not UTF-8).
  void HandleException(std::exception_ptr error);
  static std::wstring ErrorBoxText(std::wstring message);

  // Shows a message box owned by the main form.
  int ShowMessageBox(const std::wstring& text, UINT flags);
  // The function that shows message boxes: MessageBoxW unless replaced
  // (tests record the boxes instead of showing them).
  using MessageBoxFunction = std::function<int(HWND owner, const std::wstring& text, const std::wstring& caption,
                                               UINT flags)>;
  void SetMessageBoxFunction(MessageBoxFunction f) { messageBox_ = std::move(f); }

 private:
  void ProcessMessage(MSG& msg);
  std::wstring MessageOf(std::exception_ptr error) const;

  std::string title_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  MessageBoxFunction messageBox_;
};

extern TApplication* Application;

// An error with a message for the user (wide text).
using Exception = win::Error;

}  // namespace vcl
