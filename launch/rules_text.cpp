// The code page the conversion rules run in, and which form of CD.bat a
// plan gets (launch.h says why).
#include <windows.h>

#include <optional>

#include "launch/launch.h"
#include "platform/win/text.h"

namespace quarvel {
namespace {

// A text of one code page in another. Where they differ the callers have
// chosen `to` to hold the text.
std::string Recode(const std::string& text, unsigned from, unsigned to) {
  if (from == to) return text;
  return win::WideToCodePage(win::CodePageToWide(text, from), to);
}

// What CD.bat's variable form shows when it is run without the variables
// the window gives it (run by hand, from Explorer): in English, and in
// Chinese where the console's code page holds it. None of & | < > ^ ( ) %,
// which ECHO would not show as they are.
std::vector<std::string> RefusalLines(unsigned consoleCodePage) {
  std::vector<std::string> lines;
  for (const wchar_t* chinese : {L"这个 CD.bat 是 Quarvel 为一次转换写的，要转换的文件只由 Quarvel 交给它，",
                                 L"所以什么也没有转换。要再次转换，请在 Quarvel 窗口中按“开始”。"}) {
    const std::optional<std::string> line = win::WideToCodePageExact(chinese, consoleCodePage);
    if (!line) {
      lines.clear();
      break;
    }
    lines.push_back(*line);
  }
  if (!lines.empty()) lines.emplace_back();
  lines.emplace_back("This CD.bat was written by Quarvel for one conversion, and only");
  lines.emplace_back("Quarvel gives it the files to convert: nothing was converted.");
  lines.emplace_back("To convert again, press Start in the Quarvel window.");
  return lines;
}

}  // namespace

CodePage RulesCodePage(std::initializer_list<std::wstring_view> texts) {
  const unsigned system = win::SystemAnsiCodePage();
  for (std::wstring_view text : texts)
    if (!win::WideToCodePageExact(text, system)) return kUtf8;
  return CodePage(system);
}

RulesRequest ForRules(const ConversionRequest& request, const std::string& programPath) {
  const std::wstring source = win::AnsiToWide(request.SourcePath);
  const std::wstring target = win::AnsiToWide(request.TargetPath);
  const std::wstring level = win::AnsiToWide(request.LevelText);
  const CodePage page = ModeInfo(request.Mode).Chained
                            ? RulesCodePage({source, target, level, win::AnsiToWide(programPath)})
                            : RulesCodePage({source, target, level});
  const unsigned process = GetACP();
  RulesRequest r{request, Recode(programPath, process, page.Id()), page};
  r.Request.SourcePath = Recode(request.SourcePath, process, page.Id());
  r.Request.TargetPath = Recode(request.TargetPath, process, page.Id());
  r.Request.LevelText = Recode(request.LevelText, process, page.Id());
  return r;
}

std::string ApplyRule(const std::string& text, const std::function<std::string(std::string_view, CodePage)>& rule) {
  const unsigned process = GetACP();
  const CodePage page = RulesCodePage({win::AnsiToWide(text)});
  return Recode(rule(Recode(text, process, page.Id()), page), page.Id(), process);
}

std::wstring Readable(const std::string& text, CodePage page) { return win::CodePageToWide(text, page.Id()); }

LaunchPlan PlanLaunch(const RulesRequest& r) {
  LaunchPlan plan = BuildLaunchPlan(r.Request, r.ProgramPath, r.Page);
  if (plan.Kind != LaunchKind::ChainedScript) return plan;
  const unsigned console = win::SystemOemCodePage();
  if (win::CodePageToWide(plan.ScriptText, console) == Readable(plan.ScriptText, r.Page)) return plan;
  return BuildVariableLaunchPlan(r.Request, r.ProgramPath, r.Page, CodePage(console), RefusalLines(console));
}

}  // namespace quarvel
