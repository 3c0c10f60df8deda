// The DAX benchmark's yardstick: a plain single-threaded DAX writer that
// zlib-compresses every 8192-byte frame at level 9 (zlib's compress2:
// default window and memory), with no non-compressed areas. It writes the
// same layout as mydax (header, frame table, frame data; version 1), so
// sizes and times compare like for like.
//
//   dax_reference IN OUT
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "reference_files.h"

using reference::Put32;

int main(int argc, char** argv) {
  reference::Files f;
  if (int code = reference::Open(argc, argv, "dax_reference", 0xFFFFFFFFu, "images under 4 GiB only", f)) return code;
  const uint64_t size = f.size;
  const uint64_t frames = (size + 8191) / 8192;
  std::vector<uint8_t> head(32 + frames * 6);
  std::memcpy(head.data(), "DAX", 4);
  Put32(head, 4, static_cast<uint32_t>(size));
  Put32(head, 8, 1);

  std::fwrite(head.data(), 1, head.size(), f.out);

  uint8_t frame[8192], packed[9216];
  uint64_t position = head.size();
  for (uint64_t n = 0; n < frames; ++n) {
    const size_t len = std::fread(frame, 1, sizeof frame, f.in);
    uLongf stored = sizeof packed;
    if (compress2(packed, &stored, frame, len, 9) != Z_OK) return 1;
    std::fwrite(packed, 1, stored, f.out);
    Put32(head, 32 + n * 4, static_cast<uint32_t>(position));
    head[32 + frames * 4 + n * 2] = static_cast<uint8_t>(stored);
    head[32 + frames * 4 + n * 2 + 1] = static_cast<uint8_t>(stored >> 8);
    position += stored;
  }
  return reference::Finish(f, head, argv[2]);
}
