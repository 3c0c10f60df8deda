// Platform parts of files.h: POSIX below, Windows (8-bit "A" functions) in
// the #ifdef _WIN32 branch. The interrupt clean-up table is shared.
#include "files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "error.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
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

bool AllZero(const uint8_t* p, size_t n) {
  static const uint8_t zeros[kPage] = {};
  while (n > 0) {
    size_t k = std::min(n, kPage);
    if (std::memcmp(p, zeros, k) != 0) return false;
    p += k;
    n -= k;
  }
  return true;
}

std::string HexSuffix(unsigned long long pid, unsigned attempt) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  do {
    s.insert(s.begin(), digits[pid & 15]);
    pid >>= 4;
  } while (pid);
  return ".~" + s + "-" + std::to_string(attempt) + ".tmp";
}

#ifdef _WIN32

std::string SystemText(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "no such file";
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return "invalid file name";
    case ERROR_ACCESS_DENIED:
      return "permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "file is in use";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "disk full";
    case ERROR_WRITE_PROTECT:
      return "write-protected";
    case ERROR_NOT_READY:
      return "device not ready";
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
      return "input/output error";
    default:
      return "system error " + std::to_string(code);
  }
}

HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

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
      return "no such file";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EISDIR:
      return "is a directory";
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return "disk full";
    case EROFS:
      return "read-only file system";
    case EFBIG:
      return "file too large";
    case EIO:
      return "input/output error";
    case ENAMETOOLONG:
      return "file name too long";
    default:
      return std::strerror(e);
  }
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
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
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

#endif

}  // namespace

// ---------------------------------------------------------------- InputFile

#ifdef _WIN32

InputFile::InputFile(const std::string& path) : path_(path) {
  if (IsDirectory(path)) throw Error("cannot open: is a directory", path);
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw Error("cannot open: " + SystemText(GetLastError()), path);
  handle_ = reinterpret_cast<intptr_t>(h);
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h, &size)) {
    DWORD e = GetLastError();
    ::CloseHandle(h);
    handle_ = -1;
    throw Error("cannot read: " + SystemText(e), path);
  }
  size_ = static_cast<uint64_t>(size.QuadPart);
}

InputFile::~InputFile() {
  if (handle_ != -1) ::CloseHandle(H(handle_));
}

void InputFile::ReadAt(uint64_t offset, void* buffer, size_t n) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (n > 0) {
    size_t got = 0;
    PositionedIo(H(handle_), offset, p, n, false, &got);
    if (got == SIZE_MAX) throw Error("cannot read: " + SystemText(GetLastError()), path_);
    if (got == 0) throw Error("unexpected end of file", path_);
    p += got;
    offset += got;
    n -= got;
  }
}

#else

InputFile::InputFile(const std::string& path) : path_(path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error("cannot open: " + SystemText(errno), path);
  handle_ = fd;
  struct stat st {};
  if (fstat(fd, &st) != 0) throw Error("cannot read: " + SystemText(errno), path);
  if (S_ISDIR(st.st_mode)) throw Error("cannot open: is a directory", path);
  if (S_ISREG(st.st_mode)) {
    size_ = static_cast<uint64_t>(st.st_size);
  } else {
    off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0) throw Error("cannot read: not a file of known size", path);
    size_ = static_cast<uint64_t>(end);
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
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
      throw Error("cannot read: " + SystemText(errno), path_);
    }
    if (got == 0) throw Error("unexpected end of file", path_);
    p += got;
    offset += static_cast<uint64_t>(got);
    n -= static_cast<size_t>(got);
  }
}

#endif

void MemorySource::ReadAt(uint64_t offset, void* buffer, size_t n) {
  if (offset > size_ || n > size_ - offset) throw Error("unexpected end of file", name_);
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

AtomicOutputFile::AtomicOutputFile(const std::string& target) : target_(target) {
  if (IsDirectory(target)) throw Error("cannot write: is a directory", target);
  InstallCleanupHandlers();
  for (unsigned attempt = 0;; ++attempt) {
    temp_ = target + HexSuffix(GetCurrentProcessId(), attempt);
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
      throw Error("cannot create: " + SystemText(e), target);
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
      throw Error("cannot write: " + SystemText(e), target_);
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
      throw Error("cannot write: " + SystemText(GetLastError()), target_);
  }
  if (!FlushFileBuffers(h)) throw Error("cannot write: " + SystemText(GetLastError()), target_);
  CloseHandle();
  if (!MoveFileExA(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    throw Error("cannot replace: " + SystemText(GetLastError()), target_);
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

AtomicOutputFile::AtomicOutputFile(const std::string& target) : target_(target) {
  struct stat st {};
  if (stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw Error("cannot write: is a directory", target);
  InstallCleanupHandlers();
  for (unsigned attempt = 0;; ++attempt) {
    temp_ = target + HexSuffix(static_cast<unsigned long long>(getpid()), attempt);
    slot_ = RegisterTemp(temp_);
    int fd = open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      handle_ = fd;
      return;
    }
    int e = errno;
    UnregisterTemp(slot_);
    slot_ = -1;
    if (e != EEXIST || attempt >= 100) throw Error("cannot create: " + SystemText(e), target);
  }
}

void AtomicOutputFile::WriteRaw(uint64_t offset, const uint8_t* p, size_t n) {
  if (n == 0) return;
  end_ = std::max(end_, offset + n);
  while (n > 0) {
    ssize_t done = pwrite(static_cast<int>(handle_), p, std::min(n, kMaxIo), static_cast<off_t>(offset));
    if (done < 0) {
      if (errno == EINTR) continue;
      throw Error("cannot write: " + SystemText(errno), target_);
    }
    if (done == 0) throw Error("cannot write: disk full", target_);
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
    throw Error("cannot write: " + SystemText(errno), target_);
  if (fsync(fd) != 0) throw Error("cannot write: " + SystemText(errno), target_);
  int e = close(fd) == 0 ? 0 : errno;
  handle_ = -1;
  if (e != 0) throw Error("cannot write: " + SystemText(e), target_);
  if (rename(temp_.c_str(), target_.c_str()) != 0)
    throw Error("cannot replace: " + SystemText(errno), target_);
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
    if (step == kPage && off >= end_ && AllZero(p + i, kPage)) {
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

// ---------------------------------------------------------------- read-back

void ByteSink::ReadBack(uint64_t, void*, size_t) { throw Error("cannot read back what was written", Path()); }

void MemorySink::ReadBack(uint64_t offset, void* buffer, size_t n) {
  if (offset > data_.size() || n > data_.size() - offset) throw Error("unexpected end of file", name_);
  if (n) std::memcpy(buffer, data_.data() + offset, n);
}

void AtomicOutputFile::ReadBack(uint64_t offset, void* buffer, size_t n) {
  const uint64_t length = std::max(position_, end_);
  if (offset > length || n > length - offset) throw Error("unexpected end of file", target_);
  auto* p = static_cast<uint8_t*>(buffer);
  while (n > 0) {
#ifdef _WIN32
    size_t got = 0;
    PositionedIo(H(handle_), offset, p, n, false, &got);
    if (got == SIZE_MAX) throw Error("cannot read: " + SystemText(GetLastError()), target_);
#else
    const ssize_t r = pread(static_cast<int>(handle_), p, std::min(n, kMaxIo), static_cast<off_t>(offset));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throw Error("cannot read: " + SystemText(errno), target_);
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
