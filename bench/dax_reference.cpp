// The DAX benchmark's yardstick: a plain single-threaded DAX writer that
// zlib-compresses every 8192-byte frame at level 9 (zlib's compress2:
// default window and memory), with no non-compressed areas. It writes the
// same layout as mydax (header, frame table, frame data; version 1), so
// sizes and times compare like for like.
//
//   dax_reference IN OUT
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dax_reference IN OUT\n");
    return 2;
  }
  FILE* in = std::fopen(argv[1], "rb");
  if (!in) {
    std::perror(argv[1]);
    return 1;
  }
  std::fseek(in, 0, SEEK_END);
  const uint64_t size = static_cast<uint64_t>(ftello(in));
  std::fseek(in, 0, SEEK_SET);
  if (size > 0xFFFFFFFFu) {
    std::fprintf(stderr, "dax_reference: images under 4 GiB only\n");
    return 1;
  }
  const uint64_t frames = (size + 8191) / 8192;
  std::vector<uint8_t> head(32 + frames * 6);
  std::memcpy(head.data(), "DAX", 4);
  Put32(head, 4, static_cast<uint32_t>(size));
  Put32(head, 8, 1);

  FILE* out = std::fopen(argv[2], "wb");
  if (!out) {
    std::perror(argv[2]);
    return 1;
  }
  std::fwrite(head.data(), 1, head.size(), out);

  uint8_t frame[8192], packed[9216];
  uint64_t position = head.size();
  for (uint64_t n = 0; n < frames; ++n) {
    const size_t len = std::fread(frame, 1, sizeof frame, in);
    uLongf stored = sizeof packed;
    if (compress2(packed, &stored, frame, len, 9) != Z_OK) return 1;
    std::fwrite(packed, 1, stored, out);
    Put32(head, 32 + n * 4, static_cast<uint32_t>(position));
    head[32 + frames * 4 + n * 2] = static_cast<uint8_t>(stored);
    head[32 + frames * 4 + n * 2 + 1] = static_cast<uint8_t>(stored >> 8);
    position += stored;
  }
  std::fseek(out, 0, SEEK_SET);
  std::fwrite(head.data(), 1, head.size(), out);
  if (std::fclose(out) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  std::fclose(in);
  return 0;
}
