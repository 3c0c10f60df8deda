// mydax: converts a disc image to a DAX file and back.
//
//   mydax [-V] [-S] -L<level> IN OUT [INFO]
//   mydax -D IN OUT
#include <cstdio>
#include <string>
#include <vector>

#include "common/check_report.h"
#include "common/codec.h"
#include "common/error.h"
#include "common/files.h"
#include "common/messages.h"
#include "common/pipeline.h"
#include "common/progress.h"
#include "tools/dax/convert.h"
#include "tools/mydax/options.h"

#ifndef QUARVEL_VERSION
#define QUARVEL_VERSION "unknown"
#endif

namespace quarvel::mydax {
namespace {

using common::Error;

void Warn(const std::string& text) {
  common::WriteMessage(common::Say(common::Msg::WarningLine, {common::ToolName(), text}) + "\n");
}

void RefuseSameFiles(const Options& o) {
  common::RefuseSameFile(o.in, o.out);
  if (o.info.empty()) return;
  if (o.info == o.in || common::SameFile(o.info, o.in)) throw Error(common::Say(common::Msg::MydaxInfoIsInput), o.info);
  if (o.info == o.out || common::SameFile(o.info, o.out))
    throw Error(common::Say(common::Msg::MydaxInfoIsOutput), o.info);
}

// An output that cannot be replaced (a device, a read-only file) is refused
// before any work. (The information file is checked when it is written,
// after the image: its failure keeps the finished image.)
void CheckOutput(const Options& o) { common::CheckOutputPath(o.out); }

// The information file in the system's 8-bit text, as the user's other
// text files are (the ANSI code page on Windows, with CR LF lines).
void WriteTextFile(const std::string& path, const std::string& utf8) {
  std::string text = common::FromUtf8(utf8);
#ifdef _WIN32
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  text = std::move(crlf);
#endif
  common::AtomicOutputFile file(path);
  file.Write(text.data(), text.size());
  file.Commit();
}

int Compress(const Options& o) {
  common::InputFile in(o.in);
  dax::CheckImageSize(in);
  const std::uint64_t size = in.Size();
  RefuseSameFiles(o);
  CheckOutput(o);
  common::Progress progress(size);
  const std::uint32_t frames = dax::FrameCount(size);

  AreaPlan plan;
  if (o.no_video || o.no_audio) {
    iso9660::WalkResult walk = iso9660::Walk(size, [&](std::uint64_t offset, std::span<std::uint8_t> out) {
      in.ReadAt(offset, out.data(), out.size());
      return true;
    });
    plan = PlanAreas(walk, o.no_video, o.no_audio, frames);
    if (std::string note = PlanNote(plan, o.no_video, o.no_audio); !note.empty()) Warn(note);
  }

  dax::CompressOptions options;
  options.codec = common::LevelSettings(o.level, common::Framing::Zlib);
  options.stored_frames = plan.StoredFrames(frames);
  options.threads = o.threads ? o.threads : common::DefaultThreads();
  options.progress = [&](std::uint64_t done) { progress.Update(done); };
  dax::CompressResult result;
  {
    common::AtomicOutputFile out(o.out);
    result = dax::CompressImage(in, out, options);
    out.Commit();
  }
  progress.Finish();
  const double seconds = progress.Seconds();
  common::PrintSummary(o.in, size, o.out, result.output_bytes, seconds);

  if (!o.info.empty()) {
    InfoFacts facts{o.in, o.out, size, result.output_bytes, o.level, o.no_video, o.no_audio,
                    result.frames, result.frames_stored, seconds, QUARVEL_VERSION};
    try {
      // Two spellings of one new path pass the check before the image
      // exists; now it does.
      if (common::SameFile(o.info, o.out)) throw Error(common::Say(common::Msg::MydaxInfoIsTarget));
      WriteTextFile(o.info, InfoText(facts, plan));
    } catch (const Error& e) {
      throw Error(common::Say(common::Msg::MydaxInfoNotWritten, {e.what(), common::DisplayPath(o.out)}), o.info);
    }
  }
  return common::kExitOk;
}

int Decompress(const Options& o) {
  common::InputFile in(o.in);
  RefuseSameFiles(o);
  CheckOutput(o);
  common::Progress progress(in.Size());
  dax::DecompressOptions options;
  options.threads = o.threads ? o.threads : common::DefaultThreads();
  options.progress = [&](std::uint64_t done) { progress.Update(done); };
  dax::DecompressResult result;
  {
    common::AtomicOutputFile out(o.out);
    result = dax::DecompressImage(in, out, options);
    out.Commit();
  }
  progress.Finish();
  common::PrintSummary(o.in, in.Size(), o.out, result.image_bytes, progress.Seconds());
  return common::kExitOk;
}

}  // namespace
}  // namespace quarvel::mydax

int main(int argc, char** argv) {
  using namespace quarvel;
  common::SetToolName("mydax");
  std::vector<std::string> args(argv + 1, argv + argc);
  return common::RunTool([&] {
    const mydax::Options o = mydax::ParseArguments(args);
    common::SetVerbosity(o.common.verbosity);
    switch (o.what) {
      case mydax::Action::Help:
        common::WriteText(stdout, mydax::HelpText());
        return common::kExitOk;
      case mydax::Action::Version:
        std::puts("mydax " QUARVEL_VERSION " (Quarvel): disc images, ISO <-> DAX");
        return common::kExitOk;
      case mydax::Action::Compress:
        return mydax::Compress(o);
      case mydax::Action::Decompress:
        return mydax::Decompress(o);
      case mydax::Action::Check: {
        common::InputFile file(o.in);
        const auto reader = dax::OpenReader(file);
        return common::ReportCheck(*reader, file, o.threads ? o.threads : common::DefaultThreads());
      }
    }
    return common::kExitOk;
  });
}
