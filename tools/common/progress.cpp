/*
 * Draws the one-line progress display and the closing summary on stderr, gated by a process-wide
 * verbosity that SetVerbosity sets and ShowProgress reads. A Progress takes ShowProgress's answer
 * by default. Update throttles redraws and rewrites the same line after a carriage return. Finish,
 * which the destructor also runs, blanks that line only when one was drawn. SummaryText fills the
 * ratio, speed and time into the summary template, and PrintSummary prints it under the same gate.
 */
#include "common/progress.h"

#include <algorithm>
#include <cstdio>

#include "common/error.h"
#include "common/messages.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace quarvel::common {

// GetConsoleMode fails on a redirected handle, so only a real console window counts; on POSIX only
// a terminal does.
bool StderrIsConsole() {
#ifdef _WIN32
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
#else
  return isatty(STDERR_FILENO) == 1;
#endif
}

namespace {
Verbosity g_verbosity = Verbosity::Auto;
}  // namespace

void SetVerbosity(Verbosity verbosity) { g_verbosity = verbosity; }

bool ShowProgress() {
  // Verbose always shows, Auto shows only on a console, and any other setting shows nothing.
  return g_verbosity == Verbosity::Verbose || (g_verbosity == Verbosity::Auto && StderrIsConsole());
}

Progress::Progress(uint64_t total, bool enabled)
    : total_(total), enabled_(enabled), start_(std::chrono::steady_clock::now()), last_(start_) {}

Progress::~Progress() { Finish(); }

double Progress::Seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Progress::Update(uint64_t done) {
  if (!enabled_) return;
  auto now = std::chrono::steady_clock::now();
  // last_ starts at construction, so nothing is drawn in the first 200 ms.
  if (now - last_ < std::chrono::milliseconds(200)) return;
  last_ = now;
  double seconds = std::chrono::duration<double>(now - start_).count();
  double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;  // bytes per second
  double percent = total_ ? 100.0 * static_cast<double>(done) / static_cast<double>(total_) : 100.0;
  char left[32] = "--:--";
  // Time left is the remaining bytes at the average rate so far, rounded. 300 MB left at 100 MB/s
  // gives 3 s, shown as 0:03, and 3725 s shows as 1:02:05. With no rate yet, or with done past
  // total, it stays --:--.
  if (rate > 0 && done <= total_) {
    auto remain = static_cast<unsigned long long>(static_cast<double>(total_ - done) / rate + 0.5);
    if (remain >= 3600)
      std::snprintf(left, sizeof left, "%llu:%02llu:%02llu", remain / 3600, remain / 60 % 60, remain % 60);
    else
      std::snprintf(left, sizeof left, "%llu:%02llu", remain / 60, remain % 60);
  }
  char pct[16], mbs[32];
  std::snprintf(pct, sizeof pct, "%3.0f", percent);
  std::snprintf(mbs, sizeof mbs, "%8.1f", rate / 1e6);
  std::string line(1, '\r');
  line += Say(Msg::ProgressLine, {ToolName(), pct, mbs, left});
  line.append(3, ' ');
  WriteText(stderr, line);
  drawn_ = true;
}

void Progress::Finish() {
  if (!drawn_) return;
  // Sixty spaces between two carriage returns wipe the progress line and leave the cursor at its
  // start.
  std::fprintf(stderr, "\r%*s\r", 60, "");
  std::fflush(stderr);
  drawn_ = false;
}

std::string SummaryText(const std::string& in_path, uint64_t in_bytes, const std::string& out_path,
                        uint64_t out_bytes, double seconds) {
  // The ratio is output over input: 0.58 is a file of 58 % of the image.
  char ratio[32] = "-", speed[32] = "-", time[32];
  // Zero input bytes or zero seconds leave the ratio or the speed as "-". For example, 1000 bytes
  // in and 580 out give 0.580.
  if (in_bytes)
    std::snprintf(ratio, sizeof ratio, "%.3f", static_cast<double>(out_bytes) / static_cast<double>(in_bytes));
  if (seconds > 0)
    std::snprintf(speed, sizeof speed, "%.1f", static_cast<double>(std::max(in_bytes, out_bytes)) / seconds / 1e6);
  std::snprintf(time, sizeof time, "%.2f", seconds);
  return Say(Msg::Summary, {DisplayPath(in_path), DisplayPath(out_path), std::to_string(in_bytes),
                            std::to_string(out_bytes), ratio, speed, time});
}

void PrintSummary(const std::string& in_path, uint64_t in_bytes, const std::string& out_path,
                  uint64_t out_bytes, double seconds) {
  if (!ShowProgress()) return;
  WriteMessage(ToolName() + ": " + SummaryText(in_path, in_bytes, out_path, out_bytes, seconds) + "\n");
}

}  // namespace quarvel::common
