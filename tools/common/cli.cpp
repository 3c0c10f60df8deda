/*
 * Parses the shared command line in three passes over the arguments, each stopping at "--": first
 * the language, then --help or --version, then every option, with positional arguments collected
 * in order. A tool's own options are offered to its callback only after every shared option has
 * failed to match.
 */
#include "common/cli.h"

#include "common/error.h"
#include "common/messages.h"

namespace quarvel::common {

unsigned ParseThreads(const std::string& text) {
  // Only digits and at most three of them, so stoul neither throws nor overflows; "0", "300" and
  // "1000" are refused, while "012" is taken as 12.
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoul(text) < 1 || std::stoul(text) > 256)
    throw UsageError(Say(Msg::UsageThreads, {text}));
  return static_cast<unsigned>(std::stoul(text));
}

std::vector<std::string> ParseCommandLine(const std::vector<std::string>& args, CommonOptions& o,
                                          const ToolOption& tool_option) {
  // The language first, so that every message of this run speaks it.
  for (const std::string& a : args) {
    // Only exact --lang=zh and --lang=en are set here; any other --lang= value is refused by the
    // third pass, in the language chosen so far.
    if (a == "--") break;
    if (a == "--lang=zh") SetLanguage(Language::Chinese);
    if (a == "--lang=en") SetLanguage(Language::English);
  }
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h" || a == "-?" || a == "/?") {
      o.help = true;
      // Returning before the third pass lets help and version win even over a bad option elsewhere
      // on the line.
      return {};
    }
    if (a == "--version") {
      o.version = true;
      return {};
    }
  }
  std::vector<std::string> positional;
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" is positional, as is anything after "--".
    if (options_ended || a.size() < 2 || a[0] != '-') {
      positional.push_back(a);
    } else if (a == "--") {
      options_ended = true;
    } else if (a == "-q") {
      o.verbosity = Verbosity::Quiet;
    } else if (a == "-v") {
      o.verbosity = Verbosity::Verbose;
    } else if (a.rfind("--threads=", 0) == 0) {
      o.threads = ParseThreads(a.substr(10));
    } else if (a == "--threads") {
      if (i + 1 >= args.size()) throw UsageError(Say(Msg::UsageThreads, {""}));
      // The next argument is taken as the count even when it starts with "-".
      o.threads = ParseThreads(args[++i]);
    } else if (a.rfind("--lang=", 0) == 0) {
      o.lang = a.substr(7);
      if (o.lang != "zh" && o.lang != "en") throw UsageError(Say(Msg::UsageLang, {o.lang}));
      SetLanguage(o.lang == "zh" ? Language::Chinese : Language::English);
    } else if (a == "--check" || a.rfind("--check=", 0) == 0) {
      std::string file;
      if (a == "--check") {
        if (i + 1 >= args.size()) throw UsageError(Say(Msg::UsageCheckNeedsFile));
        file = args[++i];
      } else {
        file = a.substr(8);
      }
      if (file.empty()) throw UsageError(Say(Msg::UsageCheckNeedsFile));
      // One verdict, one exit status, one file: a second file is refused
      // as it is without a second --check, never checked in the first's
      // place.
      if (o.check_given) throw UsageError(Say(Msg::UsageCheckRepeated, {DisplayPath(o.check), DisplayPath(file)}));
      o.check = file;
      o.check_given = true;
    } else if (!tool_option || !tool_option(a)) {
      throw UsageError(Say(Msg::UsageUnknownOption, {a}));
    }
  }
  return positional;
}

std::string HelpText(Msg tool_help) {
  return Say(tool_help, {Say(Msg::HelpShared), Say(Msg::HelpClosing, {std::to_string(kCloseSeconds)})});
}

std::string VersionText(const std::string& version, const std::string& format) {
  return Say(Msg::Version, {ToolName(), version, format}) + "\n";
}

}  // namespace quarvel::common
