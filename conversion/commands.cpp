#include "conversion/commands.h"

namespace quarvel {
namespace {

// Appends a path in double quotes. (Built with += throughout: GCC 12 warns
// falsely about "literal" + std::string temporaries.)
void AppendQuoted(std::string& line, const std::string& path) {
  line += '"';
  line += path;
  line += '"';
}

std::string Quoted(const std::string& path) {
  std::string s;
  AppendQuoted(s, path);
  return s;
}

std::string CsoCompression(const std::string& level, const std::string& in, const std::string& out) {
  return "ciso " + level + " " + Quoted(in) + " " + Quoted(out);
}

std::string CsoDecompression(const std::string& in, const std::string& out) {
  return "ciso 0 " + Quoted(in) + " " + Quoted(out);
}

std::string DaxCompression(const ConversionRequest& r, const CommandTexts& t, const std::string& in,
                           const std::string& out) {
  std::string line = "mydax ";
  if (r.NoVideoCompression) line += "-V ";
  if (r.NoAudioCompression) line += "-S ";
  line += "-L";
  line += t.Level;
  line += ' ';
  AppendQuoted(line, in);
  line += ' ';
  AppendQuoted(line, out);
  // The info file is always named after the target, also when the input is
  // the intermediate image of a chained conversion.
  if (r.CreateInfoFile) {
    line += ' ';
    AppendQuoted(line, t.InfoFile);
  }
  return line;
}

std::string DaxDecompression(const std::string& in, const std::string& out) {
  return "mydax -D " + Quoted(in) + " " + Quoted(out);
}

}  // namespace

CommandTexts TextsOf(const ConversionRequest& r, CodePage codePage) {
  return {r.LevelText, r.SourcePath, r.TargetPath, IntermediateIsoPath(r.TargetPath, codePage),
          InfoFilePath(r.TargetPath, codePage)};
}

std::vector<std::string> BuildCommandLines(const ConversionRequest& r, CodePage codePage) {
  return BuildCommandLines(r, TextsOf(r, codePage));
}

std::vector<std::string> BuildCommandLines(const ConversionRequest& r, const CommandTexts& t) {
  const std::string& source = t.Source;
  const std::string& target = t.Target;
  const std::string& iso = t.Intermediate;
  switch (r.Mode) {
    case ConversionMode::IsoToCso: return {CsoCompression(t.Level, source, target)};
    case ConversionMode::CsoToIso: return {CsoDecompression(source, target)};
    case ConversionMode::IsoToDax: return {DaxCompression(r, t, source, target)};
    case ConversionMode::DaxToIso: return {DaxDecompression(source, target)};
    case ConversionMode::DaxToCso: return {DaxDecompression(source, iso), CsoCompression(t.Level, iso, target)};
    case ConversionMode::CsoToDax:
      // This first step ends in one blank after the closing quote; the
      // script's line 4 keeps it.
      return {CsoDecompression(source, iso) + " ", DaxCompression(r, t, iso, target)};
  }
  return {};
}

}  // namespace quarvel
