// Command lines for the two converters, built from what Start reads off the
// window. Pure text work: every field is copied byte for byte, nothing is
// trimmed, checked or escaped, and every path stands in double quotes.
#pragma once

#include <string>
#include <vector>

#include "conversion/modes.h"
#include "conversion/paths.h"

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

// The texts that a request's command lines are made of, apart from the
// literal pieces: the level, the paths the user chose, and the two derived
// from the target.
struct CommandTexts {
  std::string Level;         // LevelText
  std::string Source;        // SourcePath
  std::string Target;        // TargetPath
  std::string Intermediate;  // IntermediateIsoPath of the target
  std::string InfoFile;      // InfoFilePath of the target
};

// The request's own texts, the derived paths by the rules of codePage (the
// code page the request's texts are in).
CommandTexts TextsOf(const ConversionRequest& request, CodePage codePage);

// One command line for a direct mode, two (in running order) for a chained
// mode, with the request's texts in codePage.
std::vector<std::string> BuildCommandLines(const ConversionRequest& request, CodePage codePage);

// The same lines made of other texts (the mode and the three options from
// the request): CD.bat's variable form puts references to variables there.
std::vector<std::string> BuildCommandLines(const ConversionRequest& request, const CommandTexts& texts);

}  // namespace quarvel
