// Measures our deflate encoder (tools/deflate) against zlib, block by block
// as the converters compress: every 2048-byte block as raw deflate (CSO)
// and every 8192-byte frame as a zlib stream (DAX) of an image or a slice of
// it. For each engine and effort it prints the total size (a block that
// does not get smaller counts as stored: 2048 bytes for CSO, the frame plus
// 11 bytes of stored zlib stream for DAX), its share of the input, the CPU
// seconds on one thread and the wall seconds on two.
//
//   bash bench/deflate_blocks.sh [IMAGE] [options]
//     --offset=MB --length=MB   the slice (default: the whole image)
//     --cso / --dax             one framing only (default: both)
//     --ours=1,5,9              our efforts (default: all)
//     --zlib=1,9                zlib levels (default: all)
//     --no-threads              skip the two-thread runs
//     --verify                  inflate every stream with zlib and compare
//
// Every stream of ours is checked for the device shape by the caller's
// tests, not here; --verify checks the round trip.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "deflate/deflate.h"

namespace {

struct Job {
  bool ours = true;
  int level = 9;
  bool zlib_framing = false;
  size_t block = 2048;
};

struct Result {
  uint64_t bytes = 0;
  bool ok = true;
};

double ThreadCpu() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Compresses blocks first, first + stride, ... of data; returns the total.
Result Run(const Job& job, const std::vector<uint8_t>& data, size_t first, size_t stride, bool verify) {
  Result r;
  const size_t blocks = (data.size() + job.block - 1) / job.block;
  std::vector<uint8_t> out(job.block + 1024), back(job.block);
  quarvel::deflate::Encoder encoder;
  quarvel::deflate::EncoderSettings settings;
  settings.effort = job.level;
  z_stream zs{};
  if (!job.ours) deflateInit2(&zs, job.level, Z_DEFLATED, job.zlib_framing ? 15 : -15, 8, Z_DEFAULT_STRATEGY);
  for (size_t b = first; b < blocks; b += stride) {
    const uint8_t* in = data.data() + b * job.block;
    size_t n = std::min(job.block, data.size() - b * job.block);
    // CSO keeps what is smaller than the block; DAX what is no larger than
    // the stored zlib stream.
    size_t stored = job.zlib_framing ? n + 11 : n;
    size_t capacity = job.zlib_framing ? n + 11 : n - 1;
    size_t got = 0;
    if (job.ours) {
      got = encoder.Deflate(in, n, out.data(), capacity, settings,
                            job.zlib_framing ? quarvel::deflate::Framing::Zlib : quarvel::deflate::Framing::Raw);
    } else {
      deflateReset(&zs);
      zs.next_in = const_cast<Bytef*>(in);
      zs.avail_in = static_cast<uInt>(n);
      zs.next_out = out.data();
      zs.avail_out = static_cast<uInt>(capacity);
      if (deflate(&zs, Z_FINISH) == Z_STREAM_END) got = capacity - zs.avail_out;
    }
    if (got == 0 || got > stored) {
      r.bytes += stored;
      continue;
    }
    r.bytes += got;
    if (verify) {
      uLongf back_len = static_cast<uLongf>(n);
      int ret;
      if (job.zlib_framing) {
        ret = uncompress(back.data(), &back_len, out.data(), static_cast<uLong>(got));
      } else {
        z_stream is{};
        inflateInit2(&is, -15);
        is.next_in = out.data();
        is.avail_in = static_cast<uInt>(got);
        is.next_out = back.data();
        is.avail_out = static_cast<uInt>(n);
        ret = inflate(&is, Z_FINISH) == Z_STREAM_END ? Z_OK : Z_DATA_ERROR;
        back_len = n - is.avail_out;
        inflateEnd(&is);
      }
      if (ret != Z_OK || back_len != n || std::memcmp(back.data(), in, n) != 0) {
        std::fprintf(stderr, "block %zu: round trip failed\n", b);
        r.ok = false;
      }
    }
  }
  if (!job.ours) deflateEnd(&zs);
  return r;
}

std::vector<int> List(const char* s) {
  std::vector<int> v;
  while (*s) {
    v.push_back(std::atoi(s));
    while (*s && *s != ',') ++s;
    if (*s == ',') ++s;
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = nullptr;
  double offset_mb = 0, length_mb = 0;
  bool cso = true, dax = true, threads = true, verify = false;
  std::vector<int> ours = {1, 2, 3, 4, 5, 6, 7, 8, 9}, zlib = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (int k = 1; k < argc; ++k) {
    std::string a = argv[k];
    if (a.rfind("--offset=", 0) == 0) offset_mb = std::atof(a.c_str() + 9);
    else if (a.rfind("--length=", 0) == 0) length_mb = std::atof(a.c_str() + 9);
    else if (a == "--cso") dax = false;
    else if (a == "--dax") cso = false;
    else if (a.rfind("--ours=", 0) == 0) ours = List(a.c_str() + 7);
    else if (a.rfind("--zlib=", 0) == 0) zlib = List(a.c_str() + 7);
    else if (a == "--no-threads") threads = false;
    else if (a == "--verify") verify = true;
    else path = argv[k];
  }
  if (!path) {
    std::fprintf(stderr, "usage: deflate_blocks IMAGE [--offset=MB] [--length=MB] [--cso|--dax] ...\n");
    return 2;
  }
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::perror(path);
    return 1;
  }
  std::fseek(f, 0, SEEK_END);
  uint64_t file_size = static_cast<uint64_t>(std::ftell(f));
  uint64_t start = static_cast<uint64_t>(offset_mb * 1048576) & ~uint64_t{8191};
  uint64_t length = length_mb > 0 ? static_cast<uint64_t>(length_mb * 1048576) : file_size;
  if (start > file_size) start = file_size;
  length = std::min(length, file_size - start);
  std::vector<uint8_t> data(length);
  std::fseek(f, static_cast<long>(start), SEEK_SET);
  if (std::fread(data.data(), 1, length, f) != length) {
    std::fprintf(stderr, "%s: short read\n", path);
    return 1;
  }
  std::fclose(f);
  std::printf("input %s: %llu bytes from %llu\n", path, static_cast<unsigned long long>(length),
              static_cast<unsigned long long>(start));
  std::printf("%-5s %-10s %14s %9s %10s %10s\n", "kind", "engine", "bytes", "share", "cpu 1t s", "wall 2t s");

  bool all_ok = true;
  for (int framing = 0; framing < 2; ++framing) {
    if ((framing == 0 && !cso) || (framing == 1 && !dax)) continue;
    std::vector<Job> jobs;
    for (int l : zlib) jobs.push_back({false, l, framing == 1, framing == 1 ? size_t{8192} : size_t{2048}});
    for (int l : ours) jobs.push_back({true, l, framing == 1, framing == 1 ? size_t{8192} : size_t{2048}});
    for (const Job& job : jobs) {
      double c0 = ThreadCpu();
      Result r = Run(job, data, 0, 1, verify);
      double cpu = ThreadCpu() - c0;
      all_ok &= r.ok;
      double wall2 = 0;
      if (threads) {
        Result parts[2];
        auto t0 = std::chrono::steady_clock::now();
        std::thread t([&] { parts[1] = Run(job, data, 1, 2, false); });
        parts[0] = Run(job, data, 0, 2, false);
        t.join();
        wall2 = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (parts[0].bytes + parts[1].bytes != r.bytes) {
          std::fprintf(stderr, "two threads gave a different total\n");
          all_ok = false;
        }
      }
      std::printf("%-5s %-4s %-5d %14llu %8.3f%% %10.2f %10.2f\n", framing ? "dax" : "cso", job.ours ? "ours" : "zlib",
                  job.level, static_cast<unsigned long long>(r.bytes), 100.0 * static_cast<double>(r.bytes) / length,
                  cpu, wall2);
      std::fflush(stdout);
    }
  }
  return all_ok ? 0 : 1;
}
