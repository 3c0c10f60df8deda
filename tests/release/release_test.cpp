// The shipped folder: Quarvel.exe, ciso.exe and mydax.exe side by side, each
// carrying the project's version in its version information (in Chinese,
// with a copyright line), the converters answering --version with the same,
// each with the program's icon, and no program importing a DLL that a plain
// Windows lacks; the zip that carries them with the readme 使用说明.txt,
// readable by Notepad on any Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <zlib.h>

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

// A string of the version information's block for a language and code page
// ("080404b0"), or empty.
std::wstring VersionString(const std::string& path, const std::wstring& block, const std::wstring& name) {
  const std::wstring wide(path.begin(), path.end());
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
  std::vector<char> data(size);
  if (size == 0 || !GetFileVersionInfoW(wide.c_str(), 0, size, data.data())) return {};
  wchar_t* text = nullptr;
  UINT len = 0;
  const std::wstring query = L"\\StringFileInfo\\" + block + L"\\" + name;
  if (!VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&text), &len) || !text) return {};
  return text;
}

bool HasChinese(const std::wstring& text) {
  return std::any_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0x4E00 && c <= 0x9FFF; });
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

TEST(Release, VersionInformationIsInChineseWithACopyright) {
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    const std::string path = ProgramPath(program);
    for (const wchar_t* name : {L"FileDescription", L"CompanyName", L"ProductName", L"LegalCopyright"})
      EXPECT_TRUE(HasChinese(VersionString(path, L"080404b0", name))) << std::string(name, name + wcslen(name));
    EXPECT_NE(VersionString(path, L"080404b0", L"LegalCopyright").find(L"版权所有 © "), std::wstring::npos);
    // The English block for systems in other languages.
    EXPECT_FALSE(HasChinese(VersionString(path, L"040904b0", L"FileDescription")));
    EXPECT_NE(VersionString(path, L"040904b0", L"LegalCopyright").find(L"Copyright © "), std::wstring::npos);
  }
}

// ---- the zip ---------------------------------------------------------------

std::uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b.at(at + static_cast<size_t>(i));
  return v;
}

struct ZipEntry {
  std::uint16_t flags = 0;
  std::vector<uint8_t> data;  // uncompressed
};

// The entries of a zip by name, read through its central directory (stored
// or deflated entries).
std::map<std::string, ZipEntry> ReadZip(const std::vector<uint8_t>& zip) {
  std::map<std::string, ZipEntry> entries;
  size_t end = zip.size() < 22 ? std::string::npos : zip.size() - 22;
  while (end != std::string::npos && Le(zip, end, 4) != 0x06054b50) end = end == 0 ? std::string::npos : end - 1;
  if (end == std::string::npos) return entries;
  size_t at = Le(zip, end + 16, 4);
  for (std::uint32_t i = 0, n = Le(zip, end + 10, 2); i < n && Le(zip, at, 4) == 0x02014b50; ++i) {
    ZipEntry e;
    e.flags = static_cast<std::uint16_t>(Le(zip, at + 8, 2));
    const std::uint32_t method = Le(zip, at + 10, 2), packed = Le(zip, at + 20, 4), size = Le(zip, at + 24, 4);
    const size_t nameLength = Le(zip, at + 28, 2);
    const std::string name(zip.begin() + static_cast<std::ptrdiff_t>(at + 46),
                           zip.begin() + static_cast<std::ptrdiff_t>(at + 46 + nameLength));
    const size_t local = Le(zip, at + 42, 4);
    const size_t data = local + 30 + Le(zip, local + 26, 2) + Le(zip, local + 28, 2);
    e.data.resize(size);
    if (method == 0 && data + size <= zip.size()) {
      std::copy_n(zip.begin() + static_cast<std::ptrdiff_t>(data), size, e.data.begin());
    } else if (method == 8 && data + packed <= zip.size()) {
      z_stream z{};
      inflateInit2(&z, -15);
      z.next_in = const_cast<Bytef*>(zip.data() + data);
      z.avail_in = packed;
      z.next_out = e.data.data();
      z.avail_out = size;
      if (inflate(&z, Z_FINISH) != Z_STREAM_END || z.total_out != size) e.data.clear();
      inflateEnd(&z);
    }
    entries[name] = std::move(e);
    at += 46 + nameLength + Le(zip, at + 30, 2) + Le(zip, at + 32, 2);
  }
  return entries;
}

bool IsUtf8(const std::vector<uint8_t>& bytes) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(bytes.data()),
                             static_cast<int>(bytes.size()), nullptr, 0) > 0;
}

TEST(Release, ZipHoldsTheProgramsAndTheReadme) {
  const std::map<std::string, ZipEntry> zip = ReadZip(quarvel::test::ReadBytes(Windows(QUARVEL_ZIP)));
  const std::string folder = "Quarvel-" QUARVEL_VERSION "/";
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    ASSERT_TRUE(zip.count(folder + program));
    EXPECT_EQ(zip.at(folder + program).data, quarvel::test::ReadBytes(ProgramPath(program)));
  }
  // The readme's name in UTF-8, flagged as such (bit 11) so that Windows
  // shows it right whatever its code page.
  const std::string readme = folder + "\u4f7f\u7528\u8bf4\u660e.txt";  // 使用说明.txt
  ASSERT_TRUE(zip.count(readme)) << "entries: " << zip.size();
  EXPECT_TRUE(zip.at(readme).flags & 0x0800);
  const std::vector<uint8_t>& text = zip.at(readme).data;
  ASSERT_GT(text.size(), 1000u);

  // UTF-8 with a byte-order mark, every line ended by CR LF.
  EXPECT_TRUE(text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF);
  EXPECT_TRUE(IsUtf8(text));
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
    }
    if (text[i] == '\r') {
      ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at byte " << i;
    }
  }
  EXPECT_EQ(text.back(), '\n');

  // Chinese first, English below: of the titles (lines underlined with
  // '='), the first is Chinese and a later one English.
  int wideLength = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(text.data()) + 3,
                                       static_cast<int>(text.size() - 3), nullptr, 0);
  std::wstring wide(static_cast<size_t>(wideLength), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(text.data()) + 3, static_cast<int>(text.size() - 3),
                      wide.data(), wideLength);
  std::vector<std::wstring> lines;
  for (size_t start = 0; start < wide.size();) {
    const size_t end = std::min(wide.find(L"\r\n", start), wide.size());
    lines.push_back(wide.substr(start, end - start));
    start = end + 2;
  }
  std::vector<std::wstring> titles;
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    if (!lines[i].empty() && lines[i + 1].find_first_not_of(L'=') == std::wstring::npos && !lines[i + 1].empty())
      titles.push_back(lines[i]);
  ASSERT_GE(titles.size(), 2u);
  EXPECT_TRUE(HasChinese(titles[0]));
  EXPECT_EQ(lines[0], titles[0]);
  EXPECT_FALSE(HasChinese(titles[1]));
}

}  // namespace
