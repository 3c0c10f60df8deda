/*
 * Checks the header bits of one compressed block against the device shape without inflating
 * anything. CheckDeviceShape first applies the length limit and, for Zlib, the two-byte header. It
 * then reads the first deflate block header through BitReader. A dynamic block goes on to
 * CheckDynamicHeader, which rebuilds the code-length code with SmallDecoder, reads every
 * literal/length and distance length, and tests each code for completeness with KraftSum. Every
 * fault carries the byte offset in the whole stream, so offsets inside the BitReader are shifted
 * by base.
 */
#include "common/device_shape.h"

#include "common/messages.h"

namespace quarvel::common {
namespace {

// Deflate's bits, least significant first. Reading past the end is an
// error the caller sees through Ok().
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t n) : data_(data), n_(n) {}
  // Bits are taken from the low end of each byte and packed low bit first, so data[0] = 0x05 gives
  // Bits(1) = 1, then Bits(2) = 2. Once past the end, every later call returns 0 and past_end_
  // stays set.
  uint32_t Bits(unsigned count) {
    uint32_t v = 0;
    for (unsigned i = 0; i < count; ++i) {
      if (pos_ >= n_ * 8) {
        past_end_ = true;
        return 0;
      }
      v |= static_cast<uint32_t>((data_[pos_ >> 3] >> (pos_ & 7)) & 1) << i;
      ++pos_;
    }
    return v;
  }
  bool Ok() const { return !past_end_; }
  // The byte holding the next unread bit, counted from the start of this reader's data rather than
  // the whole stream.
  size_t Byte() const { return pos_ >> 3; }

 private:
  const uint8_t* data_;
  size_t n_;
  size_t pos_ = 0;
  bool past_end_ = false;
};

// Kraft sum of a set of code lengths, in units of 2^-15: 32768 is a
// complete code, more is over-subscribed (not a prefix code at all).
uint32_t KraftSum(const uint8_t* lengths, size_t count) {
  uint32_t sum = 0;
  for (size_t i = 0; i < count; ++i)
    if (lengths[i]) sum += 32768u >> lengths[i];
  return sum;
}

// A canonical Huffman decoder for the code-length code (at most 19
// symbols of at most 7 bits): decoded bit by bit, as RFC 1951 defines it.
class SmallDecoder {
 public:
  SmallDecoder(const uint8_t* lengths, unsigned count) {
    for (unsigned s = 0; s < count; ++s) ++count_[lengths[s]];
    // Unused symbols (length 0) must not take a place among the codes.
    count_[0] = 0;
    unsigned offs[8] = {};
    // offs[l] is where the symbols of length l start in symbol_. They are kept in symbol order,
    // which is what makes the code canonical.
    for (unsigned l = 1; l < 8; ++l) offs[l] = offs[l - 1] + count_[l - 1];
    for (unsigned s = 0; s < count; ++s)
      if (lengths[s]) symbol_[offs[lengths[s]]++] = static_cast<uint8_t>(s);
  }
  // -1 when the bits match no code (only with an incomplete code).
  int Decode(BitReader& in) const {
    int code = 0, first = 0, index = 0;
    // Codes of length len run from first to first + c - 1 and map to symbol_[index ..]. A miss
    // moves first and code one bit deeper.
    for (unsigned len = 1; len < 8; ++len) {
      code |= static_cast<int>(in.Bits(1));
      const int c = count_[len];
      if (code - first < c) return symbol_[index + code - first];
      index += c;
      first = (first + c) << 1;
      code <<= 1;
      if (!in.Ok()) return -1;
    }
    return -1;
  }

 private:
  uint16_t count_[8] = {};
  uint8_t symbol_[19] = {};
};

DeviceShape Fault(ShapeRule rule, size_t offset) { return DeviceShape{rule, offset}; }

