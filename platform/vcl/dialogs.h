// The file dialogs: the system's open and save dialogs with a filter and a
// file name that stay between runs. Paths are 8-bit text in the ANSI code
// page, as the converters take them; the dialogs themselves run through the
// wide API, and a chosen path that the ANSI code page cannot hold is refused
// with a message instead of being passed on damaged.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/vcl/controls.h"

namespace vcl {

// What a dialog is run with.
struct TFileDialogRequest {
  HWND Owner = nullptr;
  bool Save = false;
  std::wstring Filter;    // "description|pattern|...", as set
  std::wstring FileName;  // the initial name
  DWORD Flags = 0;        // OFN_* options
};

// Runs the dialog: the chosen full path, or nothing if the user cancelled
// (or the dialog failed to open).
using TFileDialogRunner = std::function<std::optional<std::wstring>(const TFileDialogRequest&)>;

class TOpenDialog : public TComponent {
 public:
  TOpenDialog(TComponent* owner, std::string name);

  // "description|pattern", one or more pairs; ASCII.
  std::string Filter;
  // The initial name, and after a confirmed run the chosen full path; ANSI.
  std::string FileName;

  // Runs the dialog; true if a file was confirmed. On false FileName is
  // unchanged.
  bool Execute();

  // Replaces the system's dialog (tests answer it themselves).
  void SetRunner(TFileDialogRunner runner) { runner_ = std::move(runner); }

  // The message shown for a chosen path that the ANSI code page cannot hold.
  static std::wstring UnrepresentablePathMessage(const std::wstring& path);

 protected:
  TOpenDialog(TComponent* owner, std::string name, bool save);

 private:
  bool save_;
  TFileDialogRunner runner_;
};

class TSaveDialog : public TOpenDialog {
 public:
  TSaveDialog(TComponent* owner, std::string name);
};

// The system's dialogs, GetOpenFileNameW and GetSaveFileNameW.
std::optional<std::wstring> RunSystemFileDialog(const TFileDialogRequest& request);

}  // namespace vcl
