// mydax's command line: its actions, switches and paths. The plan of
// non-compressed areas is in area_plan.h, the information file in
// info_file.h; main.cpp runs the conversion on the common front.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/cli.h"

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

}  // namespace quarvel::mydax
