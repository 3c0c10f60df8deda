// Which mode takes a given file as its source: the rule behind a file
// dropped on the window, which is then treated as if the select button had
// chosen it. Pure: it reads the name and the radio buttons' states only.
#pragma once

#include <optional>
#include <string_view>

#include "conversion/modes.h"

namespace quarvel {

// The image format a file name's extension names: its last four bytes are
// ".ISO", ".CSO" or ".DAX", letters in any case; none otherwise. The bytes
// compared are ASCII, so the name may be ANSI or UTF-8 text.
std::optional<ImageFormat> SourceFormatOf(std::string_view path);

// The mode in which a source of `format` is converted, starting from the
// radio buttons' states: the current mode when its source format is that
// one; else the current pair's mode whose source it is, when the pair holds
// the format; else the first mode, in the order of kAllModes (pairs in
// order, forward direction first), whose source it is.
ConversionMode ModeForSource(ImageFormat format, const ModeButtons& buttons);

}  // namespace quarvel
