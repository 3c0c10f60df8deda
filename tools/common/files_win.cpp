// The Win32 part of files.h, on 8-bit "A" functions (paths are text in the
// ANSI code page) and platform/win's owning handles: opening the input, the
// output's checks and its temporary file (open sharing nothing but reads),
// the commit that renames that very file by its handle, the console events
// that remove an unfinished output, device names, and file identity
// (platform/win/file_identity.h, shared with the window).
#ifdef _WIN32

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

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

// ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers lack.
constexpr DWORD kDiskQuotaExceeded = 1295;

// The system's errors with a text of their own in both languages.
struct Reason {
  DWORD code;
  Msg text;
};
constexpr Reason kReasons[] = {
    {ERROR_FILE_NOT_FOUND, Msg::ReasonNoSuchFile},       {ERROR_PATH_NOT_FOUND, Msg::ReasonNoSuchFile},
    {ERROR_INVALID_DRIVE, Msg::ReasonNoSuchFile},        {ERROR_DIRECTORY, Msg::ReasonNoSuchFile},
    {ERROR_INVALID_NAME, Msg::ReasonInvalidName},        {ERROR_BAD_PATHNAME, Msg::ReasonInvalidName},
    {ERROR_ACCESS_DENIED, Msg::ReasonPermission},        {ERROR_SHARING_VIOLATION, Msg::ReasonInUse},
    {ERROR_LOCK_VIOLATION, Msg::ReasonInUse},            {ERROR_DELETE_PENDING, Msg::ReasonInUse},
    {ERROR_DISK_FULL, Msg::ReasonDiskFull},              {ERROR_HANDLE_DISK_FULL, Msg::ReasonDiskFull},
    {kDiskQuotaExceeded, Msg::ReasonQuota},              {ERROR_WRITE_PROTECT, Msg::ReasonWriteProtected},
    {ERROR_NOT_READY, Msg::ReasonNotReady},              {ERROR_CRC, Msg::ReasonIo},
    {ERROR_READ_FAULT, Msg::ReasonIo},                   {ERROR_WRITE_FAULT, Msg::ReasonIo},
    {ERROR_IO_DEVICE, Msg::ReasonIo},                    {ERROR_FILE_TOO_LARGE, Msg::ReasonTooLarge},
    {ERROR_FILENAME_EXCED_RANGE, Msg::ReasonNameTooLong}, {ERROR_CANT_RESOLVE_FILENAME, Msg::ReasonTooManyLinks},
    {ERROR_BUSY, Msg::ReasonBusy},                       {ERROR_BUSY_DRIVE, Msg::ReasonBusy},
    {ERROR_DRIVE_LOCKED, Msg::ReasonBusy},               {ERROR_NOT_SAME_DEVICE, Msg::ReasonCrossDevice},
    {ERROR_TOO_MANY_OPEN_FILES, Msg::ReasonTooManyOpenFiles}, {ERROR_NOT_ENOUGH_MEMORY, Msg::OutOfMemory},
    {ERROR_OUTOFMEMORY, Msg::OutOfMemory},               {ERROR_DEV_NOT_EXIST, Msg::ReasonNoDevice},
    {ERROR_BAD_UNIT, Msg::ReasonNoDevice},               {ERROR_NOT_SUPPORTED, Msg::ReasonNotSupported},
    {ERROR_INVALID_FUNCTION, Msg::ReasonNotSupported},   {ERROR_FILE_EXISTS, Msg::ReasonExists},
    {ERROR_ALREADY_EXISTS, Msg::ReasonExists},           {ERROR_DIR_NOT_EMPTY, Msg::ReasonNotEmpty},
    {ERROR_TOO_MANY_LINKS, Msg::ReasonTooManyHardLinks}, {ERROR_SEM_TIMEOUT, Msg::ReasonTimedOut},
    {ERROR_BROKEN_PIPE, Msg::ReasonBrokenPipe},          {ERROR_NO_DATA, Msg::ReasonBrokenPipe},
    {ERROR_INVALID_PARAMETER, Msg::ReasonInvalidArgument}, {ERROR_BAD_NETPATH, Msg::ReasonNetwork},
    {ERROR_NETNAME_DELETED, Msg::ReasonNetwork},         {ERROR_UNEXP_NET_ERR, Msg::ReasonNetwork},
    {ERROR_NETWORK_UNREACHABLE, Msg::ReasonNetwork},     {ERROR_BAD_NET_NAME, Msg::ReasonNetwork},
};

