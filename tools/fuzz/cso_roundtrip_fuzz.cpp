// Compresses arbitrary bytes at a level taken from the first byte and
// checks that decompressing gives them back exactly.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/files.h"
#include "cso/convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int level = 1 + data[0] % 9;
  quarvel::common::MemorySource image(data + 1, size - 1, "fuzz.iso");
  quarvel::common::MemorySink packed("fuzz.cso");
  quarvel::common::ConvertOptions options;
  options.level = level;
  options.threads = 1 + (data[0] & 1);
  quarvel::cso::Compress(image, packed, options);

  quarvel::common::MemorySource file(packed.Data().data(), packed.Data().size(), "fuzz.cso");
  quarvel::common::MemorySink back("fuzz.iso");
  quarvel::cso::Decompress(file, back, options);
  if (back.Data().size() != size - 1 || (size > 1 && std::memcmp(back.Data().data(), data + 1, size - 1) != 0))
    __builtin_trap();
  return 0;
}
