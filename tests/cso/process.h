// Running a built program as a child process in the tests, on POSIX and
// Windows alike.
#pragma once

#include <string>
#include <vector>

namespace quarvel::test {

struct ProcessResult {
  int exit_code = -1;   // the exit status; -1 when ended by a signal
  int signal = 0;       // the signal that ended it (POSIX), else 0
  std::string out, err; // what it wrote on stdout and stderr (CR LF read as LF)
};

struct ProcessOptions {
  // POSIX only: the largest file the child may write (RLIMIT_FSIZE), 0 for
  // no limit. Writing past it fails as a full disk would.
  unsigned long long file_size_limit = 0;
};

// Runs program with args (argv[1..]) and waits for it.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options = {});

}  // namespace quarvel::test
