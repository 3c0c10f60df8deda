// The test process runner: arguments reach the started program exactly as
// given (on Windows through the command line the C runtime parses back),
// exit codes and output come back, and a program that cannot start is an
// error, not an exit code.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

using quarvel::test::RunProcess;

TEST(ProcessRunner, ArgumentsArriveAsGiven) {
  const std::vector<std::string> cases = {
      "plain",
      "two words",
      "",
      "\"",
      "a\"b",
      "a\\b",
      "a\\\"b",           // a backslash before a quote
      "a\\\\\"b",         // two backslashes before a quote
      "trailing\\",       // a backslash before the closing quote
      "trailing\\\\",     // two of them
      "with space\\",     // quoted, and a backslash before the closing quote
      "\\\\server\\share\\dir with space\\",
      "tab\there",
      "\"quoted\" \"twice\"",
  };
  const quarvel::test::ProcessResult r = RunProcess(ECHO_ARGS_PROGRAM, cases);
  std::string expected;
  for (const std::string& c : cases) expected += "[" + c + "]\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.exit_code, static_cast<int>(cases.size()));
  EXPECT_EQ(r.err, "");
}

TEST(ProcessRunner, AProgramThatCannotStartIsAnError) {
  EXPECT_THROW(RunProcess(std::string(ECHO_ARGS_PROGRAM) + ".missing", {}), std::runtime_error);
}

}  // namespace
