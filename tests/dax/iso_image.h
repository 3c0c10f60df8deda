// Small ISO 9660 images built in memory for the tests: a primary volume
// descriptor, a directory tree and file data, laid out sector by sector,
// plus the raw pieces (directory records) for building damaged images.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.h"

namespace quarvel::test {


struct IsoFile {
  std::string Path;           // "PSP_GAME/USRDIR/MOVIE/A.PMF"
  Bytes Data;                 // may be empty
  std::uint32_t GapSectors = 0;  // free sectors left before the file's data
};

// Sector 16: primary volume descriptor, 17: terminator, 18 on: directories
// (children in the order given), then the files in the order given, each
// starting on a sector. Names are written with ";1".
// extents, when given, receives each file's first sector.
Bytes BuildIso(const std::vector<IsoFile>& files, std::uint32_t trailingSectors = 0,
               std::vector<std::uint32_t>* extents = nullptr);

// One directory record, padded to an even length.
Bytes DirectoryRecord(std::string_view name, std::uint32_t extent, std::uint32_t length, bool directory);
// A bare image of `sectors` zero sectors with a primary volume descriptor
// whose root directory is at rootExtent (rootLength bytes), and a terminator.
Bytes BareIso(std::uint32_t sectors, std::uint32_t rootExtent, std::uint32_t rootLength);
// Writes records one after another from the start of `sector`, "." and ".."
// first, moving to the next sector when one does not fit.
void PutDirectory(Bytes& image, std::uint32_t sector, std::uint32_t parent, const std::vector<Bytes>& records);

// A sound image with many files: `directories` folders under the root,
// each holding `filesPerDirectory` files of 100 bytes that all share one
// data sector. Small for its count (300 x 1000 files: about 14 MB).
Bytes ManyFilesIso(std::uint32_t directories, std::uint32_t filesPerDirectory);

// Data of `size` bytes: random (does not compress), text-like (compresses
// well), or a mix in 8 KiB pieces.
Bytes Incompressible(std::size_t size, std::uint32_t seed);
Bytes Compressible(std::size_t size, std::uint32_t seed);

}  // namespace quarvel::test
