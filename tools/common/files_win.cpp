// The Win32 part of files.h, on 8-bit "A" functions (paths are text in the
// ANSI code page) and platform/win's owning handles: opening the input, the
// output's checks and its temporary file, commit by MoveFileEx, the console
// events that remove an unfinished output, device names, and file identity
// (platform/win/file_identity.h, shared with the window).
#ifdef _WIN32

#include <windows.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "common/error.h"
#include "common/files.h"
#include "common/files_internal.h"
#include "common/messages.h"
#include "platform/win/file_identity.h"
#include "platform/win/handles.h"
#include "platform/win/text.h"

namespace quarvel::common {
namespace files_detail {
namespace {

std::string SystemText(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return Say(Msg::ReasonNoSuchFile);
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return Say(Msg::ReasonInvalidName);
    case ERROR_ACCESS_DENIED:
      return Say(Msg::ReasonPermission);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return Say(Msg::ReasonInUse);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Say(Msg::ReasonDiskFull);
    case ERROR_WRITE_PROTECT:
      return Say(Msg::ReasonWriteProtected);
    case ERROR_NOT_READY:
      return Say(Msg::ReasonNotReady);
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
      return Say(Msg::ReasonIo);
    default:
      return Say(Msg::ReasonSystemError, {std::to_string(code)});
  }
}

// A search of FindFirstFileA, ended with FindClose.
struct FindCloser {
  void operator()(HANDLE find) const { FindClose(find); }
};
using UniqueFind = std::unique_ptr<std::remove_pointer_t<HANDLE>, FindCloser>;

// One call at an absolute offset (synchronous handle, OVERLAPPED offset):
// the bytes moved, 0 at the end of a file being read, or false with the
// system's error in GetLastError.
bool PositionedIo(HANDLE h, uint64_t offset, void* buffer, size_t n, bool write, DWORD* moved) {
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(offset);
  ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
  *moved = 0;
  const DWORD want = static_cast<DWORD>(std::min(n, kMaxIo));
  if (write ? WriteFile(h, buffer, want, moved, &ov) : ReadFile(h, buffer, want, moved, &ov)) return true;
  return !write && GetLastError() == ERROR_HANDLE_EOF;
}

}  // namespace

struct NativeFile {
  win::UniqueHandle handle;
};

size_t ReadSome(NativeFile& file, uint64_t offset, void* buffer, size_t n, const std::string& path) {
  DWORD got = 0;
  if (!PositionedIo(file.handle.get(), offset, buffer, n, false, &got))
    throw Error(Say(Msg::FileCannotRead, {SystemText(GetLastError())}), path);
  return got;
}

size_t WriteSome(NativeFile& file, uint64_t offset, const void* data, size_t n, const std::string& path) {
  DWORD done = 0;
  if (!PositionedIo(file.handle.get(), offset, const_cast<void*>(data), n, true, &done))
    throw Error(Say(Msg::FileCannotWrite, {SystemText(GetLastError())}), path);
  if (done == 0) throw Error(Say(Msg::FileCannotWrite, {SystemText(ERROR_DISK_FULL)}), path);
  return done;
}

std::pair<std::string, std::string> SplitPath(const std::string& path) {
  // Byte by byte, stepping over both bytes of a double-byte character: its
  // second byte may be the code of '\' (code pages 932, 936, 949, 950).
  size_t cut = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (IsDBCSLeadByte(static_cast<BYTE>(c)) && i + 1 < path.size()) {
      ++i;
    } else if (c == '\\' || c == '/' || (c == ':' && i == 1)) {
      cut = i + 1;
    }
  }
  return {path.substr(0, cut), path.substr(cut)};
}

namespace {

// CON, NUL, COM1 and the other names that Windows gives to devices in every
// folder, with any extension ("nul.iso" is the null device too), and paths
// in the device namespace (\\.\...).
bool IsDeviceName(const std::string& path) {
  if (path.size() >= 4 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/') &&
      path[2] == '.' && (path[3] == '\\' || path[3] == '/'))
    return true;
  std::string base = SplitPath(path).second;
  base = base.substr(0, base.find_first_of(".:"));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" || base == "CONOUT$")
    return true;
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) && base[3] >= '0' &&
         base[3] <= '9';
}

