#include "check_report.h"

#include <cstdio>

#include "common/error.h"

namespace quarvel::common {

std::string ProblemLine(const CheckProblem& p, const char* block_word) {
  std::string line = std::string(block_word) + " " + std::to_string(p.block) + ": ";
  line += p.rule == ShapeRule::InShape ? "damaged (" + p.damage + ")" : ShapeRuleText(p.rule);
  return line + ", at byte " + std::to_string(p.position);
}

std::string CheckSummary(const CheckReport& r, const char* block_word) {
  std::string line = std::to_string(r.blocks) + " " + block_word + "s: " + std::to_string(r.in_shape) + " in shape";
  const uint64_t outside = r.blocks - r.in_shape - r.damaged;
  if (outside > 0) {
    line += ", " + std::to_string(outside) + " outside (";
    bool first = true;
    for (int i = 1; i < kShapeRuleCount; ++i) {
      if (r.rule_counts[i] == 0) continue;
      if (!first) line += ", ";
      first = false;
      const auto rule = static_cast<ShapeRule>(i);
      line += std::to_string(r.rule_counts[i]) + (rule == ShapeRule::TooLong ? " " : " with ");
      line += ShapeRuleText(rule);
    }
    line += ")";
  }
  if (r.damaged > 0) line += ", " + std::to_string(r.damaged) + " damaged";
  if (!r.layout_problems.empty()) line += ", " + std::to_string(r.layout_problems.size()) + " layout problem(s)";
  if (r.Plays()) return line + ": this file plays on the device";
  if (r.damaged > 0) return line + ": this file is damaged";
  return line + ": this file may crash on the device";
}

int ReportCheck(ContainerReader& reader, ByteSource& in, unsigned threads) {
  const char* word = reader.BlockWord();
  const CheckReport report = CheckContainer(reader, in, threads, [&](const CheckProblem& p) {
    std::fputs((ProblemLine(p, word) + "\n").c_str(), stdout);
  });
  for (const std::string& p : report.layout_problems) std::fputs(("layout: " + p + "\n").c_str(), stdout);
  std::fputs((CheckSummary(report, word) + "\n").c_str(), stdout);
  std::fflush(stdout);
  return report.Plays() ? kExitOk : kExitFailed;
}

}  // namespace quarvel::common
