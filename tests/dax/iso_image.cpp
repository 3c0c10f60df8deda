/*
 * Builds ISO 9660 images byte by byte for the walker and DAX tests, along with generated file
 * contents. BareIso writes a primary volume descriptor at sector 16 and a terminator at 17 that
 * names a root extent. DirectoryRecord encodes one record, and PutDirectory writes a directory's
 * "." and ".." records followed by the caller's records, moving to the next sector when a record
 * would cross one. BuildIso derives the directory tree from the file paths and gives extents to
 * directories (in first-seen order, from sector 18) and then to file data before writing anything,
 * because each record must hold its target's extent. ManyFilesIso points every file record at one
 * shared 100-byte data sector.
 */
#include "iso_image.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>

namespace quarvel::test {
namespace {

constexpr std::uint32_t kSector = 2048;

// Writes v little-endian in bytes 0-3 and big-endian in bytes 4-7. For v = 0x0102 the bytes are 02
// 01 00 00 00 00 01 02.
void PutU32Both(std::uint8_t* p, std::uint32_t v) {  // both-endian field
  for (int i = 0; i < 4; ++i) {
    p[i] = std::uint8_t(v >> (8 * i));
    p[7 - i] = std::uint8_t(v >> (8 * i));
  }
}

// Rounds up, so 0 bytes take 0 sectors and 2049 bytes take 2. This means an empty file takes no
// sectors of its own.
std::uint32_t SectorsFor(std::size_t bytes) { return std::uint32_t((bytes + kSector - 1) / kSector); }

struct Dir {
  std::string Path;  // "" for the root
  std::vector<std::string> Subdirs;                      // full paths
  std::vector<std::size_t> Files;                        // indexes into the file list
  // Filled in by BuildIso's second pass. Sectors is the count LaidOutSectors gives for this
  // directory's records.
  std::uint32_t Extent = 0;
  std::uint32_t Sectors = 1;
};

std::string Leaf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
// A path with no slash has the root ("") as its parent.
std::string Parent(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Sectors a list of records takes when none may cross a sector.
std::uint32_t LaidOutSectors(const std::vector<std::size_t>& sizes) {
  // Starts at one sector, so even an empty list takes a sector. Example: 61 records of 34 bytes
  // fill 2040 bytes with the first 60, the 61st would reach 2074, so the result is 2.
  std::uint32_t sectors = 1;
  std::size_t used = 0;
  for (std::size_t s : sizes) {
    if (used + s > kSector) ++sectors, used = 0;
    used += s;
  }
  return sectors;
}

}  // namespace

Bytes DirectoryRecord(std::string_view name, std::uint32_t extent, std::uint32_t length, bool directory) {
  // Pads to an even length: a 7-byte name gives 40 bytes and an 8-byte name gives 42. Name lengths
  // are limited to 222 bytes, so the size fits in byte 0.
  std::size_t size = 33 + name.size();
  size += size % 2;
  Bytes r(size, 0);
  r[0] = std::uint8_t(size);
  PutU32Both(&r[2], extent);
  PutU32Both(&r[10], length);
  r[25] = directory ? 0x02 : 0x00;
  r[28] = 1;  // volume sequence number
  r[32] = std::uint8_t(name.size());
  std::memcpy(&r[33], name.data(), name.size());
  return r;
}

Bytes BareIso(std::uint32_t sectors, std::uint32_t rootExtent, std::uint32_t rootLength) {
  // At least 18 sectors, so the descriptor at 16 and the terminator at 17 always fit.
  Bytes image(std::size_t(std::max<std::uint32_t>(sectors, 18)) * kSector, 0);
  std::uint8_t* pvd = &image[16 * kSector];
  pvd[0] = 1;
  std::memcpy(pvd + 1, "CD001", 5);
  pvd[6] = 1;
  std::memcpy(pvd + 40, "QUARVEL_TEST                    ", 32);
  PutU32Both(pvd + 80, std::uint32_t(image.size() / kSector));
  pvd[120] = 1, pvd[123] = 1;            // volume set size, sequence number
  pvd[128] = 0x00, pvd[129] = 0x08;      // logical block size 2048 (LE)
  pvd[130] = 0x08, pvd[131] = 0x00;      // (BE)
  // The root record has the one-byte name "\0", making it 34 bytes, which is the size copied into
  // the descriptor at offset 156.
  Bytes root = DirectoryRecord(std::string_view("\0", 1), rootExtent, rootLength, true);
  std::memcpy(pvd + 156, root.data(), 34);
  pvd[881] = 1;
  std::uint8_t* end = &image[17 * kSector];
  end[0] = 255;
  std::memcpy(end + 1, "CD001", 5);
  end[6] = 1;
  return image;
}

void PutDirectory(Bytes& image, std::uint32_t sector, std::uint32_t parent, const std::vector<Bytes>& records) {
  std::vector<Bytes> all;
  std::uint32_t sectors = 0;
  {
    // The 34-byte sizes match the "." and ".." records written below.
    std::vector<std::size_t> sizes{34, 34};
    for (const Bytes& r : records) sizes.push_back(r.size());
    sectors = LaidOutSectors(sizes);
  }
  // The "." record carries the directory's full laid-out length. The ".." record's length is left
  // at 0.
  all.push_back(DirectoryRecord(std::string_view("\0", 1), sector, sectors * kSector, true));
  all.push_back(DirectoryRecord(std::string_view("\1", 1), parent, 0, true));
  all.insert(all.end(), records.begin(), records.end());
  std::size_t offset = std::size_t(sector) * kSector, used = 0;
  for (const Bytes& r : all) {
    // Skipping to the next sector leaves zero padding, so no record crosses a sector boundary.
    if (used + r.size() > kSector) offset += kSector - used, used = 0;
    if (offset + r.size() > image.size()) throw std::runtime_error("PutDirectory: image too small");
    std::memcpy(&image[offset], r.data(), r.size());
    offset += r.size(), used += r.size();
  }
}

Bytes BuildIso(const std::vector<IsoFile>& files, std::uint32_t trailingSectors, std::vector<std::uint32_t>* extentsOut) {
  std::map<std::string, Dir> dirs;
  std::vector<std::string> order{""};  // directories in the order first seen
  dirs[""];
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string dir = Parent(files[i].Path);
    // Make every directory on the way, parents first.
    std::vector<std::string> chain;
    // The chain is built child first and walked in reverse, so each parent exists before its
    // children. Subdirs and order then keep first-seen order.
    for (std::string d = dir; !d.empty(); d = Parent(d)) chain.push_back(d);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      if (dirs.count(*it)) continue;
      dirs[*it].Path = *it;
      dirs[Parent(*it)].Subdirs.push_back(*it);
      order.push_back(*it);
    }
    dirs[dir].Files.push_back(i);
  }
  // Matches DirectoryRecord's padding, so the laid-out sizes agree with the records written later.
  auto recordSize = [](const std::string& name) { return (33 + name.size() + 1) & ~std::size_t(1); };
  std::uint32_t next = 18;
  for (const std::string& d : order) {
    std::vector<std::size_t> sizes{34, 34};
    for (const std::string& s : dirs[d].Subdirs) sizes.push_back(recordSize(Leaf(s)));
    for (std::size_t f : dirs[d].Files) sizes.push_back(recordSize(Leaf(files[f].Path) + ";1"));
    dirs[d].Sectors = LaidOutSectors(sizes);
    dirs[d].Extent = next;
    next += dirs[d].Sectors;
  }
  std::vector<std::uint32_t> extents(files.size());
  // GapSectors leaves unused sectors before each file's data.
  for (std::size_t i = 0; i < files.size(); ++i) {
    next += files[i].GapSectors;
    extents[i] = next;
    next += SectorsFor(files[i].Data.size());
  }
  Bytes image = BareIso(next + trailingSectors, dirs[""].Extent, dirs[""].Sectors * kSector);
  for (const std::string& d : order) {
    std::vector<Bytes> records;
    for (const std::string& s : dirs[d].Subdirs)
      records.push_back(DirectoryRecord(Leaf(s), dirs[s].Extent, dirs[s].Sectors * kSector, true));
    for (std::size_t f : dirs[d].Files)
      records.push_back(DirectoryRecord(Leaf(files[f].Path) + ";1", extents[f], std::uint32_t(files[f].Data.size()), false));
    // The root's parent is Parent("") = "", so its ".." points at itself.
    PutDirectory(image, dirs[d].Extent, dirs[Parent(d)].Extent, records);
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::copy(files[i].Data.begin(), files[i].Data.end(), image.begin() + std::ptrdiff_t(extents[i]) * kSector);
  }
  if (extentsOut) *extentsOut = extents;
  return image;
}

