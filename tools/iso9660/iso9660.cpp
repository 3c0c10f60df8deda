#include "tools/iso9660/iso9660.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_set>

namespace quarvel::iso9660 {
namespace {

std::uint32_t ReadU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The fixed part of a directory record up to its name.
constexpr std::size_t kRecordHeader = 33;
constexpr std::size_t kRootRecordOffset = 156;
constexpr std::uint8_t kFlagDirectory = 0x02;
// Descriptors looked at from sector 16 on before giving up on finding the
// primary one; real images have two to four.
constexpr std::uint32_t kMaxDescriptors = 32;

struct Record {
  std::uint32_t Extent;
  std::uint32_t Length;
  bool IsDirectory;
  std::string_view Name;  // raw identifier bytes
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

bool InsideImage(std::uint32_t extent, std::uint32_t length, std::uint64_t imageSize) {
  return std::uint64_t(extent) * kSectorSize + length <= imageSize;
}

class Walker {
 public:
  Walker(std::uint64_t imageSize, const ReadFunction& read, const WalkLimits& limits)
      : imageSize_(imageSize), read_(read), limits_(limits) {}

  WalkResult Run() {
    Record root;
    if (!FindRoot(root)) return std::move(result_);
    result_.HasFileSystem = true;
    if (!Hold(1)) return std::move(result_);
    pending_.push_back({root.Extent, root.Length, std::string(), 0, kNoParent});
    while (!pending_.empty() && !result_.LimitReached) {
      Directory dir = std::move(pending_.back());
      pending_.pop_back();
      held_ -= dir.Path.size();
      WalkDirectory(dir);
    }
    return std::move(result_);
  }

 private:
  static constexpr std::size_t kNoParent = SIZE_MAX;

  struct Directory {
    std::uint32_t Extent;
    std::uint32_t Length;
    std::string Path;
    unsigned Depth;
    std::size_t Parent;  // index in walked_ of the directory holding it
  };

  // A directory walked: its extent and the directory it was found in, so
  // that a record naming one of its own ancestors (a loop) can be told from
  // a second record naming a directory already walked elsewhere (shared).
  struct Walked {
    std::uint32_t Extent;
    std::size_t Parent;
  };

  bool IsAncestor(std::uint32_t extent, std::size_t parent) const {
    for (std::size_t at = parent; at != kNoParent; at = walked_[at].Parent) {
      if (walked_[at].Extent == extent) return true;
    }
    return false;
  }

  bool ReadSector(std::uint64_t sector, std::array<std::uint8_t, kSectorSize>& out) {
    if ((sector + 1) * kSectorSize > imageSize_) return false;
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
      root = {ReadU32(r + 2), ReadU32(r + 10), true, {}};
      return root.Length > 0 && InsideImage(root.Extent, root.Length, imageSize_);
    }
    return false;
  }

  // Accounts for path text about to be held; false (and the walk stops)
  // once a limit is passed.
  bool Hold(std::size_t pathBytes) {
    if (++entries_ > limits_.MaxEntries || held_ + pathBytes > limits_.MaxPathBytes) {
      result_.LimitReached = true;
      return false;
    }
    held_ += pathBytes;
    return true;
  }

  void WalkDirectory(const Directory& dir) {
    if (!InsideImage(dir.Extent, dir.Length, imageSize_)) {
      ++result_.SkippedBranches;
      return;
    }
    if (!visited_.insert(dir.Extent).second) {
      // A loop back to a directory on the way here is damage; another
      // record of a directory walked elsewhere is sharing, which some
      // authoring tools do: its files are listed once.
      if (IsAncestor(dir.Extent, dir.Parent)) ++result_.SkippedBranches;
      return;
    }
    const std::size_t self = walked_.size();
    walked_.push_back({dir.Extent, dir.Parent});
    std::vector<Directory> children;
    std::array<std::uint8_t, kSectorSize> sector;
    const std::uint64_t sectors = (std::uint64_t(dir.Length) + kSectorSize - 1) / kSectorSize;
    bool damaged = false;
    for (std::uint64_t i = 0; i < sectors && !damaged && !result_.LimitReached; ++i) {
      if (++sectorsRead_ > limits_.MaxDirectorySectors) {
        result_.LimitReached = true;
        break;
      }
      if (!ReadSector(dir.Extent + i, sector)) {
        damaged = true;
        break;
      }
      // The directory's data ends at its length, which may fall inside its
      // last sector.
      const std::size_t end = std::min<std::uint64_t>(kSectorSize, dir.Length - i * kSectorSize);
      std::size_t pos = 0;
      while (pos < end && sector[pos] != 0) {
        const std::size_t length = sector[pos];
        const std::uint8_t* r = sector.data() + pos;
        if (length < kRecordHeader + 1 || pos + length > end || kRecordHeader + r[32] > length) {
          damaged = true;
          break;
        }
        Record record{ReadU32(r + 2), ReadU32(r + 10), (r[25] & kFlagDirectory) != 0,
                      std::string_view(reinterpret_cast<const char*>(r + kRecordHeader), r[32])};
        pos += length;
        if (record.Name.size() == 1 && (record.Name[0] == '\0' || record.Name[0] == '\1')) continue;
        if (!Take(dir, self, record, children)) break;
      }
    }
    if (damaged) ++result_.SkippedBranches;
    // Children go on the stack last first, so the walk lists them in order.
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending_.push_back(std::move(*it));
  }

  bool Take(const Directory& dir, std::size_t self, const Record& record, std::vector<Directory>& children) {
    std::string path = dir.Path + "/" + DisplayName(record.Name);
    if (record.IsDirectory) {
      if (dir.Depth + 1 > limits_.MaxDepth) {
        ++result_.SkippedBranches;
        return true;
      }
      if (!Hold(path.size())) return false;
      children.push_back({record.Extent, record.Length, std::move(path), dir.Depth + 1, self});
      return true;
    }
    if (record.Length == 0) return true;  // no bytes, no sectors
    if (!InsideImage(record.Extent, record.Length, imageSize_)) {
      ++result_.SkippedBranches;
      return true;
    }
    if (!Hold(path.size())) return false;
    result_.Files.push_back({std::move(path), record.Extent, record.Length});
    return true;
  }

  std::uint64_t imageSize_;
  const ReadFunction& read_;
  WalkLimits limits_;
  WalkResult result_;
  std::vector<Directory> pending_;
  std::unordered_set<std::uint32_t> visited_;
  std::vector<Walked> walked_;
  std::uint64_t sectorsRead_ = 0;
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

WalkResult Walk(std::uint64_t imageSize, const ReadFunction& read, const WalkLimits& limits) {
  return Walker(imageSize, read, limits).Run();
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
