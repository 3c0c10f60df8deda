#!/usr/bin/env bash
# The window on a screen of 144 DPI, as the system gives it, in a prefix of
# its own (the test prefix's registry with LogPixels 144, its drive C
# shared), so that the tests beside it keep their 96 DPI: the window tests
# that read the DPI from the system (the window built at 144 DPI, and moved
# from there to other DPIs), and Quarvel.exe itself, which must come up at
# its outer size and place scaled to 144 DPI.
#
# Usage: window_system_dpi.sh WINDOW_TESTS_EXE QUARVEL_EXE
# (WINEPREFIX and DISPLAY come from the test command; no window manager.)
set -euo pipefail
tests="$1"
quarvel="$2"
source "$(dirname "$0")/../../scripts/wine-env.sh"  # quarvel_dpi_prefix

prefix="$(mktemp -d /tmp/quarvel-dpi.XXXXXX)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 </dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
fail() {
  echo "window_system_dpi: FAILED: $*" >&2
  exit 1
}

quarvel_dpi_prefix 144 "$prefix"
export WINEPREFIX="$prefix"
export LC_ALL=zh_CN.UTF-8

echo "window_system_dpi: the window tests at 144 DPI"
wine "$tests" --gtest_filter='WindowTest.*Dpi*' </dev/null || fail "the window tests at 144 DPI"

echo "window_system_dpi: Quarvel.exe at 144 DPI"
(cd "$(dirname "$quarvel")" && exec wine "./$(basename "$quarvel")") </dev/null >/dev/null 2>&1 &
pid=$!
window=""
for _ in $(seq 300); do
  window="$(xdotool search --onlyvisible --name '^Quarvel$' 2>/dev/null | head -n 1)" || true
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "the window did not come up"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
# 362, 228 and 426 x 369 at 96 DPI, each x 1.5.
[ "$X,$Y ${WIDTH}x$HEIGHT" = "543,342 639x554" ] || fail "the window stands at $X,$Y ${WIDTH}x$HEIGHT"
echo "window_system_dpi: Quarvel.exe at 543,342, 639 x 554"
echo "window_system_dpi: 1 passed, 0 failed"
