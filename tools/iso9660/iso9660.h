// A careful walker over the ISO 9660 file system of a disc image: it lists
// every file of the primary volume's directory tree with the sectors its
// bytes occupy. The image is treated as hostile: a damaged directory record,
// an extent past the end of the image, a directory loop or an absurd depth
// ends the walk of that branch and is counted, never more. A directory that
// two records name (without a loop) is sound: it is walked once.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::iso9660 {

inline constexpr std::uint32_t kSectorSize = 2048;
inline constexpr std::uint32_t kVolumeDescriptorSector = 16;

// Reads exactly out.size() bytes of the image at offset into out; false when
// that is not possible. The walker asks only for ranges inside the image.
using ReadFunction = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

struct FileEntry {
  std::string path;          // "/PSP_GAME/USRDIR/MOVIE.PMF", version suffix removed
  std::uint32_t extent = 0;  // first sector
  std::uint32_t length = 0;  // bytes
};

// Bounds on the work and memory a walk may take, whatever the image holds.
struct WalkLimits {
  unsigned max_depth = 32;                          // directory levels below the root
  std::uint64_t max_directory_sectors = 1u << 16;  // sectors read, all directories together
  std::size_t max_entries = 1u << 18;               // files and directories listed
  std::size_t max_path_bytes = 8u << 20;            // path text held at any one time
};

struct WalkResult {
  bool has_file_system = false;  // a primary volume descriptor and a readable root
  std::vector<FileEntry> files;
  // Branches whose walk ended early: damaged records, extents past the end,
  // loops, depth. Zero on a sound image.
  unsigned skipped_branches = 0;
  // The walk stopped at one of the WalkLimits (entries, sectors, path
  // text): the image may be sound but too large to walk whole.
  bool limit_reached = false;
};

WalkResult Walk(std::uint64_t image_size, const ReadFunction& read, const WalkLimits& limits = {});

// Convenience for images held in memory (tests, fuzzing).
WalkResult WalkBytes(std::span<const std::uint8_t> image, const WalkLimits& limits = {});

enum class MediaKind { Other, Video, Audio };

// By the name's extension, letters in any case: ".PMF" is video; ".AT3",
// ".OMA" and ".AA3" are audio. A ";1" version suffix is ignored.
MediaKind KindOfName(std::string_view name);

}  // namespace quarvel::iso9660
