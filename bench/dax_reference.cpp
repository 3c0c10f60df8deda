// The DAX benchmark's yardstick: a plain DAX writer that zlib-compresses
// every 8192-byte frame at level 9 (zlib's default window and memory, one
// stream per thread reset for each frame, as the converters do) on
// --threads=N threads, with no non-compressed areas. The frames of
// --store=FIRST+COUNT,... (the video and audio files under mydax -V -S)
// become zlib streams of a stored block, as mydax makes them. It writes
// the same layout as mydax (header, frame table, frame data), so sizes and
// times compare like for like.
//
//   dax_reference [--threads=N] [--store=FIRST+COUNT,...] IN OUT
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "reference_files.h"

using reference::Put32;

namespace {

struct Deflater {
  z_stream zs{};
  Deflater() { deflateInit2(&zs, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY); }
  ~Deflater() { deflateEnd(&zs); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
};

// A zlib stream of one final stored block: the frame as it is.
size_t Stored(const uint8_t* in, size_t n, uint8_t* out) {
  out[0] = 0x78;
  out[1] = 0x01;
  out[2] = 0x01;
  out[3] = static_cast<uint8_t>(n), out[4] = static_cast<uint8_t>(n >> 8);
  out[5] = static_cast<uint8_t>(~n), out[6] = static_cast<uint8_t>(~n >> 8);
  std::memcpy(out + 7, in, n);
  const uint32_t adler = static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), in, static_cast<uInt>(n)));
  uint8_t* t = out + 7 + n;
  t[0] = static_cast<uint8_t>(adler >> 24), t[1] = static_cast<uint8_t>(adler >> 16);
  t[2] = static_cast<uint8_t>(adler >> 8), t[3] = static_cast<uint8_t>(adler);
  return n + 11;
}

// The frames listed in --store=FIRST+COUNT,...
std::vector<char> StoredFrames(const reference::Files& f, uint64_t frames) {
  std::vector<char> stored(frames, 0);
  for (const std::string& option : f.options) {
    if (option.rfind("--store=", 0) != 0) continue;
    const char* p = option.c_str() + 8;
    while (*p) {
      char* end = nullptr;
      const uint64_t first = std::strtoull(p, &end, 10);
      const uint64_t count = *end == '+' ? std::strtoull(end + 1, &end, 10) : 1;
      for (uint64_t k = first; k < first + count && k < frames; ++k) stored[k] = 1;
      p = *end == ',' ? end + 1 : end;
      if (end == p && *p) break;
    }
  }
  return stored;
}

}  // namespace

int main(int argc, char** argv) {
  reference::Files f;
  if (int code = reference::Open(argc, argv, "dax_reference", 0xFFFFFFFFu, "images under 4 GiB only", f)) return code;
  const uint64_t size = f.size;
  const uint64_t frames = (size + 8191) / 8192;
  const std::vector<char> store = StoredFrames(f, frames);
  std::vector<uint8_t> head(32 + frames * 6);
  std::memcpy(head.data(), "DAX", 4);
  Put32(head, 4, static_cast<uint32_t>(size));
  std::fwrite(head.data(), 1, head.size(), f.out);

  uint64_t position = head.size();
  reference::CompressBlocks(
      f, 8192, [] { return std::make_unique<Deflater>(); },
      [&](std::unique_ptr<Deflater>& d, uint64_t k, const uint8_t* in, size_t n, uint8_t* out, bool&) {
        if (store[k]) return Stored(in, n, out);
        z_stream& zs = d->zs;
        deflateReset(&zs);
        zs.next_in = const_cast<Bytef*>(in);
        zs.avail_in = static_cast<uInt>(n);
        zs.next_out = out;
        zs.avail_out = static_cast<uInt>(n + 11);  // a stored stream is never longer
        if (deflate(&zs, Z_FINISH) == Z_STREAM_END) return n + 11 - zs.avail_out;
        return Stored(in, n, out);
      },
      [&](uint64_t k, const uint8_t* data, size_t length, bool) {
        std::fwrite(data, 1, length, f.out);
        Put32(head, 32 + k * 4, static_cast<uint32_t>(position));
        head[32 + frames * 4 + k * 2] = static_cast<uint8_t>(length);
        head[32 + frames * 4 + k * 2 + 1] = static_cast<uint8_t>(length >> 8);
        position += length;
      });
  return reference::Finish(f, head);
}
