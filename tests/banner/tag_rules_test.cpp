// The banner's tag rules against the window's real lines and styles, plus the
// rule cases that the real lines do not reach.
#include <gtest/gtest.h>

#include <map>

#include "BannerSettings.h"
#include "aa_rules.h"

namespace {

using aafont::Alignment;
using aafont::CarriedState;
using aafont::LabelKind;
using aafont::PrepareLine;

const aafont::FadeTextSettings& Banner() { return quarvel::AAFadeText1Settings(); }

// Gives the position of the named style in the stored list, the index PrepareLine reports in
// state.style; an unknown name records a failure and returns 0 so the calling test keeps running.
std::size_t StyleIndex(const std::string& name) {
  const auto& styles = Banner().styles;
  for (std::size_t i = 0; i < styles.size(); ++i) {
    if (styles[i].name == name) return i;
  }
  ADD_FAILURE() << "no style " << name;
  return 0;
}

// Fixed texts for each label kind, so the expected strings can be written out in full; any kind
// not listed gives "?".
std::string Texts(LabelKind k) {
  switch (k) {
    case LabelKind::RegOwner: return "OWNER";
    case LabelKind::RegOrganization: return "ORG";
    case LabelKind::AppTitle: return "Quarvel";
    case LabelKind::Date: return "2024/5/6";
    case LabelKind::Time: return "12:34:56";
    default: return "?";
  }
}

// Prepares one line against the banner's real styles and labels, starting from the given carried
// state, or a default-constructed one.
aafont::PreparedLine Prepare(const std::string& line, CarriedState before = {}) {
  return PrepareLine(line, Banner().styles, Banner().labels, before, Texts);
}

// One pass over the real lines, each starting from what the one before left.
TEST(BannerLines, OnePassOverTheStoredLines) {
  // The sequence hands each line's resulting state to the next, so the expected styles below hold
  // only in this order.
  aafont::LineSequence seq(Banner());
  struct Expected {
    std::size_t index;
    const char* style;
    std::string text;
  };
  const Expected expected[] = {
      {0, "Title1", "<Ciso><DAX>Tarnlow V3"},  // unknown tags stay text
      {1, "Title1", ""},                      // empty: nothing but white, style carried on
      {2, "Title2", Banner().lines[2].substr(std::string("<Title2><Center>").size())},
      {3, "Text1", Banner().lines[3].substr(std::string("<Title2><Text1>").size())},  // later style wins
      {4, "Text1", Banner().lines[4]},  // no tags: inherits Text1 and centre
  };
  // usesVariableText stays false on every stored line because none of them holds a label tag.
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.index);
    auto step = seq.Next(Texts);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->lineIndex, e.index);
    EXPECT_EQ(step->line.text, e.text);
    ASSERT_TRUE(step->line.state.style);
    EXPECT_EQ(*step->line.state.style, StyleIndex(e.style));
    EXPECT_EQ(step->line.state.alignment, Alignment::Center);
    EXPECT_FALSE(step->line.usesVariableText);
  }
  // After line 5 comes line 1 again, in the same style, without end.
  for (int pass = 0; pass < 3; ++pass) {
    // Each further pass starts again at index 0 after index 4, showing the stored settings repeat
    // for at least three more passes.
    for (std::size_t i = 0; i < Banner().lines.size(); ++i) {
      auto step = seq.Next(Texts);
      ASSERT_TRUE(step);
      EXPECT_EQ(step->lineIndex, i);
    }
  }
}

TEST(BannerLines, TheLinesTheProgramShows) {
  ASSERT_EQ(Banner().lines.size(), 5u);
  EXPECT_EQ(Banner().lines[0], "<Title1><Center><Ciso><DAX>Tarnlow V3");
  EXPECT_EQ(Banner().lines[1], "");
  // rfind at position 0 checks only for a prefix, leaving the rest of the line unchecked.
  EXPECT_EQ(Banner().lines[2].rfind("<Title2><Center>", 0), 0u);
  EXPECT_EQ(Banner().lines[3].rfind("<Title2><Text1>", 0), 0u);
  EXPECT_EQ(Banner().lines[4].find('<'), std::string::npos);
}

