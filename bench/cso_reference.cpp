// The benchmark's yardstick: a plain single-threaded CSO writer that
// deflates every 2048-byte block with zlib at level 9 (raw deflate, zlib's
// default window and memory) and stores a block as is when deflate does
// not make it smaller. It writes the same layout as ciso (header, index,
// data; images under 2 GiB only), so sizes and times compare like for like.
//
//   cso_reference IN OUT
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "reference_files.h"

using reference::Put32;

int main(int argc, char** argv) {
  reference::Files f;
  if (int code = reference::Open(argc, argv, "cso_reference", (uint64_t{1} << 31) - 1, "images under 2 GiB only", f))
    return code;
  const uint64_t size = f.size;
  const uint64_t blocks = (size + 2047) / 2048;
  std::vector<uint8_t> head(24 + (blocks + 1) * 4);
  std::memcpy(head.data(), "CISO", 4);
  Put32(head, 4, 24);
  Put32(head, 8, static_cast<uint32_t>(size));
  Put32(head, 12, static_cast<uint32_t>(size >> 32));
  Put32(head, 16, 2048);
  head[20] = 1;

  std::fwrite(head.data(), 1, head.size(), f.out);

  z_stream zs{};
  if (deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 1;
  uint8_t block[2048], packed[2048];
  uint64_t position = head.size();
  for (uint64_t n = 0; n < blocks; ++n) {
    size_t len = std::fread(block, 1, sizeof block, f.in);
    deflateReset(&zs);
    zs.next_in = block;
    zs.avail_in = static_cast<uInt>(len);
    zs.next_out = packed;
    zs.avail_out = static_cast<uInt>(len - 1);  // keep only what is smaller
    int ret = deflate(&zs, Z_FINISH);
    uint32_t entry = static_cast<uint32_t>(position);
    size_t stored;
    if (ret == Z_STREAM_END) {
      stored = len - 1 - zs.avail_out;
      std::fwrite(packed, 1, stored, f.out);
    } else {
      stored = len;
      entry |= 0x80000000u;
      std::fwrite(block, 1, len, f.out);
    }
    Put32(head, 24 + n * 4, entry);
    position += stored;
  }
  Put32(head, 24 + blocks * 4, static_cast<uint32_t>(position));
  deflateEnd(&zs);
  return reference::Finish(f, head, argv[2]);
}
