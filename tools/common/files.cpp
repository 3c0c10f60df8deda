// Platform parts of files.h: POSIX below, Windows (8-bit "A" functions) in
// the #ifdef _WIN32 branch. The interrupt clean-up table is shared.
#include "files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "bytes.h"
#include "error.h"
#include "messages.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quarvel::common {
namespace {

constexpr size_t kPage = 4096;
constexpr size_t kMaxIo = size_t{1} << 30;  // largest single read or write call

// Temporary files alive right now, for the interrupt handlers. Fixed-size
// storage: a signal handler may neither allocate nor lock.
constexpr int kCleanupSlots = 8;
constexpr size_t kCleanupPathMax = 4096;
char g_cleanupPath[kCleanupSlots][kCleanupPathMax];
std::atomic<bool> g_cleanupActive[kCleanupSlots];
std::mutex g_cleanupMutex;  // taken by Register/Unregister only (never by handlers)

void RemoveRegisteredTemps();  // platform part

int RegisterTemp(const std::string& path) {
  if (path.size() >= kCleanupPathMax) return -1;
  std::lock_guard<std::mutex> lock(g_cleanupMutex);
  for (int i = 0; i < kCleanupSlots; ++i) {
    if (!g_cleanupActive[i].load()) {
      std::memcpy(g_cleanupPath[i], path.c_str(), path.size() + 1);
      g_cleanupActive[i].store(true);
      return i;
    }
  }
  return -1;
}

void UnregisterTemp(int slot) {
  if (slot < 0) return;
  std::lock_guard<std::mutex> lock(g_cleanupMutex);
  g_cleanupActive[slot].store(false);
}

// "-" names standard input or output in many tools; the converters need
// files they can read at any offset and replace whole, so they refuse it
// instead of making or reading a file of that name by surprise.
bool IsDash(const std::string& path) { return path == "-"; }

// ------------------------------------------------------- temporary names
//
// The temporary file sits beside the file it will replace, under a short
// name of its own, so that it fits wherever the target's name fits:
//
//     .qv-TTTTTTTT-PPPP-N.tmp
//
// TTTTTTTT: eight hex digits from the target's file name (the same target
// gives the same digits), PPPP: the writing process's id in hex, N: a
// counter for the rare clash. A run that finds such a file for its target
// whose process is gone (killed, or the machine went down) removes it.

constexpr char kTempPrefix[] = ".qv-";
constexpr char kTempSuffix[] = ".tmp";

char HexDigit(unsigned v) { return "0123456789abcdef"[v & 15]; }

std::string Hex(unsigned long long v, int minDigits) {
  std::string s;
  do {
    s.insert(s.begin(), HexDigit(static_cast<unsigned>(v)));
    v >>= 4;
  } while (v || static_cast<int>(s.size()) < minDigits);
  return s;
}

// The "TTTTTTTT" part: FNV-1a over the file name (letters folded to upper
// case on Windows, where Game.cso and GAME.CSO are one file).
std::string NameTag(const std::string& name) {
  uint32_t h = 2166136261u;
  for (char c : name) {
#ifdef _WIN32
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
#endif
    h ^= static_cast<uint8_t>(c);
    h *= 16777619u;
  }
  return Hex(h, 8);
}

std::string TempName(const std::string& tag, unsigned long long pid, unsigned attempt) {
  return kTempPrefix + tag + "-" + Hex(pid, 1) + "-" + std::to_string(attempt) + kTempSuffix;
}

// True when name is a temporary name for the tag; *pid gets its process id.
bool ParseTempName(const std::string& name, const std::string& tag, unsigned long long* pid) {
  const std::string head = kTempPrefix + tag + "-";
  const size_t suffix = sizeof kTempSuffix - 1;
  if (name.size() < head.size() + 3 + suffix || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - suffix, suffix, kTempSuffix) != 0)
    return false;
  const std::string middle = name.substr(head.size(), name.size() - head.size() - suffix);  // PPPP-N
  const size_t dash = middle.find('-');
  if (dash == 0 || dash == std::string::npos || dash > 16 || dash + 1 == middle.size()) return false;
  unsigned long long v = 0;
  for (size_t i = 0; i < dash; ++i) {
    const char c = middle[i];
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return false;
    v = v << 4 | static_cast<unsigned>(d);
  }
  if (middle.find_first_not_of("0123456789", dash + 1) != std::string::npos) return false;
  *pid = v;
  return true;
}