std::string SystemText(DWORD code) {
  for (const Reason& r : kReasons)
    if (r.code == code) return Say(r.text);
  return Say(Msg::ReasonSystemError, {std::to_string(code)});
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
  // The output's temporary file: its identity, and whether the target was
  // a link when the work began.
  unsigned long long volume = 0, index = 0;
  bool target_was_link = false;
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

// A file name (without its folder) that Windows takes for a device: CON,
// NUL, COM1 and the others, with any extension ("nul.iso" is the null
// device too), COM and LPT with a superscript digit ¹ ² ³ among them.
bool IsDeviceBase(std::wstring base) {
  base = base.substr(0, base.find_first_of(L".:"));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (wchar_t& c : base) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL" || base == L"CONIN$" || base == L"CONOUT$")
    return true;
  if (base.size() != 4 || (base.compare(0, 3, L"COM") != 0 && base.compare(0, 3, L"LPT") != 0)) return false;
  const wchar_t digit = base[3];
  return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
}

// Device names in every folder (IsDeviceBase), and paths in the device
// namespace (\\.\...). The name is read as the system reads it, in the ANSI
// code page in use (UTF-8 too, for a program that declares it), and as
// UTF-8, for paths that arrive so whatever the code page.
bool IsDeviceName(const std::string& path) {
  if (path.size() >= 4 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/') &&
      path[2] == '.' && (path[3] == '\\' || path[3] == '/'))
    return true;
  const std::string base = SplitPath(path).second;
  return IsDeviceBase(win::AnsiToWide(base)) || IsDeviceBase(win::Utf8ToWide(base));
}

bool IsDirectory(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// ------------------------------------------------------ interrupt clean-up

// The open temporary files, by their slot in the clean-up table: removed
// through their handles, which share no deleting with anyone (not even with
// a DeleteFile of this process).
std::atomic<HANDLE> g_temp_handles[kCleanupSlots];

// Marks the open file to go when its last handle closes. False when the
// system refuses.
bool DeleteWhenClosed(HANDLE h) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

void DeleteRegistered(int slot, const char* path) {
  const HANDLE h = g_temp_handles[slot].load();
  if (!h || !DeleteWhenClosed(h)) DeleteFileA(path);
}

int Register(const std::string& path, HANDLE h) {
  const int slot = RegisterTemp(path);
  if (slot >= 0) g_temp_handles[slot].store(h);
  return slot;
}

void Unregister(int slot) {
  if (slot >= 0) g_temp_handles[slot].store(nullptr);
  UnregisterTemp(slot);
}

BOOL WINAPI OnConsoleEvent(DWORD) {
  // Ctrl+C, Ctrl+Break, the console window closed, log-off, shut-down:
  // remove the unfinished output and end at once (the other threads too).
  ForEachRegisteredTemp(DeleteRegistered);
  TerminateProcess(GetCurrentProcess(), 130);
  return TRUE;
}

void InstallCleanupHandlers() {
  static std::once_flag once;
  std::call_once(once, [] { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); });
}

// The identity of an open file; false when the system cannot tell.
bool FileIndexOf(HANDLE h, unsigned long long* volume, unsigned long long* index) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  *volume = info.dwVolumeSerialNumber;
  *index = static_cast<unsigned long long>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  return true;
}

