// mydax: converts a disc image to a DAX file and back.
//
//   mydax [-V] [-S] -L<level> IN OUT [INFO]
//   mydax -D IN OUT
#include <cstdio>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/files.h"
#include "common/front.h"
#include "common/messages.h"
#include "common/progress.h"
#include "dax/convert.h"
#include "mydax/area_plan.h"
#include "mydax/info_file.h"
#include "mydax/options.h"

#ifndef QUARVEL_VERSION
#define QUARVEL_VERSION "unknown"
#endif

namespace quarvel::mydax {
namespace {

using common::Error;

void Warn(const std::string& text) {
  common::WriteMessage(common::Say(common::Msg::WarningLine, {common::ToolName(), text}) + "\n");
}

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

// -L<level> [-V] [-S]: the image to a DAX file, with its non-compressed
// areas planned from the image's file system and the information file
// written after it.
class DaxCompress final : public common::ConversionJob {
 public:
  explicit DaxCompress(const Options& o) : o_(o) {}

  void CheckInput(common::ByteSource& in) override { dax::CheckImageSize(in); }

  // The information file, refused before any work as the output is (and
  // checked again when it is written, after the image: its failure keeps
  // the finished image).
  void CheckOtherPaths() override {
    if (o_.info.empty()) return;
    if (o_.info == o_.in || common::SameFile(o_.info, o_.in))
      throw Error(common::Say(common::Msg::MydaxInfoIsInput), o_.info);
    if (o_.info == o_.out || common::SameFile(o_.info, o_.out))
      throw Error(common::Say(common::Msg::MydaxInfoIsOutput), o_.info);
    common::CheckOutputPath(o_.info);
  }

  std::uint64_t Prepare(common::ByteSource& in) override {
    const std::uint32_t frames = dax::FrameCount(in.Size());
    if (o_.no_video || o_.no_audio) {
      iso9660::WalkResult walk = iso9660::Walk(in.Size(), [&](std::uint64_t offset, std::span<std::uint8_t> out) {
        in.ReadAt(offset, out.data(), out.size());
        return true;
      });
      plan_ = PlanAreas(walk, o_.no_video, o_.no_audio, frames);
      if (std::string note = PlanNote(plan_, o_.no_video, o_.no_audio); !note.empty()) Warn(note);
    }
    stored_frames_ = plan_.StoredFrames(frames);
    return in.Size();
  }

  std::uint64_t Convert(common::ByteSource& in, common::ByteSink& out, const common::ConvertOptions& options) override {
    result_ = dax::CompressImage(in, out, stored_frames_, options);
    return result_.output_bytes;
  }

  void Finish(const common::ConversionSummary& summary) override {
    if (o_.info.empty()) return;
    const InfoFacts facts{o_.in,           o_.out,           summary.in_bytes,      summary.out_bytes,
                          o_.level,        o_.no_video,      o_.no_audio,           result_.frames,
                          result_.frames_stored, summary.seconds, QUARVEL_VERSION};
    try {
      // Two spellings of one new path pass the check before the image
      // exists; now it does.
      if (common::SameFile(o_.info, o_.out)) throw Error(common::Say(common::Msg::MydaxInfoIsTarget));
      WriteTextFile(o_.info, InfoText(facts, plan_));
    } catch (const Error& e) {
      throw Error(common::Say(common::Msg::MydaxInfoNotWritten, {e.what(), common::DisplayPath(o_.out)}), o_.info);
    }
  }

 private:
  const Options& o_;
  AreaPlan plan_;
  std::vector<bool> stored_frames_;
  dax::CompressResult result_;
};

int Convert(const Options& o) {
  common::ConvertOptions options;
  options.level = o.level;
  options.threads = o.common.threads;
  if (o.what == Action::Decompress) {
    common::DecompressJob job(dax::OpenReader);
    return common::RunConversion(o.in, o.out, job, options);
  }
  DaxCompress job(o);
  return common::RunConversion(o.in, o.out, job, options);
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
        common::WriteText(stdout, common::VersionText(QUARVEL_VERSION, "DAX"));
        return common::kExitOk;
      case mydax::Action::Compress:
      case mydax::Action::Decompress:
        return mydax::Convert(o);
      case mydax::Action::Check:
        return common::RunCheck(o.in, dax::OpenReader, o.common.threads);
    }
    return common::kExitOk;
  });
}
