// The shipped definitions of test_points.h: nothing happens at a test
// point. Alone in this file, so that a test build's own definitions take
// its place at link time.
#include "common/test_points.h"

namespace quarvel::common {

void ReachTestPoint(TestPoint) {}

bool TestWantsNamedTemporary() { return false; }

}  // namespace quarvel::common
