// Stands in for a converter in the window's process test: appends the
// command line it was started with, byte for byte, to a file named after
// itself beside itself (ciso.exe writes ciso.args), and ends.
#include <windows.h>

#include <string>

int main() {
  std::string self(MAX_PATH, '\0');
  self.resize(GetModuleFileNameA(nullptr, self.data(), static_cast<DWORD>(self.size())));
  const std::string record = self.substr(0, self.size() - 4) + ".args";
  const std::string line = std::string(GetCommandLineA()) + "\n";
  HANDLE file = CreateFileA(record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == line.size() ? 0 : 1;
}
