// The tests' process runner, on POSIX and Windows alike: runs a built
// program as a child and waits for it (here), or starts one to watch,
// signal or end while it runs (child.h); its arguments arrive as given, its
// output is collected, and both report a ProcessResult.
#pragma once

#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace quarvel::test {

struct ProcessResult {
  int exit_code = -1;      // the exit status; -1 when ended by a signal or stopped
  int signal = 0;          // the signal that ended it (POSIX), else 0
  bool timed_out = false;  // still running at the limit, and ended then (Child::Wait)
  std::string out, err;    // what it wrote on stdout and stderr (on Windows without CRs)

  // The status as a shell reports it: 128 + the signal when one ended it.
  int Status() const { return signal ? 128 + signal : exit_code; }
};

struct ProcessOptions {
  // POSIX only: the largest file the child may write (RLIMIT_FSIZE), 0 for
  // no limit. Writing past it fails as a full disk would; with
  // file_size_signal, SIGXFSZ is left as the shell leaves it, and ends the
  // child unless the child sees to it.
  unsigned long long file_size_limit = 0;
  bool file_size_signal = false;
  // POSIX only: the most address space the child may take (RLIMIT_AS), 0
  // for no limit; past it, its allocations fail instead of swapping.
  unsigned long long address_space_limit = 0;
  // Windows only: how long to wait before the child is ended (exit code -1);
  // 0 waits for as long as it runs.
  unsigned long timeout_ms = 0;
  // The child's current directory; empty: the parent's.
  std::string directory;
};

// This test program's process id: keeps the files of test programs that run
// side by side apart.
unsigned long CurrentProcessId();

// A converter's arguments with --lang=en in front, unless they choose a
// language: the tests read the English messages whatever the machine's
// language.
std::vector<std::string> InEnglish(std::vector<std::string> args);

// Runs program with args (argv[1..]) and waits for it. The child reads no
// input. Throws std::runtime_error when the program cannot be started.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options = {});

#ifdef _WIN32
// The command line whose arguments the C runtime reads back as `args`: an
// argument with blanks or quotes is quoted, a quote in it escaped, and the
// backslashes before a quote doubled (2k+1 before an escaped quote, 2k
// before the closing one).
std::string CommandLine(const std::string& program, const std::vector<std::string>& args);
#else
// Starts program with args (argv[1..]) without waiting; the child reads no
// input and writes where the parent does. Throws std::runtime_error when the
// program cannot be started. The caller waits for it (waitpid).
pid_t StartProcess(const std::string& program, const std::vector<std::string>& args);
#endif

}  // namespace quarvel::test
