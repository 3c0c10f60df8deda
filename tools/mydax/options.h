// mydax's command line, its level settings, the plan of non-compressed
// areas from the image's file system, and the information file's text.
// Pure functions over values; main.cpp does the files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/dax/dax.h"
#include "tools/iso9660/iso9660.h"

namespace quarvel::mydax {

enum class Action { Compress, Decompress, Check, Help, Version };

struct Options {
  Action What = Action::Help;
  int Level = 0;               // 1..9 when compressing
  bool NoVideo = false;        // -V: do not compress video files
  bool NoAudio = false;        // -S: do not compress audio files
  unsigned Threads = 0;        // --threads=N; 0: all cores
  std::string In, Out, Info;   // Info empty: no information file
};

// Accepts, in any order before or after the paths:
//   -V -S -L<1..9> --threads=N   IN OUT [INFO]   compress
//   -D --threads=N               IN OUT          decompress
//   --check FILE                                 check a DAX file
//   --help, --version
// "--" ends the switches (for paths beginning with '-'). Throws
// common::UsageError saying what is wrong.
Options ParseArguments(const std::vector<std::string>& args);

std::string HelpText();

struct MediaFile {
  std::string Path;
  iso9660::MediaKind Kind = iso9660::MediaKind::Other;
  std::uint32_t Length = 0;
  dax::FrameRange Frames;
};

struct AreaPlan {
  bool HasFileSystem = false;
  unsigned SkippedBranches = 0;
  bool LimitReached = false;
  std::vector<MediaFile> Files;  // chosen files, in the order of their frames
  std::vector<dax::Area> Areas;  // runs of frames not to compress, merged
  std::uint64_t FramesInAreas = 0;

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
  std::string Source, Target;
  std::uint64_t SourceBytes = 0, TargetBytes = 0;
  int Level = 0;
  bool NoVideo = false, NoAudio = false;
  std::uint32_t Frames = 0, FramesStored = 0;
  double Seconds = 0;
  std::string Version;
};

// The information file: plain text lines ending in '\n'.
std::string InfoText(const InfoFacts& facts, const AreaPlan& plan);

}  // namespace quarvel::mydax
