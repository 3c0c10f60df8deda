// Progress on the console while a tool works, and the summary line after.
//
// Both go to stderr and, unless -q or -v says otherwise, only when stderr is
// a console (a terminal on POSIX, a console window on Windows): redirected
// output stays quiet, so scripts and logs see nothing but errors.
//
//     ciso:  45%     212.4 MB/s  0:03 left
//     ciso: game.iso -> game.cso: 629145600 -> 362805248 bytes (ratio 0.577), 213.3 MB/s, 2.95 s
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "common/cli.h"

namespace quarvel::common {

bool StderrIsConsole();

// -q and -v: whether progress and the summary are shown. Set once by main;
// by default they are shown when stderr is a console.
void SetVerbosity(Verbosity verbosity);
bool ShowProgress();

class Progress {
 public:
  // total: the amount of work, in bytes (normally the size of the image).
  explicit Progress(uint64_t total, bool enabled = ShowProgress());
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // The amount of work, once it is known (a header read after the start).
  void SetTotal(uint64_t total) { total_ = total; }
  // done bytes of total are finished. Redraws at most a few times a second.
  void Update(uint64_t done);
  // Clears the progress line (call before printing anything else).
  void Finish();
  // Seconds since construction.
  double Seconds() const;
  bool Enabled() const { return enabled_; }

 private:
  uint64_t total_;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
};

// "in -> out: A -> B bytes (ratio B/A), S MB/s, T s" in the user's language;
// the speed counts the larger of the two sides (the image).
std::string SummaryText(const std::string& in_path, uint64_t in_bytes, const std::string& out_path,
                        uint64_t out_bytes, double seconds);

// Prints "tool: " + SummaryText(...) on stderr when ShowProgress().
void PrintSummary(const std::string& in_path, uint64_t in_bytes, const std::string& out_path,
                  uint64_t out_bytes, double seconds);

}  // namespace quarvel::common
