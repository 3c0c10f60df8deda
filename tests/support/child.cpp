/*
 * Runs a program as a child process whose standard output and error go to temporary files, so a
 * test can poll it, signal it or wait with a deadline, then read both streams with carriage
 * returns removed. Each platform has its own Impl behind the same Child interface: a process
 * handle on Windows, a pid and wait status on POSIX. The `done` flag marks a child that never
 * started or has already been waited for. The destructor ends any child not yet done and deletes
 * both files, so output must be read through Wait first.
 */
#include "support/child.h"

#include "support/files.h"
#include "support/process.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#ifdef _WIN32
#include <windows.h>

#include "platform/win/handles.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace quarvel::test {
namespace {

// Drops every '\r' so CR LF output compares as LF. A file that cannot be opened reads as empty.
std::string Slurp(const std::string& path) {
  std::string text = ReadText(path);
  std::erase(text, '\r');
  return text;
}

// Numbers the children of this process; together with the process id it keeps the temporary file
// names of concurrent children and test programs apart.
int g_counter = 0;


}  // namespace

#ifdef _WIN32

struct Child::Impl {
  win::UniqueHandle process;
  std::string out_path, err_path;
  bool done = false;
};

Child::Child(const std::string& program, const std::vector<std::string>& args, const std::string& cwd)
    : impl_(std::make_unique<Impl>()) {
  char tmp[MAX_PATH];
  // GetTempPathA returns a path ending in a backslash, so the name is appended directly.
  GetTempPathA(MAX_PATH, tmp);
  const std::string base = std::string(tmp) + "child-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(++g_counter);
  impl_->out_path = base + ".out";
  impl_->err_path = base + ".err";
  // Inheritable handles, because CreateProcessA is called with inheritance on and hands these to
  // the child as its output and error. The parent's copies close when the constructor returns.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  const win::UniqueHandle out(
      CreateFileA(impl_->out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr));
  const win::UniqueHandle err(
      CreateFileA(impl_->err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr));
  std::string line = CommandLine(program, args);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = INVALID_HANDLE_VALUE;
  si.hStdOutput = out.get();
  si.hStdError = err.get();
  // CreateProcessA may write into its command line, so it gets a writable, NUL-terminated copy.
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, cwd.c_str(), &si,
                      &pi)) {
    // A child that fails to start is marked done with no process handle; Wait then returns a
    // default result.
    impl_->done = true;
    return;
  }
  // Only the process handle is kept; the thread handle closes at the end of the constructor.
  const win::UniqueHandle thread(pi.hThread);
  impl_->process.reset(pi.hProcess);
}

Child::~Child() {
  if (!impl_->done) {
    TerminateProcess(impl_->process.get(), 1);
    WaitForSingleObject(impl_->process.get(), INFINITE);
  }
  impl_->process.reset();
  DeleteFileA(impl_->out_path.c_str());
  DeleteFileA(impl_->err_path.c_str());
}

// A zero wait that times out means the process is still running. This does not set `done`, so a
// later Wait still collects the result.
bool Child::Running() { return !impl_->done && WaitForSingleObject(impl_->process.get(), 0) == WAIT_TIMEOUT; }

// The signal number is ignored here; the process always ends with exit code 1.
void Child::Kill(int) {
  if (!impl_->done) TerminateProcess(impl_->process.get(), 1);
}

ProcessResult Child::Wait(double seconds) {
  ProcessResult r;
  // For a child that never started, there is no exit code and no output to read.
  if (!impl_->process) return r;
  if (!impl_->done) {
    // A timeout ends the child hard and then waits without limit, so the exit code and files are
    // final before they are read. The reported code is then -1 rather than the 1 given by
    // TerminateProcess.
    if (WaitForSingleObject(impl_->process.get(), static_cast<DWORD>(seconds * 1000)) == WAIT_TIMEOUT) {
      r.timed_out = true;
      TerminateProcess(impl_->process.get(), 1);
      WaitForSingleObject(impl_->process.get(), INFINITE);
    }
    // Marked done so the destructor does not terminate it again; a second Wait rereads the same
    // code and files.
    impl_->done = true;
  }
  DWORD code = 0;
  GetExitCodeProcess(impl_->process.get(), &code);
  r.exit_code = r.timed_out ? -1 : static_cast<int>(code);
  r.out = Slurp(impl_->out_path);
  r.err = Slurp(impl_->err_path);
  return r;
}

#else

struct Child::Impl {
  // Stays -1 when fork fails; `status` is filled by waitpid.
  pid_t pid = -1;
  int status = 0;
  std::string out_path, err_path;
  bool done = false;
};

Child::Child(const std::string& program, const std::vector<std::string>& args, const std::string& cwd)
    : impl_(std::make_unique<Impl>()) {
  const std::string base =
      "/tmp/child-" + std::to_string(static_cast<int>(getpid())) + "-" + std::to_string(++g_counter);
  impl_->out_path = base + ".out";
  impl_->err_path = base + ".err";
  // argv[0] is the program path itself. The pointers into argv_s are built before fork so the
  // child only has to exec.
  std::vector<std::string> argv_s{program};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  impl_->pid = fork();
  // In the child: input from /dev/null, output and error to the two files, core dumps off through
  // a zero core limit, then the folder change and exec. Exit codes 126 and 127 mark a failed
  // folder change and a failed exec, and the parent sees them as ordinary exits.
  if (impl_->pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(impl_->out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(impl_->err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // When fork fails, the child is marked done, so Wait returns a default result and the destructor
  // kills nothing.
  if (impl_->pid < 0) impl_->done = true;
}

Child::~Child() {
  if (!impl_->done) {
    kill(impl_->pid, SIGKILL);
    waitpid(impl_->pid, &impl_->status, 0);
  }
  unlink(impl_->out_path.c_str());
  unlink(impl_->err_path.c_str());
}

bool Child::Running() {
  if (impl_->done) return false;
  // Reaps without blocking; once reaped, `status` holds the wait status that Wait decodes.
  if (waitpid(impl_->pid, &impl_->status, WNOHANG) == impl_->pid) impl_->done = true;
  return !impl_->done;
}

void Child::Kill(int signal) {
  if (!impl_->done) kill(impl_->pid, signal);
}

ProcessResult Child::Wait(double seconds) {
  ProcessResult r;
  // Polls every 2 ms until Running has reaped the child or the deadline passes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (Running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (!impl_->done) {
    // A child that timed out is killed and reaped, and the result carries only `timed_out`, with
    // no output read.
    r.timed_out = true;
    kill(impl_->pid, SIGKILL);
    waitpid(impl_->pid, &impl_->status, 0);
    impl_->done = true;
    return r;
  }
  if (impl_->pid < 0) return r;
  // A normal exit fills exit_code, and death by a signal fills `signal`.
  if (WIFEXITED(impl_->status)) r.exit_code = WEXITSTATUS(impl_->status);
  if (WIFSIGNALED(impl_->status)) r.signal = WTERMSIG(impl_->status);
  r.out = Slurp(impl_->out_path);
  r.err = Slurp(impl_->err_path);
  return r;
}

#endif

// The Child lives only for this call; its destructor deletes the output files after Wait has read
// them.
ProcessResult RunChild(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                     double seconds) {
  Child child(program, args, cwd);
  return child.Wait(seconds);
}

}  // namespace quarvel::test
