// Feeds arbitrary bytes to the DAX reader as a DAX file, through the same
// DecompressImage that `mydax -D` runs. Any input must end in a clean
// refusal (common::Error) or a decoded image, never in a crash, a hang or an
// allocation the file's size does not justify.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/error.h"
#include "common/files.h"
#include "fuzz/null_sink.h"
#include "dax/convert.h"

using quarvel::fuzz::NullSink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarvel::common::MemorySource in(data, size, "fuzz.dax");
  NullSink out;
  quarvel::common::ConvertOptions options;
  options.threads = 1 + (size & 1);  // both the single- and the multi-worker path
  options.verify = false;            // the sink keeps nothing to read back
  uint64_t reported = 0;
  options.progress = [&](uint64_t done) {
    if (done <= reported) __builtin_trap();  // every batch holds image bytes
    reported = done;
  };
  try {
    const quarvel::dax::DecompressResult result = quarvel::dax::DecompressImage(in, out, options);
    // What was written is the whole image the header names, no more.
    if (out.Position() != result.image_bytes || reported != result.image_bytes) __builtin_trap();
    if (result.frames != quarvel::dax::FrameCount(result.image_bytes) || result.areas > result.frames) __builtin_trap();
  } catch (const quarvel::common::Error&) {
  }
  return 0;
}
