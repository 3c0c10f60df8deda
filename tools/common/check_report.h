// The --check report of both converters: one line per problem, block by
// block, and a last line that names the file and says whether it plays on
// the device.
//
//   block 17: several deflate blocks, at byte 123456
//   block 18: damaged (inflates to fewer than 2048 bytes), at byte 125000
//   37 blocks are stored uncompressed; damage inside them cannot be detected
//   game.cso: 20394 blocks: 20392 in shape, 1 outside (1 with several
//   deflate blocks), 1 damaged: this file may crash on the device
#pragma once

#include <string>

#include "common/block_driver.h"

namespace quarvel::common {

// The last line for a finished check of the file at `path`; block_word is
// the reader's (Msg::WordBlock or Msg::WordFrame).
std::string CheckSummary(const CheckReport& report, Msg block_word, const std::string& path);

// The line for the blocks the check could not see into (report.stored > 0):
// stored as they are, they carry no check value.
std::string StoredLine(const CheckReport& report, Msg block_word);

// One line for a problem.
std::string ProblemLine(const CheckProblem& problem, Msg block_word);

// Checks the container `in` with `reader`, prints the report on stdout and
// returns the exit code: 0 when every block is in shape and whole, 1
// otherwise. threads as in ConvertOptions.
int ReportCheck(ContainerReader& reader, ByteSource& in, unsigned threads);

}  // namespace quarvel::common
