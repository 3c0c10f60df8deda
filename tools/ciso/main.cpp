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

#include "common/check_report.h"
#include "common/cli.h"
#include "common/codec.h"
#include "common/error.h"
#include "common/files.h"
#include "common/messages.h"
#include "common/pipeline.h"
#include "common/progress.h"
#include "cso/convert.h"
#include "cso/cso.h"

#ifndef QUARVEL_VERSION
#define QUARVEL_VERSION "unknown"
#endif

namespace {

using quarvel::common::Error;
using quarvel::common::Msg;
using quarvel::common::Say;
using quarvel::common::UsageError;

struct Arguments {
  quarvel::common::CommonOptions common;
  int level = -1;
  std::string in, out;
};

// Returns false when --help or --version was answered.
bool Parse(int argc, char** argv, Arguments& args) {
  const std::vector<std::string> positional =
      quarvel::common::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), args.common);
  if (args.common.help) {
    quarvel::common::WriteText(stdout, Say(Msg::CisoHelp));
    return false;
  }
  if (args.common.version) {
    std::puts("ciso " QUARVEL_VERSION " (Quarvel): disc images, ISO <-> CSO");
    return false;
  }
  if (args.common.check_given) {
    if (!positional.empty()) throw UsageError(Say(Msg::UsageCheckAlone));
    return true;
  }
  if (positional.size() != 3)
    throw UsageError(Say(Msg::CisoUsageArgs, {std::to_string(positional.size())}));
  const std::string& level = positional[0];
  if (level.size() != 1 || level[0] < '0' || level[0] > '9')
    throw UsageError(Say(Msg::CisoUsageLevel, {level}));
  args.level = level[0] - '0';
  args.in = positional[1];
  args.out = positional[2];
  if (args.in.empty()) throw UsageError(Say(Msg::CisoUsageInEmpty));
  if (args.out.empty()) throw UsageError(Say(Msg::CisoUsageOutEmpty));
  return true;
}

int Run(int argc, char** argv) {
  Arguments args;
  if (!Parse(argc, argv, args)) return quarvel::common::kExitOk;
  quarvel::common::SetVerbosity(args.common.verbosity);
  const unsigned threads = args.common.threads ? args.common.threads : quarvel::common::DefaultThreads();
  if (args.common.check_given) {
    quarvel::common::InputFile file(args.common.check);
    const auto reader = quarvel::cso::OpenReader(file);
    return quarvel::common::ReportCheck(*reader, file, threads);
  }

  quarvel::common::InputFile in(args.in);
  quarvel::common::RefuseSameFile(args.in, args.out);
  // An output that cannot be replaced (a device, a read-only file) is
  // refused now, not after the work.
  quarvel::common::CheckOutputPath(args.out);

  quarvel::cso::Options options;
  options.threads = threads;
  uint64_t work = in.Size();
  if (args.level == 0) work = quarvel::cso::ReadHeader(in).image_size;  // refuses a non-CSO file now

  quarvel::common::AtomicOutputFile out(args.out);
  quarvel::common::Progress progress(work);
  options.progress = [&](uint64_t done) { progress.Update(done); };
  uint64_t out_bytes = args.level == 0 ? quarvel::cso::Decompress(in, out, options)
                                       : quarvel::cso::Compress(in, out, args.level, options);
  out.Commit();
  progress.Finish();
  quarvel::common::PrintSummary(args.in, in.Size(), args.out, out_bytes, progress.Seconds());
  return quarvel::common::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  quarvel::common::SetToolName("ciso");
  return quarvel::common::RunTool([&] { return Run(argc, argv); });
}
