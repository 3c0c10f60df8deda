// A program started in a console window of its own (Windows): the way the
// window, Explorer or a double-click start the converters, with nothing but
// the user at the console. The tests watch whether it stays open and press
// a key in it as the user would.
#pragma once

#ifdef _WIN32
#include <string>
#include <vector>

#include "platform/win/handles.h"

namespace quarvel::test {

class ConsoleChild {
 public:
  // Starts program with args in a new, shown console (CREATE_NEW_CONSOLE);
  // its standard handles are that console's. Throws std::runtime_error when
  // it cannot be started.
  ConsoleChild(const std::string& program, const std::vector<std::string>& args);
  // The same for a whole command line (cmd.exe /c "...").
  explicit ConsoleChild(std::string command_line);
  ~ConsoleChild();  // ends it if still running
  ConsoleChild(const ConsoleChild&) = delete;
  ConsoleChild& operator=(const ConsoleChild&) = delete;

  // Waits at most `ms` milliseconds; true when the program has ended.
  bool EndsWithin(unsigned long ms);
  // Its exit code once ended; 259 (STILL_ACTIVE) while it runs.
  unsigned long ExitCode() const;
  // Presses a key in its console (PressKeyInConsoleOf).
  bool PressKey() const;

 private:
  win::UniqueHandle process_;
  unsigned long pid_ = 0;
};

// Puts a key press (Enter, down and up) into the input of the console that
// process `pid` is attached to, as the user pressing a key in that window
// would. This process leaves its own console for it. True when delivered.
bool PressKeyInConsoleOf(unsigned long pid);

}  // namespace quarvel::test
#endif
