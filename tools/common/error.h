// Errors and exit codes of the converters.
//
// Every failure a converter reports reaches the user as one line on stderr:
//
//     tool: error: <what> (<path>)
//
// or, when no file is involved, `tool: error: <what>`. A failed conversion
// exits with 1, a usage error (bad arguments) with 2.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace quarvel::common {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// A failure about a file (or about nothing in particular when path is empty).
// what() is the bare description; Path() the file it is about.
class Error : public std::runtime_error {
 public:
  Error(const std::string& what, std::string path = {})
      : std::runtime_error(what), path_(std::move(path)) {}
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Bad command-line arguments: reported like Error, exit code 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The name the program reports under ("ciso", "mydax"). Set once by main.
void SetToolName(std::string name);
const std::string& ToolName();

// Writes a message line to stderr as it is. Paths in it are 8-bit text in
// the system's code page; on Windows a console shows them in its own output
// code page, which may differ (850 against 1252, say), so there the text goes
// to the console as UTF-16 and every character reads right.
void WriteMessage(const std::string& text);

// Writes "tool: error: what (path)" to stderr (the path part only if given).
void ReportError(const std::string& what, const std::string& path = {});

// Runs body and turns what it throws into the report and exit code:
// Error -> exit 1, UsageError -> exit 2 (with a hint to --help),
// std::bad_alloc -> "out of memory", exit 1. Returns body's result otherwise.
int RunTool(const std::function<int()>& body);

}  // namespace quarvel::common
