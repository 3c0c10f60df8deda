/*
 * Converts text between the ANSI code page, UTF-16 and UTF-8, turns paths into full paths and
 * fetches the system's description of an error code. Each function stands alone and keeps no
 * state.
 */
#include "launch/win_text.h"

#include <vector>

namespace quarvel::win {

std::wstring WidenAnsi(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // This is a two-pass conversion. The call with a null buffer returns how many UTF-16 units are
  // needed, and the second call fills a string of exactly that length. Because the input length is
  // given explicitly, no terminator is counted or written.
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string ToUtf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // This uses the same two passes as WidenAnsi. The first call returns the byte count, and the
  // second fills it.
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::wstring FullPath(const std::wstring& path) {
  if (path.empty()) return path;
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return path;
    // On success the returned length excludes the terminator, so it stays below the buffer size.
    // When the buffer is too small, the count includes the terminator, so it is never below the
    // size.
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(length);  // too small: length is the size needed
  }
}

std::wstring SystemErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // The buffer is allocated by FormatMessageW itself, which is why LocalFree follows. When the
  // call fails, length is 0 and the text stays empty.
  std::wstring text = length != 0 ? std::wstring(buffer, length) : std::wstring();
  LocalFree(buffer);
  // Descriptions end in a full stop (the ideographic one in Chinese) and a
  // line end; the error box adds a full stop of its own.
  while (!text.empty() && (text.back() <= L' ' || text.back() == L'.' || text.back() == L'\u3002')) text.pop_back();
  // This covers an unknown code, or a description made only of blanks and stops. For example, code
  // 5 with no text becomes "Windows error 5".
  if (text.empty()) text = L"Windows error " + std::to_wstring(code);
  return text;
}

}  // namespace quarvel::win
