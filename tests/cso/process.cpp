/*
 * Runs a program as a child process with its standard output and error sent to temporary files,
 * waits for it, and returns its exit code, on POSIX also the signal that ended it, and the
 * captured text. The temporary names join the process id and a static counter, so each call in one
 * process gets its own files, which are deleted after reading.
 */
#include "process.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace quarvel::test {
namespace {

// Reads the file whole in binary mode; a file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

#ifdef _WIN32
// Quoting for the C runtime's command-line parser.
std::string Quote(const std::string& arg) {
  // Arguments without space, tab or quote pass unchanged; an empty argument is still quoted so
  // that it survives as "".
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string q = "\"";
  size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
    } else if (c == '"') {
      // Backslashes before a quote are doubled and one more escapes the quote: a\"b becomes a\\\"b
      // inside the quotes.
      q.append(slashes * 2 + 1, '\\');
      slashes = 0;
    } else {
      slashes = 0;
    }
    q += c;
  }
  q.append(slashes, '\\');
  return q + "\"";
}
#endif

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& given,
                         const ProcessOptions& options) {
  // The tests read the converters' English messages, whatever this
  // machine's language, unless a test chooses the language itself.
  std::vector<std::string> args = given;
  // rfind at position 0 is a prefix test, so both --lang=xx and a separate --lang count.
  if (std::none_of(args.begin(), args.end(), [](const std::string& a) { return a.rfind("--lang", 0) == 0; }))
    args.insert(args.begin(), "--lang=en");
  ProcessResult result;
  static int counter = 0;
  char base[64];
#ifdef _WIN32
  std::snprintf(base, sizeof base, "proc-%lu-%d", GetCurrentProcessId(), ++counter);
  char tmp[MAX_PATH];
  GetTempPathA(MAX_PATH, tmp);
  std::string out_path = std::string(tmp) + base + ".out", err_path = std::string(tmp) + base + ".err";
  // Inheritable handles, passed on because CreateProcess is called with inheritance on, let the
  // child write to these files.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE out = CreateFileA(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
  HANDLE err = CreateFileA(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
  std::string line = Quote(program);
  for (const auto& a : args) {
    line += ' ';
    line += Quote(a);
  }
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  // If the process cannot start, exit_code keeps its default and the files read back empty.
  if (CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    result.exit_code = static_cast<int>(code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  CloseHandle(out);
  CloseHandle(err);
  (void)options;
  // Text written in text mode ends its lines with CR LF here; the tests
  // compare lines.
  for (std::string* s : {&result.out, &result.err}) {
    *s = Slurp(s == &result.out ? out_path : err_path);
    std::erase(*s, '\r');
  }
  DeleteFileA(out_path.c_str());
  DeleteFileA(err_path.c_str());
#else
  std::snprintf(base, sizeof base, "/tmp/proc-%d-%d", static_cast<int>(getpid()), ++counter);
  std::string out_path = std::string(base) + ".out", err_path = std::string(base) + ".err";
  std::vector<std::string> argv_s{program};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // The files are opened in the child, so the parent's descriptors 1 and 2 stay untouched.
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    if (options.file_size_limit) {
      signal(SIGXFSZ, SIG_IGN);  // fail the write instead of killing the process
      // Soft and hard limit are equal, so the child cannot raise its own limit.
      rlimit lim{options.file_size_limit, options.file_size_limit};
      setrlimit(RLIMIT_FSIZE, &lim);
    }
    execv(program.c_str(), argv.data());
    // Reached only if execv fails; 127 is the code shells give for a command that cannot run.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = Slurp(out_path);
  result.err = Slurp(err_path);
  unlink(out_path.c_str());
  unlink(err_path.c_str());
#endif
  return result;
}

}  // namespace quarvel::test
