// What the two zlib reference writers share: opening the image and the
// output, the header's little-endian fields, and writing the finished
// header over the space left for it at the start of the output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace reference {

inline void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

struct Files {
  FILE* in = nullptr;
  FILE* out = nullptr;
  uint64_t size = 0;  // of the image
};

// NAME IN OUT: opens IN, reads its size and, when it is at most max_size
// (the format's limit, named in too_large), creates OUT. Returns 0 with
// both open, or the exit code after saying what went wrong.
inline int Open(int argc, char** argv, const char* name, uint64_t max_size, const char* too_large, Files& f) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IN OUT\n", name);
    return 2;
  }
  f.in = std::fopen(argv[1], "rb");
  if (!f.in) {
    std::perror(argv[1]);
    return 1;
  }
  std::fseek(f.in, 0, SEEK_END);
  f.size = static_cast<uint64_t>(ftello(f.in));
  std::fseek(f.in, 0, SEEK_SET);
  if (f.size > max_size) {
    std::fprintf(stderr, "%s: %s\n", name, too_large);
    return 1;
  }
  f.out = std::fopen(argv[2], "wb");
  if (!f.out) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}

// Writes the finished header at the start of OUT and closes both files.
inline int Finish(Files& f, const std::vector<uint8_t>& head, const char* out_path) {
  std::fseek(f.out, 0, SEEK_SET);
  std::fwrite(head.data(), 1, head.size(), f.out);
  std::fclose(f.in);
  if (std::fclose(f.out) != 0) {
    std::perror(out_path);
    return 1;
  }
  return 0;
}

}  // namespace reference
