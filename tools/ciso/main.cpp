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
#include "common/codec.h"
#include "common/error.h"
#include "common/files.h"
#include "common/pipeline.h"
#include "common/progress.h"
#include "cso/cso.h"

#ifndef QUARVEL_VERSION
#define QUARVEL_VERSION "unknown"
#endif

namespace {

using quarvel::common::Error;
using quarvel::common::UsageError;

const char kHelp[] =
    "Usage: ciso [--threads=N] LEVEL IN OUT\n"
    "       ciso --check FILE\n"
    "Converts a disc image to the CSO format and back.\n"
    "\n"
    "  LEVEL  1 to 9: compress the file IN into the CSO file OUT\n"
    "         (1 fastest, 9 smallest);\n"
    "         0: decompress the CSO file IN (version 0 or 1) into the image OUT.\n"
    "\n"
    "  --check FILE  read the CSO file FILE (ours or anyone's), inflate every\n"
    "               block and check that the device's inflater reads it safely;\n"
    "               one line per problem, exit 0 when the file plays\n"
    "  --threads=N  use N worker threads (default: one per processor core)\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "OUT is written to a temporary file beside it, read back and checked block\n"
    "by block (every block in the device's shape and giving back the input),\n"
    "and replaces OUT only then. Progress is shown when the output is a console.\n"
    "Exit status: 0 done, 1 failed, 2 bad arguments.\n";

struct Arguments {
  int level = -1;
  std::string in, out;
  std::string check;  // --check FILE
  unsigned threads = 0;
};

unsigned ParseThreads(const std::string& text) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    throw UsageError("--threads needs a number from 1 to 256, not '" + text + "'");
  unsigned n = static_cast<unsigned>(std::stoul(text));
  if (n < 1 || n > 256) throw UsageError("--threads needs a number from 1 to 256, not '" + text + "'");
  return n;
}

// Returns false when --help or --version was answered.
bool Parse(int argc, char** argv, Arguments& args) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (positional.empty() && a.rfind("--", 0) == 0) {
      if (a == "--help") {
        std::fputs(kHelp, stdout);
        return false;
      }
      if (a == "--version") {
        std::puts("ciso " QUARVEL_VERSION " (Quarvel): disc images, ISO <-> CSO");
        return false;
      }
      if (a == "--check") {
        if (i + 1 >= argc || argv[i + 1][0] == '\0') throw UsageError("--check needs the CSO file to check");
        args.check = argv[++i];
        continue;
      }
      if (a.rfind("--threads=", 0) == 0) {
        args.threads = ParseThreads(a.substr(10));
        continue;
      }
      throw UsageError("unknown option '" + a + "'");
    }
    positional.push_back(a);
  }
  if (!args.check.empty()) {
    if (!positional.empty()) throw UsageError("--check takes one file and nothing else");
    return true;
  }
  if (positional.size() != 3)
    throw UsageError("expected three arguments, LEVEL IN OUT (got " + std::to_string(positional.size()) + ")");
  const std::string& level = positional[0];
  if (level.size() != 1 || level[0] < '0' || level[0] > '9')
    throw UsageError("LEVEL must be a digit from 0 to 9 (1-9 compress, 0 decompresses), not '" + level + "'");
  args.level = level[0] - '0';
  args.in = positional[1];
  args.out = positional[2];
  if (args.in.empty()) throw UsageError("IN is empty");
  if (args.out.empty()) throw UsageError("OUT is empty");
  return true;
}

int Run(int argc, char** argv) {
  Arguments args;
  if (!Parse(argc, argv, args)) return quarvel::common::kExitOk;
  const unsigned threads = args.threads ? args.threads : quarvel::common::DefaultThreads();
  if (!args.check.empty()) {
    quarvel::common::InputFile file(args.check);
    const auto reader = quarvel::cso::OpenReader(file);
    return quarvel::common::ReportCheck(*reader, file, threads);
  }

  quarvel::common::InputFile in(args.in);
  if (quarvel::common::SameFile(args.in, args.out))
    throw Error("IN and OUT are the same file", args.out);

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
