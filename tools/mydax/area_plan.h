// The plan of non-compressed areas: which frames of the image hold video
// (-V) and audio (-S) files, from the image's ISO 9660 file system, merged
// into runs of frames that mydax stores without compressing. Pure functions
// over values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dax/dax.h"
#include "iso9660/iso9660.h"

namespace quarvel::mydax {

struct MediaFile {
  std::string path;
  iso9660::MediaKind kind = iso9660::MediaKind::Other;
  std::uint32_t length = 0;
  dax::FrameRange frames;
};

struct AreaPlan {
  bool has_file_system = false;
  unsigned skipped_branches = 0;
  bool limit_reached = false;
  std::vector<MediaFile> files;  // chosen files, in the order of their frames
  std::vector<dax::Area> areas;  // runs of frames not to compress, merged
  std::uint64_t frames_in_areas = 0;

  // One flag per frame of an image of `frames` frames: true inside a run.
  std::vector<bool> StoredFrames(std::uint32_t frames) const;
};

// The frames of the image's video files (video) and audio files (audio),
// as runs of frames not to compress.
AreaPlan PlanAreas(const iso9660::WalkResult& walk, bool video, bool audio, std::uint32_t frames);

// One line for the console about a plan that changes nothing or is
// incomplete; empty when all is well or no switch was given.
std::string PlanNote(const AreaPlan& plan, bool video, bool audio);

}  // namespace quarvel::mydax
