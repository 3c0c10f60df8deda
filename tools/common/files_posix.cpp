// The POSIX part of files.h: opening the input, the output's checks and its
// temporary file, commit by rename, the signals that remove an unfinished
// output, and file identity. Every descriptor is a UniqueFd.
#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "common/error.h"
#include "common/files.h"
#include "common/files_internal.h"
#include "common/messages.h"

namespace quarvel::common {
namespace files_detail {
namespace {

// A file descriptor closed when it goes out of scope, unless released.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) close(fd_);
  }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  // Closes now; returns 0 or the errno of a failed close (where a file
  // system reports a write it could not make).
  int Close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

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

}  // namespace

struct NativeFile {
  UniqueFd fd;
  uint64_t written_end = 0;  // largest offset written, plus one
  uint64_t synced = 0;       // written data handed to the disk up to here (Linux)
};

size_t ReadSome(NativeFile& file, uint64_t offset, void* buffer, size_t n, const std::string& path) {
  for (;;) {
    const ssize_t got = pread(file.fd.get(), buffer, std::min(n, kMaxIo), static_cast<off_t>(offset));
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) throw Error(Say(Msg::FileCannotRead, {SystemText(errno)}), path);
  }
}

size_t WriteSome(NativeFile& file, uint64_t offset, const void* data, size_t n, const std::string& path) {
  ssize_t done;
  while ((done = pwrite(file.fd.get(), data, std::min(n, kMaxIo), static_cast<off_t>(offset))) < 0) {
    if (errno != EINTR) throw Error(Say(Msg::FileCannotWrite, {SystemText(errno)}), path);
  }
  if (done == 0) throw Error(Say(Msg::FileCannotWrite, {Say(Msg::ReasonDiskFull)}), path);
  file.written_end = std::max(file.written_end, offset + static_cast<uint64_t>(done));
#ifdef __linux__
  // Start writing to disk as we go, so that the fsync in Commit() finds
  // little left to do instead of all of it.
  constexpr uint64_t kWriteBehind = 8 << 20;
  if (file.written_end >= file.synced + kWriteBehind) {
    sync_file_range(file.fd.get(), static_cast<off_t>(file.synced), static_cast<off_t>(file.written_end - file.synced),
                    SYNC_FILE_RANGE_WRITE);
    file.synced = file.written_end;
  }
#endif
  return static_cast<size_t>(done);
}

std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(), path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

namespace {

// ------------------------------------------------------ interrupt clean-up

void UnlinkPath(const char* path) { unlink(path); }

void OnSignal(int sig) {
  int saved = errno;
  ForEachRegisteredTemp(UnlinkPath);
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

// ------------------------------------------------------------ destination

struct Destination {
  std::string path;  // where the data lands: the target, or the file its links name
  bool exists = false;
  struct stat st {};  // of path, when it exists
};

// The target's link, read whole, as a path to follow from the link's folder.
std::string FollowLink(const std::string& link_path, const struct stat& ls, const std::string& target) {
  std::string link(static_cast<size_t>(ls.st_size > 0 ? ls.st_size : 255) + 1, '\0');
  for (;;) {
    const ssize_t n = readlink(link_path.c_str(), link.data(), link.size());
    if (n < 0) throw Error(Say(Msg::FileCannotWrite, {SystemText(errno)}), target);
    if (static_cast<size_t>(n) < link.size()) {
      link.resize(static_cast<size_t>(n));
      break;
    }
    link.resize(link.size() * 2);
  }
  return link.front() == '/' ? link : SplitPath(link_path).first + link;
}

// Follows the target's symbolic links by their paths to the file they name
// (which may not exist yet).
Destination FollowLinks(const std::string& target) {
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
      return d;
    }
    if (links >= 40) throw Error(Say(Msg::FileCannotWrite, {Say(Msg::ReasonTooManyLinks)}), target);
    d.path = FollowLink(d.path, ls, target);
  }
}

// Follows the target's symbolic links to the file they name (which may not
// exist yet) and refuses what must not be replaced, before any work is done.
Destination CheckedDestination(const std::string& target) {
  if (IsDash(target)) throw Error(Say(Msg::FileStdout, {"./-"}), target);
  const Destination d = FollowLinks(target);
  if (!d.exists) return d;
  // The kernel's own view, which also follows links that are not paths
  // (/dev/stdout is /proc/self/fd/1: a pipe, a terminal, or a file).
  struct stat seen {};
  if (stat(target.c_str(), &seen) == 0) {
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

// A file to convert has a size known before reading it: a regular file, or
// a block device. Pipes, sockets and character devices (/dev/zero, a
// terminal) have none.
bool HasKnownSize(mode_t mode) { return S_ISREG(mode) || S_ISBLK(mode); }

}  // namespace
}  // namespace files_detail

