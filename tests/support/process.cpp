/*
 * Runs a program to completion with standard input from the null device and its output and error
 * captured in temporary files, then returns the exit code or signal with both texts. On Windows
 * the command line is built with Quote so each argument survives the C runtime's splitting, and
 * the child inherits the file handles. On POSIX, Start forks and execs with optional resource
 * limits and a working folder, and reports a failed start through a close-on-exec pipe so that it
 * throws in the parent. OutputFiles names the two files and deletes them when RunProcess returns.
 * InEnglish prepends a language argument unless one is given.
 */
#include "support/process.h"

#include "support/files.h"

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include "platform/win/handles.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace quarvel::test {
namespace fs = std::filesystem;
namespace {

// Unlike Child's version, this keeps '\r'; RunProcess strips it on Windows only.
std::string Slurp(const fs::path& p) { return ReadText(p.string()); }

// The files the child's output goes to, apart for test programs that run
// side by side (the process id) and for runs within one (the counter).
struct OutputFiles {
  fs::path out, err;
  OutputFiles() {
    // A single counter for all runs in this process, which together with the process id gives each
    // run its own pair of files.
    static int counter = 0;
    const std::string base = "quarvel_run_" + std::to_string(CurrentProcessId()) + "_" + std::to_string(++counter);
    out = fs::temp_directory_path() / (base + ".out");
    err = fs::temp_directory_path() / (base + ".err");
  }
  ~OutputFiles() {
    // Errors are ignored, so files that were never created do not throw from the destructor.
    std::error_code ec;
    fs::remove(out, ec);
    fs::remove(err, ec);
  }
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;
};

#ifdef _WIN32
std::string Quote(const std::string& arg) {
  // An argument that is not empty and has no space, tab, newline, vertical tab or quote passes
  // unchanged; anything else is quoted.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string q = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows: then each is doubled
    // and one more escapes the quote.
    q.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    // For example, a\"b becomes "a\\\"b": the one backslash before the quote turns into three, and
    // the quote stays literal inside.
    backslashes = 0;
    q += c;
  }
  // For example, `my dir\` becomes "my dir\\", so the last backslash does not escape the closing
  // quote.
  q.append(backslashes * 2, '\\');  // before the closing quote
  return q + "\"";
}

