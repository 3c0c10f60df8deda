// Feeds arbitrary bytes to the ISO 9660 walker as a disc image, the way
// `mydax -V/-S` walks one before compressing it. Damaged records, loops,
// absurd depths and extents past the end must end that branch, never the
// walk: it must always finish within its limits and list only files that
// lie inside the image.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "iso9660/iso9660.h"

using quarvel::iso9660::FileEntry;
using quarvel::iso9660::WalkLimits;
using quarvel::iso9660::WalkResult;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Odd sizes walk under tight limits, so that reaching each limit is
  // exercised on images this small; even sizes under the defaults mydax uses.
  WalkLimits limits;
  if (size & 1) limits = {.max_depth = 3, .max_directory_sectors = 24, .max_entries = 16, .max_path_bytes = 200};

  // Like mydax's reader over the input file, except that a read outside the
  // image, which the walker promises never to ask for, stops the run.
  quarvel::iso9660::ReadFunction read = [&](std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset > size || out.size() > size - offset) __builtin_trap();
    std::memcpy(out.data(), data + offset, out.size());
    return true;
  };
  const WalkResult r = quarvel::iso9660::Walk(size, read, limits);

  if (!r.has_file_system && (!r.files.empty() || r.skipped_branches != 0)) __builtin_trap();
  if (r.files.size() > limits.max_entries) __builtin_trap();
  std::size_t path_bytes = 0;
  for (const FileEntry& f : r.files) {
    // Every listed file has bytes, all of them inside the image.
    if (f.length == 0 || std::uint64_t(f.extent) * quarvel::iso9660::kSectorSize + f.length > size) __builtin_trap();
    if (f.path.empty() || f.path[0] != '/') __builtin_trap();
    for (char c : f.path) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) __builtin_trap();  // shown safely
    }
    path_bytes += f.path.size();
    (void)quarvel::iso9660::KindOfName(f.path);
  }
  if (path_bytes > limits.max_path_bytes) __builtin_trap();
  return 0;
}
