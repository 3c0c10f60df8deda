/*
 * Writes and checks the 24-byte CSO header and picks a writer's index shift. ReadHeader tests the
 * magic before completeness, then the version, block size and shift, and then that the index fits
 * in the file. ChooseIndexShift returns the first shift from 0 up under which the largest possible
 * end of data fits in an entry's 31 position bits.
 */
#include "cso/cso.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "common/error.h"
#include "common/messages.h"

namespace quarvel::cso {
namespace {

using common::Error;
using common::Msg;
using common::Say;

}  // namespace

void EncodeHeader(const CsoHeader& header, uint8_t out[kHeaderSize]) {
  std::memcpy(out, "CISO", 4);
  common::StoreLE32(out + 4, kHeaderSize);
  common::StoreLE64(out + 8, header.image_size);
  common::StoreLE32(out + 16, header.block_size);
  out[20] = header.version;
  out[21] = header.index_shift;
  out[22] = 0;
  out[23] = 0;
}

CsoHeader ReadHeader(common::ByteSource& in) {
  const std::string& path = in.Path();
  const uint64_t file_size = in.Size();
  uint8_t raw[kHeaderSize] = {};
  if (file_size < 4) throw Error(Say(Msg::CsoNotCso), path);
  // Reads at most 24 bytes, so a file of 4 to 23 bytes is still tested for the magic and then
  // reported as incomplete rather than as not a CSO file.
  in.ReadAt(0, raw, static_cast<size_t>(std::min<uint64_t>(file_size, kHeaderSize)));
  if (std::memcmp(raw, "CISO", 4) != 0) throw Error(Say(Msg::CsoNotCso), path);
  if (file_size < kHeaderSize) throw Error(Say(Msg::CsoHeaderIncomplete), path);

  CsoHeader h;
  h.image_size = common::LoadLE64(raw + 8);
  h.block_size = common::LoadLE32(raw + 16);
  h.version = raw[20];
  h.index_shift = raw[21];
  if (h.version == 2) throw Error(Say(Msg::CsoVersion2), path);
  if (h.version > 2) throw Error(Say(Msg::CsoUnknownVersion, {std::to_string(h.version)}), path);
  const uint32_t bs = h.block_size;
  // A power of two has one bit set: 4096 & 4095 is 0, while 6144 & 6143 is 4096.
  if (bs < kMinBlockSize || bs > kMaxBlockSize || (bs & (bs - 1)) != 0)
    throw Error(Say(Msg::CsoBadBlockSize, {std::to_string(bs)}), path);
  if (h.index_shift > 31)
    throw Error(Say(Msg::CsoBadShift, {std::to_string(h.index_shift)}), path);
  // BlockCount() <= 2^53, so the index size cannot overflow.
  const uint64_t index_end = kHeaderSize + h.IndexBytes();
  if (index_end > file_size)
    throw Error(Say(Msg::CsoIndexTooBig, {std::to_string(h.BlockCount())}), path);
  return h;
}

uint8_t ChooseIndexShift(uint64_t image_size, uint32_t block_size) {
  CsoHeader h;
  h.image_size = image_size;
  h.block_size = block_size;
  const uint64_t n = h.BlockCount();
  // Bytes in the final block: an image of 5000 bytes in 2048-byte blocks has 3 blocks, the last
  // holding 5000 - 4096 = 904.
  const uint64_t last = n ? image_size - (n - 1) * block_size : 0;
  for (unsigned s = 0; s < 32; ++s) {
    const uint64_t a = uint64_t{1} << s;
    // Largest possible end of data: every block stored as is and padded.
    unsigned __int128 end = AlignUp(kHeaderSize + h.IndexBytes(), a);
    if (n) end += static_cast<unsigned __int128>(n - 1) * AlignUp(block_size, a) + AlignUp(last, a);
    // Bit 31 is the stored flag, so the end shifted down must fit in 31 bits.
    if ((end >> s) <= 0x7FFFFFFFu) return static_cast<uint8_t>(s);
  }
  throw Error(Say(Msg::CsoTooLarge));
}

}  // namespace quarvel::cso
