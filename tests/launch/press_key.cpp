// press_key PID: puts a key press (Enter, down and up) into the input of the
// console that process PID is attached to, as a user pressing a key in that
// console's window would. The launcher's tests end a chained script's closing
// Pause with it. Exit status 0 when the key was delivered.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "support/console.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const unsigned long pid = std::strtoul(argv[1], nullptr, 10);
  if (!quarvel::test::PressKeyInConsoleOf(pid)) {
    std::fprintf(stderr, "press_key: cannot press a key in the console of %lu (error %lu)\n", pid, GetLastError());
    return 1;
  }
  return 0;
}