DeviceShape CheckDynamicHeader(BitReader& in, size_t base) {
  // The header's own offset, used for faults that concern the header as a whole.
  const size_t at = base + in.Byte();
  const unsigned hlit = in.Bits(5) + 257;
  const unsigned hdist = in.Bits(5) + 1;
  const unsigned hclen = in.Bits(4) + 4;
  // Counts beyond 286 or 30 would overrun lengths and are not valid deflate.
  if (!in.Ok() || hlit > 286 || hdist > 30) return Fault(ShapeRule::Malformed, at);

  static const uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  uint8_t cl_lengths[19] = {};
  for (unsigned i = 0; i < hclen; ++i) cl_lengths[kOrder[i]] = static_cast<uint8_t>(in.Bits(3));
  if (!in.Ok()) return Fault(ShapeRule::Malformed, base + in.Byte());
  const uint32_t cl_sum = KraftSum(cl_lengths, 19);
  // An over-subscribed code-length code cannot decode at all, so it is Malformed. An incomplete
  // one decodes but breaks rule 4.
  if (cl_sum > 32768) return Fault(ShapeRule::Malformed, at);
  if (cl_sum < 32768) return Fault(ShapeRule::IncompleteCode, at);

  const SmallDecoder decoder(cl_lengths, 19);
  uint8_t lengths[286 + 30] = {};
  const unsigned total = hlit + hdist;
  for (unsigned i = 0; i < total;) {
    const size_t symbol_at = base + in.Byte();
    const int symbol = decoder.Decode(in);
    if (symbol < 0 || !in.Ok()) return Fault(ShapeRule::Malformed, symbol_at);
    if (symbol < 16) {
      lengths[i++] = static_cast<uint8_t>(symbol);
      continue;
    }
    unsigned repeat;
    uint8_t value = 0;
    if (symbol == 16) {
      // Code 16 at the very start has no previous length to copy.
      if (i == 0) return Fault(ShapeRule::Malformed, symbol_at);
      // The distance lengths read as a list of their own have nothing to
      // copy at their start.
      if (i == hlit) return Fault(ShapeRule::RepeatAcrossBoundary, symbol_at);
      value = lengths[i - 1];
      repeat = 3 + in.Bits(2);
    } else if (symbol == 17) {
      repeat = 3 + in.Bits(3);
    } else {
      repeat = 11 + in.Bits(7);
    }
    // A run past the end of both lists is Malformed, and this is checked before the rule 3
    // crossing test.
    if (!in.Ok() || i + repeat > total) return Fault(ShapeRule::Malformed, symbol_at);
    if (i < hlit && i + repeat > hlit) return Fault(ShapeRule::RepeatAcrossBoundary, symbol_at);
    for (unsigned k = 0; k < repeat; ++k) lengths[i++] = value;
  }
  // Symbol 256 ends the block. Without a length for it, the data could never end.
  if (lengths[256] == 0) return Fault(ShapeRule::Malformed, at);  // no end-of-block code

  const uint32_t lit_sum = KraftSum(lengths, hlit);
  const uint32_t dist_sum = KraftSum(lengths + hlit, hdist);
  if (lit_sum > 32768 || dist_sum > 32768) return Fault(ShapeRule::Malformed, at);
  if (lit_sum < 32768) return Fault(ShapeRule::IncompleteCode, at);
  // The one incomplete distance code allowed is a single used length of 1 (sum 16384). No distance
  // codes at all (sum 0) is IncompleteCode.
  if (dist_sum < 32768) {
    unsigned used = 0;
    bool length_one = false;
    for (unsigned d = 0; d < hdist; ++d) {
      if (lengths[hlit + d]) {
        ++used;
        length_one = lengths[hlit + d] == 1;
      }
    }
    if (!(used == 1 && length_one)) return Fault(ShapeRule::IncompleteCode, at);
  }
  return {};
}

}  // namespace

DeviceShape CheckDeviceShape(const uint8_t* data, size_t n, Framing framing, size_t limit) {
  // TooLong is reported at offset 0, the whole stream being at fault.
  if (n > limit) return Fault(ShapeRule::TooLong, 0);
  size_t base = 0;
  if (framing == Framing::Zlib) {
    // Deflate, a window of at most 32 KiB, no preset dictionary, check bits.
    if (n < 2 || (data[0] & 0x0F) != 8 || (data[0] >> 4) > 7 || (data[1] & 0x20) != 0 ||
        ((data[0] << 8) | data[1]) % 31 != 0)
      return Fault(ShapeRule::Malformed, 0);
    // The deflate bits start after the two header bytes. For example, 0x78 0x9C passes: method 8,
    // window 7, no dictionary, and 0x789C is divisible by 31.
    base = 2;
  }
  BitReader in(data + base, n - base);
  const uint32_t final_block = in.Bits(1);
  const uint32_t type = in.Bits(2);
  // Type 3 is reserved in deflate, so the block is Malformed.
  if (!in.Ok() || type == 3) return Fault(ShapeRule::Malformed, base);
  if (!final_block) return Fault(ShapeRule::SeveralBlocks, base);
  switch (type) {
    case 0: {
      if (framing == Framing::Raw) return Fault(ShapeRule::StoredBlock, base);
      // LEN and NLEN start at the next byte boundary.
      const size_t at = base + 1;
      // After the three header bits the rest of the first byte is padding. LEN and NLEN are
      // little-endian, and NLEN must be LEN's one's complement.
      if (n < at + 4) return Fault(ShapeRule::Malformed, base);
      const unsigned len = data[at] | data[at + 1] << 8;
      const unsigned nlen = data[at + 2] | data[at + 3] << 8;
      if ((len ^ 0xFFFFu) != nlen) return Fault(ShapeRule::Malformed, at);
      return {};
    }
    case 1:
      // A fixed block has no header with codes to check.
      return {};
    default:
      return CheckDynamicHeader(in, base);
  }
}

std::string ShapeRuleText(ShapeRule rule) {
  switch (rule) {
    case ShapeRule::InShape:
      return Say(Msg::RuleInShape);
    case ShapeRule::SeveralBlocks:
      return Say(Msg::RuleSeveralBlocks);
    case ShapeRule::StoredBlock:
      return Say(Msg::RuleStoredBlock);
    case ShapeRule::RepeatAcrossBoundary:
      return Say(Msg::RuleRepeatAcross);
    case ShapeRule::IncompleteCode:
      return Say(Msg::RuleIncomplete);
    case ShapeRule::TooLong:
      return Say(Msg::RuleTooLong);
    case ShapeRule::Malformed:
      return Say(Msg::RuleMalformed);
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

}  // namespace quarvel::common
