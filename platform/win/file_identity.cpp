/*
 * Opens each path without access rights and reads its volume serial number and file index;
 * SameExistingFile compares two such identities.
 */
#include "platform/win/file_identity.h"

#include "platform/win/handles.h"

namespace win {

std::optional<FileIdentity> IdentityOf(const std::wstring& path) {
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder as well as a file.
  UniqueHandle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

bool SameExistingFile(const std::wstring& a, const std::wstring& b) {
  const std::optional<FileIdentity> identity_a = IdentityOf(a);
  // A path that cannot be opened gives no identity, so two missing paths never count as one file.
  return identity_a && identity_a == IdentityOf(b);
}

}  // namespace win
