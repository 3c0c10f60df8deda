/*
 * Turns stored banner lines into what is drawn. FindTag finds a "<name>" tag, ignoring the case of
 * ASCII letters. PrepareLine strips the style tags first and then handles the label tags, which
 * change the alignment or insert a text. LineSequence passes each line through PrepareLine,
 * starting from the state the previous line left, and cycles until the repeat count is used up.
 * FadeWeight turns elapsed time into a blend weight from 0 to 256.
 */
#include "aa_rules.h"

#include <algorithm>

namespace aafont {
namespace {

// Only A-Z are folded, so UTF-8 bytes and other characters must match exactly.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsAlignment(LabelKind k) {
  return k == LabelKind::LeftJustify || k == LabelKind::Center || k == LabelKind::RightJustify;
}

Alignment AlignmentOf(LabelKind k) {
  switch (k) {
    case LabelKind::LeftJustify: return Alignment::Left;
    case LabelKind::RightJustify: return Alignment::Right;
    default: return Alignment::Center;
  }
}

// A line while its label tags are handled: pieces of the stored text, and
// pieces inserted by labels, which are never searched for tags.
struct Piece {
  std::string text;
  bool inserted;
};

}  // namespace

std::size_t FindTag(std::string_view text, std::string_view name) {
  // n is the tag's length with its brackets: the name "b" gives 3 and matches "<b>" or "<B>". An
  // empty name gives 2 and matches "<>".
  const std::size_t n = name.size() + 2;
  if (text.size() < n) return std::string_view::npos;
  // The bound i + n <= size keeps text[i + n - 1] in range.
  for (std::size_t i = 0; i + n <= text.size(); ++i) {
    if (text[i] != '<' || text[i + n - 1] != '>') continue;
    bool same = true;
    for (std::size_t k = 0; k < name.size() && same; ++k) {
      same = FoldAscii(text[i + 1 + k]) == FoldAscii(name[k]);
    }
    if (same) return i;
  }
  return std::string_view::npos;
}

PreparedLine PrepareLine(std::string_view line, const std::vector<NamedStyle>& styles,
                         const std::vector<NamedLabel>& labels, const CarriedState& before,
                         const LabelTextSource& texts) {
  PreparedLine out;
  out.state = before;
  std::string text(line);

  // Each style removes only its own first tag. A later style in the list that is also found
  // overrides the index. Example: with styles {"a", "b"}, the line "<b>x<a>" becomes "x" with
  // style 1.
  for (std::size_t i = 0; i < styles.size(); ++i) {
    const std::size_t at = FindTag(text, styles[i].name);
    if (at == std::string::npos) continue;
    text.erase(at, styles[i].name.size() + 2);
    out.state.style = i;
  }

  // An inserting label splits a stored piece into before, value and after. Later labels skip the
  // inserted value, so a value that contains "<...>" is never read as a tag.
  std::vector<Piece> pieces{{std::move(text), false}};
  for (const NamedLabel& label : labels) {
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      if (pieces[p].inserted) continue;
      const std::size_t at = FindTag(pieces[p].text, label.name);
      if (at == std::string::npos) continue;
      std::string after = pieces[p].text.substr(at + label.name.size() + 2);
      pieces[p].text.erase(at);
      if (IsAlignment(label.kind)) {
        pieces[p].text += after;
        out.state.alignment = AlignmentOf(label.kind);
      } else {
        // The source is asked only when a tag is found. Without a source the tag is replaced by
        // nothing, but the line is still marked variable.
        std::string value = texts ? texts(label.kind) : std::string();
        out.usesVariableText = true;
        pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(p) + 1,
                      {Piece{std::move(value), true}, Piece{std::move(after), false}});
      }
      // Each label handles only its first occurrence, in the first stored piece that holds it.
      break;  // first occurrence only
    }
  }

  for (const Piece& piece : pieces) out.text += piece.text;
  return out;
}

LineSequence::LineSequence(const FadeTextSettings& settings)
    : settings_(settings), carried_(InitialState(settings)) {}

std::optional<LineSequence::Step> LineSequence::Next(const LabelTextSource& texts) {
  if (settings_.lines.empty()) return std::nullopt;
  // With repeatCount 2 and 3 lines, calls 1-3 are pass 0. The fourth call makes passes_ 1 and
  // starts over. The seventh call makes it 2 and ends the sequence, and every later call ends it
  // again. A count of 0 never ends.
  if (next_ == settings_.lines.size()) {
    ++passes_;
    if (settings_.repeatCount > 0 && passes_ >= settings_.repeatCount) return std::nullopt;
    next_ = 0;
  }
  // With OnlyALine, carried_ is still updated but never read.
  const CarriedState start =
      settings_.labelEffect == LabelEffect::UntilNextLabel ? carried_ : InitialState(settings_);
  Step step{next_, PrepareLine(settings_.lines[next_], settings_.styles, settings_.labels, start, texts)};
  carried_ = step.line.state;
  ++next_;
  return step;
}

int FadeWeight(std::int64_t elapsedMs, int fadeDelayMs) {
  // A delay of 0 or less shows the new picture at once. Example: a delay of 1000 with 250 elapsed
  // gives 64.
  if (fadeDelayMs <= 0 || elapsedMs >= fadeDelayMs) return 256;
  if (elapsedMs <= 0) return 0;
  return static_cast<int>(elapsedMs * 256 / fadeDelayMs);
}

}  // namespace aafont