// "F12.BIN;1" from ('F', 12, ".BIN;1"); built up in place, as GCC 12 warns
// falsely on "F" + std::to_string(...).
std::string NumberedName(char head, std::uint32_t n, const char* tail) {
  std::string name = std::to_string(n);
  name.insert(name.begin(), head);
  name += tail;
  return name;
}

Bytes ManyFilesIso(std::uint32_t directories, std::uint32_t filesPerDirectory) {
  auto sectorsFor = [](const std::vector<Bytes>& records) {
    std::vector<std::size_t> sizes{34, 34};
    for (const Bytes& r : records) sizes.push_back(r.size());
    return LaidOutSectors(sizes);
  };
  std::vector<Bytes> files;
  // The first pass uses extent 0 only to measure sizes. Rebuilding with the same names keeps the
  // sizes, so dirSectors and rootSectors stay valid.
  for (std::uint32_t f = 0; f < filesPerDirectory; ++f) files.push_back(DirectoryRecord(NumberedName('F', f, ".BIN;1"), 0, 100, false));
  const std::uint32_t dirSectors = sectorsFor(files);
  std::vector<Bytes> rootRecords;
  for (std::uint32_t d = 0; d < directories; ++d) rootRecords.push_back(DirectoryRecord(NumberedName('D', d, ""), 0, 0, true));
  const std::uint32_t rootSectors = sectorsFor(rootRecords);
  // Layout: the root at 18, then the directories back to back, then one data sector after them.
  const std::uint32_t firstDir = 18 + rootSectors, data = firstDir + directories * dirSectors;
  for (std::uint32_t d = 0; d < directories; ++d)
    rootRecords[d] = DirectoryRecord(NumberedName('D', d, ""), firstDir + d * dirSectors, dirSectors * kSector, true);
  for (std::uint32_t f = 0; f < filesPerDirectory; ++f) files[f] = DirectoryRecord(NumberedName('F', f, ".BIN;1"), data, 100, false);
  Bytes image = BareIso(data + 1, 18, rootSectors * kSector);
  PutDirectory(image, 18, 18, rootRecords);
  for (std::uint32_t d = 0; d < directories; ++d) PutDirectory(image, firstDir + d * dirSectors, 18, files);
  std::fill(image.begin() + std::ptrdiff_t(data) * kSector, image.begin() + std::ptrdiff_t(data) * kSector + 100, 'x');
  return image;
}

Bytes Incompressible(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(size);
  // Spreads each mt19937 output over four bytes, low byte first. A final partial word keeps only
  // its low bytes.
  for (std::size_t i = 0; i < size; i += 4) {
    const std::uint32_t r = std::uint32_t(rng());
    for (std::size_t k = 0; k < 4 && i + k < size; ++k) b[i + k] = std::uint8_t(r >> (8 * k));
  }
  return b;
}

Bytes Compressible(std::size_t size, std::uint32_t seed) {
  static const char* const kWords[] = {"frame ", "sector ", "image ", "disc ", "video ", "audio ", "table ",
                                       "area ",  "zlib ",   "data ",  "\n",     "0123 ",  "header "};
  std::mt19937 rng(seed);
  Bytes b;
  b.reserve(size);
  // The last word is cut off at size, so the result is exactly size bytes.
  while (b.size() < size) {
    const char* w = kWords[rng() % std::size(kWords)];
    for (; *w && b.size() < size; ++w) b.push_back(std::uint8_t(*w));
  }
  return b;
}

}  // namespace quarvel::test