bool IsDirectory(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// ------------------------------------------------------ interrupt clean-up

// The temporary file is open with FILE_SHARE_DELETE: it disappears when the
// process ends and its handle closes.
void DeletePath(const char* path) { DeleteFileA(path); }

BOOL WINAPI OnConsoleEvent(DWORD) {
  // Ctrl+C, Ctrl+Break, the console window closed, log-off, shut-down:
  // remove the unfinished output and end at once (the other threads too).
  ForEachRegisteredTemp(DeletePath);
  TerminateProcess(GetCurrentProcess(), 130);
  return TRUE;
}

void InstallCleanupHandlers() {
  static std::once_flag once;
  std::call_once(once, [] { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); });
}

bool ProcessAlive(unsigned long long pid) {
  if (pid == 0 || pid > 0xFFFFFFFFull) return true;  // not ours to judge
  win::UniqueHandle p(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
  if (!p) return GetLastError() != ERROR_INVALID_PARAMETER;  // denied: it exists
  return WaitForSingleObject(p.get(), 0) == WAIT_TIMEOUT;
}

// Removes temporary files for the tag that processes now gone left in the
// folder. A file still open for writing (its writer alive after all, or a
// process id used again) cannot be opened without sharing writes, and stays.
void RemoveStaleTemps(const std::string& folder, const std::string& tag) {
  WIN32_FIND_DATAA found;
  const std::string pattern = folder + kTempPrefix + tag + "-*" + kTempSuffix;
  HANDLE first = FindFirstFileA(pattern.c_str(), &found);
  if (first == INVALID_HANDLE_VALUE) return;
  const UniqueFind find(first);
  const unsigned long long self = GetCurrentProcessId();
  do {
    unsigned long long pid = 0;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!ParseTempName(found.cFileName, tag, &pid) || pid == self || ProcessAlive(pid)) continue;
    const std::string path = folder + found.cFileName;
    // Closing it deletes it.
    const win::UniqueHandle f(CreateFileA(path.c_str(), DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  } while (FindNextFileA(find.get(), &found));
}

// ------------------------------------------------------------ destination

// The path of the file an existing link names, when the code page can
// spell it (it then names an existing file again); otherwise the target.
std::string LinkedFile(HANDLE link, const std::string& target) {
  char final[MAX_PATH * 4];
  const DWORD n = GetFinalPathNameByHandleA(link, final, sizeof final, FILE_NAME_NORMALIZED);
  if (n == 0 || n >= sizeof final) return target;
  std::string path(final, n);
  if (path.compare(0, 4, "\\\\?\\") == 0 && path.size() > 6 && path[5] == ':') path.erase(0, 4);
  const DWORD fa = GetFileAttributesA(path.c_str());
  if (fa == INVALID_FILE_ATTRIBUTES) return target;
  if (fa & FILE_ATTRIBUTE_READONLY) throw Error(Say(Msg::FileCannotReplace, {Say(Msg::ReasonReadOnlyFile)}), target);
  return path;
}

// Where the output goes: the target itself, or the file an existing link
// names. Refuses what must not be replaced, before any work is done.
std::string CheckedDestination(const std::string& target) {
  if (IsDash(target)) throw Error(Say(Msg::FileStdout, {".\\-"}), target);
  if (IsDeviceName(target)) throw Error(Say(Msg::FileCannotWrite, {Say(Msg::ReasonDeviceName)}), target);
  const DWORD a = GetFileAttributesA(target.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return target;  // a new file (or a folder that is missing: said on creation)
  if (a & FILE_ATTRIBUTE_DIRECTORY) throw Error(Say(Msg::FileCannotWrite, {Say(Msg::ReasonIsDirectory)}), target);
  if (a & FILE_ATTRIBUTE_READONLY) throw Error(Say(Msg::FileCannotReplace, {Say(Msg::ReasonReadOnlyFile)}), target);
  const win::UniqueHandle h(CreateFileA(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) return target;  // replacing it says what is wrong
  if (GetFileType(h.get()) != FILE_TYPE_DISK) throw Error(Say(Msg::FileCannotWrite, {Say(Msg::ReasonDeviceOrPipe)}), target);
  // A symbolic link is followed: the file it names is replaced, the link
  // stays.
  if (!(a & FILE_ATTRIBUTE_REPARSE_POINT)) return target;
  return LinkedFile(h.get(), target);
}

}  // namespace
}  // namespace files_detail

using files_detail::NativeFile;
using files_detail::SystemText;

// ---------------------------------------------------------------- InputFile

InputFile::InputFile(const std::string& path) : path_(path) {
  if (files_detail::IsDash(path)) throw Error(Say(Msg::FileStdin, {".\\-"}), path);
  if (files_detail::IsDeviceName(path)) throw Error(Say(Msg::FileCannotRead, {Say(Msg::ReasonUnknownSize)}), path);
  if (files_detail::IsDirectory(path)) throw Error(Say(Msg::FileCannotOpen, {Say(Msg::ReasonIsDirectory)}), path);
  auto file = std::make_unique<NativeFile>();
  file->handle.reset(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  const HANDLE h = file->handle.get();
  if (!file->handle) throw Error(Say(Msg::FileCannotOpen, {SystemText(GetLastError())}), path);
  if (GetFileType(h) != FILE_TYPE_DISK) throw Error(Say(Msg::FileCannotRead, {Say(Msg::ReasonUnknownSize)}), path);
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h, &size)) throw Error(Say(Msg::FileCannotRead, {SystemText(GetLastError())}), path);
  size_ = static_cast<uint64_t>(size.QuadPart);
  file_ = std::move(file);
}

InputFile::~InputFile() = default;

// ---------------------------------------------------------- AtomicOutputFile

void CheckOutputPath(const std::string& target) { (void)files_detail::CheckedDestination(target); }

AtomicOutputFile::AtomicOutputFile(const std::string& target) : target_(target) {
  using namespace files_detail;
  final_ = CheckedDestination(target);
  InstallCleanupHandlers();
  const auto [folder, name] = SplitPath(final_);
  const std::string tag = NameTag(name, true);
  RemoveStaleTemps(folder, tag);
  for (unsigned attempt = 0;; ++attempt) {
    temp_ = folder + TempName(tag, GetCurrentProcessId(), attempt);
    // Registered before it exists, so that an interrupt during creation
    // still finds it.
    slot_ = RegisterTemp(temp_);
    win::UniqueHandle h(CreateFileA(temp_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h) {
      file_ = std::make_unique<NativeFile>();
      file_->handle = std::move(h);
      return;
    }
    DWORD e = GetLastError();
    UnregisterTemp(slot_);
    slot_ = -1;
    if ((e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) || attempt >= 100)
      throw Error(Say(Msg::FileCannotCreate, {SystemText(e)}), target);
  }
}

void AtomicOutputFile::Commit() {
  const HANDLE h = file_->handle.get();
  uint64_t length = std::max(position_, end_);
  if (end_ < length) {
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(length);
    if (!SetFilePointerEx(h, li, nullptr, FILE_BEGIN) || !SetEndOfFile(h))
      throw Error(Say(Msg::FileCannotWrite, {SystemText(GetLastError())}), target_);
  }
  if (!FlushFileBuffers(h)) throw Error(Say(Msg::FileCannotWrite, {SystemText(GetLastError())}), target_);
  file_->handle.reset();  // a file open here cannot be renamed
  if (!MoveFileExA(temp_.c_str(), final_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    throw Error(Say(Msg::FileCannotReplace, {SystemText(GetLastError())}), target_);
  committed_ = true;
  files_detail::UnregisterTemp(slot_);
  slot_ = -1;
}

AtomicOutputFile::~AtomicOutputFile() {
  file_.reset();
  if (!committed_) DeleteFileA(temp_.c_str());
  files_detail::UnregisterTemp(slot_);
}

// ---------------------------------------------------------------- identity

bool SameFile(const std::string& a, const std::string& b) {
  return win::SameExistingFile(win::AnsiToWide(a), win::AnsiToWide(b));
}

}  // namespace quarvel::common

#endif  // _WIN32
