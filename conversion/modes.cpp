#include "conversion/modes.h"

namespace quarvel {
namespace {

constexpr FormatInfoRow kFormats[] = {
    {"ISO", ".ISO", "*.ISO|*.ISO"},
    {"CSO", ".CSO", "*.CSO|*.CSO"},
    {"DAX", ".DAX", "*.DAX|*.DAX"},
};

constexpr PairInfoRow kPairs[] = {
    {ImageFormat::Iso, ImageFormat::Cso, "ISO <---> CSO", "ISO 转换 CSO", "CSO 转换 ISO", false},
    {ImageFormat::Iso, ImageFormat::Dax, "ISO <---> DAX", "ISO 转换 DAX", "DAX 转换 ISO", true},
    {ImageFormat::Dax, ImageFormat::Cso, "DAX <---> CSO", "DAX 转换 CSO", "CSO 转换 DAX", true},
};

constexpr ModeInfoRow kModes[] = {
    {FormatPair::IsoCso, Direction::Forward, ImageFormat::Iso, ImageFormat::Cso, "选择ISO文件", ".CSO",
     "*.ISO|*.ISO", "*.CSO|*.CSO", true, false},
    {FormatPair::IsoCso, Direction::Backward, ImageFormat::Cso, ImageFormat::Iso, "选择CSO文件", ".ISO",
     "*.CSO|*.CSO", "*.ISO|*.ISO", false, false},
    {FormatPair::IsoDax, Direction::Forward, ImageFormat::Iso, ImageFormat::Dax, "选择ISO文件", ".DAX",
     "*.ISO|*.ISO", "*.DAX|*.DAX", true, false},
    {FormatPair::IsoDax, Direction::Backward, ImageFormat::Dax, ImageFormat::Iso, "选择DAX文件", ".ISO",
     "*.DAX|*.DAX", "*.ISO|*.ISO", false, false},
    {FormatPair::DaxCso, Direction::Forward, ImageFormat::Dax, ImageFormat::Cso, "选择DAX文件", ".CSO",
     "*.DAX|*.DAX", "*.CSO|*.CSO", true, true},
    {FormatPair::DaxCso, Direction::Backward, ImageFormat::Cso, ImageFormat::Dax, "选择CSO文件", ".DAX",
     "*.CSO|*.CSO", "*.DAX|*.DAX", true, true},
};

}  // namespace

const FormatInfoRow& FormatInfo(ImageFormat format) { return kFormats[static_cast<int>(format)]; }
const PairInfoRow& PairInfo(FormatPair pair) { return kPairs[static_cast<int>(pair)]; }
const ModeInfoRow& ModeInfo(ConversionMode mode) { return kModes[static_cast<int>(mode)]; }

ConversionMode ModeOf(FormatPair pair, Direction direction) {
  for (ConversionMode mode : kAllModes) {
    if (ModeInfo(mode).Pair == pair && ModeInfo(mode).Dir == direction) return mode;
  }
  return ConversionMode::IsoToCso;  // unreachable: the table covers all six
}

static bool PairChecked(const ModeButtons& b, FormatPair pair) {
  switch (pair) {
    case FormatPair::IsoCso: return b.RadioButton3;
    case FormatPair::IsoDax: return b.RadioButton4;
    case FormatPair::DaxCso: return b.RadioButton5;
  }
  return false;
}

static bool DirectionChecked(const ModeButtons& b, Direction direction) {
  return direction == Direction::Forward ? b.RadioButton1 : b.RadioButton2;
}

std::optional<ConversionMode> ReadMode(const ModeButtons& buttons) {
  for (ConversionMode mode : kAllModes) {
    const ModeInfoRow& row = ModeInfo(mode);
    if (PairChecked(buttons, row.Pair) && DirectionChecked(buttons, row.Dir)) return mode;
  }
  return std::nullopt;
}

std::optional<FormatPair> ReadPair(const ModeButtons& buttons) {
  for (FormatPair pair : {FormatPair::IsoCso, FormatPair::IsoDax, FormatPair::DaxCso}) {
    if (PairChecked(buttons, pair)) return pair;
  }
  return std::nullopt;
}

}  // namespace quarvel
