// The shipped folder: Quarvel.exe, ciso.exe and mydax.exe side by side, each
// carrying the project's version in its version information, the converters
// answering --version with the same, each with the program's icon, and
// no program importing a DLL that a plain Windows lacks.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace {

const std::string kRelease = QUARVEL_RELEASE_DIR;
const char* const kPrograms[] = {"Quarvel.exe", "ciso.exe", "mydax.exe"};

std::string Windows(std::string path) {
  // The build hands us a Unix path; wine maps it through drive Z:.
  if (!path.empty() && path[0] == '/') {
    std::replace(path.begin(), path.end(), '/', '\\');
    path = "Z:" + path;
  }
  return path;
}

std::string ProgramPath(const char* name) { return Windows(kRelease) + "\\" + name; }

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The string FileVersion and the fixed file version of a program.
struct VersionInfo {
  std::string text;
  WORD fixed[4] = {};
};

VersionInfo ReadVersion(const std::string& path) {
  VersionInfo v;
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (size == 0) return v;
  std::vector<char> data(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return v;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  if (VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &len) && fixed) {
    v.fixed[0] = HIWORD(fixed->dwFileVersionMS);
    v.fixed[1] = LOWORD(fixed->dwFileVersionMS);
    v.fixed[2] = HIWORD(fixed->dwFileVersionLS);
    v.fixed[3] = LOWORD(fixed->dwFileVersionLS);
  }
  char* text = nullptr;
  if (VerQueryValueA(data.data(), "\\StringFileInfo\\080404b0\\FileVersion", reinterpret_cast<void**>(&text), &len) &&
      text)
    v.text = text;
  return v;
}

// Runs a program and returns what it wrote to its standard output and error.
std::string Output(const std::string& program, const std::vector<std::string>& args) {
  const quarvel::test::ProcessResult r = quarvel::test::RunProcess(program, args);
  return r.out + r.err;
}

// The names of the DLLs a PE image imports, read from its import directory.
std::vector<std::string> ImportedDlls(const std::vector<uint8_t>& image) {
  std::vector<std::string> names;
  auto at = [&](size_t offset, size_t n) { return offset + n <= image.size(); };
  if (!at(0, sizeof(IMAGE_DOS_HEADER))) return names;
  IMAGE_DOS_HEADER dos;
  std::memcpy(&dos, image.data(), sizeof dos);
  if (!at(dos.e_lfanew, sizeof(IMAGE_NT_HEADERS64))) return names;
  IMAGE_NT_HEADERS64 nt;
  std::memcpy(&nt, image.data() + dos.e_lfanew, sizeof nt);
  const IMAGE_DATA_DIRECTORY dir = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  const size_t sections_at = dos.e_lfanew + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) + nt.FileHeader.SizeOfOptionalHeader;
  std::vector<IMAGE_SECTION_HEADER> sections(nt.FileHeader.NumberOfSections);
  if (!at(sections_at, sections.size() * sizeof(IMAGE_SECTION_HEADER))) return names;
  std::memcpy(sections.data(), image.data() + sections_at, sections.size() * sizeof(IMAGE_SECTION_HEADER));
  auto file_offset = [&](DWORD rva) -> size_t {
    for (const auto& s : sections)
      if (rva >= s.VirtualAddress && rva < s.VirtualAddress + std::max(s.Misc.VirtualSize, s.SizeOfRawData))
        return rva - s.VirtualAddress + s.PointerToRawData;
    return image.size();
  };
  for (size_t off = file_offset(dir.VirtualAddress); at(off, sizeof(IMAGE_IMPORT_DESCRIPTOR));
       off += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    IMAGE_IMPORT_DESCRIPTOR d;
    std::memcpy(&d, image.data() + off, sizeof d);
    if (d.Name == 0) break;
    const size_t name_at = file_offset(d.Name);
    std::string name;
    for (size_t i = name_at; i < image.size() && image[i]; ++i) name += static_cast<char>(image[i]);
    names.push_back(Lower(name));
  }
  return names;
}

TEST(Release, EveryProgramCarriesTheProjectVersion) {
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    const VersionInfo v = ReadVersion(ProgramPath(program));
    EXPECT_EQ(v.text, QUARVEL_VERSION);
    const std::string fixed =
        std::to_string(v.fixed[0]) + "." + std::to_string(v.fixed[1]) + "." + std::to_string(v.fixed[2]);
    EXPECT_EQ(fixed, QUARVEL_VERSION);
  }
}

TEST(Release, ConvertersAnswerVersionWithTheSame) {
  for (const char* tool : {"ciso", "mydax"}) {
    SCOPED_TRACE(tool);
    const std::string out = Output(ProgramPath((std::string(tool) + ".exe").c_str()), {"--version"});
    EXPECT_EQ(out.rfind(std::string(tool) + " " QUARVEL_VERSION " ", 0), 0u) << out;
  }
}

// The icon in every size Windows asks for at any display scaling, in all
// three programs; its 32 x 32 image in 256 colours.
TEST(Release, EveryProgramHasTheBasketballIconInEverySize) {
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    HMODULE module = LoadLibraryExA(ProgramPath(program).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    HRSRC group = FindResourceA(module, "MAINICON", MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
    ASSERT_NE(group, nullptr);
    const auto* dir = static_cast<const uint8_t*>(LockResource(LoadResource(module, group)));
    ASSERT_NE(dir, nullptr);
    // GRPICONDIR: reserved, type 1, count; then 14-byte entries (a width
    // of 0 stands for 256).
    const WORD count = static_cast<WORD>(dir[4] | dir[5] << 8);
    std::set<int> sizes;
    int colours32 = 0;
    for (WORD i = 0; i < count; ++i) {
      const uint8_t* entry = dir + 6 + 14 * i;
      const int width = entry[0] == 0 ? 256 : entry[0];
      EXPECT_EQ(entry[1], entry[0]);
      sizes.insert(width);
      if (width == 32) colours32 = entry[6] | entry[7] << 8;
    }
    EXPECT_EQ(sizes, (std::set<int>{16, 20, 24, 32, 40, 48, 64, 256}));
    EXPECT_EQ(colours32, 8);  // 8 bits a pixel: 256 colours
    FreeLibrary(module);
  }
}

TEST(Release, NoProgramNeedsADllWindowsLacks) {
  // What MinGW's statically linked programs may import: the system's own.
  const std::set<std::string> system = {"kernel32.dll", "user32.dll",   "gdi32.dll",   "comdlg32.dll",
                                        "comctl32.dll", "shell32.dll",  "advapi32.dll", "msvcrt.dll",
                                        "ole32.dll",    "msimg32.dll",  "uxtheme.dll", "shlwapi.dll",
                                        "version.dll",  "secur32.dll"};
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    const std::vector<std::string> dlls = ImportedDlls(quarvel::test::ReadBytes(ProgramPath(program)));
    EXPECT_FALSE(dlls.empty());
    for (const std::string& dll : dlls)
      EXPECT_TRUE(system.count(dll) || dll.rfind("api-ms-win-", 0) == 0) << program << " imports " << dll;
  }
}

}  // namespace
