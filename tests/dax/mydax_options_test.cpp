// mydax's command line: the forms it accepts and what they mean. (Refused
// forms are run against the real program in mydax_test.cpp.)
#include <gtest/gtest.h>

#include "mydax/options.h"

namespace quarvel::mydax {
namespace {

TEST(MydaxOptions, AcceptedForms) {
  struct Case {
    std::vector<std::string> args;
    Action what;
    int level;
    bool video, audio;
    unsigned threads;
    std::string in, out, info;
  };
  const Case cases[] = {
      // As the window writes them.
      {{"-V", "-S", "-L9", "a.iso", "b.DAX", "b.TXT"}, Action::Compress, 9, true, true, 0, "a.iso", "b.DAX", "b.TXT"},
      {{"-S", "-L1", "a.iso", "b.DAX"}, Action::Compress, 1, false, true, 0, "a.iso", "b.DAX", ""},
      {{"-V", "-L5", "a.iso", "b.DAX"}, Action::Compress, 5, true, false, 0, "a.iso", "b.DAX", ""},
      {{"-L9", "a b.iso", "c d.DAX"}, Action::Compress, 9, false, false, 0, "a b.iso", "c d.DAX", ""},
      {{"-D", "a.DAX", "b.ISO"}, Action::Decompress, 0, false, false, 0, "a.DAX", "b.ISO", ""},
      // Other orders, threads, and "--" before paths that begin with '-'.
      {{"a.iso", "-L3", "b.dax", "-V"}, Action::Compress, 3, true, false, 0, "a.iso", "b.dax", ""},
      {{"--threads=2", "-D", "a", "b"}, Action::Decompress, 0, false, false, 2, "a", "b", ""},
      {{"-L9", "-L9", "--", "-a.iso", "-b.dax"}, Action::Compress, 9, false, false, 0, "-a.iso", "-b.dax", ""},
      {{"-L9", "-", "b"}, Action::Compress, 9, false, false, 0, "-", "b", ""},
      // Help wins over everything else.
      {{"-L10", "--help"}, Action::Help, 0, false, false, 0, "", "", ""},
      {{"/?"}, Action::Help, 0, false, false, 0, "", "", ""},
      {{"--version"}, Action::Version, 0, false, false, 0, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Options o;
    try {
      o = ParseArguments(c.args);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    EXPECT_EQ(o.what, c.what);
    if (o.what == Action::Help || o.what == Action::Version) continue;
    EXPECT_EQ(o.level, c.level);
    EXPECT_EQ(o.no_video, c.video);
    EXPECT_EQ(o.no_audio, c.audio);
    EXPECT_EQ(o.common.threads, c.threads);
    EXPECT_EQ(o.in, c.in);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.info, c.info);
  }
}

}  // namespace
}  // namespace quarvel::mydax
