#include "conversion/paths.h"

namespace quarvel {

bool CodePage::IsLeadByte(unsigned char b) const {
  switch (id_) {
    case 932:  // Japanese (Shift-JIS)
      return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:  // Simplified Chinese (GBK)
    case 949:  // Korean
    case 950:  // Traditional Chinese (Big5)
      return b >= 0x81 && b <= 0xFE;
    default:  // single-byte code pages
      return false;
  }
}

std::string BasePath(std::string_view path, CodePage codePage) {
  if (path.size() <= 4) return {};
  size_t cut = path.size() - 4;
  if (codePage.IsUtf8()) {
    // Back over the continuation bytes (10xxxxxx) to the character's start.
    while (cut > 0 && (static_cast<unsigned char>(path[cut]) & 0xC0) == 0x80) --cut;
  }
  return std::string(path.substr(0, cut));
}

// Position just after the last delimiter that starts a character, or 0. The
// characters can only be told apart by walking from the start: a trail byte
// of a double-byte character may have the value of a backslash.
static size_t SplitPoint(std::string_view path, CodePage codePage) {
  size_t split = 0;
  size_t i = 0;
  while (i < path.size()) {
    const unsigned char b = static_cast<unsigned char>(path[i]);
    if (codePage.IsLeadByte(b) && i + 1 < path.size()) {
      i += 2;
      continue;
    }
    if (b == '\\' || b == ':') split = i + 1;
    ++i;
  }
  return split;
}

std::string DirectoryPart(std::string_view path, CodePage codePage) {
  return std::string(path.substr(0, SplitPoint(path, codePage)));
}

std::string FileNamePart(std::string_view path, CodePage codePage) {
  return std::string(path.substr(SplitPoint(path, codePage)));
}

std::string DefaultTargetPath(std::string_view source, ConversionMode mode, CodePage codePage) {
  return BasePath(source, codePage) + std::string(ModeInfo(mode).TargetExtension);
}

std::string SaveDialogName(std::string_view source, ConversionMode mode, CodePage codePage) {
  return BasePath(FileNamePart(source, codePage), codePage) + std::string(ModeInfo(mode).TargetExtension);
}

std::string IntermediateIsoPath(std::string_view target, CodePage codePage) {
  return BasePath(target, codePage) + ".ISO";
}

std::string InfoFilePath(std::string_view target, CodePage codePage) { return BasePath(target, codePage) + ".TXT"; }

std::string ToolDirectory(std::string_view programPath, CodePage codePage) {
  std::string dir = DirectoryPart(programPath, codePage);
  if (!dir.empty()) dir.pop_back();
  return dir;
}

std::string ToolDrive(std::string_view programPath, CodePage codePage) {
  return DirectoryPart(programPath, codePage).substr(0, 2);
}

}  // namespace quarvel