// Removes the temporary files for the tag that dead runs left in the
// folder: named with their own identity, no input of this process, and
// held by nobody. A writer holds its file open sharing only reads while it
// lives, so that opening one for deleting fails (whether the process id in
// its name lives decides nothing).
void RemoveStaleTemps(const std::string& folder, const std::string& tag) {
  WIN32_FIND_DATAA found;
  const std::string pattern = folder + kTempPrefix + tag + "-*" + kTempSuffix;
  HANDLE first = FindFirstFileA(pattern.c_str(), &found);
  if (first == INVALID_HANDLE_VALUE) return;
  const UniqueFind find(first);
  do {
    unsigned long long identity = 0, volume = 0, index = 0;
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    if (!ParseTempName(found.cFileName, tag, &identity)) continue;
    const std::string path = folder + found.cFileName;
    const win::UniqueHandle f(CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!f || !FileIndexOf(f.get(), &volume, &index) || index != identity || IsInput(volume, index)) continue;
    DeleteWhenClosed(f.get());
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

// ---------------------------------------------------------- temporary file

// Renames the open file `h` (opened with DELETE access) to `to`; 0, or the
// system's error. The file stays open and ours throughout: nothing can take
// its place between a check and the rename.
DWORD RenameByHandle(HANDLE h, const std::string& to, bool replace) {
  const std::wstring wide = win::AnsiToWide(to);
  const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return GetLastError();
  std::wstring full(n, L'\0');
  const DWORD got = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (got == 0 || got >= n) return ERROR_INVALID_NAME;
  full.resize(got);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + full.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = replace;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(full.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, full.data(), info->FileNameLength);
  if (SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(buffer.size()))) return 0;
  return GetLastError();
}

// The temporary file, created under a fresh name and open sharing nothing
// but reads (no other process can write into it, delete it, or rename
// another file onto its name), then renamed to the name that holds its
// identity (files_internal.h). Registered for the console handler in
// *slot; its name in *path.
win::UniqueHandle CreateTemp(const std::string& folder, const std::string& tag, NativeFile& f, int* slot,
                             std::string* path, const std::string& target) {
  const unsigned long long pid = GetCurrentProcessId();
  for (unsigned attempt = 0;; ++attempt) {
    const std::string fresh = folder + FreshTempName(tag, pid, attempt);
    win::UniqueHandle h(CreateFileA(fresh.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) {
      const DWORD e = GetLastError();
      if ((e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) || attempt >= 100)
        throw Error(Say(Msg::FileCannotCreate, {SystemText(e)}), target);
      continue;
    }
    *slot = Register(fresh, h.get());
    *path = fresh;
    // Where the system cannot tell the identity or rename by handle, the
    // fresh name stays: a later run never takes such a file for a dead
    // run's own.
    if (FileIndexOf(h.get(), &f.volume, &f.index)) {
      const std::string named = folder + TempName(tag, pid, f.index);
      if (RenameByHandle(h.get(), named, false) == 0) {
        Unregister(*slot);
        *slot = Register(named, h.get());
        *path = named;
      }
    }
    return h;
  }
}

// The target was checked before the work; what stands there now may be
// something else, and is not replaced: said as what it became.
void RefuseChangedTarget(const std::string& final_path, bool was_link, const std::string& target) {
  const DWORD a = GetFileAttributesA(final_path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return;  // gone: the output is a new file
  if ((a & FILE_ATTRIBUTE_REPARSE_POINT) && !was_link)
    throw Error(Say(Msg::FileCannotReplace, {Say(Msg::ReasonBecameLink)}), target);
  if (a & FILE_ATTRIBUTE_DIRECTORY) throw Error(Say(Msg::FileCannotWrite, {Say(Msg::ReasonIsDirectory)}), target);
}

// True when `path` names the temporary file itself.
bool IsOurFile(const std::string& path, const NativeFile& f) {
  const auto id = win::IdentityOf(win::AnsiToWide(path));
  return id && id->volume == f.volume && ((static_cast<unsigned long long>(id->index_high) << 32) | id->index_low) == f.index;
}

// Where renaming by handle failed (a system without it, a path it reads
// otherwise): closes the file and renames it by its name, then makes sure
// the target is that file. A real obstacle (a target in use, read-only) is
// said by this rename.
void ReplaceByName(NativeFile& f, const std::string& temp, const std::string& final_path, const std::string& target) {
  f.handle.reset();
  if (!MoveFileExA(temp.c_str(), final_path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    throw Error(Say(Msg::FileCannotReplace, {SystemText(GetLastError())}), target);
  if (!IsOurFile(final_path, f))
    throw Error(Say(Msg::FileCannotReplace, {Say(Msg::ReasonTargetNotOurs, {DisplayPath(temp)})}), target);
}

// Removes the temporary file: through its handle while it is open, else by
// its name while that names it. Returns why it could not, or "".
std::string RemoveOwnTemp(NativeFile& f, const std::string& temp) {
  if (f.handle) {
    const bool marked = DeleteWhenClosed(f.handle.get());
    f.handle.reset();
    if (marked) return {};
  }
  if (temp.empty() || !IsOurFile(temp, f)) return {};
  return DeleteFileA(temp.c_str()) ? std::string() : SystemText(GetLastError());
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
  unsigned long long volume = 0, index = 0;
  if (files_detail::FileIndexOf(h, &volume, &index)) files_detail::NoteInput(volume, index);
  file_ = std::move(file);
}

InputFile::~InputFile() = default;

// ---------------------------------------------------------- AtomicOutputFile

void CheckOutputPath(const std::string& target) {
  const std::string final_path = files_detail::CheckedDestination(target);
  // The folder the temporary file goes into must be there (creating the
  // file would say so only after the work).
  const std::string folder = files_detail::SplitPath(final_path).first;
  if (folder.empty()) return;
  const DWORD a = GetFileAttributesA(folder.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) throw Error(Say(Msg::FileCannotCreate, {SystemText(GetLastError())}), target);
  if (!(a & FILE_ATTRIBUTE_DIRECTORY)) throw Error(Say(Msg::FileCannotCreate, {SystemText(ERROR_PATH_NOT_FOUND)}), target);
}

AtomicOutputFile::AtomicOutputFile(const std::string& target) : target_(target) {
  using namespace files_detail;
  final_ = CheckedDestination(target);
  InstallCleanupHandlers();
  const auto [folder, name] = SplitPath(final_);
  const std::string tag = NameTag(name, true);
  RemoveStaleTemps(folder, tag);
  auto file = std::make_unique<NativeFile>();
  const DWORD a = GetFileAttributesA(final_.c_str());
  file->target_was_link = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
  file->handle = CreateTemp(folder, tag, *file, &slot_, &temp_, target);
  file_ = std::move(file);
}

void AtomicOutputFile::Commit() {
  using namespace files_detail;
  NativeFile& f = *file_;
  const HANDLE h = f.handle.get();
  const uint64_t length = std::max(position_, end_);
  try {
    if (end_ < length) {
      LARGE_INTEGER li;
      li.QuadPart = static_cast<LONGLONG>(length);
      if (!SetFilePointerEx(h, li, nullptr, FILE_BEGIN) || !SetEndOfFile(h))
        throw Error(Say(Msg::FileCannotWrite, {SystemText(GetLastError())}), target_);
    }
    if (!FlushFileBuffers(h)) throw Error(Say(Msg::FileCannotWrite, {SystemText(GetLastError())}), target_);
    RefuseChangedTarget(final_, f.target_was_link, target_);
    // From here on the console handler must not delete the file: it may
    // already be the target.
    Unregister(slot_);
    slot_ = -1;
    if (RenameByHandle(h, final_, true) != 0) ReplaceByName(f, temp_, final_, target_);
  } catch (const Error& e) {
    // Said now, with the error, when the temporary file cannot go.
    const std::string left = RemoveOwnTemp(f, temp_);
    if (left.empty()) throw;
    throw Error(Say(Msg::AndThen, {e.what(), Say(Msg::TempLeft, {DisplayPath(temp_), left})}), e.Path());
  }
  committed_ = true;
  f.handle.reset();
}

AtomicOutputFile::~AtomicOutputFile() {
  if (!committed_ && file_) {
    const std::string left = files_detail::RemoveOwnTemp(*file_, temp_);
    if (!left.empty())
      WriteMessage(Say(Msg::WarningLine, {ToolName(), Say(Msg::TempLeft, {DisplayPath(temp_), left})}) + "\n");
  }
  file_.reset();
  files_detail::Unregister(slot_);
}

// ---------------------------------------------------------------- identity

std::string SystemErrorText(long code) { return files_detail::SystemText(static_cast<DWORD>(code)); }

bool SameFile(const std::string& a, const std::string& b) {
  return win::SameExistingFile(win::AnsiToWide(a), win::AnsiToWide(b));
}

}  // namespace quarvel::common

#endif  // _WIN32
