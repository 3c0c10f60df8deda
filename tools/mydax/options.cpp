#include "tools/mydax/options.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "common/cli.h"
#include "common/error.h"
#include "common/messages.h"

namespace quarvel::mydax {
namespace {

using common::UsageError;

std::string Percent(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f %%", 100.0 * double(part) / double(whole));
  return text;
}

std::string Switches(bool video, bool audio) {
  if (video && audio) return "-V -S";
  return video ? "-V" : "-S";
}

}  // namespace

Options ParseArguments(const std::vector<std::string>& args) {
  Options o;
  bool compressSwitch = false, levelGiven = false, decompress = false;
  const std::vector<std::string> paths = common::ParseCommandLine(args, o.common, [&](const std::string& a) {
    if (a == "-V") {
      o.no_video = compressSwitch = true;
    } else if (a == "-S") {
      o.no_audio = compressSwitch = true;
    } else if (a == "-D") {
      decompress = true;
    } else if (a[1] == 'L') {
      const std::string level = a.substr(2);
      if (level.size() != 1 || level[0] < '1' || level[0] > '9') {
        throw UsageError(common::Say(common::Msg::MydaxUsageBadLevel, {a}));
      }
      if (levelGiven && o.level != level[0] - '0') throw UsageError(common::Say(common::Msg::MydaxUsageTwoLevels));
      o.level = level[0] - '0';
      levelGiven = compressSwitch = true;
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
    if (compressSwitch || decompress) throw UsageError(common::Say(common::Msg::UsageCheckNoSwitch));
    if (!paths.empty()) throw UsageError(common::Say(common::Msg::UsageCheckAlone));
    o.what = Action::Check;
    o.in = o.common.check;
    return o;
  }
  if (decompress) {
    if (compressSwitch) throw UsageError(common::Say(common::Msg::MydaxUsageDecompressSwitches));
    if (paths.size() != 2) throw UsageError(common::Say(common::Msg::MydaxUsageDecompressPaths));
    o.what = Action::Decompress;
  } else {
    if (!levelGiven) throw UsageError(common::Say(common::Msg::MydaxUsageNoLevel));
    if (paths.size() < 2) throw UsageError(common::Say(common::Msg::MydaxUsageMissingPath));
    if (paths.size() > 3) throw UsageError(common::Say(common::Msg::MydaxUsageTooManyPaths));
    o.what = Action::Compress;
  }
  for (const std::string& p : paths) {
    if (p.empty()) throw UsageError(common::Say(common::Msg::MydaxUsageEmptyPath));
  }
  o.in = paths[0];
  o.out = paths[1];
  if (paths.size() == 3) o.info = paths[2];
  return o;
}

std::string HelpText() { return common::Say(common::Msg::MydaxHelp); }

AreaPlan PlanAreas(const iso9660::WalkResult& walk, bool video, bool audio, std::uint32_t frames) {
  AreaPlan plan;
  plan.has_file_system = walk.has_file_system;
  plan.skipped_branches = walk.skipped_branches;
  plan.limit_reached = walk.limit_reached;
  std::vector<dax::FrameRange> ranges;
  for (const iso9660::FileEntry& f : walk.files) {
    const iso9660::MediaKind kind = iso9660::KindOfName(f.path);
    if (!((kind == iso9660::MediaKind::Video && video) || (kind == iso9660::MediaKind::Audio && audio))) continue;
    const dax::FrameRange r = dax::FramesOfExtent(f.extent, f.length);
    if (r.last >= frames) continue;  // the walker keeps files inside the image; this keeps the plan so
    plan.files.push_back({f.path, kind, f.length, r});
    ranges.push_back(r);
  }
  std::stable_sort(plan.files.begin(), plan.files.end(),
                   [](const MediaFile& a, const MediaFile& b) { return a.frames.first < b.frames.first; });
  plan.areas = dax::MergeAreas(std::move(ranges), SIZE_MAX);
  for (const dax::Area& a : plan.areas) plan.frames_in_areas += a.count;
  return plan;
}

std::vector<bool> AreaPlan::StoredFrames(std::uint32_t frames) const {
  if (areas.empty()) return {};
  std::vector<bool> stored(frames, false);
  for (const dax::Area& a : areas)
    for (std::uint64_t f = a.first; f < std::uint64_t(a.first) + a.count && f < frames; ++f) stored[std::size_t(f)] = true;
  return stored;
}

std::string PlanNote(const AreaPlan& plan, bool video, bool audio) {
  using common::Msg;
  using common::Say;
  if (!video && !audio) return {};
  if (!plan.has_file_system) return Say(Msg::NoteNoFileSystem, {Switches(video, audio)});
  // What happened, each in its own words: a sound image that only holds
  // more than the walk takes is not damaged.
  std::vector<std::string> notes;
  const std::string kind =
      Say(video && audio ? Msg::NoteKindBoth : video ? Msg::NoteKindVideo : Msg::NoteKindAudio);
  if (plan.files.empty())
    notes.push_back(Say(plan.limit_reached || plan.skipped_branches > 0 ? Msg::NoteNoFilesFound : Msg::NoteNoFiles, {kind}));
  if (plan.limit_reached) notes.push_back(Say(Msg::NoteTooMany));
  if (plan.skipped_branches > 0) notes.push_back(Say(Msg::NoteDamaged));
  std::string note;
  for (const std::string& n : notes) note += (note.empty() ? "" : "; ") + n;
  return note;
}

std::string InfoText(const InfoFacts& f, const AreaPlan& plan) {
  using common::Msg;
  using common::Say;
  using common::DisplayPath;
  std::string t;
  auto line = [&t](const std::string& s) { t += s + "\n"; };
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", f.seconds);
  line(Say(Msg::InfoTitle, {f.version}));
  line("");
  line(Say(Msg::InfoSource, {DisplayPath(f.source)}));
  line(Say(Msg::InfoBytes, {std::to_string(f.source_bytes)}));
  line(Say(Msg::InfoTarget, {DisplayPath(f.target)}));
  line(Say(Msg::InfoTargetBytes, {std::to_string(f.target_bytes), Percent(f.target_bytes, f.source_bytes)}));
  line(Say(Msg::InfoLevel, {std::to_string(f.level)}));
  std::string switches;
  if (f.no_video) switches += Say(Msg::InfoSwitchVideo);
  if (f.no_audio) switches += (switches.empty() ? "" : ", ") + Say(Msg::InfoSwitchAudio);
  line(Say(Msg::InfoSwitches, {switches.empty() ? Say(Msg::InfoSwitchNone) : switches}));
  line(Say(Msg::InfoFrames, {std::to_string(f.frames), std::to_string(f.frames - f.frames_stored),
                             std::to_string(f.frames_stored)}));
  line(Say(Msg::InfoTime, {seconds}));
  if (f.no_video || f.no_audio) {
    line("");
    const std::string note = PlanNote(plan, f.no_video, f.no_audio);
    if (!note.empty()) line(Say(Msg::InfoNote, {note}));
    line(Say(Msg::InfoRuns, {std::to_string(plan.areas.size())}));
    std::size_t next = 0;  // files are in frame order, runs too
    for (std::size_t i = 0; i < plan.areas.size(); ++i) {
      const dax::Area& a = plan.areas[i];
      const std::uint64_t end = std::uint64_t(a.first) + a.count;
      line(Say(Msg::InfoRun, {std::to_string(i + 1), std::to_string(a.first), std::to_string(end - 1),
                              std::to_string(a.count)}));
      for (; next < plan.files.size() && plan.files[next].frames.first < end; ++next) {
        const MediaFile& m = plan.files[next];
        line(Say(Msg::InfoFile, {m.path, Say(m.kind == iso9660::MediaKind::Video ? Msg::InfoVideo : Msg::InfoAudio),
                                 std::to_string(m.length)}));
      }
    }
  }
  return t;
}

}  // namespace quarvel::mydax
