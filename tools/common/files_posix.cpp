// The POSIX part of files.h: opening the input, the output's checks and its
// temporary file (without a name where the system can make one), the
// commit that puts exactly the checked file in the target's place, the
// signals that remove an unfinished output, and file identity. Every
// descriptor is a UniqueFd.
#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "common/error.h"
#include "common/files.h"
#include "common/files_internal.h"
#include "common/messages.h"
#include "common/test_points.h"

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

// The system's errors with a text of their own in both languages.
struct Reason {
  int code;
  Msg text;
};
constexpr Reason kReasons[] = {
    {ENOENT, Msg::ReasonNoSuchFile},        {ENOTDIR, Msg::ReasonNoSuchFile},
    {EACCES, Msg::ReasonPermission},        {EPERM, Msg::ReasonPermission},
    {EISDIR, Msg::ReasonIsDirectory},       {ENOSPC, Msg::ReasonDiskFull},
#ifdef EDQUOT
    {EDQUOT, Msg::ReasonQuota},
#endif
    {EROFS, Msg::ReasonReadOnlyFs},         {EFBIG, Msg::ReasonTooLarge},
    {EOVERFLOW, Msg::ReasonTooLarge},       {EIO, Msg::ReasonIo},
    {ENAMETOOLONG, Msg::ReasonNameTooLong}, {ELOOP, Msg::ReasonTooManyLinks},
    {EBUSY, Msg::ReasonBusy},               {ETXTBSY, Msg::ReasonTextBusy},
    {EXDEV, Msg::ReasonCrossDevice},        {EMFILE, Msg::ReasonTooManyOpenFiles},
    {ENFILE, Msg::ReasonTooManyOpenFiles},  {ENOMEM, Msg::OutOfMemory},
    {ENXIO, Msg::ReasonNoDevice},           {ENODEV, Msg::ReasonNoDevice},
    {ESTALE, Msg::ReasonStale},             {EOPNOTSUPP, Msg::ReasonNotSupported},
    {ENOTSUP, Msg::ReasonNotSupported},     {ENOSYS, Msg::ReasonNotSupported},
    {EEXIST, Msg::ReasonExists},            {ENOTEMPTY, Msg::ReasonNotEmpty},
    {EMLINK, Msg::ReasonTooManyHardLinks},  {ENOLCK, Msg::ReasonNoLocks},
    {ETIMEDOUT, Msg::ReasonTimedOut},       {EPIPE, Msg::ReasonBrokenPipe},
    {EAGAIN, Msg::ReasonTryAgain},          {EINVAL, Msg::ReasonInvalidArgument},
    {EILSEQ, Msg::ReasonInvalidName},       {ENETDOWN, Msg::ReasonNetwork},
    {ENETUNREACH, Msg::ReasonNetwork},      {EHOSTUNREACH, Msg::ReasonNetwork},
    {ECONNRESET, Msg::ReasonNetwork},       {ECONNREFUSED, Msg::ReasonNetwork},
    {ECONNABORTED, Msg::ReasonNetwork},     {EHOSTDOWN, Msg::ReasonNetwork},
};

std::string SystemText(int e) {
  for (const Reason& r : kReasons)
    if (r.code == e) return Say(r.text);
  return Say(Msg::ReasonSystemText, {std::strerror(e), std::to_string(e)});
}

}  // namespace

struct NativeFile {
  UniqueFd fd;
  uint64_t written_end = 0;  // largest offset written, plus one
  uint64_t synced = 0;       // written data handed to the disk up to here (Linux)
  // The output's temporary file: its identity, the tag of its name, and the
  // permission bits it gets at the commit.
  dev_t dev = 0;
  ino_t ino = 0;
  std::string tag;
  mode_t mode = 0;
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

// The signals that end a run: their handler removes the unfinished output.
// SIGPIPE too: a reader of the messages that went away (| head) ends the
// run as it ends any program in a pipeline, without leaving the output.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

void UnlinkPath(int, const char* path) { unlink(path); }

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
    for (int sig : kEndingSignals) {
      struct sigaction sa {};
      sa.sa_handler = OnSignal;
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = 0;
      struct sigaction old {};
      // Leave a signal that the caller set to be ignored ignored.
      if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
      sigaction(sig, &sa, nullptr);
    }
    // A write past the file size limit (ulimit -f) fails instead of ending
    // the process: the error is said ("file too large") and the output
    // removed like after any failed write.
    signal(SIGXFSZ, SIG_IGN);
  });
}

// Holds back the signals that end a run (on this thread, the only one left
// when a file is named or committed), so that those steps run whole; a
// signal that came meanwhile acts when this goes.
class BlockedSignals {
 public:
  BlockedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndingSignals) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~BlockedSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;

 private:
  sigset_t old_;
};

