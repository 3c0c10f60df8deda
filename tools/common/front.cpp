#include "common/front.h"

#include "common/check_report.h"
#include "common/error.h"
#include "common/messages.h"
#include "common/progress.h"
#include "common/test_points.h"

#include <new>

namespace quarvel::common {

uint64_t DecompressJob::Prepare(ByteSource& in) {
  reader_ = open_(in);
  return reader_->ImageSize();
}

uint64_t DecompressJob::Convert(ByteSource& in, ByteSink& out, const ConvertOptions& options) {
  return DecompressVerified(*reader_, in, out, options);
}

namespace {

// Steps 2 to 4 on the open input: everything refused before any work.
void CheckPaths(InputFile& in, const std::string& out_path, ConversionJob& job) {
  job.CheckInput(in);
  RefuseSameFile(in.Path(), out_path);
  job.CheckOtherPaths();
  // An output that cannot be replaced (a device, a read-only file) is
  // refused now, not after the work.
  CheckOutputPath(out_path);
}

// Steps 6 and 7: the conversion into a temporary file that replaces the
// target only when it is complete and checked. Returns the output's bytes.
uint64_t ConvertAndCommit(InputFile& in, const std::string& out_path, ConversionJob& job,
                          const ConvertOptions& options) {
  AtomicOutputFile out(out_path);
  const uint64_t out_bytes = job.Convert(in, out, options);
  ReachTestPoint(TestPoint::BeforeCommit);
  out.Commit();
  return out_bytes;
}

// The last step of a run that worked: a console of the tool's own closes
// when the tool ends, so it shows that the run is done and stays open for
// a while (a failure waits for a key instead: RunTool). Never in a script's
// or a shell's console, nor when the output is captured or -q asks for
// quiet.
void ShowDone() {
  if (ShowProgress() && OwnsItsConsole()) CountDownConsole(kCloseSeconds);
}

// Steps 1 to 9.
void RunSteps(const std::string& in_path, const std::string& out_path, ConversionJob& job, ConvertOptions options) {
  InputFile in(in_path);
  CheckPaths(in, out_path, job);
  Progress progress(in.Size());
  progress.SetTotal(job.Prepare(in));
  options.progress = [&](uint64_t done) { progress.Update(done); };
  const uint64_t out_bytes = ConvertAndCommit(in, out_path, job, options);
  progress.Finish();
  const ConversionSummary summary{in_path, out_path, in.Size(), out_bytes, progress.Seconds()};
  PrintSummary(summary.in_path, summary.in_bytes, summary.out_path, summary.out_bytes, summary.seconds);
  job.Finish(summary);
}

}  // namespace

int RunConversion(const std::string& in_path, const std::string& out_path, ConversionJob& job,
                  ConvertOptions options) {
  try {
    RunSteps(in_path, out_path, job, std::move(options));  // the input is closed when it returns
  } catch (const std::bad_alloc&) {
    // Said with the file that asked for it.
    throw Error(Say(Msg::OutOfMemory), in_path);
  }
  // The input closed: the user may move it while the console counts down.
  ShowDone();
  return kExitOk;
}

int RunCheck(const std::string& path, const ReaderFactory& open, unsigned threads) {
  int code = kExitFailed;
  try {
    InputFile file(path);
    const std::unique_ptr<ContainerReader> reader = open(file);
    code = ReportCheck(*reader, file, threads);
  } catch (const std::bad_alloc&) {
    throw Error(Say(Msg::OutOfMemory), path);
  }
  if (code == kExitOk) ShowDone();
  return code;
}

}  // namespace quarvel::common
