// The anti-aliased text components' settings and the rules that turn a
// stored banner line into what is drawn: which named style, which alignment,
// which text. Pure C++: no windows.h, so the rules build and are tested on
// every platform.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace aafont {

// Colours as 0xRRGGBB.
using Rgb = std::uint32_t;

enum class Alignment { Left, Center, Right };
enum class Layout { Top, Center, Bottom };

// What a line leaves behind: with UntilNextLabel the style and alignment a
// line ends with carry over to the following lines; with OnlyALine every
// line starts again from the component's own font and centre alignment.
enum class LabelEffect { OnlyALine, UntilNextLabel };

enum class GradientDirection { LeftToRight, TopToBottom };

struct Shadow {
  bool enabled = false;
  int offsetX = 0;  // pixels to the right
  int offsetY = 0;  // pixels down
};

struct Gradient {
  bool enabled = false;
  GradientDirection direction = GradientDirection::LeftToRight;
  Rgb from = 0;
  Rgb to = 0;
};

// A font plus its effects. Text is UTF-8; the face names are the Windows
// names the components ask for (fallbacks are the renderer's business).
struct FontStyle {
  std::string face;
  int height = 11;  // character height in pixels
  Rgb colour = 0x000000;
  bool bold = false;
  Shadow shadow;
  Gradient gradient;
  int blurPercent = 0;   // 0 to 100: how soft the drawn text is
  bool outline = false;  // draw the outline of the glyphs only
};

// A named style (the item of the component's style list).
struct NamedStyle {
  std::string name;
  FontStyle style;
};

enum class LabelKind {
  LeftJustify,
  Center,
  RightJustify,
  RegOwner,
  RegOrganization,
  AppTitle,
  Date,
  Time,
};

struct NamedLabel {
  std::string name;
  LabelKind kind;
};

// Where the texts of the inserting labels come from; asked only when a tag
// of that kind is actually found.
using LabelTextSource = std::function<std::string(LabelKind)>;

// The state one line leaves for the next.
struct CarriedState {
  std::optional<std::size_t> style;  // index into the style list; none: the component's own font
  Alignment alignment = Alignment::Center;

  friend bool operator==(const CarriedState&, const CarriedState&) = default;
};

struct PreparedLine {
  std::string text;  // what is drawn
  CarriedState state;  // the style and alignment it is drawn in
  bool usesVariableText = false;  // a date, time or other inserted text may differ next time

  friend bool operator==(const PreparedLine&, const PreparedLine&) = default;
};

// Applies the tag rules to one stored line, starting from what the previous
// line left: first every style tag in list order (first occurrence only,
// letters a-z compared without regard to case), then every label tag in
// list order (alignment labels set the alignment, the others insert their
// text where the tag stood). Anything else, angle brackets included, stays
// text. Inserted texts are never read as tags themselves.
PreparedLine PrepareLine(std::string_view line, const std::vector<NamedStyle>& styles,
                         const std::vector<NamedLabel>& labels, const CarriedState& before,
                         const LabelTextSource& texts);

// Finds the first occurrence of tag ("<" name ">") in text, comparing the
// letters a-z without regard to case. npos when there is none.
std::size_t FindTag(std::string_view text, std::string_view name);

// The fading banner's settings.
struct FadeTextSettings {
  int left = 0, top = 0, width = 0, height = 0;  // in the parent's client area
  bool active = true;
  int repeatCount = 0;  // passes over the lines; 0: without end
  int fadeDelayMs = 1000;
  int lineDelayMs = 3000;
  int fadeStepMs = 25;
  Alignment alignment = Alignment::Center;
  Layout layout = Layout::Center;
  LabelEffect labelEffect = LabelEffect::UntilNextLabel;
  Rgb background = 0xFFFFFF;
  FontStyle font;  // the component's own font, used until a style tag is met
  std::vector<NamedStyle> styles;
  std::vector<NamedLabel> labels;
  std::vector<std::string> lines;
};

// The anti-aliased label's settings.
struct LabelSettings {
  int left = 0, top = 0, width = 0, height = 0;
  std::string caption;
  FontStyle font;
  Alignment alignment = Alignment::Left;
  Layout layout = Layout::Top;
};

// Walks the banner's lines in order, carrying style and alignment from each
// line to the next, starting over after the last line until the repeat
// count is used up.
class LineSequence {
 public:
  explicit LineSequence(const FadeTextSettings& settings);

  struct Step {
    std::size_t lineIndex;
    PreparedLine line;
  };

  // The next line to show, or none when the sequence has ended (a positive
  // repeat count used up, or no lines at all).
  std::optional<Step> Next(const LabelTextSource& texts);

 private:
  const FadeTextSettings& settings_;
  CarriedState carried_;
  std::size_t next_ = 0;
  int passes_ = 0;
};

// How far a fade has come, as a weight 0 (the old picture) to 256 (the new
// one), elapsedMs after the fade began. A fade of 0 ms shows the new
// picture at once.
int FadeWeight(std::int64_t elapsedMs, int fadeDelayMs);

// What the first line starts from: the component's own font and alignment.
inline CarriedState InitialState(const FadeTextSettings& s) { return {std::nullopt, s.alignment}; }

}  // namespace aafont
