/*
 * Reads and writes whole files by 8-bit path, with a Windows version using CreateFileA and a POSIX
 * one using stdio, both behind the same Read and Write. Read gives an empty string for a file it
 * cannot open, so a missing file and an empty one read alike. Write creates or truncates the file
 * and throws std::runtime_error naming the path on failure. The public functions only convert
 * between std::string and Bytes.
 */
#include "support/files.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include "platform/win/handles.h"
#else
#include <sys/stat.h>
#endif

namespace quarvel::test {
namespace {

#ifdef _WIN32
win::UniqueHandle Open(const std::string& path, bool write) {
  // Reading shares read, write and delete access, so a file another process still holds open can
  // be read. Writing shares nothing and always truncates.
  return win::UniqueHandle(write ? CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)
                                 : CreateFileA(path.c_str(), GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, 0, nullptr));
}

std::string Read(const std::string& path) {
  std::string bytes;
  const win::UniqueHandle file = Open(path, false);
  if (!file) return bytes;
  char buffer[1 << 16];
  DWORD n = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  return bytes;
}

void Write(const std::string& path, const void* data, size_t size) {
  const win::UniqueHandle file = Open(path, true);
  DWORD n = 0;
  // When size is 0, nothing is written, which leaves the file truncated to empty.
  if (!file || (size > 0 && (!WriteFile(file.get(), data, static_cast<DWORD>(size), &n, nullptr) || n != size)))
    throw std::runtime_error("cannot write " + path);
}
#else
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string Read(const std::string& path) {
  std::string bytes;
  const File file(std::fopen(path.c_str(), "rb"));
  if (!file) return bytes;
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, n);
  return bytes;
}

void Write(const std::string& path, const void* data, size_t size) {
  // Closed by hand through release(), so a failed final flush also throws and the deleter does not
  // close the file a second time.
  File file(std::fopen(path.c_str(), "wb"));
  // An empty vector's data() may be null: fwrite is given nothing then.
  if (!file || (size > 0 && std::fwrite(data, 1, size, file.get()) != size) || std::fclose(file.release()) != 0)
    throw std::runtime_error("cannot write " + path);
}
#endif

}  // namespace

Bytes ReadBytes(const std::string& path) {
  const std::string bytes = Read(path);
  return Bytes(bytes.begin(), bytes.end());
}

std::string ReadText(const std::string& path) { return Read(path); }

void WriteBytes(const std::string& path, const Bytes& data) { Write(path, data.data(), data.size()); }

void WriteText(const std::string& path, const std::string& text) { Write(path, text.data(), text.size()); }

bool Exists(const std::string& path) {
#ifdef _WIN32
  // Any attributes at all, file or folder, count as existing.
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  struct stat st {};
  // lstat does not follow symbolic links, so a link whose target is missing still counts as
  // existing.
  return lstat(path.c_str(), &st) == 0;
#endif
}

}  // namespace quarvel::test
