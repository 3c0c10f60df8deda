#!/usr/bin/env bash
# Sets everything up, builds the three configurations and runs every test:
# native, native under the sanitizers, and the Windows build under wine on
# an Xvfb display of its own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/setup.sh

status=0
run_ctest() {  # name, extra ctest args...
  local name="$1"; shift
  echo "== tests: $name" >&2
  ctest --test-dir "build/$name" --output-on-failure -j "$(nproc)" "$@" || status=1
}

bash scripts/build.sh native
run_ctest native
bash scripts/build.sh asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest asan

# The converters' readers under libFuzzer (clang, native), a few seconds each.
bash tools/fuzz/run.sh || status=1

bash scripts/build.sh windows
source scripts/wine-env.sh
trap quarvel_wine_stop EXIT
quarvel_wine_start
# Under wine a started process is now and then lost or late by wine's own
# doing (seen once, in a chained-script test, and not reproduced in
# repeated runs under load): a test that fails is run once more, so that a
# fault of ours, which fails both times, is still caught.
run_ctest windows --timeout 600 --repeat until-pass:2
exit $status
