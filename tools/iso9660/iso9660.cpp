#include "iso9660/iso9660.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "common/bytes.h"

namespace quarvel::iso9660 {
namespace {

// Both-endian fields are read from their little-endian half.
using common::LoadLE32;

// The fixed part of a directory record up to its name.
constexpr std::size_t kRecordHeader = 33;
constexpr std::size_t kRootRecordOffset = 156;
constexpr std::uint8_t kFlagDirectory = 0x02;
// Descriptors looked at from sector 16 on before giving up on finding the
// primary one; real images have two to four.
constexpr std::uint32_t kMaxDescriptors = 32;

struct Record {
  std::uint32_t extent;
  std::uint32_t length;
  bool is_directory;
  std::string_view name;  // raw identifier bytes
};

// The file name as a user reads it: ";1" dropped, a trailing dot of a name
// without extension dropped, control bytes shown as '?'.
std::string DisplayName(std::string_view raw) {
  if (auto semicolon = raw.find(';'); semicolon != std::string_view::npos) raw = raw.substr(0, semicolon);
  if (raw.size() > 1 && raw.back() == '.') raw.remove_suffix(1);
  std::string name(raw);
  for (char& c : name) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || c == '/') c = '?';
  }
  return name;
}

bool InsideImage(std::uint32_t extent, std::uint32_t length, std::uint64_t image_size) {
  return std::uint64_t(extent) * kSectorSize + length <= image_size;
}

class Walker {
 public:
  Walker(std::uint64_t image_size, const ReadFunction& read, const WalkLimits& limits)
      : image_size_(image_size), read_(read), limits_(limits) {}

  WalkResult Run() {
    Record root;
    if (!FindRoot(root)) return std::move(result_);
    result_.has_file_system = true;
    if (!Hold(1)) return std::move(result_);
    pending_.push_back({root.extent, root.length, std::string(), 0, kNoParent});
    while (!pending_.empty() && !result_.limit_reached) {
      Directory dir = std::move(pending_.back());
      pending_.pop_back();
      held_ -= dir.path.size();
      WalkDirectory(dir);
    }
    return std::move(result_);
  }

 private:
  static constexpr std::size_t kNoParent = SIZE_MAX;

  struct Directory {
    std::uint32_t extent;
    std::uint32_t length;
    std::string path;
    unsigned depth;
    std::size_t parent;  // index in walked_ of the directory holding it
  };

  // A directory walked: its extent and the directory it was found in, so
  // that a record naming one of its own ancestors (a loop) can be told from
  // a second record naming a directory already walked elsewhere (shared).
  struct Walked {
    std::uint32_t extent;
    std::size_t parent;
  };

  bool IsAncestor(std::uint32_t extent, std::size_t parent) const {
    for (std::size_t at = parent; at != kNoParent; at = walked_[at].parent) {
      if (walked_[at].extent == extent) return true;
    }
    return false;
  }

  bool ReadSector(std::uint64_t sector, std::array<std::uint8_t, kSectorSize>& out) {
    if ((sector + 1) * kSectorSize > image_size_) return false;
    return read_(sector * kSectorSize, out);
  }

  bool FindRoot(Record& root) {
    std::array<std::uint8_t, kSectorSize> sector;
    for (std::uint32_t s = kVolumeDescriptorSector; s < kVolumeDescriptorSector + kMaxDescriptors; ++s) {
      if (!ReadSector(s, sector)) return false;
      if (std::memcmp(sector.data() + 1, "CD001", 5) != 0) return false;
      if (sector[0] == 255) return false;
      if (sector[0] != 1) continue;
      const std::uint8_t* r = sector.data() + kRootRecordOffset;
      if (r[0] < 34) return false;
      root = {LoadLE32(r + 2), LoadLE32(r + 10), true, {}};
      return root.length > 0 && InsideImage(root.extent, root.length, image_size_);
    }
    return false;
  }

  // Accounts for path text about to be held; false (and the walk stops)
  // once a limit is passed.
  bool Hold(std::size_t path_bytes) {
    if (++entries_ > limits_.max_entries || held_ + path_bytes > limits_.max_path_bytes) {
      result_.limit_reached = true;
      return false;
    }
    held_ += path_bytes;
    return true;
  }

