#include "tools/mydax/options.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "common/error.h"

namespace quarvel::mydax {
namespace {

using common::UsageError;

bool IsDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Percent(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f %%", 100.0 * double(part) / double(whole));
  return text;
}

std::string KindName(iso9660::MediaKind kind) { return kind == iso9660::MediaKind::Video ? "video" : "audio"; }

std::string Switches(bool video, bool audio) {
  if (video && audio) return "-V -S";
  return video ? "-V" : "-S";
}

}  // namespace

Options ParseArguments(const std::vector<std::string>& args) {
  Options o;
  bool compressSwitch = false, levelGiven = false, decompress = false, switchesEnded = false;
  std::vector<std::string> paths;
  // --help and --version answer whatever else the line holds.
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h" || a == "-?" || a == "/?") {
      o.What = Action::Help;
      return o;
    }
    if (a == "--version") {
      o.What = Action::Version;
      return o;
    }
  }
  bool check = false;
  for (const std::string& a : args) {
    if (switchesEnded || a.size() < 2 || a[0] != '-') {
      paths.push_back(a);
      continue;
    }
    if (a == "--check") {
      check = true;
    } else if (a == "--") {
      switchesEnded = true;
    } else if (a == "-V") {
      o.NoVideo = compressSwitch = true;
    } else if (a == "-S") {
      o.NoAudio = compressSwitch = true;
    } else if (a == "-D") {
      decompress = true;
    } else if (a[1] == 'L') {
      const std::string level = a.substr(2);
      if (level.size() != 1 || level[0] < '1' || level[0] > '9') {
        throw UsageError("bad level '" + a + "': give -L1 (fastest) to -L9 (smallest)");
      }
      if (levelGiven && o.Level != level[0] - '0') throw UsageError("two different levels given");
      o.Level = level[0] - '0';
      levelGiven = compressSwitch = true;
    } else if (a.rfind("--threads=", 0) == 0) {
      const std::string n = a.substr(10);
      if (!IsDigits(n) || n.size() > 3 || std::stoi(n) < 1 || std::stoi(n) > 256) {
        throw UsageError("--threads needs a number from 1 to 256, not '" + n + "'");
      }
      o.Threads = unsigned(std::stoi(n));
    } else {
      throw UsageError("unknown switch '" + a + "'");
    }
  }
  if (check) {
    if (compressSwitch || decompress) throw UsageError("--check takes no other switch but --threads");
    if (paths.size() != 1 || paths[0].empty()) throw UsageError("--check needs one path: the DAX file to check");
    o.What = Action::Check;
    o.In = paths[0];
    return o;
  }
  if (decompress) {
    if (compressSwitch) throw UsageError("-D decompresses and takes none of -V, -S, -L");
    if (paths.size() != 2) throw UsageError("-D needs two paths: the DAX file and the image to write");
    o.What = Action::Decompress;
  } else {
    if (!levelGiven) throw UsageError("give -L<level> (1 to 9) to compress, or -D to decompress");
    if (paths.size() < 2) throw UsageError("missing path: compressing needs the image and the DAX file to write");
    if (paths.size() > 3) throw UsageError("too many paths: at most the image, the DAX file and the information file");
    o.What = Action::Compress;
  }
  for (const std::string& p : paths) {
    if (p.empty()) throw UsageError("empty path");
  }
  o.In = paths[0];
  o.Out = paths[1];
  if (paths.size() == 3) o.Info = paths[2];
  return o;
}

std::string HelpText() {
  return "Usage: mydax [-V] [-S] -L<level> IN OUT [INFO]   compress the image IN into the DAX file OUT\n"
         "       mydax -D IN OUT                          decompress the DAX file IN into the image OUT\n"
         "       mydax --check FILE                       check that the device reads the DAX file FILE safely\n"
         "\n"
         "  -L<level>  1 (fastest) to 9 (smallest)\n"
         "  -V         do not compress video files (.PMF): their frames are stored, faster\n"
         "  -S         do not compress audio files (.AT3, .OMA, .AA3): likewise\n"
         "  INFO       also write an information file about the conversion\n"
         "  -D         decompress (DAX version 0 or 1)\n"
         "  --threads=N  use N threads (default: one per core)\n"
         "  --help, --version\n"
         "\n"
         "The output is written to a temporary file, read back and checked frame by\n"
         "frame, and renamed when complete. We write version 0 files, frames back to\n"
         "back, which every device reader plays.\n"
         "Exit status: 0 done, 1 conversion failed, 2 bad arguments.\n";
}

