/*
 * Checks BuildCommandLines against the exact command lines expected for each ConversionMode, with
 * requests built by test::Request. Modes that pass through an ISO (DaxToCso, CsoToDax) expect two
 * lines: the first writes an intermediate .ISO, the second converts that file. Level texts and
 * paths are pasted in as given, with no trimming or checks.
 */
#include <gtest/gtest.h>

#include "conversion/commands.h"
#include "support/requests.h"

namespace quarvel {
namespace {

using test::Request;

TEST(Commands, LinesForEveryMode) {
  using M = ConversionMode;
  struct Case {
    ConversionRequest request;
    std::vector<std::string> lines;
  };
  // Going by these cases, Request's trailing arguments are the level text and then three flags:
  // the first adds -V and the second -S for IsoToDax, and the third adds a .TXT path as mydax's
  // third argument, while DaxToIso ignores all three.
  const Case cases[] = {
      {Request(M::IsoToCso, "D:\\a.iso", "D:\\a.CSO"), {"ciso 9 \"D:\\a.iso\" \"D:\\a.CSO\""}},
      {Request(M::CsoToIso, "D:\\a.cso", "D:\\a.ISO", "5"), {"ciso 0 \"D:\\a.cso\" \"D:\\a.ISO\""}},
      {Request(M::IsoToDax, "D:\\a.iso", "D:\\a.DAX"), {"mydax -L9 \"D:\\a.iso\" \"D:\\a.DAX\""}},
      {Request(M::IsoToDax, "D:\\a.iso", "D:\\a.DAX", "9", true, true),
       {"mydax -V -S -L9 \"D:\\a.iso\" \"D:\\a.DAX\""}},
      {Request(M::IsoToDax, "D:\\a.iso", "D:\\a.DAX", "9", false, true),
       {"mydax -S -L9 \"D:\\a.iso\" \"D:\\a.DAX\""}},
      {Request(M::IsoToDax, "D:\\a.iso", "D:\\a.DAX", "9", false, false, true),
       {"mydax -L9 \"D:\\a.iso\" \"D:\\a.DAX\" \"D:\\a.TXT\""}},
      {Request(M::DaxToIso, "D:\\a.dax", "D:\\a.ISO", "9", true, true, true),
       {"mydax -D \"D:\\a.dax\" \"D:\\a.ISO\""}},
      {Request(M::DaxToCso, "D:\\a.dax", "D:\\b.cso", "9", true, true, true),
       {"mydax -D \"D:\\a.dax\" \"D:\\b.ISO\"", "ciso 9 \"D:\\b.ISO\" \"D:\\b.cso\""}},
      {Request(M::CsoToDax, "D:\\a.cso", "D:\\b.dax", "9", false, false, true),
       {"ciso 0 \"D:\\a.cso\" \"D:\\b.ISO\" ", "mydax -L9 \"D:\\b.ISO\" \"D:\\b.dax\" \"D:\\b.TXT\""}},
      // Texts go in as they are: empty fields, blanks, any level text.
      {Request(M::IsoToCso, "", "", ""), {"ciso  \"\" \"\""}},
      {Request(M::IsoToDax, "s", "t", ""), {"mydax -L \"s\" \"t\""}},
      {Request(M::IsoToDax, "s", "t", "9 "), {"mydax -L9  \"s\" \"t\""}},
      {Request(M::IsoToCso, "s", "t", "abc"), {"ciso abc \"s\" \"t\""}},
      {Request(M::CsoToDax, "x.cso", "t.d", "9", false, false, true),
       {"ciso 0 \"x.cso\" \".ISO\" ", "mydax -L9 \".ISO\" \"t.d\" \".TXT\""}},
      // '%' is no special character on a command line started directly.
      {Request(M::IsoToCso, "D:\\50%off%.iso", "D:\\50%off%.CSO"),
       {"ciso 9 \"D:\\50%off%.iso\" \"D:\\50%off%.CSO\""}},
  };
  for (const Case& c : cases) {
    // The first expected line names the case in any failure message.
    SCOPED_TRACE(c.lines.front());
    EXPECT_EQ(BuildCommandLines(c.request), c.lines);
  }
}

TEST(Commands, WorkedExampleIs28Bytes) {
  const auto lines = BuildCommandLines(Request(ConversionMode::IsoToCso, "D:\\a.iso", "D:\\a.CSO"));
  ASSERT_EQ(lines.size(), 1u);
  // "ciso 9 " is 7 bytes, each quoted path is 10 (D:\a.iso plus two quotes), and one blank
  // separates them: 7 + 10 + 1 + 10 = 28.
  EXPECT_EQ(lines[0].size(), 28u);
}

TEST(Commands, DoubleByteBytesAreCopiedUnchanged) {
  // The trail byte 0x5C has the value of a backslash, yet the expected line is plain
  // concatenation, so such bytes must not be escaped or split.
  const std::string source = "D:\\\xB9\xE2\xC5\xCC \x81\x5C.iso";
  const std::string target = "D:\\\xB9\xE2\xC5\xCC \x81\x5C.CSO";
  const auto lines = BuildCommandLines(Request(ConversionMode::IsoToCso, source, target));
  EXPECT_EQ(lines.at(0), "ciso 9 \"" + source + "\" \"" + target + "\"");
}

}  // namespace
}  // namespace quarvel
