// The three kinds of text a Windows program of ours handles, and the one
// place that converts between them: UTF-8 (the source's user-interface
// texts), 8-bit text in the system's ANSI code page (paths and command
// lines, byte for byte), and UTF-16 (the wide Windows API). Conversions use
// the system's rules with no flags: what the system converts is converted as
// it does; only WideToAnsiExact refuses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace win {

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

// ANSI code page text (CP_ACP), converted as the system converts it.
std::wstring AnsiToWide(std::string_view ansi);
std::string WideToAnsi(std::wstring_view wide);

// The ANSI bytes of a wide text only if the ANSI code page holds every
// character exactly: no default character, no "best fit" look-alike (such as
// 'o' for U+0151), and the bytes read back as the same wide text.
std::optional<std::string> WideToAnsiExact(std::wstring_view wide);

// Whether the bytes are well-formed UTF-8 (the empty text is).
bool IsUtf8(std::string_view bytes);

}  // namespace win