// Splits a path into its folder part, kept as written with its separator
// ("dir/", "C:", "" for the current folder), and the file name.
std::pair<std::string, std::string> SplitPath(const std::string& path);  // platform part

#ifdef _WIN32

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

HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// A handle closed when it goes out of scope.
struct HandleCloser {
  void operator()(HANDLE h) const {
    if (h != INVALID_HANDLE_VALUE && h != nullptr) ::CloseHandle(h);
  }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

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

BOOL WINAPI OnConsoleEvent(DWORD) {
  // Ctrl+C, Ctrl+Break, the console window closed, log-off, shut-down:
  // remove the unfinished output and end at once (the other threads too).
  RemoveRegisteredTemps();
  TerminateProcess(GetCurrentProcess(), 130);
  return TRUE;
}

void RemoveRegisteredTemps() {
  for (int i = 0; i < kCleanupSlots; ++i) {
    // The temporary file is open with FILE_SHARE_DELETE: it disappears
    // when the process ends and its handle closes.
    if (g_cleanupActive[i].load()) DeleteFileA(g_cleanupPath[i]);
  }
}

void InstallCleanupHandlers() {
  static std::once_flag once;
  std::call_once(once, [] { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); });
}

bool IsDirectory(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool ProcessAlive(unsigned long long pid) {
  if (pid == 0 || pid > 0xFFFFFFFFull) return true;  // not ours to judge
  UniqueHandle p(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
  if (!p) return GetLastError() != ERROR_INVALID_PARAMETER;  // denied: it exists
  return WaitForSingleObject(p.get(), 0) == WAIT_TIMEOUT;
}

// Removes temporary files for the tag that processes now gone left in the
// folder. A file still open for writing (its writer alive after all, or a
// process id used again) cannot be opened without sharing writes, and stays.
void RemoveStaleTemps(const std::string& folder, const std::string& tag) {
  WIN32_FIND_DATAA found;
  const std::string pattern = folder + kTempPrefix + tag + "-*" + kTempSuffix;
  HANDLE find = FindFirstFileA(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  const unsigned long long self = GetCurrentProcessId();
  do {
    unsigned long long pid = 0;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!ParseTempName(found.cFileName, tag, &pid) || pid == self || ProcessAlive(pid)) continue;
    const std::string path = folder + found.cFileName;
    UniqueHandle f(CreateFileA(path.c_str(), DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    (void)f;  // closing it deletes it
  } while (FindNextFileA(find, &found));
  FindClose(find);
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
  UniqueHandle h(CreateFileA(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (h.get() == INVALID_HANDLE_VALUE) return target;  // replacing it says what is wrong
  if (GetFileType(h.get()) != FILE_TYPE_DISK) throw Error(Say(Msg::FileCannotWrite, {Say(Msg::ReasonDeviceOrPipe)}), target);
  if (!(a & FILE_ATTRIBUTE_REPARSE_POINT)) return target;
  // A symbolic link is followed: the file it names is replaced, the link
  // stays. Its path is used only when the code page can spell it (it then
  // names an existing file again).
  char final[MAX_PATH * 4];
  const DWORD n = GetFinalPathNameByHandleA(h.get(), final, sizeof final, FILE_NAME_NORMALIZED);
  if (n == 0 || n >= sizeof final) return target;
  std::string path(final, n);
  if (path.compare(0, 4, "\\\\?\\") == 0 && path.size() > 6 && path[5] == ':') path.erase(0, 4);
  const DWORD fa = GetFileAttributesA(path.c_str());
  if (fa == INVALID_FILE_ATTRIBUTES) return target;
  if (fa & FILE_ATTRIBUTE_READONLY) throw Error(Say(Msg::FileCannotReplace, {Say(Msg::ReasonReadOnlyFile)}), target);
  return path;
}

void PositionedIo(HANDLE h, uint64_t offset, void* buffer, size_t n, bool write, size_t* done) {
  // One call at an absolute offset (synchronous handle, OVERLAPPED offset).
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(offset);
  ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  DWORD want = static_cast<DWORD>(std::min(n, kMaxIo));
  BOOL ok = write ? WriteFile(h, buffer, want, &got, &ov) : ReadFile(h, buffer, want, &got, &ov);
  if (!ok) {
    DWORD e = GetLastError();
    if (!write && e == ERROR_HANDLE_EOF) {
      *done = 0;
      return;
    }
    SetLastError(e);
    *done = SIZE_MAX;
    return;
  }
  *done = got;
}

#else  // POSIX

std::string SystemText(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR:
      return Say(Msg::ReasonNoSuchFile);
    case EACCES:
    case EPERM:
      return Say(Msg::ReasonPermission);
    case EISDIR:
      return Say(Msg::ReasonIsDirectory);
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return Say(Msg::ReasonDiskFull);
    case EROFS:
      return Say(Msg::ReasonReadOnlyFs);
    case EFBIG:
      return Say(Msg::ReasonTooLarge);
    case EIO:
      return Say(Msg::ReasonIo);
    case ENAMETOOLONG:
      return Say(Msg::ReasonNameTooLong);
    case ELOOP:
      return Say(Msg::ReasonTooManyLinks);
    default:
      return std::strerror(e);
  }
}

// A file descriptor closed when it goes out of scope, unless released.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(), path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

void RemoveRegisteredTemps() {
  for (int i = 0; i < kCleanupSlots; ++i) {
    if (g_cleanupActive[i].load()) unlink(g_cleanupPath[i]);
  }
}

void OnSignal(int sig) {
  int saved = errno;
  RemoveRegisteredTemps();
  // End as the signal would have ended us (the shell sees 128 + sig).
  signal(sig, SIG_DFL);
  raise(sig);
  errno = saved;
}

void InstallCleanupHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      struct sigaction sa {};
      sa.sa_handler = OnSignal;
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = 0;
      struct sigaction old {};
      // Leave a signal that the caller set to be ignored ignored.
      if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
      sigaction(sig, &sa, nullptr);
    }
  });
}

bool ProcessAlive(unsigned long long pid) {
  if (pid == 0 || pid > 0x7FFFFFFFull) return true;  // not ours to judge
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

// Removes temporary files for the tag that processes now gone left in the
// folder. A writer holds a lock on its temporary file while it lives, so a
// file whose lock is taken (a writer in another process namespace, or on
// another machine sharing the folder) stays even when its id looks free.
void RemoveStaleTemps(const std::string& folder, const std::string& tag) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? "." : folder.c_str()), closedir);
  if (!dir) return;
  const unsigned long long self = static_cast<unsigned long long>(getpid());
  while (const dirent* e = readdir(dir.get())) {
    unsigned long long pid = 0;
    if (!ParseTempName(e->d_name, tag, &pid) || pid == self || ProcessAlive(pid)) continue;
    const std::string path = folder + e->d_name;
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (flock(fd.get(), LOCK_EX | LOCK_NB) == 0) unlink(path.c_str());
  }
}

