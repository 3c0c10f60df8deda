// A conversion request as the window makes one from its controls, in one
// line: for the tests of the command lines (tests/conversion) and of the
// launcher (tests/launch).
#pragma once

#include <string>
#include <utility>

#include "conversion/commands.h"

namespace quarvel::test {

inline ConversionRequest Request(ConversionMode mode, std::string source, std::string target,
                                 std::string level = "9", bool video = false, bool audio = false, bool info = false) {
  ConversionRequest r;
  r.Mode = mode;
  r.SourcePath = std::move(source);
  r.TargetPath = std::move(target);
  r.LevelText = std::move(level);
  r.NoVideoCompression = video;
  r.NoAudioCompression = audio;
  r.CreateInfoFile = info;
  return r;
}

}  // namespace quarvel::test
