// Feeds arbitrary bytes to the CSO reader as a CSO file. Any input must
// end in a clean refusal (common::Error) or a decoded image, never in a
// crash, a hang or an allocation the file's size does not justify.
#include <cstddef>
#include <cstdint>

#include "common/error.h"
#include "common/files.h"
#include "cso/cso.h"

namespace {

// Counts what the reader writes and keeps nothing.
class NullSink final : public quarvel::common::ByteSink {
 public:
  void Write(const void*, size_t n) override { position_ += n; }
  void WriteAt(uint64_t, const void*, size_t) override {}
  uint64_t Position() const override { return position_; }
  const std::string& Path() const override { return name_; }

 private:
  uint64_t position_ = 0;
  std::string name_ = "null";
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarvel::common::MemorySource in(data, size, "fuzz.cso");
  NullSink out;
  quarvel::cso::Options options;
  options.threads = 1 + (size & 1);  // both the single- and the multi-worker path
  try {
    uint64_t written = quarvel::cso::Decompress(in, out, options);
    if (written != out.Position()) __builtin_trap();
  } catch (const quarvel::common::Error&) {
  }
  return 0;
}
