// Points in a conversion where a test build of the converters stops or
// takes another course, so that the tests of hostile conditions act on the
// files at a known moment instead of hoping to hit it: tests/files builds
// ciso and mydax a second time with tests/files/converter_hooks.cpp, whose
// definitions of these functions take the place of test_points.cpp's at
// link time. The shipped programs link test_points.cpp, where each function
// does nothing and gives the shipped behaviour.
#pragma once

namespace quarvel::common {

enum class TestPoint {
  BeforeReadBack,  // the output is written; reading it back comes next
  BeforeCommit,    // the output is read back and checked; the commit comes next
};

// Reached at `point` (a test build may wait there for the test).
void ReachTestPoint(TestPoint point);

// True when the temporary file is to have a name for the whole run, as
// where the file system cannot make a file without one.
bool TestWantsNamedTemporary();

}  // namespace quarvel::common
