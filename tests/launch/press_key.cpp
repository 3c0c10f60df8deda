// press_key PID: puts a key press (Enter, down and up) into the input of the
// console that process PID is attached to, as a user pressing a key in that
// console's window would. The launcher's tests end a chained script's closing
// Pause with it. Exit status 0 when the key was delivered.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const DWORD pid = std::strtoul(argv[1], nullptr, 10);
  FreeConsole();
  if (!AttachConsole(pid)) {
    std::fprintf(stderr, "press_key: cannot attach to the console of %lu (error %lu)\n", pid, GetLastError());
    return 1;
  }
  HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return 1;
  INPUT_RECORD records[2] = {};
  for (int i = 0; i < 2; ++i) {
    KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
    records[i].EventType = KEY_EVENT;
    key.bKeyDown = i == 0;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = VK_RETURN;
    key.wVirtualScanCode = 0x1C;  // Enter
    key.uChar.UnicodeChar = L'\r';
  }
  DWORD written = 0;
  const BOOL ok = WriteConsoleInputW(input, records, 2, &written);
  CloseHandle(input);
  FreeConsole();
  return ok && written == 2 ? 0 : 1;
}