struct Destination {
  std::string path;  // where the data lands: the target, or the file its links name
  bool exists = false;
  struct stat st {};  // of path, when it exists
};

// Follows the target's symbolic links to the file they name (which may not
// exist yet) and refuses what must not be replaced, before any work is done.
Destination CheckedDestination(const std::string& target) {
  if (IsDash(target)) throw Error(Say(Msg::FileStdout, {"./-"}), target);
  Destination d;
  d.path = target;
  for (int links = 0;; ++links) {
    struct stat ls {};
    // Not there (or its folder not there, not searchable): a new file;
    // creating it says what is wrong.
    if (lstat(d.path.c_str(), &ls) != 0) {
      // A link that leads nowhere by its path while the kernel still
      // reaches something through it (a pipe or a deleted file behind
      // /proc/self/fd/N) is not a new file to create.
      struct stat seen {};
      if (links > 0 && stat(target.c_str(), &seen) == 0) {
        if (!S_ISREG(seen.st_mode)) throw Error(Say(Msg::FileCannotWrite, {Say(Msg::ReasonDevicePipeSocket)}), target);
        throw Error(Say(Msg::FileCannotWrite, {Say(Msg::ReasonLinkNoPath)}), target);
      }
      return d;
    }
    if (!S_ISLNK(ls.st_mode)) {
      d.exists = true;
      d.st = ls;
      break;
    }
    if (links >= 40) throw Error(Say(Msg::FileCannotWrite, {Say(Msg::ReasonTooManyLinks)}), target);
    std::string link(static_cast<size_t>(ls.st_size > 0 ? ls.st_size : 255) + 1, '\0');
    for (;;) {
      const ssize_t n = readlink(d.path.c_str(), link.data(), link.size());
      if (n < 0) throw Error(Say(Msg::FileCannotWrite, {SystemText(errno)}), target);
      if (static_cast<size_t>(n) < link.size()) {
        link.resize(static_cast<size_t>(n));
        break;
      }
      link.resize(link.size() * 2);
    }
    d.path = link.front() == '/' ? link : SplitPath(d.path).first + link;
  }
  // The kernel's own view, which also follows links that are not paths
  // (/dev/stdout is /proc/self/fd/1: a pipe, a terminal, or a file).
  struct stat seen {};
  if (d.exists && stat(target.c_str(), &seen) == 0) {
    if (S_ISDIR(seen.st_mode)) throw Error(Say(Msg::FileCannotWrite, {Say(Msg::ReasonIsDirectory)}), target);
    if (!S_ISREG(seen.st_mode)) throw Error(Say(Msg::FileCannotWrite, {Say(Msg::ReasonDevicePipeSocket)}), target);
    if (seen.st_dev != d.st.st_dev || seen.st_ino != d.st.st_ino)
      throw Error(Say(Msg::FileCannotWrite, {Say(Msg::ReasonLinkNoPath)}), target);
  }
  if (S_ISDIR(d.st.st_mode)) throw Error(Say(Msg::FileCannotWrite, {Say(Msg::ReasonIsDirectory)}), target);
  if (!S_ISREG(d.st.st_mode)) throw Error(Say(Msg::FileCannotWrite, {Say(Msg::ReasonDevicePipeSocket)}), target);
  // As on Windows, a file that nobody may write is not replaced either,
  // whoever runs the program (root may write anything).
  if ((d.st.st_mode & 0222) == 0 || (access(d.path.c_str(), W_OK) != 0 && errno == EACCES))
    throw Error(Say(Msg::FileCannotReplace, {Say(Msg::ReasonReadOnlyFile)}), target);
  return d;
}

