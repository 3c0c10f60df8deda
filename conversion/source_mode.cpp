/*
 * Decides a dropped file's format from its name alone, then the mode that will convert it, keeping
 * as much of the user's current radio-button choice as that format allows.
 */
#include "conversion/source_mode.h"

namespace quarvel {
namespace {

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameExtension(std::string_view tail, std::string_view extension) {
  // Both views are four bytes and the table's extensions are upper case, so only the name's bytes
  // are folded.
  for (std::size_t i = 0; i < extension.size(); ++i)
    if (UpperAscii(tail[i]) != extension[i]) return false;
  return true;
}

}  // namespace

std::optional<ImageFormat> SourceFormatOf(std::string_view path) {
  if (path.size() < 4) return std::nullopt;
  const std::string_view tail = path.substr(path.size() - 4);
  for (ImageFormat format : {ImageFormat::Iso, ImageFormat::Cso, ImageFormat::Dax})
    if (SameExtension(tail, FormatInfo(format).Extension)) return format;
  return std::nullopt;
}

ConversionMode ModeForSource(ImageFormat format, const ModeButtons& buttons) {
  if (const std::optional<ConversionMode> current = ReadMode(buttons); current && ModeInfo(*current).Source == format)
    return *current;
  // For example, a .cso file with only RadioButton4 checked matches neither IsoDax mode, so the
  // search below yields CsoToIso.
  if (const std::optional<FormatPair> pair = ReadPair(buttons)) {
    for (Direction direction : {Direction::Forward, Direction::Backward}) {
      const ConversionMode mode = ModeOf(*pair, direction);
      if (ModeInfo(mode).Source == format) return mode;
    }
  }
  for (ConversionMode mode : kAllModes)
    if (ModeInfo(mode).Source == format) return mode;
  return ConversionMode::IsoToCso;  // unreachable: every format is some mode's source
}

}  // namespace quarvel
