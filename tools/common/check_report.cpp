/*
 * Turns a CheckReport into printed text: ReportCheck runs CheckContainer, prints each problem line
 * as the check reports it, then the layout problems, the stored-blocks line and the summary line,
 * and turns Plays() into the exit code.
 */
#include "common/check_report.h"

#include <cstdio>

#include "common/error.h"
#include "common/messages.h"

namespace quarvel::common {

namespace {
std::string Word(Msg block_word) { return Say(block_word); }
}  // namespace

std::string ProblemLine(const CheckProblem& p, Msg block_word) {
  // A problem whose rule is InShape means the block is damaged rather than outside the shape, so
  // its damage text is shown instead of a rule's text.
  const std::string what = p.rule == ShapeRule::InShape ? Say(Msg::CheckDamaged, {p.damage}) : ShapeRuleText(p.rule);
  return Say(Msg::CheckProblem, {Word(block_word), std::to_string(p.block), what, std::to_string(p.position)});
}

std::string CheckSummary(const CheckReport& r, Msg block_word, const std::string& path) {
  std::string line = DisplayPath(path) + ": ";
  line += Say(Msg::CheckCount, {std::to_string(r.blocks), Word(block_word), std::to_string(r.in_shape)});
  // Blocks neither in shape nor damaged are outside the shape; with 20394 blocks, 20392 in shape
  // and 1 damaged, 1 is outside.
  const uint64_t outside = r.blocks - r.in_shape - r.damaged;
  if (outside > 0) {
    std::string rules;
    // Rule index 0 is skipped, and rules with no blocks are left out of the list.
    for (int i = 1; i < kShapeRuleCount; ++i) {
      if (r.rule_counts[i] == 0) continue;
      if (!rules.empty()) rules += ", ";
      rules += Say(Msg::CheckRuleCount, {std::to_string(r.rule_counts[i]), ShapeRuleText(static_cast<ShapeRule>(i))});
    }
    line += Say(Msg::CheckOutside, {std::to_string(outside), rules});
  }
  if (r.damaged > 0) line += Say(Msg::CheckDamagedCount, {std::to_string(r.damaged)});
  if (!r.layout_problems.empty()) line += Say(Msg::CheckLayoutCount, {std::to_string(r.layout_problems.size())});
  // Verdicts in order: plays, else damaged, else only shape or layout problems remain and the file
  // may crash.
  if (r.Plays()) return line + Say(Msg::CheckPlays);
  if (r.damaged > 0) return line + Say(Msg::CheckIsDamaged);
  return line + Say(Msg::CheckMayCrash);
}

std::string StoredLine(const CheckReport& r, Msg block_word) {
  if (r.stored == 1) return Say(Msg::CheckStoredOne, {Word(block_word)});
  return Say(Msg::CheckStored, {std::to_string(r.stored), Word(block_word)});
}

int ReportCheck(ContainerReader& reader, ByteSource& in, unsigned threads) {
  const Msg word = reader.BlockWord();
  const CheckReport report = CheckContainer(reader, in, threads, [&](const CheckProblem& p) {
    WriteText(stdout, ProblemLine(p, word) + "\n");
  });
  for (const std::string& p : report.layout_problems) WriteText(stdout, Say(Msg::CheckLayout, {p}) + "\n");
  if (report.stored > 0) WriteText(stdout, StoredLine(report, word) + "\n");
  WriteText(stdout, CheckSummary(report, word, in.Path()) + "\n");
  // Only a report that plays gives kExitOk.
  return report.Plays() ? kExitOk : kExitFailed;
}

}  // namespace quarvel::common
