// Which file a path names, as Windows tells it: the volume's serial number
// and the file's index on it. Two paths name one file when both open and
// give the same identity, however they are spelled (short names, other
// case, links, "..").
//
// Shared by the window's launch checks (launch/check_request.cpp) and the
// converters' Win32 file part (tools/common/files_win.cpp), so that the
// window and the converters agree on what "the same file" is. Paths are
// wide: callers convert their 8-bit text once (win/text.h).
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace win {

struct FileIdentity {
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file or folder `path` names; none when it cannot be
// opened (it does not exist, or access is refused). Opens it without asking
// for any access and shares everything, so that a file open elsewhere, even
// for writing, is still looked at.
std::optional<FileIdentity> IdentityOf(const std::wstring& path);

// True when both paths open and name one file.
bool SameExistingFile(const std::wstring& a, const std::wstring& b);

}  // namespace win
