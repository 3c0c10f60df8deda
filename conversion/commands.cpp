#include "conversion/commands.h"

#include "conversion/paths.h"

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

std::string DaxCompression(const ConversionRequest& r, const std::string& in, const std::string& out) {
  std::string line = "mydax ";
  if (r.NoVideoCompression) line += "-V ";
  if (r.NoAudioCompression) line += "-S ";
  line += "-L";
  line += r.LevelText;
  line += ' ';
  AppendQuoted(line, in);
  line += ' ';
  AppendQuoted(line, out);
  // The info file is always named after the target, also when the input is
  // the intermediate image of a chained conversion.
  if (r.CreateInfoFile) {
    line += ' ';
    AppendQuoted(line, InfoFilePath(r.TargetPath));
  }
  return line;
}

std::string DaxDecompression(const std::string& in, const std::string& out) {
  return "mydax -D " + Quoted(in) + " " + Quoted(out);
}

}  // namespace

std::vector<std::string> BuildCommandLines(const ConversionRequest& r) {
  const std::string& source = r.SourcePath;
  const std::string& target = r.TargetPath;
  switch (r.Mode) {
    case ConversionMode::IsoToCso: return {CsoCompression(r.LevelText, source, target)};
    case ConversionMode::CsoToIso: return {CsoDecompression(source, target)};
    case ConversionMode::IsoToDax: return {DaxCompression(r, source, target)};
    case ConversionMode::DaxToIso: return {DaxDecompression(source, target)};
    case ConversionMode::DaxToCso: {
      const std::string iso = IntermediateIsoPath(target);
      return {DaxDecompression(source, iso), CsoCompression(r.LevelText, iso, target)};
    }
    case ConversionMode::CsoToDax: {
      const std::string iso = IntermediateIsoPath(target);
      // This first step ends in one blank after the closing quote; the
      // script's line 4 keeps it.
      return {CsoDecompression(source, iso) + " ", DaxCompression(r, iso, target)};
    }
  }
  return {};
}

}  // namespace quarvel
