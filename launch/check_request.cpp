// CheckRequest (launch.h says what it refuses). Full paths are compared in
// UTF-16, so that a double-byte character whose second byte happens to be
// an ASCII letter is never folded; files that exist are compared by the
// identity the converters use too (platform/win/file_identity.h).
#include "conversion/paths.h"
#include "launch/launch.h"
#include "platform/win/file_identity.h"
#include "platform/win/system.h"
#include "platform/win/text.h"

namespace quarvel {
namespace {

bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  const std::wstring fullA = win::FullPath(win::AnsiToWide(a));
  const std::wstring fullB = win::FullPath(win::AnsiToWide(b));
  if (CompareStringOrdinal(fullA.data(), static_cast<int>(fullA.size()), fullB.data(),
                           static_cast<int>(fullB.size()), TRUE) == CSTR_EQUAL)
    return true;
  return win::SameExistingFile(fullA, fullB);
}

std::wstring Quoted(const std::string& path) { return L"\u201c" + win::AnsiToWide(path) + L"\u201d"; }

// "<what> “<path>” 与 <other> “<path>” 是同一个文件，<consequence>，<remedy>"
[[noreturn]] void Refuse(const wchar_t* what, const std::string& path, const wchar_t* other,
                         const std::string& otherPath, const wchar_t* consequenceAndRemedy) {
  throw LaunchError(what + Quoted(path) + L"与" + other + Quoted(otherPath) + L"是同一个文件，" +
                    consequenceAndRemedy);
}

}  // namespace

void CheckRequest(const ConversionRequest& request) {
  const std::string& source = request.SourcePath;
  const std::string& target = request.TargetPath;
  if (SameFile(target, source))
    Refuse(L"目标文件", target, L"源文件", source, L"转换会毁掉源文件，请另选目标文件");

  if (ModeInfo(request.Mode).Chained) {
    const std::string intermediate = IntermediateIsoPath(target);
    if (SameFile(intermediate, source))
      Refuse(L"中间文件", intermediate, L"源文件", source, L"转换会毁掉源文件，请另选目标文件");
    if (SameFile(intermediate, target))
      Refuse(L"中间文件", intermediate, L"目标文件", target, L"转换结束时会删除它，请另选目标文件");
    // The script overwrites the intermediate image and then deletes it: a
    // file already there (often the very ISO image the source was made
    // from) would be lost. While the script of an earlier chained start
    // still runs, the file there may be that script's own intermediate
    // image; the start is refused for that reason instead (StartLaunchPlan).
    if (!target.empty() && !ChainedScriptRunning() &&
        GetFileAttributesW(win::AnsiToWide(intermediate).c_str()) != INVALID_FILE_ATTRIBUTES)
      throw LaunchError(L"中间文件" + Quoted(intermediate) +
                        L"已经存在，转换会覆盖并删除它，请另选目标文件或先移走这个文件");
  }

  // The information file is written only when compressing to DAX.
  const bool writesInfoFile = request.CreateInfoFile && ModeInfo(request.Mode).Target == ImageFormat::Dax;
  if (writesInfoFile) {
    const std::string info = InfoFilePath(target);
    if (SameFile(info, source))
      Refuse(L"信息文件", info, L"源文件", source, L"转换会毁掉源文件，请另选目标文件或不创建信息文件");
    if (SameFile(info, target))
      Refuse(L"信息文件", info, L"目标文件", target, L"转换会写坏目标文件，请另选目标文件或不创建信息文件");
  }
}

bool TargetExists(const ConversionRequest& request) {
  if (request.TargetPath.empty()) return false;
  const DWORD attributes = GetFileAttributesW(win::AnsiToWide(request.TargetPath).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace quarvel
