// The test build of ciso and mydax (tests/files/CMakeLists.txt): its own
// definitions of common/test_points.h, which take the place of the shipped
// ones at link time, steered by the environment:
//
//   QUARVEL_TEST_PAUSE=POINT:FILE   at POINT ("read-back": before the output
//                                   is read back; "commit": before it
//                                   replaces the target) create FILE.paused
//                                   and wait until FILE.resume exists
//   QUARVEL_TEST_NAMED_TEMP=1       the temporary file has a name for the
//                                   whole run (as where the file system
//                                   cannot make one without)
//   QUARVEL_TEST_MEMORY_LIMIT=BYTES (Windows, where no limit can be put on
//                                   a process from outside) operator new
//                                   refuses to hold more than BYTES at once
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "common/test_points.h"

#ifdef _WIN32
#include <atomic>
#include <new>
#endif

namespace quarvel::common {
namespace {

const char* PointName(TestPoint point) { return point == TestPoint::BeforeReadBack ? "read-back" : "commit"; }

bool Exists(const std::string& path) {
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    return true;
  }
  return false;
}

}  // namespace

void ReachTestPoint(TestPoint point) {
  const char* pause = std::getenv("QUARVEL_TEST_PAUSE");
  const std::string want = std::string(PointName(point)) + ":";
  if (!pause || std::strncmp(pause, want.c_str(), want.size()) != 0) return;
  const std::string base = pause + want.size();
  if (FILE* f = std::fopen((base + ".paused").c_str(), "wb")) std::fclose(f);
  // The test acts, then lets the run go on; a test that never does ends
  // the run by its own time limit.
  while (!Exists(base + ".resume")) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool TestWantsNamedTemporary() {
  const char* named = std::getenv("QUARVEL_TEST_NAMED_TEMP");
  return named && std::strcmp(named, "1") == 0;
}

}  // namespace quarvel::common

#ifdef _WIN32
// Every block from operator new carries its size in front, so that what is
// held at once can be counted against the limit.
namespace {

constexpr std::size_t kHead = 16;
std::atomic<std::size_t> g_held{0};

std::size_t Limit() {
  static const std::size_t limit = [] {
    const char* text = std::getenv("QUARVEL_TEST_MEMORY_LIMIT");
    return text ? static_cast<std::size_t>(std::strtoull(text, nullptr, 10)) : std::size_t{0};
  }();
  return limit;
}

void* Take(std::size_t n) {
  const std::size_t limit = Limit();
  if (limit && (n > limit || g_held.fetch_add(n) + n > limit)) {
    if (n <= limit) g_held.fetch_sub(n);
    throw std::bad_alloc();
  }
  if (!limit) g_held.fetch_add(n);
  auto* p = static_cast<unsigned char*>(std::malloc(n + kHead));
  if (!p) {
    g_held.fetch_sub(n);
    throw std::bad_alloc();
  }
  std::memcpy(p, &n, sizeof n);
  return p + kHead;
}

void Give(void* block) {
  if (!block) return;
  unsigned char* p = static_cast<unsigned char*>(block) - kHead;
  std::size_t n = 0;
  std::memcpy(&n, p, sizeof n);
  g_held.fetch_sub(n);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return Take(n); }
void* operator new[](std::size_t n) { return Take(n); }
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, std::size_t) noexcept { Give(p); }
void operator delete[](void* p, std::size_t) noexcept { Give(p); }
#endif
