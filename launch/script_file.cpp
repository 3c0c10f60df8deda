// Writing CD.bat: created or emptied with normal attributes, every byte
// written as given, closed before anyone starts it.
#include "launch/launch.h"
#include "platform/win/handles.h"
#include "platform/win/system.h"
#include "platform/win/text.h"

namespace quarvel {
namespace {

[[noreturn]] void CannotCreate(const std::wstring& path, DWORD error) {
  throw LaunchError(L"Cannot create file \"" + win::FullPath(path) + L"\". " + win::SystemErrorText(error));
}

}  // namespace

void WriteScriptFile(const std::string& path, const std::string& text) { WriteScriptFile(win::AnsiToWide(path), text); }

void WriteScriptFile(const std::wstring& widePath, const std::string& text) {
  // Windows refuses to open a read-only file for writing; Wine running as
  // root would truncate it all the same. Refuse it here so that a read-only
  // CD.bat keeps its content everywhere.
  const DWORD attributes = GetFileAttributesW(widePath.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
      !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    CannotCreate(widePath, ERROR_ACCESS_DENIED);

  win::UniqueHandle file(
      CreateFileW(widePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) CannotCreate(widePath, GetLastError());

  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(file.get(), data, chunk, &written, nullptr) || written == 0)
      throw LaunchError(L"Stream write error");  // the file is closed, keeping what was written
    data += written;
    left -= written;
  }
}

}  // namespace quarvel
