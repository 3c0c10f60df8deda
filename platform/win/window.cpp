/*
 * Implements the class registration, Tag property and text helpers that window.h declares, each a
 * thin wrapper over one or two Win32 calls on the given handle. The Tag travels as a pointer-sized
 * property value, so only values within std::intptr_t come back unchanged, and a window without
 * the property reads as 0.
 */
#include "platform/win/window.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "platform/win/text.h"

namespace win {

void RegisterWindowClass(const WindowClass& c) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // GetClassInfoExW succeeding means this module already has the class, so a second call does
  // nothing; it also filled wc, hence the reset below.
  if (GetClassInfoExW(instance, c.Name, &wc)) return;
  wc = WNDCLASSEXW{};
  wc.cbSize = sizeof wc;
  wc.style = c.Style;
  wc.lpfnWndProc = c.Procedure;
  wc.hInstance = instance;
  wc.hIcon = c.Icon;
  wc.hIconSm = c.SmallIcon;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = c.Background;
  wc.lpszClassName = c.Name;
  if (!RegisterClassExW(&wc)) throw std::runtime_error("cannot register the window class " + WideToUtf8(c.Name));
}

long long WindowTag(HWND hwnd) {
  return hwnd ? static_cast<long long>(reinterpret_cast<std::intptr_t>(GetPropW(hwnd, kTagProperty))) : 0;
}

void SetWindowTag(HWND hwnd, long long tag) {
  SetPropW(hwnd, kTagProperty, reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(tag)));
}

void RemoveWindowTag(HWND hwnd) { RemovePropW(hwnd, kTagProperty); }

std::wstring WindowText(HWND hwnd) {
  const int n = GetWindowTextLengthW(hwnd);
  // One extra element holds the terminating null GetWindowTextW writes; the result is then cut to
  // the count actually copied, which may be less than the length reported.
  std::wstring text(static_cast<std::size_t>(std::max(0, n)) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(std::max(0, got)));
  return text;
}

std::wstring ClassNameOf(HWND hwnd) {
  wchar_t name[256];
  const int n = GetClassNameW(hwnd, name, 256);
  // GetClassNameW returns 0 on failure, which yields an empty name.
  return std::wstring(name, static_cast<std::size_t>(std::max(0, n)));
}

}  // namespace win
