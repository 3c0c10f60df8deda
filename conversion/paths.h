// Path rules: pure text functions over 8-bit paths in a code page: the
// system's ANSI code page wherever it holds the paths, otherwise UTF-8
// (launch/: RulesCodePage). They never look at the file system and never
// fail. Lengths and positions are bytes; a double-byte character counts two.
#pragma once

#include <string>
#include <string_view>

#include "conversion/modes.h"

namespace quarvel {

// The code page of a text, by its Windows number: which bytes start a
// double-byte character, and whether it is UTF-8. The window passes the code
// page its paths are in; everything here stays pure.
class CodePage {
 public:
  explicit constexpr CodePage(unsigned id) : id_(id) {}
  constexpr unsigned Id() const { return id_; }
  constexpr bool IsUtf8() const { return id_ == 65001; }
  // In UTF-8 no byte is: every byte of a longer character is 0x80 or above,
  // so none of them is ever taken for a delimiter.
  bool IsLeadByte(unsigned char byte) const;

 private:
  unsigned id_;
};

inline constexpr CodePage kGbk{936};
inline constexpr CodePage kWestern{1252};
inline constexpr CodePage kUtf8{65001};

// The path without its last four bytes (the extension rule); empty for a path
// of four bytes or fewer. In an ANSI code page the four bytes go whatever
// they are (the cut may split a double-byte character and keep its first
// byte). In UTF-8 a cut that falls inside a character moves back to where
// the character begins, so that the whole character goes: the result is
// UTF-8 again, and names a file the system can spell.
std::string BasePath(std::string_view path, CodePage codePage);

// Up to and including the last backslash or colon that is not the second
// byte of a double-byte character; empty if there is none.
std::string DirectoryPart(std::string_view path, CodePage codePage);

// Everything after that delimiter; the whole path if there is none.
std::string FileNamePart(std::string_view path, CodePage codePage);

// The target proposed for a source: BasePath(source) + the mode's extension.
std::string DefaultTargetPath(std::string_view source, ConversionMode mode, CodePage codePage);

// The save dialog's initial name: BasePath(FileNamePart(source)) + extension.
std::string SaveDialogName(std::string_view source, ConversionMode mode, CodePage codePage);

// BasePath(target) + ".ISO": the temporary image of a chained conversion.
std::string IntermediateIsoPath(std::string_view target, CodePage codePage);

// BasePath(target) + ".TXT": the DAX information file.
std::string InfoFilePath(std::string_view target, CodePage codePage);

// The program's directory without its trailing backslash.
std::string ToolDirectory(std::string_view programPath, CodePage codePage);

// The first two bytes of the program's directory (normally "D:").
std::string ToolDrive(std::string_view programPath, CodePage codePage);

}  // namespace quarvel