// An inheritable handle for one of the child's standard streams.
win::UniqueHandle InheritedFile(const fs::path& p, DWORD access, DWORD disposition) {
  // Inheritable, because CreateProcessA is called with inheritance on and passes these to the
  // child as its standard handles.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return win::UniqueHandle(
      CreateFileA(p.string().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition, 0, nullptr));
}
#else
// Starts the child with its standard streams opened as given (null: the
// parent's) and its file size limited; an exec failure is reported back
// through a pipe closed on exec, so that it throws here.
pid_t Start(const std::string& program, const std::vector<std::string>& args, const char* outPath,
            const char* errPath, const ProcessOptions& options) {
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int report[2];
  // The write end closes on a successful exec, so the parent's read sees end of file. A failed
  // folder change or exec instead writes its errno, which arrives as exactly sizeof(int) bytes.
  if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("cannot start " + program + ": no pipe");
  const pid_t pid = fork();
  if (pid < 0) {
    close(report[0]);
    close(report[1]);
    throw std::runtime_error("cannot start " + program + ": fork failed");
  }
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    if (outPath) dup2(open(outPath, O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    if (errPath) dup2(open(errPath, O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    if (options.file_size_limit) {
      signal(SIGXFSZ, options.file_size_signal ? SIG_DFL : SIG_IGN);  // SIG_IGN: fail the write instead
      // The soft and hard limits are both set, so the child cannot raise them again.
      rlimit lim{options.file_size_limit, options.file_size_limit};
      setrlimit(RLIMIT_FSIZE, &lim);
    }
    if (options.address_space_limit) {
      rlimit lim{options.address_space_limit, options.address_space_limit};
      setrlimit(RLIMIT_AS, &lim);
    }
    int error = 0;
    // An empty directory keeps the parent's working folder. A failed folder change skips exec and
    // reports chdir's errno.
    if (options.directory.empty() || chdir(options.directory.c_str()) == 0) {
      execv(program.c_str(), argv.data());
    }
    error = errno;
    (void)!write(report[1], &error, sizeof error);
    _exit(127);
  }
  // The parent closes its write end first; otherwise the read would never see end of file.
  close(report[1]);
  int error = 0;
  const ssize_t got = read(report[0], &error, sizeof error);
  close(report[0]);
  // A full errno means the child failed before exec. It is reaped so it does not stay a zombie,
  // and the error text goes into the exception.
  if (got == static_cast<ssize_t>(sizeof error)) {
    waitpid(pid, nullptr, 0);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
  }
  return pid;
}
#endif

}  // namespace

unsigned long CurrentProcessId() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}

#ifdef _WIN32
// Joins the quoted program and arguments with single spaces.
std::string CommandLine(const std::string& program, const std::vector<std::string>& args) {
  std::string line = Quote(program);
  for (const std::string& a : args) {
    line += ' ';
    line += Quote(a);
  }
  return line;
}
#else
pid_t StartProcess(const std::string& program, const std::vector<std::string>& args) {
  // No output files and default options, so the child writes to the parent's streams. The caller
  // is left to wait for the returned pid.
  return Start(program, args, nullptr, nullptr, ProcessOptions{});
}
#endif

std::vector<std::string> InEnglish(std::vector<std::string> args) {
  // rfind at position 0 is a prefix test, so any argument starting with "--lang" counts as already
  // choosing a language. Otherwise "--lang=en" goes first.
  if (std::none_of(args.begin(), args.end(), [](const std::string& a) { return a.rfind("--lang", 0) == 0; }))
    args.insert(args.begin(), "--lang=en");
  return args;
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
  ProcessResult result;
  // Declared outside the Windows block, so the files outlive the handles and are deleted only
  // after they have been read below.
  const OutputFiles files;
#ifdef _WIN32
  {
    // The inner scope closes the parent's handles on the output files before they are read.
    const win::UniqueHandle in = InheritedFile("NUL", GENERIC_READ, OPEN_EXISTING);
    const win::UniqueHandle out = InheritedFile(files.out, GENERIC_WRITE, CREATE_ALWAYS);
    const win::UniqueHandle err = InheritedFile(files.err, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in.get();
    si.hStdOutput = out.get();
    si.hStdError = err.get();
    PROCESS_INFORMATION pi{};
    std::string line = CommandLine(program, args);  // CreateProcessA may write into it
    const char* directory = options.directory.empty() ? nullptr : options.directory.c_str();
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, directory, &si, &pi))
      throw std::runtime_error("cannot start " + program);
    const win::UniqueHandle thread(pi.hThread), process(pi.hProcess);
    // A timeout_ms of 0 means waiting without limit. On timeout the process is terminated, waited
    // for, and exit_code is left unset.
    if (WaitForSingleObject(process.get(), options.timeout_ms ? options.timeout_ms : INFINITE) != WAIT_OBJECT_0) {
      TerminateProcess(process.get(), static_cast<UINT>(-1));
      WaitForSingleObject(process.get(), INFINITE);
    } else {
      DWORD code = 0;
      GetExitCodeProcess(process.get(), &code);
      result.exit_code = static_cast<int>(code);
    }
  }
#else
  const pid_t pid = Start(program, args, files.out.c_str(), files.err.c_str(), options);
  int status = 0;
  // Blocks until the child ends; this path sets no deadline.
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
#endif
  result.out = Slurp(files.out);
  result.err = Slurp(files.err);
#ifdef _WIN32
  // Text written in text mode ends its lines with CR LF here; the tests
  // compare lines.
  for (std::string* s : {&result.out, &result.err}) std::erase(*s, '\r');
#endif
  return result;
}

}  // namespace quarvel::test