AreaPlan PlanAreas(const iso9660::WalkResult& walk, bool video, bool audio, std::uint32_t frames) {
  AreaPlan plan;
  plan.HasFileSystem = walk.HasFileSystem;
  plan.SkippedBranches = walk.SkippedBranches;
  plan.LimitReached = walk.LimitReached;
  std::vector<dax::FrameRange> ranges;
  for (const iso9660::FileEntry& f : walk.Files) {
    const iso9660::MediaKind kind = iso9660::KindOfName(f.Path);
    if (!((kind == iso9660::MediaKind::Video && video) || (kind == iso9660::MediaKind::Audio && audio))) continue;
    const dax::FrameRange r = dax::FramesOfExtent(f.Extent, f.Length);
    if (r.Last >= frames) continue;  // the walker keeps files inside the image; this keeps the plan so
    plan.Files.push_back({f.Path, kind, f.Length, r});
    ranges.push_back(r);
  }
  std::stable_sort(plan.Files.begin(), plan.Files.end(),
                   [](const MediaFile& a, const MediaFile& b) { return a.Frames.First < b.Frames.First; });
  plan.Areas = dax::MergeAreas(std::move(ranges), SIZE_MAX);
  for (const dax::Area& a : plan.Areas) plan.FramesInAreas += a.Count;
  return plan;
}

std::vector<bool> AreaPlan::StoredFrames(std::uint32_t frames) const {
  if (Areas.empty()) return {};
  std::vector<bool> stored(frames, false);
  for (const dax::Area& a : Areas)
    for (std::uint64_t f = a.First; f < std::uint64_t(a.First) + a.Count && f < frames; ++f) stored[std::size_t(f)] = true;
  return stored;
}

std::string PlanNote(const AreaPlan& plan, bool video, bool audio) {
  if (!video && !audio) return {};
  const std::string what = video && audio ? "video or audio" : video ? "video" : "audio";
  if (!plan.HasFileSystem) {
    return "no ISO 9660 file system found: " + Switches(video, audio) + " find no files, every frame is compressed";
  }
  std::string note;
  if (plan.Files.empty()) {
    note = "no " + what + " files in the image: every frame is compressed";
  }
  if (plan.SkippedBranches > 0 || plan.LimitReached) {
    if (!note.empty()) note += "; ";
    note += "the image's file system is damaged in places, " + std::string(plan.LimitReached ? "too large to walk whole, " : "") +
            "some files may be missed";
  }
  return note;
}

std::string InfoText(const InfoFacts& f, const AreaPlan& plan) {
  std::string t;
  auto line = [&t](const std::string& s) { t += s + "\n"; };
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f s", f.Seconds);
  line("DAX image information (mydax " + f.Version + ")");
  line("");
  line("Source:   " + f.Source);
  line("          " + std::to_string(f.SourceBytes) + " bytes");
  line("Target:   " + f.Target);
  line("          " + std::to_string(f.TargetBytes) + " bytes, " + Percent(f.TargetBytes, f.SourceBytes) +
       " of the source");
  line("Level:    " + std::to_string(f.Level));
  std::string switches;
  if (f.NoVideo) switches += "-V (video files not compressed)";
  if (f.NoAudio) switches += std::string(switches.empty() ? "" : ", ") + "-S (audio files not compressed)";
  line("Switches: " + (switches.empty() ? std::string("none") : switches));
  line("Frames:   " + std::to_string(f.Frames) + " of 8192 bytes: " + std::to_string(f.Frames - f.FramesStored) +
       " compressed, " + std::to_string(f.FramesStored) + " stored uncompressed (video and audio)");
  line("Time:     " + std::string(seconds));
  if (f.NoVideo || f.NoAudio) {
    line("");
    const std::string note = PlanNote(plan, f.NoVideo, f.NoAudio);
    if (!note.empty()) line("Note: " + note + ".");
    line("Uncompressed runs of frames: " + std::to_string(plan.Areas.size()));
    std::size_t next = 0;  // files are in frame order, areas too
    for (std::size_t i = 0; i < plan.Areas.size(); ++i) {
      const dax::Area& a = plan.Areas[i];
      const std::uint64_t end = std::uint64_t(a.First) + a.Count;
      line("  run " + std::to_string(i + 1) + ": frames " + std::to_string(a.First) + " to " + std::to_string(end - 1) +
           " (" + std::to_string(a.Count) + " frames)");
      for (; next < plan.Files.size() && plan.Files[next].Frames.First < end; ++next) {
        const MediaFile& m = plan.Files[next];
        line("    " + m.Path + "  (" + KindName(m.Kind) + ", " + std::to_string(m.Length) + " bytes)");
      }
    }
  }
  return t;
}

}  // namespace quarvel::mydax
