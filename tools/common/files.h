// Files for the converters: reading the input, writing the output safely,
// telling whether two paths name one file. Portable declarations; the code
// is in files.cpp (portable), files_posix.cpp and files_win.cpp (see
// files_internal.h).
//
// Paths are 8-bit strings passed to the system as they are (the ANSI code
// page on Windows). Every failure throws common::Error with a short
// description and the path of the file it concerns, e.g.
//     Error("cannot open: no such file", "D:\\game.iso")
// so that the tool reports "ciso: error: cannot open: no such file (D:\game.iso)".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quarvel::common {

namespace files_detail {
struct NativeFile;  // the open file a platform part owns
}

// Something to read from at any offset: a file, or memory in tests and
// fuzz targets.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Reads exactly n bytes at offset. Throws Error("unexpected end of file")
  // when fewer are there, Error("cannot read: ...") when the system fails.
  virtual void ReadAt(uint64_t offset, void* buffer, size_t n) = 0;
  // The name used in error messages.
  virtual const std::string& Path() const = 0;
};

// Something to write the output to. Write appends; WriteAt overwrites or
// extends at an absolute offset (used to fill in an index written ahead of
// the data). Position() is the end of what Write has appended so far.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Write(const void* data, size_t n) = 0;
  virtual void WriteAt(uint64_t offset, const void* data, size_t n) = 0;
  virtual uint64_t Position() const = 0;
  virtual const std::string& Path() const = 0;
  // Reads back n bytes of what was written, for verification before the
  // output is committed. Sinks that keep nothing throw Error.
  virtual void ReadBack(uint64_t offset, void* buffer, size_t n);
};

// An input file, opened for reading (shared with other readers). It must
// have a size known before reading: a regular file (or, natively, a block
// device). Throws Error("cannot open: no such file" / "permission denied" /
// "is a directory" / ...) naming the path; Error("cannot read: not a file of
// known size") for a pipe, socket or character device (/dev/zero, CON, NUL),
// without waiting for a writer, and for the files of /proc, /sys and their
// kin (regular files whose size the system does not know); "-" is refused,
// not read as standard input.
class InputFile final : public ByteSource {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  uint64_t Size() const override { return size_; }
  void ReadAt(uint64_t offset, void* buffer, size_t n) override;
  const std::string& Path() const override { return path_; }

 private:
  std::string path_;
  uint64_t size_ = 0;
  std::unique_ptr<files_detail::NativeFile> file_;
};

// The output of a conversion, written to a new temporary file beside the
// target (same folder, so the final rename stays on one file system).
// Commit() flushes it to disk and puts that very file in the target's
// place; until then the target is untouched. Destroying it uncommitted (an
// error, an exception) removes the temporary file. While it exists, Ctrl+C,
// closing the console window (Windows) and SIGINT/SIGTERM/SIGHUP/SIGQUIT
// (POSIX) remove the temporary file before the process ends (on POSIX by
// the same signal, on Windows with exit code 130).
//
// No other process can change what is committed: natively the temporary
// file has no name at all until the commit (O_TMPFILE, where the file
// system can), else it is mode 0600; on Windows it is open sharing nothing
// but reads, and the commit renames it through that handle. At the commit
// the file found at the target is checked to be the temporary file itself,
// of its full length; another file put in its place is refused, and where
// the two could be exchanged in one step the target is put back as it was.
//
// The temporary name is short (".qv-<8 hex digits from the target's
// name>-<process id>-<the file's own identity>.tmp", files_internal.h), so
// any target name that fits has room beside it. Such a file of the same
// target that a run now gone left (killed outright, a power cut) is removed
// when the next one is created, when it can be proven a dead run's own: its
// name holds its identity, nobody holds it (a writer holds its lock, or on
// Windows keeps it open), and it is no input of this process.
//
// A target that is a symbolic link is followed: the file it names (which
// may not exist yet) is replaced, beside itself, and the link stays. An
// existing target that is not a regular file (a device, a named pipe, a
// socket; on Windows also device names such as CON, NUL, COM1, COM¹), that
// is read-only, that is "-", or that reaches a stream of a process
// (/dev/stdout, /dev/fd/N, /proc/PID/fd/N, or anything on /proc or /sys)
// is refused before anything is written; one that
// became something else during the work (a link, a folder) is refused at
// the commit, said as what it became. The replacement keeps the replaced
// file's permission bits; a new file gets the usual ones (0666 less the
// umask).
//
// Runs of zero bytes of 4 KiB and more, aligned to 4 KiB in the file, are
// not written but left as holes (sparse where the file system can);
// Commit() sets the final length, so the file reads back exactly.
//
// Errors: Error("cannot create: ...", target), Error("cannot write: disk
// full", target), Error("cannot replace: ...", target), Error("cannot
// write: is a directory", target) when the target is a folder,
// Error("cannot write: not a regular file ...", target), Error("cannot
// replace: access denied (read-only file)", target). A temporary file that
// cannot be removed is named: in the error of a failed commit, or in a
// warning when the output is abandoned.
class AtomicOutputFile final : public ByteSink {
 public:
  explicit AtomicOutputFile(const std::string& target);
  ~AtomicOutputFile() override;
  AtomicOutputFile(const AtomicOutputFile&) = delete;
  AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

