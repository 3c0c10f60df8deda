#include "platform/vcl/dialogs.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "platform/vcl/forms.h"
#include "platform/win/text.h"

namespace vcl {

std::optional<std::wstring> RunSystemFileDialog(const TFileDialogRequest& request) {
  // The filter list: every '|' becomes a terminator, and the list ends with
  // two of them.
  std::wstring filter = request.Filter;
  for (wchar_t& c : filter)
    if (c == L'|') c = L'\0';
  filter.append(2, L'\0');

  std::vector<wchar_t> file(32768, L'\0');
  request.FileName.copy(file.data(), std::min(request.FileName.size(), file.size() - 1));

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = request.Owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.Flags = request.Flags;
  const BOOL confirmed = request.Save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  if (!confirmed) return std::nullopt;
  return std::wstring(file.data());
}

TOpenDialog::TOpenDialog(TComponent* owner, std::string name) : TOpenDialog(owner, std::move(name), false) {}

TOpenDialog::TOpenDialog(TComponent* owner, std::string name, bool save)
    : TComponent(owner, std::move(name)), save_(save), runner_(&RunSystemFileDialog) {}

TSaveDialog::TSaveDialog(TComponent* owner, std::string name) : TOpenDialog(owner, std::move(name), true) {}

std::wstring TOpenDialog::UnrepresentablePathMessage(const std::wstring& path) {
  return L"无法使用所选的文件：它的路径含有本系统代码页（" + std::to_wstring(GetACP()) +
         L"）无法表示的字符，转换程序打不开这样的路径。\n\n" + path +
         L"\n\n请将文件或其所在的文件夹改为系统代码页能表示的名称，或选择其他文件";
}

bool TOpenDialog::Execute() {
  // One file at a time, the read-only box hidden, resizable; no demand that
  // the file or its folder exists, and no question before an existing file
  // is chosen as a target.
  TFileDialogRequest request;
  auto* form = dynamic_cast<TWinControl*>(Owner());
  request.Owner = form ? form->Handle() : nullptr;
  request.Save = save_;
  request.Filter = win::AnsiToWide(Filter);
  request.FileName = win::AnsiToWide(FileName);
  request.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
  const std::optional<std::wstring> chosen = runner_(request);
  if (!chosen) return false;
  const std::optional<std::string> ansi = win::WideToAnsiExact(*chosen);
  if (!ansi) {
    if (Application) {
      Application->ShowMessageBox(UnrepresentablePathMessage(*chosen), MB_OK | MB_ICONWARNING);
    } else {
      MessageBoxW(request.Owner, UnrepresentablePathMessage(*chosen).c_str(), nullptr, MB_OK | MB_ICONWARNING);
    }
    return false;
  }
  FileName = *ansi;
  return true;
}

}  // namespace vcl
