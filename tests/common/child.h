// The process runner's second form (process.h runs and waits): a program
// started as a child that the test can watch, signal or end while it runs,
// with its standard output and error collected; POSIX and Windows. On
// Windows its command line is process.h's CommandLine.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace quarvel::test {

struct ChildResult {
  int exit_code = -1;      // the exit status; -1 when ended by a signal or by Wait's limit
  int signal = 0;          // the signal that ended it (POSIX), else 0
  bool timed_out = false;  // still running at Wait's limit, and ended then
  std::string out, err;    // what it wrote (CR LF read as LF)
};

class Child {
 public:
  // Starts program with args (argv[1..]) in folder `cwd`, standard input
  // the null device. Natively it dumps no core.
  Child(const std::string& program, const std::vector<std::string>& args, const std::string& cwd);
  ~Child();  // ends it if still running
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Running();
  // POSIX: sends the signal. Windows: TerminateProcess (no clean-up runs).
  void Kill(int signal);
  // Waits at most `seconds`; a child still running then is ended hard.
  ChildResult Wait(double seconds);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Starts and waits: a child that hangs is ended after `seconds`.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                     double seconds = 120);

}  // namespace quarvel::test