#endif

}  // namespace

// ---------------------------------------------------------------- InputFile

#ifdef _WIN32

InputFile::InputFile(const std::string& path) : path_(path) {
  if (IsDash(path)) throw Error(Say(Msg::FileStdin, {".\\-"}), path);
  if (IsDeviceName(path)) throw Error(Say(Msg::FileCannotRead, {Say(Msg::ReasonUnknownSize)}), path);
  if (IsDirectory(path)) throw Error(Say(Msg::FileCannotOpen, {Say(Msg::ReasonIsDirectory)}), path);
  UniqueHandle h(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (h.get() == INVALID_HANDLE_VALUE) throw Error(Say(Msg::FileCannotOpen, {SystemText(GetLastError())}), path);
  if (GetFileType(h.get()) != FILE_TYPE_DISK) throw Error(Say(Msg::FileCannotRead, {Say(Msg::ReasonUnknownSize)}), path);
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h.get(), &size)) throw Error(Say(Msg::FileCannotRead, {SystemText(GetLastError())}), path);
  size_ = static_cast<uint64_t>(size.QuadPart);
  handle_ = reinterpret_cast<intptr_t>(h.release());
}

InputFile::~InputFile() {
  if (handle_ != -1) ::CloseHandle(H(handle_));
}

void InputFile::ReadAt(uint64_t offset, void* buffer, size_t n) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (n > 0) {
    size_t got = 0;
    PositionedIo(H(handle_), offset, p, n, false, &got);
    if (got == SIZE_MAX) throw Error(Say(Msg::FileCannotRead, {SystemText(GetLastError())}), path_);
    if (got == 0) throw Error(Say(Msg::FileUnexpectedEnd), path_);
    p += got;
    offset += got;
    n -= got;
  }
}

#else

namespace {
// A file to convert has a size known before reading it: a regular file, or
// a block device. Pipes, sockets and character devices (/dev/zero, a
// terminal) have none.
bool HasKnownSize(mode_t mode) { return S_ISREG(mode) || S_ISBLK(mode); }
}  // namespace

