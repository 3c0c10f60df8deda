// Feeds arbitrary bytes to the CSO reader as a CSO file. Any input must
// end in a clean refusal (common::Error) or a decoded image, never in a
// crash, a hang or an allocation the file's size does not justify.
#include <cstddef>
#include <cstdint>

#include "common/error.h"
#include "common/files.h"
#include "fuzz/null_sink.h"
#include "cso/convert.h"

using quarvel::fuzz::NullSink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarvel::common::MemorySource in(data, size, "fuzz.cso");
  NullSink out;
  quarvel::common::ConvertOptions options;
  options.threads = 1 + (size & 1);  // both the single- and the multi-worker path
  options.verify = false;            // the sink keeps nothing to read back
  try {
    uint64_t written = quarvel::cso::Decompress(in, out, options);
    if (written != out.Position()) __builtin_trap();
  } catch (const quarvel::common::Error&) {
  }
  return 0;
}
