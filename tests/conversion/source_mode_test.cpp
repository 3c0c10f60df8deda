#include <gtest/gtest.h>

#include "conversion/source_mode.h"

namespace quarvel {
namespace {

using F = ImageFormat;
using M = ConversionMode;

TEST(SourceMode, FormatFromTheLastFourBytesInAnyCase) {
  const std::pair<const char*, std::optional<ImageFormat>> cases[] = {
      {"D:\\Games\\Disc One.iso", F::Iso},
      {"D:\\a.ISO", F::Iso},
      {"D:\\a.Cso", F::Cso},
      {"D:\\a.dAX", F::Dax},
      {".iso", F::Iso},
      {"D:\\\xB9\xE2\xC5\xCC.cso", F::Cso},   // 光盘.cso in GBK
      {"D:\\\xE5\x85\x89.dax", F::Dax},       // 光.dax in UTF-8
      {"D:\\a.txt", std::nullopt},
      {"D:\\a.iso.txt", std::nullopt},
      {"D:\\a.isos", std::nullopt},
      {"D:\\a_iso", std::nullopt},             // the dot belongs to the extension
      {"D:\\aiso", std::nullopt},
      {"D:\\a.is", std::nullopt},
      {"iso", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [path, format] : cases) EXPECT_EQ(SourceFormatOf(path), format) << path;
}

ModeButtons ButtonsOf(M mode) {
  ModeButtons b;
  const ModeInfoRow& row = ModeInfo(mode);
  b.RadioButton1 = row.Dir == Direction::Forward;
  b.RadioButton2 = row.Dir == Direction::Backward;
  b.RadioButton3 = row.Pair == FormatPair::IsoCso;
  b.RadioButton4 = row.Pair == FormatPair::IsoDax;
  b.RadioButton5 = row.Pair == FormatPair::DaxCso;
  return b;
}

// For each mode the window can be in: the mode an ISO, a CSO and a DAX
// source switch it to.
TEST(SourceMode, ModeForEachFormatFromEachMode) {
  struct Row {
    M current;
    M iso, cso, dax;
  };
  const Row rows[] = {
      // The pair holds the format: keep the pair, turn the direction.
      {M::IsoToCso, M::IsoToCso, M::CsoToIso, M::DaxToIso},
      {M::CsoToIso, M::IsoToCso, M::CsoToIso, M::DaxToIso},
      {M::IsoToDax, M::IsoToDax, M::CsoToIso, M::DaxToIso},
      {M::DaxToIso, M::IsoToDax, M::CsoToIso, M::DaxToIso},
      // DAX/CSO has no ISO: the first pair that has it, IsoCso forward.
      {M::DaxToCso, M::IsoToCso, M::CsoToDax, M::DaxToCso},
      {M::CsoToDax, M::IsoToCso, M::CsoToDax, M::DaxToCso},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.current));
    EXPECT_EQ(ModeForSource(F::Iso, ButtonsOf(r.current)), r.iso);
    EXPECT_EQ(ModeForSource(F::Cso, ButtonsOf(r.current)), r.cso);
    EXPECT_EQ(ModeForSource(F::Dax, ButtonsOf(r.current)), r.dax);
  }
}

// States the window's own handlers never leave, but the buttons can show.
TEST(SourceMode, ButtonsWithoutAModeStillChooseOne) {
  // A pair without a direction: the pair is kept.
  EXPECT_EQ(ModeForSource(F::Cso, {false, false, false, false, true}), M::CsoToDax);
  EXPECT_EQ(ModeForSource(F::Dax, {false, false, false, false, true}), M::DaxToCso);
  // Nothing checked: the first mode with that source.
  EXPECT_EQ(ModeForSource(F::Iso, {}), M::IsoToCso);
  EXPECT_EQ(ModeForSource(F::Cso, {}), M::CsoToIso);
  EXPECT_EQ(ModeForSource(F::Dax, {}), M::DaxToIso);
}

}  // namespace
}  // namespace quarvel
