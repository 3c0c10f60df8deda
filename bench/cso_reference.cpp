// The benchmark's yardstick: a plain CSO writer that deflates every
// 2048-byte block with zlib at level 9 (raw deflate, zlib's default window
// and memory, one stream per thread reset for each block, as the
// converters do) on --threads=N threads, and stores a block as is when
// deflate does not make it smaller. It writes the same layout as ciso
// (header, index, data; images under 2 GiB only), so sizes and times
// compare like for like.
//
//   cso_reference [--threads=N] IN OUT
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "reference_files.h"

using reference::Put32;

namespace {

struct Deflater {
  z_stream zs{};
  Deflater() { deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY); }
  ~Deflater() { deflateEnd(&zs); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
};

}  // namespace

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

  uint64_t position = head.size();
  reference::CompressBlocks(
      f, 2048, [] { return std::make_unique<Deflater>(); },
      [](std::unique_ptr<Deflater>& d, uint64_t, const uint8_t* in, size_t n, uint8_t* out, bool& stored) {
        z_stream& zs = d->zs;
        deflateReset(&zs);
        zs.next_in = const_cast<Bytef*>(in);
        zs.avail_in = static_cast<uInt>(n);
        zs.next_out = out;
        zs.avail_out = static_cast<uInt>(n - 1);  // keep only what is smaller
        if (deflate(&zs, Z_FINISH) == Z_STREAM_END) return n - 1 - zs.avail_out;
        stored = true;
        std::memcpy(out, in, n);
        return n;
      },
      [&](uint64_t k, const uint8_t* data, size_t length, bool stored) {
        std::fwrite(data, 1, length, f.out);
        Put32(head, 24 + k * 4, static_cast<uint32_t>(position) | (stored ? 0x80000000u : 0));
        position += length;
      });
  Put32(head, 24 + blocks * 4, static_cast<uint32_t>(position));
  return reference::Finish(f, head);
}