  void Write(const void* data, size_t n) override;
  void WriteAt(uint64_t offset, const void* data, size_t n) override;
  uint64_t Position() const override { return position_; }
  const std::string& Path() const override { return target_; }
  // From the temporary file; holes read as zeros.
  void ReadBack(uint64_t offset, void* buffer, size_t n) override;

  // Flush to disk, put the file in the target's place and make sure it
  // stands there. After this the file is the target's; the destructor
  // leaves it alone.
  void Commit();

 private:
  void WriteRaw(uint64_t offset, const uint8_t* data, size_t n);

  std::string target_;
  std::string final_;  // the file replaced: the target, or the file its links name
  std::string temp_;  // the temporary file's name; empty while it has none
  std::unique_ptr<files_detail::NativeFile> file_;  // the temporary file, open until Commit()
  int slot_ = -1;           // entry in the interrupt-cleanup table
  uint64_t position_ = 0;   // logical end of the appended data
  uint64_t end_ = 0;        // largest offset actually written, plus one
  bool committed_ = false;
};

// The checks AtomicOutputFile makes on its target, and that its folder is
// there (and, natively, writable), for a caller to refuse an unusable
// output before it starts any work. Throws what the constructor throws for
// it; creates nothing.
void CheckOutputPath(const std::string& target);

// A sink in memory (tests, fuzz targets, small outputs).
class MemorySink final : public ByteSink {
 public:
  explicit MemorySink(std::string name = "memory") : name_(std::move(name)) {}
  void Write(const void* data, size_t n) override;
  void WriteAt(uint64_t offset, const void* data, size_t n) override;
  void ReadBack(uint64_t offset, void* buffer, size_t n) override;
  uint64_t Position() const override { return data_.size(); }
  const std::string& Path() const override { return name_; }
  const std::vector<uint8_t>& Data() const { return data_; }

 private:
  std::string name_;
  std::vector<uint8_t> data_;
};

// A source in memory; it does not own the bytes.
class MemorySource final : public ByteSource {
 public:
  MemorySource(const void* data, size_t size, std::string name = "memory")
      : data_(static_cast<const uint8_t*>(data)), size_(size), name_(std::move(name)) {}
  uint64_t Size() const override { return size_; }
  void ReadAt(uint64_t offset, void* buffer, size_t n) override;
  const std::string& Path() const override { return name_; }

 private:
  const uint8_t* data_;
  size_t size_;
  std::string name_;
};

// The system's error `code` (errno natively, GetLastError() on Windows) as
// the reason of a message in the user's language; the common ones have a
// text of their own in both languages.
std::string SystemErrorText(long code);

// True when both paths name one existing file, however spelled (relative
// or absolute, other case on Windows, "..", links): compares the file's
// identity (device and inode; volume serial and file index on Windows),
// not the text. False when either does not exist. On Windows this is the
// window's file identity too (platform/win/file_identity.h).
bool SameFile(const std::string& a, const std::string& b);

// Throws UsageError("input and output are the same file (out)") when the
// two paths are one text or one file: the command line names one file
// twice.
void RefuseSameFile(const std::string& in, const std::string& out);

}  // namespace quarvel::common
