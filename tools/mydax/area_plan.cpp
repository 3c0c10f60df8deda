/*
 * Turns an ISO 9660 walk into a plan of media files to store. Files are chosen by kind and the
 * video and audio switches, and their frame ranges are merged into areas. StoredFrames expands
 * those areas into per-frame flags, and PlanNote words what the walk met for the user.
 */
#include "mydax/area_plan.h"

#include <algorithm>
#include <cstdint>

#include "common/messages.h"

namespace quarvel::mydax {
namespace {

std::string Switches(bool video, bool audio) {
  if (video && audio) return "-V -S";
  return video ? "-V" : "-S";
}

}  // namespace

// Files keep walk order until the sort. The ranges vector is built alongside plan.files but is
// consumed by MergeAreas.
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
  // The stable sort keeps walk order among files that start at the same frame.
  std::stable_sort(plan.files.begin(), plan.files.end(),
                   [](const MediaFile& a, const MediaFile& b) { return a.frames.first < b.frames.first; });
  plan.areas = dax::MergeAreas(std::move(ranges), SIZE_MAX);
  // frames_in_areas sums the counts of the merged areas, not of the files' own ranges.
  for (const dax::Area& a : plan.areas) plan.frames_in_areas += a.count;
  return plan;
}

std::vector<bool> AreaPlan::StoredFrames(std::uint32_t frames) const {
  // When no area is planned, this returns an empty vector rather than `frames` false flags.
  if (areas.empty()) return {};
  std::vector<bool> stored(frames, false);
  for (const dax::Area& a : areas)
    for (std::uint64_t f = a.first; f < std::uint64_t(a.first) + a.count && f < frames; ++f) stored[std::size_t(f)] = true;
  return stored;
}

std::string PlanNote(const AreaPlan& plan, bool video, bool audio) {
  using common::Msg;
  using common::Say;
  // With neither switch there is nothing to report, so the note is empty.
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
  // The notes are joined with "; ", and the first note gets no separator.
  for (const std::string& n : notes) note += (note.empty() ? "" : "; ") + n;
  return note;
}

}  // namespace quarvel::mydax