  void WalkDirectory(const Directory& dir) {
    if (!InsideImage(dir.extent, dir.length, image_size_)) {
      ++result_.skipped_branches;
      return;
    }
    if (!visited_.insert(dir.extent).second) {
      // A loop back to a directory on the way here is damage; another
      // record of a directory walked elsewhere is sharing, which some
      // authoring tools do: its files are listed once.
      if (IsAncestor(dir.extent, dir.parent)) ++result_.skipped_branches;
      return;
    }
    const std::size_t self = walked_.size();
    walked_.push_back({dir.extent, dir.parent});
    std::vector<Directory> children;
    std::array<std::uint8_t, kSectorSize> sector;
    const std::uint64_t sectors = (std::uint64_t(dir.length) + kSectorSize - 1) / kSectorSize;
    bool damaged = false;
    for (std::uint64_t i = 0; i < sectors && !damaged && !result_.limit_reached; ++i) {
      if (++sectors_read_ > limits_.max_directory_sectors) {
        result_.limit_reached = true;
        break;
      }
      if (!ReadSector(dir.extent + i, sector)) {
        damaged = true;
        break;
      }
      // The directory's data ends at its length, which may fall inside its
      // last sector.
      const std::size_t end = std::min<std::uint64_t>(kSectorSize, dir.length - i * kSectorSize);
      std::size_t pos = 0;
      while (pos < end && sector[pos] != 0) {
        const std::size_t length = sector[pos];
        const std::uint8_t* r = sector.data() + pos;
        if (length < kRecordHeader + 1 || pos + length > end || kRecordHeader + r[32] > length) {
          damaged = true;
          break;
        }
        Record record{LoadLE32(r + 2), LoadLE32(r + 10), (r[25] & kFlagDirectory) != 0,
                      std::string_view(reinterpret_cast<const char*>(r + kRecordHeader), r[32])};
        pos += length;
        if (record.name.size() == 1 && (record.name[0] == '\0' || record.name[0] == '\1')) continue;
        if (!Take(dir, self, record, children)) break;
      }
    }
    if (damaged) ++result_.skipped_branches;
    // Children go on the stack last first, so the walk lists them in order.
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending_.push_back(std::move(*it));
  }

  bool Take(const Directory& dir, std::size_t self, const Record& record, std::vector<Directory>& children) {
    std::string path = dir.path + "/" + DisplayName(record.name);
    if (record.is_directory) {
      if (dir.depth + 1 > limits_.max_depth) {
        ++result_.skipped_branches;
        return true;
      }
      if (!Hold(path.size())) return false;
      children.push_back({record.extent, record.length, std::move(path), dir.depth + 1, self});
      return true;
    }
    if (record.length == 0) return true;  // no bytes, no sectors
    if (!InsideImage(record.extent, record.length, image_size_)) {
      ++result_.skipped_branches;
      return true;
    }
    if (!Hold(path.size())) return false;
    result_.files.push_back({std::move(path), record.extent, record.length});
    return true;
  }

  std::uint64_t image_size_;
  const ReadFunction& read_;
  WalkLimits limits_;
  WalkResult result_;
  std::vector<Directory> pending_;
  std::unordered_set<std::uint32_t> visited_;
  std::vector<Walked> walked_;
  std::uint64_t sectors_read_ = 0;
  std::size_t entries_ = 0;
  std::size_t held_ = 0;
};

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  text = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

WalkResult Walk(std::uint64_t image_size, const ReadFunction& read, const WalkLimits& limits) {
  return Walker(image_size, read, limits).Run();
}

WalkResult WalkBytes(std::span<const std::uint8_t> image, const WalkLimits& limits) {
  ReadFunction read = [image](std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset > image.size() || image.size() - offset < out.size()) return false;
    std::memcpy(out.data(), image.data() + offset, out.size());
    return true;
  };
  return Walk(image.size(), read, limits);
}

MediaKind KindOfName(std::string_view name) {
  if (auto semicolon = name.find(';'); semicolon != std::string_view::npos) name = name.substr(0, semicolon);
  if (EndsWithNoCase(name, ".PMF")) return MediaKind::Video;
  for (std::string_view audio : {".AT3", ".OMA", ".AA3"}) {
    if (EndsWithNoCase(name, audio)) return MediaKind::Audio;
  }
  return MediaKind::Other;
}

}  // namespace quarvel::iso9660
