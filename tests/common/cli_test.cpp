// The command line both converters share: options anywhere, "--", help and
// version first, values checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cli.h"
#include "common/error.h"
#include "common/messages.h"

namespace quarvel::common {
namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, OptionsAnywhereAndDashDashEndsThem) {
  // The language is global state that the --lang test below changes, so English is set first for
  // the messages compared here.
  SetLanguage(Language::English);
  struct Case {
    Args args;
    Args positional;
    unsigned threads;
    Verbosity verbosity;
  };
  // threads 0 and Verbosity::Auto are what CommonOptions holds when no option is given; after "--"
  // every argument, even "--threads=3", is positional.
  const Case cases[] = {
      {{"9", "in", "out"}, {"9", "in", "out"}, 0, Verbosity::Auto},
      {{"9", "in", "--threads=3", "out", "-q"}, {"9", "in", "out"}, 3, Verbosity::Quiet},
      {{"-v", "9", "--threads", "2", "in", "out"}, {"9", "in", "out"}, 2, Verbosity::Verbose},
      {{"9", "--", "-in", "--threads=3"}, {"9", "-in", "--threads=3"}, 0, Verbosity::Auto},
      {{"9", "-", "out"}, {"9", "-", "out"}, 0, Verbosity::Auto},  // '-' is a path (the files refuse it)
  };
  for (const Case& c : cases) {
    CommonOptions o;
    EXPECT_EQ(ParseCommandLine(c.args, o), c.positional);
    EXPECT_EQ(o.threads, c.threads);
    EXPECT_EQ(o.verbosity, c.verbosity);
  }
}

TEST(CommandLine, HelpAndVersionWinCheckTakesAFile) {
  for (const char* help : {"-h", "--help", "-?", "/?"}) {
    CommonOptions o;
    // Help is found even after an unknown option that would otherwise throw a usage error, and no
    // exception is expected here.
    ParseCommandLine({"--bogus", help, "x"}, o);
    EXPECT_TRUE(o.help) << help;
  }
  CommonOptions v;
  ParseCommandLine({"9", "--version"}, v);
  EXPECT_TRUE(v.version);
  CommonOptions c;
  // --check takes the next argument as its file, so that argument is not returned as positional.
  EXPECT_TRUE(ParseCommandLine({"--check", "a.cso"}, c).empty());
  EXPECT_TRUE(c.check_given);
  EXPECT_EQ(c.check, "a.cso");
  CommonOptions d;
  ParseCommandLine({"--check=b.dax"}, d);
  EXPECT_EQ(d.check, "b.dax");
}

TEST(CommandLine, BadOptionsAreUsageErrors) {
  SetLanguage(Language::English);
  struct Case {
    Args args;
    const char* message;
  };
  const Case cases[] = {
      {{"-x"}, "unknown option '-x'"},
      {{"--threads=0"}, "--threads needs a number from 1 to 256, not '0'"},
      {{"--threads=257"}, "--threads needs a number from 1 to 256, not '257'"},
      {{"--threads=2x"}, "--threads needs a number from 1 to 256, not '2x'"},
      {{"--threads"}, "--threads needs a number from 1 to 256"},
      {{"--lang=fr"}, "--lang takes zh or en, not 'fr'"},
      {{"--check"}, "--check needs the file to check"},
  };
  for (const Case& c : cases) {
    CommonOptions o;
    try {
      ParseCommandLine(c.args, o);
      // Reached only when no UsageError was thrown.
      ADD_FAILURE() << c.message;
    } catch (const UsageError& e) {
      // Messages are compared as prefixes (rfind at 0), so only the start of each message is fixed
      // by these cases.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
  // A tool's own options go to the tool.
  CommonOptions o;
  bool seen = false;
  // The callback is asked about an argument the common parser does not know; returning true claims
  // it, so "-D" raises no unknown-option error. seen is set inside the return expression itself.
  ParseCommandLine({"-D", "a", "b"}, o, [&](const std::string& a) { return seen = a == "-D"; });
  EXPECT_TRUE(seen);
}

TEST(CommandLine, LangChoosesTheLanguageOfEveryMessage) {
  CommonOptions o;
  // Parsing sets the language straight away, and a later call switches it back, since it is held
  // outside o and read through CurrentLanguage.
  ParseCommandLine({"--lang=zh", "x"}, o);
  EXPECT_EQ(CurrentLanguage(), Language::Chinese);
  ParseCommandLine({"x", "--lang=en"}, o);
  EXPECT_EQ(CurrentLanguage(), Language::English);
}

}  // namespace
}  // namespace quarvel::common