InputFile::InputFile(const std::string& path) : path_(path) {
  if (IsDash(path)) throw Error(Say(Msg::FileStdin, {"./-"}), path);
  // The kind is looked at before opening: opening a named pipe waits for a
  // writer, and opening a device may act on it.
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !HasKnownSize(st.st_mode))
    throw Error(Say(Msg::FileCannotRead, {Say(Msg::ReasonUnknownSize)}), path);
  // Non-blocking in case it was swapped for a pipe since; looked at again below.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) throw Error(Say(Msg::FileCannotOpen, {SystemText(errno)}), path);
  if (fstat(fd.get(), &st) != 0) throw Error(Say(Msg::FileCannotRead, {SystemText(errno)}), path);
  if (S_ISDIR(st.st_mode)) throw Error(Say(Msg::FileCannotOpen, {Say(Msg::ReasonIsDirectory)}), path);
  if (!HasKnownSize(st.st_mode)) throw Error(Say(Msg::FileCannotRead, {Say(Msg::ReasonUnknownSize)}), path);
  const int flags = fcntl(fd.get(), F_GETFL);
  if (flags >= 0) fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  if (S_ISREG(st.st_mode)) {
    size_ = static_cast<uint64_t>(st.st_size);
  } else {
    off_t end = lseek(fd.get(), 0, SEEK_END);
    if (end < 0) throw Error(Say(Msg::FileCannotRead, {Say(Msg::ReasonUnknownSize)}), path);
    size_ = static_cast<uint64_t>(end);
  }
  posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  handle_ = fd.release();
}

InputFile::~InputFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

void InputFile::ReadAt(uint64_t offset, void* buffer, size_t n) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (n > 0) {
    ssize_t got = pread(static_cast<int>(handle_), p, std::min(n, kMaxIo), static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Error(Say(Msg::FileCannotRead, {SystemText(errno)}), path_);
    }
    if (got == 0) throw Error(Say(Msg::FileUnexpectedEnd), path_);
    p += got;
    offset += static_cast<uint64_t>(got);
    n -= static_cast<size_t>(got);
  }
}

#endif

void MemorySource::ReadAt(uint64_t offset, void* buffer, size_t n) {
  if (offset > size_ || n > size_ - offset) throw Error(Say(Msg::FileUnexpectedEnd), name_);
  if (n) std::memcpy(buffer, data_ + offset, n);
}

// ---------------------------------------------------------------- sinks

void MemorySink::Write(const void* data, size_t n) {
  auto* p = static_cast<const uint8_t*>(data);
  data_.insert(data_.end(), p, p + n);
}

void MemorySink::WriteAt(uint64_t offset, const void* data, size_t n) {
  if (offset + n > data_.size()) data_.resize(offset + n);
  if (n) std::memcpy(data_.data() + offset, data, n);
}

#ifdef _WIN32

void CheckOutputPath(const std::string& target) { (void)CheckedDestination(target); }

AtomicOutputFile::AtomicOutputFile(const std::string& target) : target_(target) {
  final_ = CheckedDestination(target);
  InstallCleanupHandlers();
  const auto [folder, name] = SplitPath(final_);
  const std::string tag = NameTag(name);
  RemoveStaleTemps(folder, tag);
  for (unsigned attempt = 0;; ++attempt) {
    temp_ = folder + TempName(tag, GetCurrentProcessId(), attempt);
    // Registered before it exists, so that an interrupt during creation
    // still finds it.
    slot_ = RegisterTemp(temp_);
    HANDLE h = CreateFileA(temp_.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<intptr_t>(h);
      return;
    }
    DWORD e = GetLastError();
    UnregisterTemp(slot_);
    slot_ = -1;
    if ((e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) || attempt >= 100)
      throw Error(Say(Msg::FileCannotCreate, {SystemText(e)}), target);
  }
}

void AtomicOutputFile::WriteRaw(uint64_t offset, const uint8_t* p, size_t n) {
  if (n == 0) return;
  end_ = std::max(end_, offset + n);
  while (n > 0) {
    size_t done = 0;
    PositionedIo(H(handle_), offset, const_cast<uint8_t*>(p), n, true, &done);
    if (done == SIZE_MAX || done == 0) {
      DWORD e = done == 0 ? ERROR_DISK_FULL : GetLastError();
      throw Error(Say(Msg::FileCannotWrite, {SystemText(e)}), target_);
    }
    p += done;
    offset += done;
    n -= done;
  }
}

