/*
 * Checks the tables that tie each of the six conversion modes to a format pair and a direction,
 * together with the captions, file filters, target extension and option switches that go with each
 * mode. Also checks how the five radio buttons are read into a pair and a mode. The buttons are
 * read as forward, backward, then the ISO/CSO, ISO/DAX and DAX/CSO pairs, and when several are
 * checked the earlier button wins. Each ModeInfo row must agree with FormatInfo and PairInfo.
 */
#include <gtest/gtest.h>

#include "conversion/modes.h"

namespace quarvel {
namespace {

// One expected row per mode: the select caption, the target extension, the open and save filters,
// and whether the level, the DAX options and the two-step chain apply.
struct ModeRow {
  ConversionMode mode;
  FormatPair pair;
  Direction dir;
  const char* select;
  const char* extension;
  const char* open;
  const char* save;
  bool level;
  bool daxOptions;
  bool chained;
};

// The level is off only for the two modes that end in ISO. The DAX options are on for every pair
// that includes DAX, and only the DAX/CSO pair is chained in both directions.
const ModeRow kModeRows[] = {
    {ConversionMode::IsoToCso, FormatPair::IsoCso, Direction::Forward, "选择ISO文件", ".CSO", "*.ISO|*.ISO",
     "*.CSO|*.CSO", true, false, false},
    {ConversionMode::CsoToIso, FormatPair::IsoCso, Direction::Backward, "选择CSO文件", ".ISO", "*.CSO|*.CSO",
     "*.ISO|*.ISO", false, false, false},
    {ConversionMode::IsoToDax, FormatPair::IsoDax, Direction::Forward, "选择ISO文件", ".DAX", "*.ISO|*.ISO",
     "*.DAX|*.DAX", true, true, false},
    {ConversionMode::DaxToIso, FormatPair::IsoDax, Direction::Backward, "选择DAX文件", ".ISO", "*.DAX|*.DAX",
     "*.ISO|*.ISO", false, true, false},
    {ConversionMode::DaxToCso, FormatPair::DaxCso, Direction::Forward, "选择DAX文件", ".CSO", "*.DAX|*.DAX",
     "*.CSO|*.CSO", true, true, true},
    {ConversionMode::CsoToDax, FormatPair::DaxCso, Direction::Backward, "选择CSO文件", ".DAX", "*.CSO|*.CSO",
     "*.DAX|*.DAX", true, true, true},
};

TEST(Modes, TableRowsAndModeOf) {
  for (const ModeRow& row : kModeRows) {
    SCOPED_TRACE(row.select);
    const ModeInfoRow& info = ModeInfo(row.mode);
    // ModeOf, PairOf and DirectionOf must map both ways between a mode and its pair and direction.
    EXPECT_EQ(ModeOf(row.pair, row.dir), row.mode);
    EXPECT_EQ(PairOf(row.mode), row.pair);
    EXPECT_EQ(DirectionOf(row.mode), row.dir);
    EXPECT_EQ(info.SelectCaption, row.select);
    EXPECT_EQ(info.TargetExtension, row.extension);
    EXPECT_EQ(info.OpenFilter, row.open);
    EXPECT_EQ(info.SaveFilter, row.save);
    EXPECT_EQ(info.LevelEnabled, row.level);
    EXPECT_EQ(PairInfo(info.Pair).DaxOptionsEnabled, row.daxOptions);
    EXPECT_EQ(info.Chained, row.chained);
    // The invariants that tie the columns together.
    EXPECT_EQ(info.OpenFilter, FormatInfo(info.Source).Filter);
    EXPECT_EQ(info.SaveFilter, FormatInfo(info.Target).Filter);
    EXPECT_EQ(info.TargetExtension, FormatInfo(info.Target).Extension);
    // The caption always follows the source format's display name, wrapped in the fixed prefix and
    // suffix.
    EXPECT_EQ(std::string(info.SelectCaption),
              "选择" + std::string(FormatInfo(info.Source).DisplayName) + "文件");
    const PairInfoRow& pair = PairInfo(info.Pair);
    // A forward mode's source is the pair's first format and a backward mode's is the second; for
    // CsoToDax that gives CSO.
    EXPECT_EQ(info.Source, row.dir == Direction::Forward ? pair.First : pair.Second);
  }
}

TEST(Modes, PairCaptions) {
  EXPECT_EQ(PairInfo(FormatPair::IsoCso).ForwardCaption, "ISO 转换 CSO");
  EXPECT_EQ(PairInfo(FormatPair::IsoCso).BackwardCaption, "CSO 转换 ISO");
  EXPECT_EQ(PairInfo(FormatPair::IsoDax).ForwardCaption, "ISO 转换 DAX");
  EXPECT_EQ(PairInfo(FormatPair::IsoDax).BackwardCaption, "DAX 转换 ISO");
  EXPECT_EQ(PairInfo(FormatPair::DaxCso).ForwardCaption, "DAX 转换 CSO");
  EXPECT_EQ(PairInfo(FormatPair::DaxCso).BackwardCaption, "CSO 转换 DAX");
  // Only the DAX/CSO pair's combined caption is checked here.
  EXPECT_EQ(PairInfo(FormatPair::DaxCso).PairCaption, "DAX <---> CSO");
}

TEST(Modes, ReadModeFromButtons) {
  struct Case {
    ModeButtons buttons;
    std::optional<ConversionMode> expected;
  };
  // Fields are, in order: forward, backward, ISO/CSO, ISO/DAX, DAX/CSO. A mode needs one direction
  // and one pair.
  const Case cases[] = {
      {{true, false, true, false, false}, ConversionMode::IsoToCso},
      {{false, true, true, false, false}, ConversionMode::CsoToIso},
      {{true, false, false, true, false}, ConversionMode::IsoToDax},
      {{false, true, false, true, false}, ConversionMode::DaxToIso},
      {{true, false, false, false, true}, ConversionMode::DaxToCso},
      {{false, true, false, false, true}, ConversionMode::CsoToDax},
      // No direction, or no pair: no mode.
      {{false, false, true, false, false}, std::nullopt},
      {{true, false, false, false, false}, std::nullopt},
      {{false, false, false, false, false}, std::nullopt},
      // Several checked (not reachable through the window): the fixed order
      // decides.
      {{true, true, false, true, true}, ConversionMode::IsoToDax},
      {{false, true, true, false, true}, ConversionMode::CsoToIso},
  };
  // When several buttons are checked, forward beats backward, and ISO/CSO beats ISO/DAX, which
  // beats DAX/CSO; so forward, backward, ISO/DAX and DAX/CSO all checked give IsoDax.
  for (const Case& c : cases) EXPECT_EQ(ReadMode(c.buttons), c.expected);
}

TEST(Modes, ReadPairTestsButtonsInOrder) {
  EXPECT_EQ(ReadPair({false, false, false, false, false}), std::nullopt);
  // ReadPair ignores the direction buttons and returns the first checked pair button, or nothing
  // when none is checked.
  EXPECT_EQ(ReadPair({false, false, false, true, true}), FormatPair::IsoDax);
  EXPECT_EQ(ReadPair({false, false, false, false, true}), FormatPair::DaxCso);
  EXPECT_EQ(ReadPair({false, false, true, true, true}), FormatPair::IsoCso);
}

}  // namespace
}  // namespace quarvel
