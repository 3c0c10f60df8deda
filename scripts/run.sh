#!/usr/bin/env bash
# Sets everything up, builds the Windows programs and starts Quarvel.exe from
# its release folder under wine, with the Chinese code page (936) and font.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh windows
source scripts/wine-env.sh
export LC_ALL=zh_CN.UTF-8
release="$root/build/windows/release"
if [ -z "${DISPLAY:-}" ]; then
  QUARVEL_OWN_DISPLAY=1
else
  QUARVEL_OWN_DISPLAY=0
fi
export QUARVEL_OWN_DISPLAY
quarvel_wine_start
trap quarvel_wine_stop EXIT
echo "run: starting $release/Quarvel.exe (ciso.exe and mydax.exe beside it)" >&2
if [ "$QUARVEL_OWN_DISPLAY" = 1 ]; then
  # Without an X display the window runs on a virtual one: say where, and
  # leave a picture of it.
  shot="$root/build/run-window.png"
  (
    w="$(quarvel_wait_window)" || exit 0
    sleep 2
    quarvel_window_shot "$w" "$shot" &&
      echo "run: no X display here, so the window runs on the virtual display $DISPLAY; its picture is in $shot" >&2
  ) &
fi
cd "$release"
wine ./Quarvel.exe