void AtomicOutputFile::CloseHandle() {
  if (handle_ != -1) {
    ::CloseHandle(H(handle_));
    handle_ = -1;
  }
}

void AtomicOutputFile::Commit() {
  HANDLE h = H(handle_);
  uint64_t length = std::max(position_, end_);
  if (end_ < length) {
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(length);
    if (!SetFilePointerEx(h, li, nullptr, FILE_BEGIN) || !SetEndOfFile(h))
      throw Error(Say(Msg::FileCannotWrite, {SystemText(GetLastError())}), target_);
  }
  if (!FlushFileBuffers(h)) throw Error(Say(Msg::FileCannotWrite, {SystemText(GetLastError())}), target_);
  CloseHandle();
  if (!MoveFileExA(temp_.c_str(), final_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    throw Error(Say(Msg::FileCannotReplace, {SystemText(GetLastError())}), target_);
  committed_ = true;
  UnregisterTemp(slot_);
  slot_ = -1;
}

AtomicOutputFile::~AtomicOutputFile() {
  CloseHandle();
  if (!committed_) DeleteFileA(temp_.c_str());
  UnregisterTemp(slot_);
}

#else

void CheckOutputPath(const std::string& target) { (void)CheckedDestination(target); }

AtomicOutputFile::AtomicOutputFile(const std::string& target) : target_(target) {
  const Destination d = CheckedDestination(target);
  final_ = d.path;
  InstallCleanupHandlers();
  const auto [folder, name] = SplitPath(final_);
  const std::string tag = NameTag(name);
  RemoveStaleTemps(folder, tag);
  for (unsigned attempt = 0;; ++attempt) {
    temp_ = folder + TempName(tag, static_cast<unsigned long long>(getpid()), attempt);
    slot_ = RegisterTemp(temp_);
    int fd = open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      handle_ = fd;
      // Held while the process lives: tells a later run that the file is
      // not left over (see RemoveStaleTemps).
      flock(fd, LOCK_EX | LOCK_NB);
      if (d.exists) {
        // The replacement keeps the replaced file's permissions and, when
        // root replaces another user's file, its owner. Where the file
        // system has no such notions, the new file keeps what it got.
        if (geteuid() == 0) (void)!fchown(fd, d.st.st_uid, d.st.st_gid);
        fchmod(fd, d.st.st_mode & 0777);
      }
      return;
    }
    int e = errno;
    UnregisterTemp(slot_);
    slot_ = -1;
    if (e != EEXIST || attempt >= 100) throw Error(Say(Msg::FileCannotCreate, {SystemText(e)}), target);
  }
}

void AtomicOutputFile::WriteRaw(uint64_t offset, const uint8_t* p, size_t n) {
  if (n == 0) return;
  end_ = std::max(end_, offset + n);
  while (n > 0) {
    ssize_t done = pwrite(static_cast<int>(handle_), p, std::min(n, kMaxIo), static_cast<off_t>(offset));
    if (done < 0) {
      if (errno == EINTR) continue;
      throw Error(Say(Msg::FileCannotWrite, {SystemText(errno)}), target_);
    }
    if (done == 0) throw Error(Say(Msg::FileCannotWrite, {Say(Msg::ReasonDiskFull)}), target_);
    p += done;
    offset += static_cast<uint64_t>(done);
    n -= static_cast<size_t>(done);
  }
#ifdef __linux__
  // Start writing to disk as we go, so that the fsync in Commit() finds
  // little left to do instead of all of it.
  constexpr uint64_t kWriteBehind = 8 << 20;
  if (end_ >= synced_ + kWriteBehind) {
    sync_file_range(static_cast<int>(handle_), static_cast<off_t>(synced_), static_cast<off_t>(end_ - synced_),
                    SYNC_FILE_RANGE_WRITE);
    synced_ = end_;
  }
#endif
}

void AtomicOutputFile::CloseHandle() {
  if (handle_ >= 0) {
    close(static_cast<int>(handle_));
    handle_ = -1;
  }
}

void AtomicOutputFile::Commit() {
  int fd = static_cast<int>(handle_);
  uint64_t length = std::max(position_, end_);
  if (end_ < length && ftruncate(fd, static_cast<off_t>(length)) != 0)
    throw Error(Say(Msg::FileCannotWrite, {SystemText(errno)}), target_);
  if (fsync(fd) != 0) throw Error(Say(Msg::FileCannotWrite, {SystemText(errno)}), target_);
  int e = close(fd) == 0 ? 0 : errno;
  handle_ = -1;
  if (e != 0) throw Error(Say(Msg::FileCannotWrite, {SystemText(e)}), target_);
  // What was checked at the start may have changed during the work: a
  // device or pipe put in the file's place is still not replaced.
  struct stat st {};
  if (lstat(final_.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw Error(Say(Msg::FileCannotWrite, {Say(Msg::ReasonDevicePipeSocket)}), target_);
  if (rename(temp_.c_str(), final_.c_str()) != 0)
    throw Error(Say(Msg::FileCannotReplace, {SystemText(errno)}), target_);
  committed_ = true;
  UnregisterTemp(slot_);
  slot_ = -1;
}

AtomicOutputFile::~AtomicOutputFile() {
  CloseHandle();
  if (!committed_) unlink(temp_.c_str());
  UnregisterTemp(slot_);
}

#endif

void AtomicOutputFile::Write(const void* data, size_t n) {
  // Appends; whole 4 KiB pages of zeros beyond everything written so far
  // become holes instead of writes.
  auto* p = static_cast<const uint8_t*>(data);
  size_t run = 0;  // start of the pending run of bytes to write
  size_t i = 0;
  while (i < n) {
    uint64_t off = position_ + i;
    size_t step = std::min<size_t>(n - i, kPage - static_cast<size_t>(off % kPage));
    if (step == kPage && off >= end_ && IsAllZero(p + i, kPage)) {
      WriteRaw(position_ + run, p + run, i - run);
      run = i + step;
    }
    i += step;
  }
  WriteRaw(position_ + run, p + run, n - run);
  position_ += n;
}

void AtomicOutputFile::WriteAt(uint64_t offset, const void* data, size_t n) {
  WriteRaw(offset, static_cast<const uint8_t*>(data), n);
}

void RefuseSameFile(const std::string& in, const std::string& out) {
  if (in == out || SameFile(in, out)) throw Error(Say(Msg::SameFile), out);
}

// ---------------------------------------------------------------- read-back

void ByteSink::ReadBack(uint64_t, void*, size_t) { throw Error(Say(Msg::FileCannotReadBack), Path()); }

void MemorySink::ReadBack(uint64_t offset, void* buffer, size_t n) {
  if (offset > data_.size() || n > data_.size() - offset) throw Error(Say(Msg::FileUnexpectedEnd), name_);
  if (n) std::memcpy(buffer, data_.data() + offset, n);
}

void AtomicOutputFile::ReadBack(uint64_t offset, void* buffer, size_t n) {
  const uint64_t length = std::max(position_, end_);
  if (offset > length || n > length - offset) throw Error(Say(Msg::FileUnexpectedEnd), target_);
  auto* p = static_cast<uint8_t*>(buffer);
  while (n > 0) {
#ifdef _WIN32
    size_t got = 0;
    PositionedIo(H(handle_), offset, p, n, false, &got);
    if (got == SIZE_MAX) throw Error(Say(Msg::FileCannotRead, {SystemText(GetLastError())}), target_);
#else
    const ssize_t r = pread(static_cast<int>(handle_), p, std::min(n, kMaxIo), static_cast<off_t>(offset));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throw Error(Say(Msg::FileCannotRead, {SystemText(errno)}), target_);
    const size_t got = static_cast<size_t>(r);
#endif
    if (got == 0) {
      // A hole at the end that Commit() has not sized yet: zeros.
      std::memset(p, 0, n);
      return;
    }
    p += got;
    offset += got;
    n -= got;
  }
}

// ---------------------------------------------------------------- identity

#ifdef _WIN32

namespace {
bool FileId(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
  HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BOOL ok = GetFileInformationByHandle(h, info);
  ::CloseHandle(h);
  return ok != 0;
}
}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION ia{}, ib{};
  if (!FileId(a, &ia) || !FileId(b, &ib)) return false;
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}

bool PathExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

#else

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

#endif

}  // namespace quarvel::common
