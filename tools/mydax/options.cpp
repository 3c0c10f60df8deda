/*
 * Parses mydax's arguments in two stages. The common parser takes the shared options and hands
 * every other switch to the lambda, which records -V, -S, -D and -L. Then the action is chosen in
 * the order help, version, check, decompress, compress, each refusing switches or path counts it
 * cannot use.
 */
#include "mydax/options.h"

#include "common/cli.h"
#include "common/error.h"
#include "common/messages.h"

namespace quarvel::mydax {
namespace {

using common::UsageError;

}  // namespace

Options ParseArguments(const std::vector<std::string>& args) {
  Options o;
  bool compress_switch = false, level_given = false, decompress = false;
  // Returning false hands the switch back to the common parser.
  const std::vector<std::string> paths = common::ParseCommandLine(args, o.common, [&](const std::string& a) {
    if (a == "-V") {
      o.no_video = compress_switch = true;
    } else if (a == "-S") {
      o.no_audio = compress_switch = true;
    } else if (a == "-D") {
      decompress = true;
    } else if (a[1] == 'L') {
      const std::string level = a.substr(2);
      // Exactly one digit from 1 to 9 is taken: -L, -L0 and -L10 are refused.
      if (level.size() != 1 || level[0] < '1' || level[0] > '9') {
        throw UsageError(common::Say(common::Msg::UsageBadLevel, {a, common::Say(common::Msg::MydaxLevelRange)}));
      }
      // A repeated equal level such as -L5 -L5 is accepted; -L5 -L6 is refused.
      if (level_given && o.level != level[0] - '0') throw UsageError(common::Say(common::Msg::MydaxUsageTwoLevels));
      o.level = level[0] - '0';
      // compress_switch marks what only compressing accepts, so it is refused later with -D or
      // --check.
      level_given = compress_switch = true;
    } else {
      return false;
    }
    return true;
  });
  if (o.common.help) {
    o.what = Action::Help;
    return o;
  }
  if (o.common.version) {
    o.what = Action::Version;
    return o;
  }
  if (o.common.check_given) {
    if (compress_switch || decompress) throw UsageError(common::Say(common::Msg::UsageCheckNoSwitch));
    if (!paths.empty()) throw UsageError(common::Say(common::Msg::UsageCheckAlone));
    o.what = Action::Check;
    o.in = o.common.check;
    return o;
  }
  if (decompress) {
    if (compress_switch) throw UsageError(common::Say(common::Msg::MydaxUsageDecompressSwitches));
    if (paths.size() != 2) throw UsageError(common::Say(common::Msg::MydaxUsageDecompressPaths));
    o.what = Action::Decompress;
  } else {
    // -V or -S without -L still fails here.
    if (!level_given) throw UsageError(common::Say(common::Msg::MydaxUsageNoLevel));
    if (paths.size() < 2) throw UsageError(common::Say(common::Msg::MydaxUsageMissingPath));
    if (paths.size() > 3) throw UsageError(common::Say(common::Msg::MydaxUsageTooManyPaths));
    o.what = Action::Compress;
  }
  // Indexed by path position; the counts checked above keep paths to two or three, so i stays in
  // range.
  constexpr common::Msg kEmpty[] = {common::Msg::UsageInEmpty, common::Msg::UsageOutEmpty,
                                    common::Msg::MydaxUsageInfoEmpty};
  for (size_t i = 0; i < paths.size(); ++i) {
    if (paths[i].empty()) throw UsageError(common::Say(kEmpty[i]));
  }
  o.in = paths[0];
  o.out = paths[1];
  if (paths.size() == 3) o.info = paths[2];
  return o;
}

std::string HelpText() { return common::HelpText(common::Msg::MydaxHelp); }

}  // namespace quarvel::mydax
