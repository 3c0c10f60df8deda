// The command line both converters share: options anywhere on the line,
// "--" to end them, and the options every tool of the kind has.
//
//   -h, --help, -?, /?     help            --version     version
//   --threads=N            worker threads  -q / -v       quiet / verbose
//   --lang=zh|en           language        --check FILE  check a file
//
// Each tool adds its own options through a callback; what is left are its
// positional arguments.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/messages.h"

namespace quarvel::common {

enum class Verbosity {
  Auto,     // progress and summary when stderr is a console
  Quiet,    // -q: neither
  Verbose,  // -v: both, console or not
};

struct CommonOptions {
  bool help = false;
  bool version = false;
  unsigned threads = 0;  // --threads=N; 0: one per core
  Verbosity verbosity = Verbosity::Auto;
  std::string lang;      // --lang: "zh", "en", or empty (the user's)
  std::string check;     // --check FILE
  bool check_given = false;
};

// A tool's own option: returns true when it took `arg`.
using ToolOption = std::function<bool(const std::string& arg)>;

// Parses args (without the program name). --help and --version win over
// anything else on the line. Throws UsageError for an unknown option, a bad
// value, or a second --check. Returns the positional arguments in order.
std::vector<std::string> ParseCommandLine(const std::vector<std::string>& args, CommonOptions& options,
                                          const ToolOption& tool_option = {});

// "1".."256"; throws UsageError otherwise.
unsigned ParseThreads(const std::string& text);

// The answers to --help and --version, worded alike in both tools: the
// tool's help (Msg::CisoHelp, Msg::MydaxHelp) with the options they share
// and the closing lines put in; "tool VERSION (Quarvel): disc images, ISO
// <-> FORMAT". In the user's language.
std::string HelpText(Msg tool_help);
std::string VersionText(const std::string& version, const std::string& format);

}  // namespace quarvel::common
