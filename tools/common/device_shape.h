// The device shape of a compressed block: what the handheld's own inflater
// reads safely. Every PC inflater accepts more; the console's ISO drivers
// have been seen to freeze or crash a game on streams outside this shape,
// at the one moment such a block is read. A stream has the device shape when
//
//   1. it is exactly one deflate block, its final bit set;
//   2. that block is fixed or dynamic Huffman; a stored deflate block only as
//      the whole stream of a zlib-framed (DAX) frame;
//   3. in a dynamic header no repeat code (16, 17, 18) runs from the
//      literal/length code lengths into the distance code lengths (and the
//      distance lengths do not open with a code 16 that copies a
//      literal/length length);
//   4. both Huffman codes are complete (a single distance code of length 1
//      may stand alone); the code-length code is complete too;
//   5. the stored length, padding included, is at most the reader's buffer
//      (2048 bytes for CSO, 9216 for DAX).
//
// The check reads only the stream's headers: no inflating. Pure code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/codec.h"

namespace quarvel::common {

enum class ShapeRule : uint8_t {
  InShape,
  SeveralBlocks,         // rule 1: the first block is not the final one
  StoredBlock,           // rule 2: a stored deflate block where Huffman is needed
  RepeatAcrossBoundary,  // rule 3
  IncompleteCode,        // rule 4: a code that does not fill its code space
  TooLong,               // rule 5
  Malformed,             // not valid deflate/zlib headers at all
};
inline constexpr int kShapeRuleCount = 7;

struct DeviceShape {
  ShapeRule rule = ShapeRule::InShape;
  // Byte of the stream where the fault lies (0 for TooLong).
  size_t offset = 0;
  bool Ok() const { return rule == ShapeRule::InShape; }
};

// Checks `n` stored bytes of one block. framing Raw: a CSO block (stored
// deflate blocks are out of shape: such a block is stored plain instead).
// framing Zlib: a DAX frame (a single final stored block is in shape).
// limit: the reader's buffer, 2048 (CSO) or 9216 (DAX).
DeviceShape CheckDeviceShape(const uint8_t* data, size_t n, Framing framing, size_t limit);

// The rule's name for messages in the user's language, e.g. "several
// deflate blocks".
std::string ShapeRuleText(ShapeRule rule);

}  // namespace quarvel::common
