// The three kinds of text a Windows program of ours handles, and the one
// place that converts between them: UTF-8 (the source's user-interface
// texts), 8-bit text in an ANSI code page (paths and command lines, byte for
// byte), and UTF-16 (the wide Windows API). Conversions use the system's
// rules with no flags: what the system converts is converted as it does;
// only the ...Exact functions refuse.
//
// "Ansi" is the process's ANSI code page (CP_ACP, what the "A" functions
// take): where a program runs with the UTF-8 code page of its manifest
// (Windows 10 1903 and later), that is UTF-8, while the system's own code
// pages, those of the user's other programs and of the consoles, stay what
// they are (SystemAnsiCodePage, SystemOemCodePage).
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

// Any code page by its number, as the system converts it.
std::wstring CodePageToWide(std::string_view text, unsigned codePage);
std::string WideToCodePage(std::wstring_view wide, unsigned codePage);
// The bytes in that code page only if it holds every character exactly (as
// WideToAnsiExact); a UTF-8 code page holds all but broken UTF-16.
std::optional<std::string> WideToCodePageExact(std::wstring_view wide, unsigned codePage);

// The system's ANSI code page (936 on a Chinese system, 1252 on a Western
// one) and its OEM code page, the one a new console reads and writes 8-bit
// text in (936; 437 or 850), whatever the process's own code page is.
unsigned SystemAnsiCodePage();
unsigned SystemOemCodePage();

// Whether the bytes are well-formed UTF-8 (the empty text is).
bool IsUtf8(std::string_view bytes);

}  // namespace win
