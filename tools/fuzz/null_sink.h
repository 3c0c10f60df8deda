// An output for the readers' fuzz targets: counts what a reader writes and
// keeps nothing, since a few KiB of input may name an image a thousand times
// its size. The readers only append: an overwrite stops the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/files.h"

namespace quarvel::fuzz {

class NullSink final : public common::ByteSink {
 public:
  void Write(const void*, size_t n) override { position_ += n; }
  void WriteAt(uint64_t, const void*, size_t) override { __builtin_trap(); }
  uint64_t Position() const override { return position_; }
  const std::string& Path() const override { return name_; }

 private:
  uint64_t position_ = 0;
  std::string name_ = "null";
};

}  // namespace quarvel::fuzz
