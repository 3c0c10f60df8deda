// The information file mydax writes beside the DAX file when asked (its
// third path): what was converted, how, and the runs of frames kept
// uncompressed with the files in them. The text is made here; main.cpp
// writes it after the image.
#pragma once

#include <cstdint>
#include <string>

#include "mydax/area_plan.h"

namespace quarvel::mydax {

struct InfoFacts {
  std::string source, target;
  std::uint64_t source_bytes = 0, target_bytes = 0;
  int level = 0;
  bool no_video = false, no_audio = false;
  std::uint32_t frames = 0, frames_stored = 0;
  double seconds = 0;
  std::string version;
};

// The information file: plain text lines ending in '\n'.
std::string InfoText(const InfoFacts& facts, const AreaPlan& plan);

}  // namespace quarvel::mydax
