// Path rules: pure text functions over 8-bit paths in the system's ANSI code
// page. They never look at the file system and never fail. Lengths and
// positions are bytes; a double-byte character counts two.
#pragma once

#include <string>
#include <string_view>

#include "conversion/modes.h"

namespace quarvel {

// Which bytes of an ANSI code page start a double-byte character. The window
// passes the running system's code page; everything here stays pure.
class CodePage {
 public:
  explicit constexpr CodePage(unsigned id) : id_(id) {}
  constexpr unsigned Id() const { return id_; }
  bool IsLeadByte(unsigned char byte) const;

 private:
  unsigned id_;
};

inline constexpr CodePage kGbk{936};
inline constexpr CodePage kWestern{1252};

// The path without its last four bytes (the extension rule); empty for a path
// of four bytes or fewer.
std::string BasePath(std::string_view path);

// Up to and including the last backslash or colon that is not the second
// byte of a double-byte character; empty if there is none.
std::string DirectoryPart(std::string_view path, CodePage codePage);

// Everything after that delimiter; the whole path if there is none.
std::string FileNamePart(std::string_view path, CodePage codePage);

// The target proposed for a source: BasePath(source) + the mode's extension.
std::string DefaultTargetPath(std::string_view source, ConversionMode mode);

// The save dialog's initial name: BasePath(FileNamePart(source)) + extension.
std::string SaveDialogName(std::string_view source, ConversionMode mode, CodePage codePage);

// BasePath(target) + ".ISO": the temporary image of a chained conversion.
std::string IntermediateIsoPath(std::string_view target);

// BasePath(target) + ".TXT": the DAX information file.
std::string InfoFilePath(std::string_view target);

// The program's directory without its trailing backslash.
std::string ToolDirectory(std::string_view programPath, CodePage codePage);

// The first two bytes of the program's directory (normally "D:").
std::string ToolDrive(std::string_view programPath, CodePage codePage);

}  // namespace quarvel
