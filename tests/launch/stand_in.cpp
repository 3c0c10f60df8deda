// A stand-in converter for the launcher's tests, built twice, as ciso.exe and
// as mydax.exe. It takes the real converters' arguments, writes its output
// file (a line naming itself and its input, then the input's bytes, so that
// a chain of conversions can be read back from the final file) and the
// information file when one is named, and then appends a record of how it
// was called to the log named by QUARVEL_STAND_IN_LOG:
//
//   program <its own path>
//   command <its command line, as the system holds it>
//   arg <argv[1]>
//   ...
//   end
//
// The record comes last, so a complete record means the outputs are written.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool ReadFile(const std::string& path, std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
  std::fclose(f);
  return true;
}

bool WriteFile(const std::string& path, const std::string& bytes, const char* mode) {
  FILE* f = std::fopen(path.c_str(), mode);
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string tool = QUARVEL_STAND_IN_TOOL;
  std::vector<std::string> paths;  // input, output, information file
  for (int i = tool == "ciso" ? 2 : 1; i < argc; ++i) {
    if (tool == "mydax" && argv[i][0] == '-') continue;
    paths.push_back(argv[i]);
  }
  int status = 0;
  std::string input;
  if (paths.size() < 2 || !ReadFile(paths[0], input)) {
    status = 1;
  } else {
    if (!WriteFile(paths[1], tool + " from " + paths[0] + "\n" + input, "wb")) status = 1;
    if (paths.size() > 2 && !WriteFile(paths[2], "info for " + paths[1] + "\n", "wb")) status = 1;
  }

  char log[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA("QUARVEL_STAND_IN_LOG", log, sizeof log);
  if (length == 0 || length >= sizeof log) return 3;
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string record = std::string("program ") + self + "\ncommand " + GetCommandLineA() + "\n";
  for (int i = 1; i < argc; ++i) record += std::string("arg ") + argv[i] + "\n";
  record += "end\n";
  if (!WriteFile(log, record, "ab")) return 3;
  return status;
}
