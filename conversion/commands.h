// Command lines for the two converters, built from what Start reads off the
// window. Pure text work: every field is copied byte for byte, nothing is
// trimmed, checked or escaped, and every path stands in double quotes.
#pragma once

#include <string>
#include <vector>

#include "conversion/modes.h"

namespace quarvel {

struct ConversionRequest {
  ConversionMode Mode = ConversionMode::IsoToCso;
  std::string SourcePath;  // Edit1
  std::string TargetPath;  // Edit2
  std::string LevelText;   // ComboBox1, whatever it holds
  bool NoVideoCompression = false;  // CheckBox1: "-V"
  bool NoAudioCompression = false;  // CheckBox2: "-S"
  bool CreateInfoFile = false;      // CheckBox3: info file argument
};

// One command line for a direct mode, two (in running order) for a chained
// mode.
std::vector<std::string> BuildCommandLines(const ConversionRequest& request);

}  // namespace quarvel
