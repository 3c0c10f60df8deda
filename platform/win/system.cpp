#include "platform/win/system.h"

#include <vector>

namespace win {
namespace {

// GetModuleFileName into a buffer that grows until the path fits.
template <class Char, class Get>
std::basic_string<Char> GrowingModuleFileName(Get get) {
  std::basic_string<Char> path(MAX_PATH, Char{});
  for (;;) {
    const DWORD n = get(path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

std::wstring FullPath(const std::wstring& path) {
  if (path.empty()) return path;
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return path;
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(length);  // too small: length is the size needed
  }
}

std::wstring ProgramPath() {
  return GrowingModuleFileName<wchar_t>([](wchar_t* p, DWORD n) { return GetModuleFileNameW(nullptr, p, n); });
}

std::string ProgramPathAnsi() {
  return GrowingModuleFileName<char>([](char* p, DWORD n) { return GetModuleFileNameA(nullptr, p, n); });
}

std::wstring SystemErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length != 0 ? std::wstring(buffer, length) : std::wstring();
  LocalFree(buffer);
  // Descriptions end in a full stop (the ideographic one in Chinese) and a
  // line end; the error box adds a full stop of its own.
  while (!text.empty() && (text.back() <= L' ' || text.back() == L'.' || text.back() == L'\u3002')) text.pop_back();
  if (text.empty()) text = L"Windows error " + std::to_wstring(code);
  return text;
}

}  // namespace win
