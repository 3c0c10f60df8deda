// The conversion front: the one sequence that ciso and mydax run for every
// conversion and every --check, so that both converters open, refuse,
// report and commit alike. A tool parses its command line, then hands its
// paths and a ConversionJob (what its format and direction need) to
// RunConversion, which runs these steps in this order:
//
//   1. open the input: a file of known size (InputFile)
//   2. job.CheckInput: refuse an input this conversion can never take
//   3. refuse an output that is the input (RefuseSameFile), then
//      job.CheckOtherPaths: the tool's other outputs (mydax's information
//      file)
//   4. refuse an output that cannot be replaced (CheckOutputPath): all of
//      these before any work
//   5. job.Prepare: read what the conversion needs (a header, the image's
//      file system); it returns the image bytes the progress counts
//   6. job.Convert into an AtomicOutputFile beside the target, on the block
//      driver, which reads the output back and checks it
//   7. commit: the checked output replaces the target
//   8. clear the progress line, print the summary
//   9. job.Finish: what comes after the output (mydax's information file)
//  10. in a console of the tool's own (started by the window or a
//      double-click; it closes when the tool ends): "done" and a countdown
//      before the console closes, the input file closed by then
//
// A failure at any step throws common::Error (the tool's RunTool reports
// it; running out of memory too, naming the input); before step 7 the
// temporary file is removed and the target is left as it was. RunCheck
// ends as step 10 after a check that found nothing wrong; a failure holds
// the console until a key instead (RunTool).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/block_driver.h"
#include "common/files.h"

namespace quarvel::common {

// What RunConversion reports to the job's Finish and prints as the summary.
struct ConversionSummary {
  std::string in_path, out_path;
  uint64_t in_bytes = 0, out_bytes = 0;
  double seconds = 0;  // from step 5 to the commit
};

// One conversion's own steps (see above); the front calls them in order.
class ConversionJob {
 public:
  virtual ~ConversionJob() = default;
  virtual void CheckInput(ByteSource& in) { (void)in; }
  virtual void CheckOtherPaths() {}
  // Returns the image bytes that the progress counts.
  virtual uint64_t Prepare(ByteSource& in) = 0;
  // Returns the bytes of the output.
  virtual uint64_t Convert(ByteSource& in, ByteSink& out, const ConvertOptions& options) = 0;
  virtual void Finish(const ConversionSummary& summary) { (void)summary; }
};

// A decompression to the plain image: Prepare opens the container with
// `open` (a damaged or foreign header is refused before the output
// exists), Convert decodes it on the block driver.
class DecompressJob : public ConversionJob {
 public:
  explicit DecompressJob(ReaderFactory open) : open_(std::move(open)) {}
  uint64_t Prepare(ByteSource& in) override;
  uint64_t Convert(ByteSource& in, ByteSink& out, const ConvertOptions& options) override;

 private:
  ReaderFactory open_;
  std::unique_ptr<ContainerReader> reader_;
};

// Runs the steps above from in_path to out_path with options (level,
// threads; the front supplies the progress). Returns kExitOk; failures
// throw.
int RunConversion(const std::string& in_path, const std::string& out_path, ConversionJob& job,
                  ConvertOptions options);

// --check: opens `path`, checks every block with the reader `open` makes,
// prints the report (check_report.h) and returns its exit code.
int RunCheck(const std::string& path, const ReaderFactory& open, unsigned threads);

}  // namespace quarvel::common
