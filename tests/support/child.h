// The process runner's second form (process.h runs and waits): a program
// started as a child that the test can watch, signal or end while it runs,
// with its standard output and error collected (CR LF read as LF); POSIX
// and Windows. On Windows its command line is process.h's CommandLine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/process.h"

namespace quarvel::test {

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
  ProcessResult Wait(double seconds);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Starts and waits: a child that hangs is ended after `seconds`.
ProcessResult RunChild(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                     double seconds = 120);

}  // namespace quarvel::test