TEST(TagRules, Cases) {
  const CarriedState start{std::nullopt, Alignment::Center};
  const CarriedState text1Right{StyleIndex("Text1"), Alignment::Right};
  struct Case {
    const char* name;
    std::string line;
    CarriedState before;
    std::string text;
    std::optional<std::size_t> style;
    Alignment alignment;
  };
  // The cases start from start (no style, centre) or text1Right, so a carried Right alignment
  // shows whether a tag replaced it. Tags are found in one pass: removing <Title1> from
  // "<Ti<Title1>tle1>" leaves "<Title1>", which is not read again.
  const Case cases[] = {
      {"second occurrence stays text", "<Title1>A<Title1>B", start, "A<Title1>B", StyleIndex("Title1"),
       Alignment::Center},
      {"letters without regard to case", "<title1><CENTER>x<tItLe2>", text1Right, "x",
       StyleIndex("Title2"), Alignment::Center},
      {"later style in the list wins whatever the order in the line", "<Text3>a<Title1>b", start, "ab",
       StyleIndex("Text3"), Alignment::Center},
      {"unknown tags and stray brackets stay text", "<Foo>a<>b<Title9> <Title1", start,
       "<Foo>a<>b<Title9> <Title1", std::nullopt, Alignment::Center},
      {"a blank inside the brackets is no tag", "< Title1>x", start, "< Title1>x", std::nullopt,
       Alignment::Center},
      {"carried style and alignment without tags", "plain", text1Right, "plain", StyleIndex("Text1"),
       Alignment::Right},
      {"the last alignment label in list order wins", "<Right>a<Left>b", start, "ab", std::nullopt,
       Alignment::Right},
      {"tags are removed wherever they stand", "a<Center>b<Title2>c", text1Right, "abc",
       StyleIndex("Title2"), Alignment::Center},
      {"inserting labels", "<AppTitle> <Date> <Time> <Owner>/<Organization>", start,
       "Quarvel 2024/5/6 12:34:56 OWNER/ORG", std::nullopt, Alignment::Center},
      {"second label tag stays text", "<Date>-<date>", start, "2024/5/6-<date>", std::nullopt,
       Alignment::Center},
      {"removing a tag can join a new one, which stays text", "<Ti<Title1>tle1>", start, "<Title1>",
       StyleIndex("Title1"), Alignment::Center},
      {"multi-byte text is left untouched", "<Text1>压缩<中>率", start, "压缩<中>率", StyleIndex("Text1"),
       Alignment::Center},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = Prepare(c.line, c.before);
    EXPECT_EQ(out.text, c.text);
    EXPECT_EQ(out.state.style, c.style);
    EXPECT_EQ(out.state.alignment, c.alignment);
  }
}

TEST(TagRules, InsertedTextIsNeverReadAsTags) {
  // The owner's text looks like two tags, yet the output keeps it as it is and the alignment stays
  // Center, so inserted label texts are not read for tags.
  auto texts = [](LabelKind k) { return k == LabelKind::RegOwner ? std::string("<Date><Right>") : "D"; };
  auto out = PrepareLine("<Owner>|<Date>", Banner().styles, Banner().labels, {}, texts);
  EXPECT_EQ(out.text, "<Date><Right>|D");
  EXPECT_EQ(out.state.alignment, Alignment::Center);
  EXPECT_TRUE(out.usesVariableText);
}

TEST(TagRules, LabelTextsAreAskedOnlyForTagsPresent) {
  std::map<LabelKind, int> asked;
  // Counts calls per kind; only Time should be asked, once, since the line holds no other label
  // tag.
  auto texts = [&](LabelKind k) {
    ++asked[k];
    return std::string("t");
  };
  PrepareLine("<Title1><Center>x<Time>", Banner().styles, Banner().labels, {}, texts);
  EXPECT_EQ(asked, (std::map<LabelKind, int>{{LabelKind::Time, 1}}));
}

TEST(LineSequence, RepeatCountAndLineEffect) {
  aafont::FadeTextSettings s = Banner();
  s.repeatCount = 2;
  // With repeatCount 2 the five stored lines are shown twice, then Next returns an empty result
  // and the loop ends at 10.
  aafont::LineSequence twice(s);
  int shown = 0;
  while (twice.Next(Texts)) ++shown;
  EXPECT_EQ(shown, 10);

  // Only-a-line: every line starts again from the banner's own font and centre.
  s.repeatCount = 0;
  s.labelEffect = aafont::LabelEffect::OnlyALine;
  s.lines = {"<Text1><Right>a", "b"};
  aafont::LineSequence own(s);
  auto first = own.Next(Texts);
  auto second = own.Next(Texts);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->line.state.alignment, Alignment::Right);
  // The second line has no tags and under OnlyALine does not inherit Text1 and Right from the
  // first, so it equals the banner's initial state.
  EXPECT_EQ(second->line.state, aafont::InitialState(s));

  s.lines.clear();
  // With no lines the sequence yields nothing, even on the first call.
  aafont::LineSequence none(s);
  EXPECT_FALSE(none.Next(Texts));
}

TEST(FadeWeight, FromOldToNewOverTheFadeDelay) {
  struct Case {
    std::int64_t elapsed;
    int delay;
    int weight;
  };
  // The weight runs from 0 to 256 over the delay, elapsed * 256 / delay cut down to a whole
  // number: 25 of 1000 gives 6.4, so 6, and 975 gives 249.6, so 249. A negative elapsed clamps to
  // 0, elapsed past the delay to 256, and a zero delay gives 256 at once.
  const Case cases[] = {
      {-5, 1000, 0}, {0, 1000, 0}, {25, 1000, 6}, {500, 1000, 128}, {975, 1000, 249},
      {1000, 1000, 256}, {4000, 1000, 256}, {0, 0, 256},
  };
  for (const Case& c : cases) {
    // The streamed elapsed/delay pair names the failing case.
    EXPECT_EQ(aafont::FadeWeight(c.elapsed, c.delay), c.weight) << c.elapsed << "/" << c.delay;
  }
}

}  // namespace