using files_detail::NativeFile;
using files_detail::SystemText;
using files_detail::UniqueFd;

// ---------------------------------------------------------------- InputFile

InputFile::InputFile(const std::string& path) : path_(path) {
  if (files_detail::IsDash(path)) throw Error(Say(Msg::FileStdin, {"./-"}), path);
  // The kind is looked at before opening: opening a named pipe waits for a
  // writer, and opening a device may act on it.
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !files_detail::HasKnownSize(st.st_mode))
    throw Error(Say(Msg::FileCannotRead, {Say(Msg::ReasonUnknownSize)}), path);
  // Non-blocking in case it was swapped for a pipe since; looked at again below.
  auto file = std::make_unique<NativeFile>();
  file->fd = UniqueFd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  const int fd = file->fd.get();
  if (fd < 0) throw Error(Say(Msg::FileCannotOpen, {SystemText(errno)}), path);
  if (fstat(fd, &st) != 0) throw Error(Say(Msg::FileCannotRead, {SystemText(errno)}), path);
  if (S_ISDIR(st.st_mode)) throw Error(Say(Msg::FileCannotOpen, {Say(Msg::ReasonIsDirectory)}), path);
  if (!files_detail::HasKnownSize(st.st_mode)) throw Error(Say(Msg::FileCannotRead, {Say(Msg::ReasonUnknownSize)}), path);
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (S_ISREG(st.st_mode)) {
    size_ = static_cast<uint64_t>(st.st_size);
  } else {
    off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0) throw Error(Say(Msg::FileCannotRead, {Say(Msg::ReasonUnknownSize)}), path);
    size_ = static_cast<uint64_t>(end);
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  file_ = std::move(file);
}

InputFile::~InputFile() = default;

// ---------------------------------------------------------- AtomicOutputFile

void CheckOutputPath(const std::string& target) { (void)files_detail::CheckedDestination(target); }

AtomicOutputFile::AtomicOutputFile(const std::string& target) : target_(target) {
  using namespace files_detail;
  const Destination d = CheckedDestination(target);
  final_ = d.path;
  InstallCleanupHandlers();
  const auto [folder, name] = SplitPath(final_);
  const std::string tag = NameTag(name, false);
  RemoveStaleTemps(folder, tag);
  for (unsigned attempt = 0;; ++attempt) {
    temp_ = folder + TempName(tag, static_cast<unsigned long long>(getpid()), attempt);
    // Registered before it exists, so that an interrupt during creation
    // still finds it.
    slot_ = RegisterTemp(temp_);
    UniqueFd fd(open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() >= 0) {
      // Held while the process lives: tells a later run that the file is
      // not left over (see RemoveStaleTemps).
      flock(fd.get(), LOCK_EX | LOCK_NB);
      if (d.exists) {
        // The replacement keeps the replaced file's permissions and, when
        // root replaces another user's file, its owner. Where the file
        // system has no such notions, the new file keeps what it got.
        if (geteuid() == 0) (void)!fchown(fd.get(), d.st.st_uid, d.st.st_gid);
        fchmod(fd.get(), d.st.st_mode & 0777);
      }
      file_ = std::make_unique<NativeFile>();
      file_->fd = std::move(fd);
      return;
    }
    int e = errno;
    UnregisterTemp(slot_);
    slot_ = -1;
    if (e != EEXIST || attempt >= 100) throw Error(Say(Msg::FileCannotCreate, {SystemText(e)}), target);
  }
}

void AtomicOutputFile::Commit() {
  const int fd = file_->fd.get();
  uint64_t length = std::max(position_, end_);
  if (end_ < length && ftruncate(fd, static_cast<off_t>(length)) != 0)
    throw Error(Say(Msg::FileCannotWrite, {SystemText(errno)}), target_);
  if (fsync(fd) != 0) throw Error(Say(Msg::FileCannotWrite, {SystemText(errno)}), target_);
  if (const int e = file_->fd.Close(); e != 0) throw Error(Say(Msg::FileCannotWrite, {SystemText(e)}), target_);
  // What was checked at the start may have changed during the work: a
  // device or pipe put in the file's place is still not replaced.
  struct stat st {};
  if (lstat(final_.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw Error(Say(Msg::FileCannotWrite, {Say(Msg::ReasonDevicePipeSocket)}), target_);
  if (rename(temp_.c_str(), final_.c_str()) != 0)
    throw Error(Say(Msg::FileCannotReplace, {SystemText(errno)}), target_);
  committed_ = true;
  files_detail::UnregisterTemp(slot_);
  slot_ = -1;
}

AtomicOutputFile::~AtomicOutputFile() {
  file_.reset();
  if (!committed_) unlink(temp_.c_str());
  files_detail::UnregisterTemp(slot_);
}

// ---------------------------------------------------------------- identity

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace quarvel::common

#endif  // !_WIN32
