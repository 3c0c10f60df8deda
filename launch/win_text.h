// Small Win32 helpers of the launcher: text conversions between the ANSI
// code page, UTF-16 and UTF-8, full paths, the system's error texts, and an
// owning handle.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace quarvel::win {

// 8-bit text in the system's ANSI code page (CP_ACP) to UTF-16.
std::wstring WidenAnsi(std::string_view text);

// UTF-16 to UTF-8.
std::string ToUtf8(std::wstring_view text);

// The full path as Windows resolves it (current directory and drive applied,
// "." and ".." folded, "/" read as "\"); the text unchanged if that fails.
std::wstring FullPath(const std::wstring& path);

// The system's description of an error code, without its trailing blanks,
// line ends and full stops.
std::wstring SystemErrorText(DWORD code);

// Owns a kernel handle; empty holds neither null nor INVALID_HANDLE_VALUE.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  explicit operator bool() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  HANDLE release() {
    HANDLE h = handle_;
    handle_ = nullptr;
    return h;
  }
  void reset(HANDLE handle = nullptr) {
    if (*this) CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace quarvel::win
