/*
 * Builds the information file's text from a conversion's facts and its area plan. It writes a
 * header of paths, sizes, level, switches, frame counts and time. Only when -V or -S was given
 * does it add a note, the number of runs, and each run with the media files that begin in it.
 * Every line is appended with '\n'.
 */
#include "mydax/info_file.h"

#include <cstdio>

#include "common/messages.h"

namespace quarvel::mydax {
namespace {

// Returns "-" when whole is zero rather than dividing by it; 300 of 1200 gives "25.00 %".
std::string Percent(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f %%", 100.0 * double(part) / double(whole));
  return text;
}

}  // namespace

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
  // The middle figure is the compressed frames, frames minus frames_stored; 1000 frames with 40
  // stored gives 960.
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
      // End is exclusive and computed in 64 bits; first 100 with count 5 prints frames 100 to 104.
      const std::uint64_t end = std::uint64_t(a.first) + a.count;
      line(Say(Msg::InfoRun, {std::to_string(i + 1), std::to_string(a.first), std::to_string(end - 1),
                              std::to_string(a.count)}));
      // One cursor walks the files once: a file is listed under the first run whose end lies
      // beyond its first frame, so with runs ending at 20 and 60 a file starting at 50 waits for
      // the second run.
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
