// The portable part of files.h: memory sources and sinks, the loops that
// read and write through a platform's NativeFile, holes for runs of zeros,
// the temporary names and the interrupt clean-up table. What a system does
// lies in files_posix.cpp and files_win.cpp (see files_internal.h).
#include "common/files.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "common/bytes.h"
#include "common/error.h"
#include "common/files_internal.h"
#include "common/messages.h"

namespace quarvel::common {
namespace files_detail {

// ------------------------------------------------------- temporary names

namespace {

char HexDigit(unsigned v) { return "0123456789abcdef"[v & 15]; }

// Prepends digits low first and pads with leading zeros: Hex(0x1a, 1) is "1a", and Hex(0, 8) is
// "00000000".
std::string Hex(unsigned long long v, int min_digits) {
  std::string s;
  do {
    s.insert(s.begin(), HexDigit(static_cast<unsigned>(v)));
    v >>= 4;
  } while (v || static_cast<int>(s.size()) < min_digits);
  return s;
}

}  // namespace

// Hashes each byte by xor and then multiply, upper-casing a..z first when fold_case is set. The
// 32-bit result becomes eight hex digits, so names that differ only in case give one tag on a
// case-folding file system.
std::string NameTag(const std::string& name, bool fold_case) {
  uint32_t h = 2166136261u;
  for (char c : name) {
    if (fold_case && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    h ^= static_cast<uint8_t>(c);
    h *= 16777619u;
  }
  return Hex(h, 8);
}

std::string TempName(const std::string& tag, unsigned long long pid, unsigned long long identity) {
  return kTempPrefix + tag + "-" + Hex(pid, 1) + "-" + Hex(identity, 1) + kTempSuffix;
}

// The "new" before the attempt number is not a hex digit, so ParseTempName never returns an
// identity for such a name.
std::string FreshTempName(const std::string& tag, unsigned long long pid, unsigned attempt) {
  return kTempPrefix + tag + "-" + Hex(pid, 1) + "-new" + std::to_string(attempt) + kTempSuffix;
}

namespace {

// text as a hex number of 1 to 16 lower-case digits; false for anything else.
bool ParseHex(const std::string& text, unsigned long long* value) {
  // Sixteen digits is the most a 64-bit value holds, so v cannot overflow. Upper-case digits are
  // refused: "1f" gives 31, but "1F" fails.
  if (text.empty() || text.size() > 16) return false;
  unsigned long long v = 0;
  for (const char c : text) {
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return false;
    v = v << 4 | static_cast<unsigned>(d);
  }
  *value = v;
  return true;
}

}  // namespace

bool ParseTempName(const std::string& name, const std::string& tag, unsigned long long* identity) {
  const std::string head = kTempPrefix + tag + "-";
  const size_t suffix = sizeof kTempSuffix - 1;
  // At least three characters must lie between head and suffix, the shortest "P-I". The name
  // splits at its first dash and only the identity part is returned.
  if (name.size() < head.size() + 3 + suffix || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - suffix, suffix, kTempSuffix) != 0)
    return false;
  const std::string middle = name.substr(head.size(), name.size() - head.size() - suffix);  // PPPP-IIII
  const size_t dash = middle.find('-');
  unsigned long long pid = 0;
  return dash != std::string::npos && ParseHex(middle.substr(0, dash), &pid) &&
         ParseHex(middle.substr(dash + 1), identity);
}

// ----------------------------------------------------------------- inputs

namespace {

struct InputIdentity {
  unsigned long long volume = 0, index = 0;
};
constexpr size_t kInputsKept = 8;
// A ring of the last kInputsKept files noted, keyed by volume and index. IsInput scans only the
// filled entries, min(count, 8).
InputIdentity g_inputs[kInputsKept];
size_t g_input_count = 0;
std::mutex g_inputs_mutex;

}  // namespace

void NoteInput(unsigned long long volume, unsigned long long index) {
  std::lock_guard<std::mutex> lock(g_inputs_mutex);
  // A converter reads one or two files; past the table, the oldest goes.
  g_inputs[g_input_count++ % kInputsKept] = {volume, index};
}

bool IsInput(unsigned long long volume, unsigned long long index) {
  std::lock_guard<std::mutex> lock(g_inputs_mutex);
  for (size_t i = 0; i < std::min(g_input_count, kInputsKept); ++i)
    if (g_inputs[i].volume == volume && g_inputs[i].index == index) return true;
  return false;
}

// ------------------------------------------------ interrupt clean-up table

namespace {

constexpr size_t kCleanupPathMax = 4096;
// Fixed arrays with no allocation, so a signal or console handler can walk them through
// ForEachRegisteredTemp without the mutex.
char g_cleanup_path[kCleanupSlots][kCleanupPathMax];
std::atomic<bool> g_cleanup_active[kCleanupSlots];
std::mutex g_cleanup_mutex;  // taken by Register/Unregister only (never by handlers)

}  // namespace

int RegisterTemp(const std::string& path) {
  // Returns -1 when the path would not fit with its terminator, or when every slot is taken. The
  // file then goes unregistered.
  if (path.size() >= kCleanupPathMax) return -1;
  std::lock_guard<std::mutex> lock(g_cleanup_mutex);
  for (int i = 0; i < kCleanupSlots; ++i) {
    if (!g_cleanup_active[i].load()) {
      std::memcpy(g_cleanup_path[i], path.c_str(), path.size() + 1);
      // Set only after the path is fully copied, so a handler that sees the flag reads a whole
      // path.
      g_cleanup_active[i].store(true);
      return i;
    }
  }
  return -1;
}

void UnregisterTemp(int slot) {
  // Accepts RegisterTemp's -1, so callers need not check it first.
  if (slot < 0) return;
  std::lock_guard<std::mutex> lock(g_cleanup_mutex);
  g_cleanup_active[slot].store(false);
}

void ForEachRegisteredTemp(void (*remove)(int slot, const char* path)) {
  for (int i = 0; i < kCleanupSlots; ++i) {
    if (g_cleanup_active[i].load()) remove(i, g_cleanup_path[i]);
  }
}

}  // namespace files_detail

using files_detail::ReadSome;
using files_detail::WriteSome;

namespace {

constexpr size_t kPage = 4096;

}  // namespace

// ---------------------------------------------------------------- sources

void InputFile::ReadAt(uint64_t offset, void* buffer, size_t n) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (n > 0) {
    // ReadSome may return fewer bytes than asked. A return of 0 means the file ended before n
    // bytes were read.
    const size_t got = ReadSome(*file_, offset, p, n, path_);
    if (got == 0) throw Error(Say(Msg::FileUnexpectedEnd), path_);
    p += got;
    offset += got;
    n -= got;
  }
}

