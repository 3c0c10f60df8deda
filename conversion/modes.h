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

// The tables, in the order of the enumerations; constant, so that the
// window's stored description can take its captions and filters from them.
namespace tables {
inline constexpr FormatInfoRow kFormats[] = {
    {"ISO", ".ISO", "*.ISO|*.ISO"},
    {"CSO", ".CSO", "*.CSO|*.CSO"},
    {"DAX", ".DAX", "*.DAX|*.DAX"},
};

inline constexpr PairInfoRow kPairs[] = {
    {ImageFormat::Iso, ImageFormat::Cso, "ISO <---> CSO", "ISO 转换 CSO", "CSO 转换 ISO", false},
    {ImageFormat::Iso, ImageFormat::Dax, "ISO <---> DAX", "ISO 转换 DAX", "DAX 转换 ISO", true},
    {ImageFormat::Dax, ImageFormat::Cso, "DAX <---> CSO", "DAX 转换 CSO", "CSO 转换 DAX", true},
};

inline constexpr ModeInfoRow kModes[] = {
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

}  // namespace tables

constexpr const FormatInfoRow& FormatInfo(ImageFormat format) { return tables::kFormats[static_cast<int>(format)]; }
constexpr const PairInfoRow& PairInfo(FormatPair pair) { return tables::kPairs[static_cast<int>(pair)]; }
constexpr const ModeInfoRow& ModeInfo(ConversionMode mode) { return tables::kModes[static_cast<int>(mode)]; }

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
