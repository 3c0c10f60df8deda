/*
 * Converts between conversion modes, their pair and direction, and the check states of the five
 * mode radio buttons, each by a linear search over the fixed tables in the header.
 */
#include "conversion/modes.h"

namespace quarvel {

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
  // Reached only for a value outside the three enumerators.
  return false;
}

static bool DirectionChecked(const ModeButtons& b, Direction direction) {
  return direction == Direction::Forward ? b.RadioButton1 : b.RadioButton2;
}

std::optional<ConversionMode> ReadMode(const ModeButtons& buttons) {
  for (ConversionMode mode : kAllModes) {
    const ModeInfoRow& row = ModeInfo(mode);
    // A mode matches only when both its pair button and its direction button are checked, so
    // RadioButton4 with RadioButton2 gives DaxToIso.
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