// ------------------------------------------------------------ leftovers

// True when the open file `fd` (named `name`) is a temporary file that a
// run now gone left for the tag: its name holds its own identity, it is
// ours (or we are root), no input of this process, and nobody holds its
// lock (a writer holds it while it lives, in any process namespace or on
// any machine sharing the folder; whether the process id in the name lives
// decides nothing).
bool DeadRunsOwn(int fd, const std::string& name, const std::string& tag) {
  unsigned long long identity = 0;
  struct stat st {};
  if (!ParseTempName(name, tag, &identity) || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Root's runs give a replaced file's owner to its temporary file too.
  if (st.st_ino != identity || (st.st_uid != geteuid() && geteuid() != 0) || IsInput(st.st_dev, st.st_ino)) return false;
  return flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// Removes the temporary files for the tag that dead runs left in the folder.
void RemoveStaleTemps(const std::string& folder, const std::string& tag) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? "." : folder.c_str()), closedir);
  if (!dir) return;
  while (const dirent* e = readdir(dir.get())) {
    unsigned long long identity = 0;
    if (!ParseTempName(e->d_name, tag, &identity)) continue;
    const std::string path = folder + e->d_name;
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() >= 0 && DeadRunsOwn(fd.get(), e->d_name, tag)) unlink(path.c_str());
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

// Linux's file systems that show the system as files (/proc, /sys and
// their kin): their files stat as regular files with no size, or a made-up
// one, and are views made as they are read, never files to convert or
// replace.
bool IsSystemFileSystem([[maybe_unused]] long type) {
#ifdef __linux__
  switch (type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case BPF_FS_MAGIC:
      return true;
  }
#endif
  return false;
}

// True when `path` reaches a process's stream rather than a file: a name
// under /dev/fd or /dev/std*, or anything on /proc or /sys
// (/proc/self/fd/1, /proc/PID/fd/N: the kernel reaches what the
// descriptor holds, a terminal, a pipe, or a log that must keep its lines).
bool IsStreamOrSystemFile(const std::string& path) {
  if (path.rfind("/dev/fd/", 0) == 0 || path == "/dev/stdin" || path == "/dev/stdout" || path == "/dev/stderr")
    return true;
#ifdef __linux__
  const std::string folder = SplitPath(path).first;
  struct statfs fs {};
  return statfs(folder.empty() ? "." : folder.c_str(), &fs) == 0 && IsSystemFileSystem(static_cast<long>(fs.f_type));
#else
  return false;
#endif
}

