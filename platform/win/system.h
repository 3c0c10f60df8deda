// What the system says about files and errors: full paths, the running
// program's own file, and the descriptions of error codes.
#pragma once

#include <windows.h>

#include <string>

namespace win {

// The full path as Windows resolves it (current directory and drive applied,
// "." and ".." folded, "/" read as "\"); the text unchanged if that fails.
std::wstring FullPath(const std::wstring& path);

// The running program's file: wide, and as 8-bit text in the ANSI code page
// (as the system converts it, for command lines).
std::wstring ProgramPath();
std::string ProgramPathAnsi();

// The system's description of an error code, without its trailing blanks,
// line ends and full stops.
std::wstring SystemErrorText(DWORD code);

}  // namespace win
