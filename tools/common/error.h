// Errors and exit codes of the converters.
//
// Every failure a converter reports reaches the user as one line on stderr:
//
//     tool: error: <what> (<path>)
//
// or, when no file is involved, `tool: error: <what>`. A failed conversion
// exits with 1, a usage error (bad arguments) with 2.
#pragma once

#include <cstdio>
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

// Writes UTF-8 text (messages.h: Say, with paths through DisplayPath) to
// stderr, or with WriteText to stdout. On Windows a console gets it as
// UTF-16, so every character reads right whatever the console's code page;
// redirected output gets the ANSI code page's bytes, as other programs
// write there. Elsewhere the bytes go out as they are.
void WriteMessage(const std::string& text);
void WriteText(FILE* stream, const std::string& text);

// UTF-8 text in the system's 8-bit text (the ANSI code page on Windows).
std::string FromUtf8(const std::string& text);

// Writes "tool: error: what (path)" to stderr (the path part only if
// given), in the user's language.
void ReportError(const std::string& what, const std::string& path = {});

// True when this process is the only one attached to a visible console that
// shows its messages: it was started in a console of its own, which closes
// when it ends (Windows).
bool OwnsItsConsole();
// Says "press any key" and waits for one (Windows consoles only).
void HoldConsole();

// How long a console of the tool's own stays open after a run that worked.
inline constexpr int kCloseSeconds = 10;
// Says "Done. This window closes in N s; press any key to close it now.",
// counting N down in place from `seconds`, and returns when it reaches 0 or
// at the first key (Windows consoles only).
void CountDownConsole(int seconds);

// Runs body and turns what it throws into the report and exit code; a
// failure in a console of the tool's own waits for a key before the
// console closes, so the message can be read.
// Error -> exit 1, UsageError -> exit 2 (with a hint to --help),
// std::bad_alloc -> "out of memory", exit 1. Returns body's result otherwise.
int RunTool(const std::function<int()>& body);

}  // namespace quarvel::common