// Follows the target's symbolic links by their paths to the file they name
// (which may not exist yet).
Destination FollowLinks(const std::string& target) {
  Destination d;
  d.path = target;
  for (int links = 0;; ++links) {
    if (IsStreamOrSystemFile(d.path))
      throw Error(Say(Msg::FileCannotWrite, {Say(Msg::ReasonStreamOrSystemFile)}), target);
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

// ---------------------------------------------------------- temporary file

// The permission bits of a new file: 0666 less the umask.
mode_t UsualMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A file without a name in the folder (O_TMPFILE): no other process can
// open it by a name, swap it or write into it while the work goes on; the
// commit names it. None (-1) where the file system cannot make one, or
// where nothing could name it later (no /proc).
UniqueFd OpenUnnamed(const std::string& folder) {
#ifdef O_TMPFILE
  if (!TestWantsNamedTemporary() && access("/proc/self/fd", X_OK) == 0)
    return UniqueFd(open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
#else
  (void)folder;
#endif
  return UniqueFd();
}

// Renames without replacing anything; 0 or -1 with errno, as rename.
int RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
#endif
  if (access(to.c_str(), F_OK) == 0) {
    errno = EEXIST;
    return -1;
  }
  return rename(from.c_str(), to.c_str());
}

// A temporary file with a name for the whole run, where none without one
// can be made: created as 0600 under a fresh name, then given the name that
// holds its identity (files_internal.h). Registered for the interrupt
// handlers in *slot; its name in *path.
UniqueFd CreateNamed(const std::string& folder, const std::string& tag, int* slot, std::string* path,
                     const std::string& target) {
  const auto pid = static_cast<unsigned long long>(getpid());
  for (unsigned attempt = 0;; ++attempt) {
    const std::string fresh = folder + FreshTempName(tag, pid, attempt);
    const BlockedSignals blocked;
    UniqueFd fd(open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
      if (errno != EEXIST || attempt >= 100) throw Error(Say(Msg::FileCannotCreate, {SystemText(errno)}), target);
      continue;
    }
    struct stat st {};
    std::string named;
    if (fstat(fd.get(), &st) == 0) named = folder + TempName(tag, pid, st.st_ino);
    if (named.empty() || RenameNoReplace(fresh, named) != 0) {
      const int e = errno;
      unlink(fresh.c_str());
      throw Error(Say(Msg::FileCannotCreate, {SystemText(e)}), target);
    }
    *slot = RegisterTemp(named);
    *path = named;
    return fd;
  }
}

// True when `path` names the open temporary file itself (not a link, not
// another file put there), of `length` bytes when given.
bool IsOurFile(const std::string& path, const NativeFile& f, int64_t length = -1) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == f.dev && st.st_ino == f.ino &&
         (length < 0 || st.st_size == length);
}

// The target was checked before the work; what stands there now may be
// something else, and is not replaced: said as what it became.
void RefuseChangedTarget(const std::string& final_path, const std::string& target) {
  struct stat st {};
  if (lstat(final_path.c_str(), &st) != 0) return;  // gone: the output is a new file
  if (S_ISLNK(st.st_mode)) throw Error(Say(Msg::FileCannotReplace, {Say(Msg::ReasonBecameLink)}), target);
  if (S_ISDIR(st.st_mode)) throw Error(Say(Msg::FileCannotWrite, {Say(Msg::ReasonIsDirectory)}), target);
  if (!S_ISREG(st.st_mode)) throw Error(Say(Msg::FileCannotWrite, {Say(Msg::ReasonDevicePipeSocket)}), target);
}

// Names the file made without a name, beside the target, under the name
// that holds its identity.
std::string LinkUnnamed(const NativeFile& f, const std::string& folder, const std::string& target) {
  const std::string path = folder + TempName(f.tag, static_cast<unsigned long long>(getpid()), f.ino);
#ifdef O_TMPFILE
  if (linkat(f.fd.get(), "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return path;
  // Without the privilege that AT_EMPTY_PATH needs: through /proc.
  const std::string self = "/proc/self/fd/" + std::to_string(f.fd.get());
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return path;
#else
  errno = ENOSYS;  // never without a name where the system cannot make one
#endif
  throw Error(Say(Msg::FileCannotReplace, {SystemText(errno)}), target);
}

// Puts `from` in the place of `to` in one step. Where the file system can,
// the two are exchanged, so that the file replaced then stands at `from`
// and a commit found wrong can be undone: returns true then.
bool Replace(const std::string& from, const std::string& to, const std::string& target) {
#ifdef RENAME_EXCHANGE
  for (int tries = 0; tries < 4; ++tries) {
    struct stat st {};
    const unsigned flags = lstat(to.c_str(), &st) == 0 ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0) return flags == RENAME_EXCHANGE;
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) break;
    // The target came or went meanwhile: look again.
    if (errno != EEXIST && errno != ENOENT) throw Error(Say(Msg::FileCannotReplace, {SystemText(errno)}), target);
  }
#endif
  if (rename(from.c_str(), to.c_str()) != 0) throw Error(Say(Msg::FileCannotReplace, {SystemText(errno)}), target);
  return false;
}

// The commit proper: the checked temporary file at `temp` takes the place
// of `final_path`, and is then looked at there: it must be that very file,
// of `length` bytes. Another file put in its place in the meantime is
// refused; where the files were exchanged the target is put back.
void PutInPlace(const NativeFile& f, const std::string& temp, const std::string& final_path, int64_t length,
                const std::string& target) {
  const std::string swapped = Say(Msg::ReasonTempSwapped, {DisplayPath(temp)});
  if (!IsOurFile(temp, f, length)) throw Error(Say(Msg::FileCannotReplace, {swapped}), target);
  const bool exchanged = Replace(temp, final_path, target);
  if (!IsOurFile(final_path, f, length)) {
#ifdef RENAME_EXCHANGE
    if (exchanged && renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, final_path.c_str(), RENAME_EXCHANGE) == 0)
      throw Error(Say(Msg::FileCannotReplace, {swapped}), target);
#endif
    throw Error(Say(Msg::FileCannotReplace, {Say(Msg::ReasonTargetNotOurs, {DisplayPath(temp)})}), target);
  }
  // The file replaced, now at the temporary name.
  if (exchanged && unlink(temp.c_str()) != 0)
    WriteMessage(Say(Msg::WarningLine, {ToolName(), Say(Msg::TempLeft, {DisplayPath(temp), SystemText(errno)})}) +
                 "\n");
}

// Removes the temporary file when it is still ours (a file another process
// put at its name is left alone). Returns why it could not, or "".
std::string RemoveOwnTemp(const NativeFile& f, const std::string& temp) {
  if (temp.empty() || !IsOurFile(temp, f)) return {};
  return unlink(temp.c_str()) == 0 || errno == ENOENT ? std::string() : SystemText(errno);
}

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
#ifdef __linux__
  // /proc/cpuinfo and its kin: regular files whose size the system does not know.
  struct statfs fs {};
  if (fstatfs(fd, &fs) == 0 && files_detail::IsSystemFileSystem(static_cast<long>(fs.f_type)))
    throw Error(Say(Msg::FileCannotRead, {Say(Msg::ReasonUnknownSize)}), path);