void MemorySource::ReadAt(uint64_t offset, void* buffer, size_t n) {
  // Written as two comparisons so that offset + n cannot overflow.
  if (offset > size_ || n > size_ - offset) throw Error(Say(Msg::FileUnexpectedEnd), name_);
  if (n) std::memcpy(buffer, data_ + offset, n);
}

// ---------------------------------------------------------------- sinks

void ByteSink::ReadBack(uint64_t, void*, size_t) { throw Error(Say(Msg::FileCannotReadBack), Path()); }

void MemorySink::Write(const void* data, size_t n) {
  auto* p = static_cast<const uint8_t*>(data);
  data_.insert(data_.end(), p, p + n);
}

void MemorySink::WriteAt(uint64_t offset, const void* data, size_t n) {
  // Growing by resize fills any gap before offset with zeros.
  if (offset + n > data_.size()) data_.resize(offset + n);
  if (n) std::memcpy(data_.data() + offset, data, n);
}

void MemorySink::ReadBack(uint64_t offset, void* buffer, size_t n) {
  if (offset > data_.size() || n > data_.size() - offset) throw Error(Say(Msg::FileUnexpectedEnd), name_);
  if (n) std::memcpy(buffer, data_.data() + offset, n);
}

void AtomicOutputFile::Write(const void* data, size_t n) {
  // Appends; whole 4 KiB pages of zeros beyond everything written so far
  // become holes instead of writes.
  auto* p = static_cast<const uint8_t*>(data);
  size_t run = 0;  // start of the pending run of bytes to write
  size_t i = 0;
  while (i < n) {
    uint64_t off = position_ + i;
    // Each step ends at the next page boundary, so only aligned whole pages are tested as holes.
    // With position_ = 100, the first step is 3996 bytes and cannot become a hole.
    size_t step = std::min<size_t>(n - i, kPage - static_cast<size_t>(off % kPage));
    // Only beyond end_ can a page be skipped. Below it the file may already hold data that zeros
    // must overwrite.
    if (step == kPage && off >= end_ && IsAllZero(p + i, kPage)) {
      // Flushes the bytes pending before the zero page. With position_ = 0, end_ = 0 and 8192 zero
      // bytes, both pages are skipped, nothing is written, and position_ becomes 8192.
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

void AtomicOutputFile::WriteRaw(uint64_t offset, const uint8_t* p, size_t n) {
  if (n == 0) return;
  // end_ grows only with real writes, so trailing holes leave it behind position_.
  end_ = std::max(end_, offset + n);
  while (n > 0) {
    const size_t done = WriteSome(*file_, offset, p, n, target_);
    p += done;
    offset += done;
    n -= done;
  }
}

void AtomicOutputFile::ReadBack(uint64_t offset, void* buffer, size_t n) {
  // position_ covers trailing holes that end_ does not.
  const uint64_t length = std::max(position_, end_);
  if (offset > length || n > length - offset) throw Error(Say(Msg::FileUnexpectedEnd), target_);
  auto* p = static_cast<uint8_t*>(buffer);
  while (n > 0) {
    const size_t got = ReadSome(*file_, offset, p, n, target_);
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

void RefuseSameFile(const std::string& in, const std::string& out) {
  // The string test catches the plain case before asking the platform whether two different names
  // reach one file. The UsageError gives exit code 2.
  if (in == out || SameFile(in, out)) throw UsageError(Say(Msg::SameFile) + " (" + DisplayPath(out) + ")");
}

}  // namespace quarvel::common
