#!/usr/bin/env bash
# Sets everything up, builds the window and both converters (no tests) and
# starts Quarvel.exe from its release folder under wine, with the Chinese
# code page (936) and font. Prints one line per step; the build's own output
# goes to build/run-build.log, wine's to build/run-wine.log.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
say() { echo "run: $*" >&2; }

say "checking the Debian packages (scripts/setup.sh)"
bash scripts/setup.sh
mkdir -p build
log="$root/build/run-build.log"
say "building Quarvel.exe, ciso.exe and mydax.exe (output in $log)"
if ! bash scripts/build.sh windows Quarvel ciso mydax >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  say "the build failed; the whole output is in $log"
  exit 1
fi
source scripts/wine-env.sh
export LC_ALL=zh_CN.UTF-8
release="$root/build/windows/release"
if [ -z "${DISPLAY:-}" ]; then
  QUARVEL_OWN_DISPLAY=1
else
  QUARVEL_OWN_DISPLAY=0
fi
export QUARVEL_OWN_DISPLAY
say "starting wine"
quarvel_wine_start
trap quarvel_wine_stop EXIT
wine_log="$root/build/run-wine.log"
say "starting $release/Quarvel.exe (ciso.exe and mydax.exe beside it); wine's own messages go to $wine_log"
if [ "$QUARVEL_OWN_DISPLAY" = 1 ]; then
  # Without an X display the window runs on a virtual one: say where, and
  # leave a picture of it.
  shot="$root/build/run-window.png"
  (
    w="$(quarvel_wait_window)" || exit 0
    sleep 2
    quarvel_window_shot "$w" "$shot" &&
      say "no X display here: the window runs on the virtual display $DISPLAY (DISPLAY=$DISPLAY xdotool ... reaches it); its picture is in $shot"
    say "close the window (its exit button) or press Ctrl+C here to stop"
  ) &
else
  (quarvel_wait_window >/dev/null && say "the window is on $DISPLAY; close it or press Ctrl+C here to stop") &
fi
cd "$release"
# Wine writes notes of its own on stderr whatever WINEDEBUG says, such as
# one "Read access denied for device" line each time a file dialog asks
# for a drive's volume label (kernelbase's GetVolumeInformationW cannot
# read the device behind Z:); they go to the log, this terminal keeps
# run.sh's lines.
wine ./Quarvel.exe >"$wine_log" 2>&1
say "the window is closed"