#endif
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
  files_detail::NoteInput(st.st_dev, st.st_ino);
  file_ = std::move(file);
}

InputFile::~InputFile() = default;

// ---------------------------------------------------------- AtomicOutputFile

void CheckOutputPath(const std::string& target) {
  const files_detail::Destination d = files_detail::CheckedDestination(target);
  // The folder the temporary file goes into: there, and writable (creating
  // the file would say so only after the work).
  const std::string folder = files_detail::SplitPath(d.path).first;
  const char* f = folder.empty() ? "." : folder.c_str();
  struct stat st {};
  if (stat(f, &st) != 0) throw Error(Say(Msg::FileCannotCreate, {SystemText(errno)}), target);
  if (!S_ISDIR(st.st_mode)) throw Error(Say(Msg::FileCannotCreate, {SystemText(ENOTDIR)}), target);
  if (faccessat(AT_FDCWD, f, W_OK | X_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EROFS))
    throw Error(Say(Msg::FileCannotCreate, {SystemText(errno)}), target);
}

AtomicOutputFile::AtomicOutputFile(const std::string& target) : target_(target) {
  using namespace files_detail;
  const Destination d = CheckedDestination(target);
  final_ = d.path;
  InstallCleanupHandlers();
  const auto [folder, name] = SplitPath(final_);
  auto file = std::make_unique<NativeFile>();
  file->tag = NameTag(name, false);
  RemoveStaleTemps(folder, file->tag);
  file->fd = OpenUnnamed(folder);
  if (file->fd.get() < 0) file->fd = CreateNamed(folder, file->tag, &slot_, &temp_, target);
  const int fd = file->fd.get();
  // Held while the process lives: tells a later run that the file is not
  // left over (see RemoveStaleTemps).
  flock(fd, LOCK_EX | LOCK_NB);
  struct stat st {};
  if (fstat(fd, &st) != 0) throw Error(Say(Msg::FileCannotCreate, {SystemText(errno)}), target);
  file->dev = st.st_dev;
  file->ino = st.st_ino;
  // The replacement keeps the replaced file's permissions (given at the
  // commit: 0600 until then) and, when root replaces another user's file,
  // its owner. Where the file system has no such notions, the new file
  // keeps what it got.
  file->mode = d.exists ? d.st.st_mode & 0777 : UsualMode();
  if (d.exists && geteuid() == 0) (void)!fchown(fd, d.st.st_uid, d.st.st_gid);
  file_ = std::move(file);
}

void AtomicOutputFile::Commit() {
  using namespace files_detail;
  NativeFile& f = *file_;
  const int fd = f.fd.get();
  const uint64_t length = std::max(position_, end_);
  try {
    if (end_ < length && ftruncate(fd, static_cast<off_t>(length)) != 0)
      throw Error(Say(Msg::FileCannotWrite, {SystemText(errno)}), target_);
    fchmod(fd, f.mode);
    if (fsync(fd) != 0) throw Error(Say(Msg::FileCannotWrite, {SystemText(errno)}), target_);
    const BlockedSignals blocked;
    RefuseChangedTarget(final_, target_);
    if (temp_.empty()) {
      temp_ = LinkUnnamed(f, SplitPath(final_).first, target_);
      slot_ = RegisterTemp(temp_);
    }
    PutInPlace(f, temp_, final_, static_cast<int64_t>(length), target_);
    // Before the signals come through: their handler must not touch it now.
    UnregisterTemp(slot_);
    slot_ = -1;
  } catch (const Error& e) {
    // Said now, with the error, when the temporary file cannot go.
    const std::string left = RemoveOwnTemp(f, temp_);
    if (left.empty()) throw;
    const std::string note = Say(Msg::TempLeft, {DisplayPath(temp_), left});
    temp_.clear();  // said here: the destructor does not try again
    throw Error(Say(Msg::AndThen, {e.what(), note}), e.Path());
  }
  committed_ = true;
  (void)f.fd.Close();
}

AtomicOutputFile::~AtomicOutputFile() {
  if (!committed_ && file_) {
    const std::string left = files_detail::RemoveOwnTemp(*file_, temp_);
    if (!left.empty())
      WriteMessage(Say(Msg::WarningLine, {ToolName(), Say(Msg::TempLeft, {DisplayPath(temp_), left})}) + "\n");
  }
  file_.reset();
  files_detail::UnregisterTemp(slot_);
}

// ---------------------------------------------------------------- identity

std::string SystemErrorText(long code) { return files_detail::SystemText(static_cast<int>(code)); }

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace quarvel::common

#endif  // !_WIN32
