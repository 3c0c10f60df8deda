/*
 * Every conversion goes through two helpers. Each calls MultiByteToWideChar or WideCharToMultiByte
 * twice: once to measure, once to fill. A failed measurement gives an empty string.
 * WideToCodePageExact adds checks on top: for UTF-8 a strict pass that rejects a lone surrogate,
 * for other code pages the used-default flag, and for both a round trip back to wide text that
 * must match the input.
 */
#include "platform/win/text.h"

#include <windows.h>

namespace win {
namespace {

std::wstring ToWide(UINT codePage, std::string_view text) {
  // Empty input returns at once, because the API rejects a length of 0.
  if (text.empty()) return {};
  // Passing an explicit length keeps embedded nulls and means no terminator is counted or written.
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  // Ill-formed input or a failed call gives an empty string, which looks the same as converting
  // empty input.
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), n);
  return wide;
}

std::string ToNarrow(UINT codePage, DWORD flags, std::wstring_view text, BOOL* usedDefault) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // The measuring call already sets usedDefault when it is given.
  const int n = WideCharToMultiByte(codePage, flags, text.data(), size, nullptr, 0, nullptr, usedDefault);
  if (n <= 0) return {};
  std::string narrow(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, flags, text.data(), size, narrow.data(), n, nullptr, usedDefault);
  return narrow;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view utf8) { return ToWide(CP_UTF8, utf8); }
std::string WideToUtf8(std::wstring_view wide) { return ToNarrow(CP_UTF8, 0, wide, nullptr); }
std::wstring AnsiToWide(std::string_view ansi) { return ToWide(CP_ACP, ansi); }
std::string WideToAnsi(std::wstring_view wide) { return ToNarrow(CP_ACP, 0, wide, nullptr); }

std::optional<std::string> WideToAnsiExact(std::wstring_view wide) { return WideToCodePageExact(wide, GetACP()); }

std::wstring CodePageToWide(std::string_view text, unsigned codePage) { return ToWide(codePage, text); }
std::string WideToCodePage(std::wstring_view wide, unsigned codePage) { return ToNarrow(codePage, 0, wide, nullptr); }

std::optional<std::string> WideToCodePageExact(std::wstring_view wide, unsigned codePage) {
  // CP_ACP is resolved first, so both the UTF-8 test and the round trip use the actual code page
  // number.
  if (codePage == CP_ACP) codePage = GetACP();
  std::string bytes;
  if (codePage == CP_UTF8) {
    // UTF-8 holds every character; only broken UTF-16 (a lone surrogate)
    // cannot be converted.
    if (!wide.empty()) {
      // WC_ERR_INVALID_CHARS makes this measuring call fail on a lone surrogate instead of
      // substituting a character; the conversion itself then runs without the flag.
      const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
      if (n <= 0) return std::nullopt;
      bytes = ToNarrow(CP_UTF8, 0, wide, nullptr);
    }
  } else {
    BOOL usedDefault = FALSE;
    // WC_NO_BEST_FIT_CHARS turns a character without an exact byte into the default character,
    // which usedDefault then reports.
    bytes = ToNarrow(codePage, WC_NO_BEST_FIT_CHARS, wide, &usedDefault);
    // An empty result for a non-empty text means the conversion itself failed.
    if (usedDefault || (bytes.empty() && !wide.empty())) return std::nullopt;
  }
  // Whatever slipped through (a best-fit mapping the flag did not stop)
  // shows up as a different text on the way back.
  if (ToWide(codePage, bytes) != wide) return std::nullopt;
  return bytes;
}

namespace {

// The system locale's default code page of a kind: what GetACP() and
// GetOEMCP() answer in a process without the UTF-8 code page.
unsigned SystemCodePage(LCTYPE kind, unsigned fallback) {
  DWORD codePage = 0;
  // LOCALE_RETURN_NUMBER writes a DWORD into the buffer, whose size is given in wchar_t units: the
  // 4 bytes count as 2.
  if (GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, kind | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&codePage),
                     sizeof codePage / sizeof(wchar_t)) == 0 ||
      codePage == 0)
    return fallback;
  return codePage;
}

}  // namespace

// When the locale gives no number, the process's own code page answers instead.
unsigned SystemAnsiCodePage() { return SystemCodePage(LOCALE_IDEFAULTANSICODEPAGE, GetACP()); }
unsigned SystemOemCodePage() { return SystemCodePage(LOCALE_IDEFAULTCODEPAGE, GetOEMCP()); }

bool IsUtf8(std::string_view bytes) {
  // MB_ERR_INVALID_CHARS makes the measuring call return 0 on any ill-formed sequence. Empty input
  // is accepted up front, because the call would fail on it.
  return bytes.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                              static_cast<int>(bytes.size()), nullptr, 0) > 0;
}

}  // namespace win
