// Conversions between the three kinds of text the window handles:
// user-interface texts written as UTF-8, 8-bit paths and command lines in the
// system's ANSI code page, and the UTF-16 text of the wide Windows API.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vcl {

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

// ANSI code page text, converted as the system converts it.
std::wstring AnsiToWide(std::string_view ansi);
std::string WideToAnsi(std::wstring_view wide);

// The ANSI bytes of a wide text only if the ANSI code page holds every
// character exactly: no default character, no "best fit" look-alike (such as
// 'o' for U+0151), and the bytes read back as the same wide text.
std::optional<std::string> WideToAnsiExact(std::wstring_view wide);

}  // namespace vcl
