// Conversion modes: the three image formats, the three format pairs, the two
// directions, and the fixed tables that decide captions, dialog filters,
// target extensions and which controls are usable in each mode.
//
// User-interface texts are UTF-8 (the window shows them through the wide
// Windows API); extensions and filters are plain ASCII and so are valid in
// every ANSI code page as they stand.
#pragma once

#include <optional>
#include <string_view>

namespace quarvel {

enum class ImageFormat { Iso, Cso, Dax };
enum class FormatPair { IsoCso, IsoDax, DaxCso };
enum class Direction { Forward, Backward };
enum class ConversionMode { IsoToCso, CsoToIso, IsoToDax, DaxToIso, DaxToCso, CsoToDax };

// All six modes in the order in which they are tested when read back from
// the radio buttons.
inline constexpr ConversionMode kAllModes[] = {
    ConversionMode::IsoToCso, ConversionMode::CsoToIso, ConversionMode::IsoToDax,
    ConversionMode::DaxToIso, ConversionMode::DaxToCso, ConversionMode::CsoToDax};

struct FormatInfoRow {
  std::string_view DisplayName;  // "ISO"
  std::string_view Extension;    // ".ISO"
  std::string_view Filter;       // "*.ISO|*.ISO"
};

struct PairInfoRow {
  ImageFormat First;
  ImageFormat Second;
  std::string_view PairCaption;      // caption of the pair's radio button
  std::string_view ForwardCaption;   // RadioButton1, UTF-8
  std::string_view BackwardCaption;  // RadioButton2, UTF-8
  bool DaxOptionsEnabled;            // GroupBox3
};

struct ModeInfoRow {
  FormatPair Pair;
  Direction Dir;
  ImageFormat Source;
  ImageFormat Target;
  std::string_view SelectCaption;    // BitBtn1, UTF-8
  std::string_view TargetExtension;  // ".CSO"
  std::string_view OpenFilter;       // source format's filter
  std::string_view SaveFilter;       // target format's filter
  bool LevelEnabled;                 // ComboBox1
  bool Chained;                      // runs through CD.bat
};

const FormatInfoRow& FormatInfo(ImageFormat format);
const PairInfoRow& PairInfo(FormatPair pair);
const ModeInfoRow& ModeInfo(ConversionMode mode);

ConversionMode ModeOf(FormatPair pair, Direction direction);
inline FormatPair PairOf(ConversionMode mode) { return ModeInfo(mode).Pair; }
inline Direction DirectionOf(ConversionMode mode) { return ModeInfo(mode).Dir; }

// The check states of the five mode radio buttons.
struct ModeButtons {
  bool RadioButton1 = false;  // Forward
  bool RadioButton2 = false;  // Backward
  bool RadioButton3 = false;  // IsoCso
  bool RadioButton4 = false;  // IsoDax
  bool RadioButton5 = false;  // DaxCso
};

// The first mode, in the order of kAllModes, whose pair button and direction
// button are both checked; none if no combination holds.
std::optional<ConversionMode> ReadMode(const ModeButtons& buttons);

// The first checked pair button, tested RadioButton3, 4, 5; none if none is.
std::optional<FormatPair> ReadPair(const ModeButtons& buttons);

}  // namespace quarvel
