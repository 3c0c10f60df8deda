// What the two zlib reference writers share: their command line, opening
// the image and the output, compressing the image block by block on a
// number of threads (in batches: each thread takes a run of the batch's
// blocks, the results are written in order), the header's little-endian
// fields, and writing the finished header over the space left for it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace reference {

inline void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

struct Files {
  FILE* in = nullptr;
  FILE* out = nullptr;
  uint64_t size = 0;  // of the image
  unsigned threads = 1;
  std::string out_path;
  std::vector<std::string> options;  // other options, as given
};

// NAME [--threads=N] [other options] IN OUT: opens IN, reads its size and,
// when it is at most max_size (the format's limit, named in too_large),
// creates OUT. Returns 0 with both open, or the exit code after saying
// what went wrong.
inline int Open(int argc, char** argv, const char* name, uint64_t max_size, const char* too_large, Files& f) {
  std::vector<std::string> paths;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (a.rfind("--threads=", 0) == 0) {
      f.threads = static_cast<unsigned>(std::max(1, std::atoi(a.c_str() + 10)));
    } else if (a.rfind("--", 0) == 0) {
      f.options.push_back(a);
    } else {
      paths.push_back(a);
    }
  }
  if (paths.size() != 2) {
    std::fprintf(stderr, "usage: %s [--threads=N] IN OUT\n", name);
    return 2;
  }
  f.in = std::fopen(paths[0].c_str(), "rb");
  if (!f.in) {
    std::perror(paths[0].c_str());
    return 1;
  }
  std::fseek(f.in, 0, SEEK_END);
  f.size = static_cast<uint64_t>(ftello(f.in));
  std::fseek(f.in, 0, SEEK_SET);
  if (f.size > max_size) {
    std::fprintf(stderr, "%s: %s\n", name, too_large);
    return 1;
  }
  f.out_path = paths[1];
  f.out = std::fopen(paths[1].c_str(), "wb");
  if (!f.out) {
    std::perror(paths[1].c_str());
    return 1;
  }
  return 0;
}

// Compresses every block of the image: compress(worker, block number, in,
// n, out, stored) writes the block's stored form to out (room for the
// block and 64 bytes), returns its length and sets stored when the block
// is kept as is; emit(block number, data, length, stored) writes it, in
// order. One worker per thread, made by make_worker().
template <typename MakeWorker, typename Compress, typename Emit>
void CompressBlocks(Files& f, size_t block, MakeWorker make_worker, Compress compress, Emit emit) {
  const uint64_t blocks = (f.size + block - 1) / block;
  const size_t per_batch = std::max<size_t>(1, (16u << 20) / block);
  const size_t room = block + 64;
  using Worker = decltype(make_worker());
  std::vector<Worker> workers;
  for (unsigned t = 0; t < f.threads; ++t) workers.push_back(make_worker());
  std::vector<uint8_t> in(per_batch * block), out(per_batch * room);
  std::vector<size_t> length(per_batch);
  std::vector<char> stored(per_batch);
  for (uint64_t first = 0; first < blocks; first += per_batch) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(per_batch, blocks - first));
    const size_t bytes = std::fread(in.data(), 1, count * block, f.in);
    auto run = [&](unsigned t) {
      for (size_t k = count * t / f.threads; k < count * (t + 1) / f.threads; ++k) {
        const size_t n = std::min(block, bytes - k * block);
        bool as_is = false;
        length[k] = compress(workers[t], first + k, in.data() + k * block, n, out.data() + k * room, as_is);
        stored[k] = as_is;
      }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < f.threads; ++t) pool.emplace_back(run, t);
    run(0);
    for (std::thread& th : pool) th.join();
    for (size_t k = 0; k < count; ++k) emit(first + k, out.data() + k * room, length[k], stored[k] != 0);
  }
}

// Writes the finished header at the start of OUT and closes both files.
inline int Finish(Files& f, const std::vector<uint8_t>& head) {
  std::fseek(f.out, 0, SEEK_SET);
  std::fwrite(head.data(), 1, head.size(), f.out);
  std::fclose(f.in);
  if (std::fclose(f.out) != 0) {
    std::perror(f.out_path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace reference
