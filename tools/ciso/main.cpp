// ciso: converts ISO images to CSO and back.
//
//   ciso LEVEL IN OUT
//
// LEVEL 1..9 compresses IN into the CSO file OUT, 0 decompresses the CSO
// file IN into the image OUT.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/cli.h"
#include "common/error.h"
#include "common/front.h"
#include "common/messages.h"
#include "common/progress.h"
#include "cso/convert.h"

#ifndef QUARVEL_VERSION
// The --version text falls back to this when the build defines no version.
#define QUARVEL_VERSION "unknown"
#endif

namespace {

using quarvel::common::Error;
using quarvel::common::Msg;
using quarvel::common::Say;
using quarvel::common::UsageError;

// Filled by Parse. level stays -1 when --check was given, because Run then takes the check path
// and never reads level, in or out.
struct Arguments {
  quarvel::common::CommonOptions common;
  int level = -1;
  std::string in, out;
};

// Returns false when --help or --version was answered.
bool Parse(int argc, char** argv, Arguments& args) {
  // argv[0] is skipped. The shared options are consumed into args.common, and the positional words
  // come back in order.
  const std::vector<std::string> positional =
      quarvel::common::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), args.common);
  if (args.common.help) {
    quarvel::common::WriteText(stdout, quarvel::common::HelpText(Msg::CisoHelp));
    return false;
  }
  if (args.common.version) {
    quarvel::common::WriteText(stdout, quarvel::common::VersionText(QUARVEL_VERSION, "CSO"));
    return false;
  }
  // --check must stand alone: any positional word is a usage error.
  if (args.common.check_given) {
    if (!positional.empty()) throw UsageError(Say(Msg::UsageCheckAlone));
    return true;
  }
  // Exactly LEVEL, IN and OUT are needed. With two words, for example, the error names the count
  // 2.
  if (positional.size() != 3)
    throw UsageError(Say(Msg::CisoUsageArgs, {std::to_string(positional.size())}));
  const std::string& level = positional[0];
  // LEVEL must be a single digit, so "10" and "" are rejected and "7" gives level 7.
  if (level.size() != 1 || level[0] < '0' || level[0] > '9')
    throw UsageError(Say(Msg::UsageBadLevel, {level, Say(Msg::CisoLevelRange)}));
  args.level = level[0] - '0';
  args.in = positional[1];
  args.out = positional[2];
  if (args.in.empty()) throw UsageError(Say(Msg::UsageInEmpty));
  if (args.out.empty()) throw UsageError(Say(Msg::UsageOutEmpty));
  return true;
}

// LEVEL 1..9: the image to a CSO file.
class CsoCompress final : public quarvel::common::ConversionJob {
 public:
  uint64_t Prepare(quarvel::common::ByteSource& in) override { return in.Size(); }
  uint64_t Convert(quarvel::common::ByteSource& in, quarvel::common::ByteSink& out,
                   const quarvel::common::ConvertOptions& options) override {
    // The options carry the level and thread count that Run copied from the arguments.
    return quarvel::cso::Compress(in, out, options);
  }
};

int Run(int argc, char** argv) {
  Arguments args;
  // A false result means the help or version text was already written, so the tool exits with
  // success without converting.
  if (!Parse(argc, argv, args)) return quarvel::common::kExitOk;
  quarvel::common::SetVerbosity(args.common.verbosity);
  // Check mode opens the container with the CSO reader and uses the requested thread count.
  if (args.common.check_given)
    return quarvel::common::RunCheck(args.common.check, quarvel::cso::OpenReader, args.common.threads);
  quarvel::common::ConvertOptions options;
  options.level = args.level;
  options.threads = args.common.threads;
  // Level 0 reverses the direction: IN is read as CSO and decoded into the image OUT. Levels 1 to
  // 9 go through CsoCompress instead.
  if (args.level == 0) {
    quarvel::common::DecompressJob job(quarvel::cso::OpenReader);
    return quarvel::common::RunConversion(args.in, args.out, job, options);
  }
  CsoCompress job;
  return quarvel::common::RunConversion(args.in, args.out, job, options);
}

}  // namespace

int main(int argc, char** argv) {
  quarvel::common::SetToolName("ciso");
  return quarvel::common::RunTool([&] { return Run(argc, argv); });
}
