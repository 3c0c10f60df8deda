// mydax's command line, its level settings, the plan of non-compressed
// areas from the image's file system, and the information file's text.
// Pure functions over values; main.cpp does the files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/cli.h"
#include "tools/dax/dax.h"
#include "tools/iso9660/iso9660.h"

namespace quarvel::mydax {

enum class Action { Compress, Decompress, Check, Help, Version };

struct Options {
  common::CommonOptions common;  // --threads, -q, -v, --lang, --check
  Action what = Action::Help;
  int level = 0;                 // 1..9 when compressing
  bool no_video = false;         // -V: do not compress video files
  bool no_audio = false;         // -S: do not compress audio files
  std::string in, out, info;     // info empty: no information file
};

// Accepts, in any order before or after the paths (see common/cli.h for
// the options both tools share):
//   -V -S -L<1..9> --threads=N   IN OUT [INFO]   compress
//   -D --threads=N               IN OUT          decompress
//   --check FILE                                 check a DAX file
//   --help, --version
// "--" ends the switches (for paths beginning with '-'). Throws
// common::UsageError saying what is wrong.
Options ParseArguments(const std::vector<std::string>& args);

std::string HelpText();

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
