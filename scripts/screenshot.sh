#!/usr/bin/env bash
# Takes pictures of the window as a user sees it: builds the Windows
# programs, starts Quarvel.exe from the release folder under wine (code page
# 936, Chinese font) on an Xvfb display of its own, and saves the window's
# area of the screen at the given moments after the window came up.
#
#   bash scripts/screenshot.sh OUT.png [SECONDS] [OUT2.png SECONDS2 ...]
#
# SECONDS defaults to 2: the banner's headline (line 1) is in full view from
# about 1 s to 3 s. The README's picture is made with
#   bash scripts/screenshot.sh docs/window.png
# QUARVEL_DPI=144 (or any DPI) shows the window on a screen of that density,
# as large as 1280 x 1024 pixels are at 96 DPI, in a prefix of its own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -ge 1 ] || { echo "usage: screenshot.sh OUT.png [SECONDS] [OUT2.png SECONDS2 ...]" >&2; exit 2; }
shots=()
while [ $# -gt 0 ]; do
  out="$(realpath -m "$1")"
  seconds="${2:-2}"
  shots+=("$seconds $out")
  shift
  [ $# -gt 0 ] && shift
done

cd "$root"
bash scripts/setup.sh
bash scripts/build.sh windows >/dev/null
source scripts/wine-env.sh
export QUARVEL_OWN_DISPLAY=1
dpi="${QUARVEL_DPI:-96}"
if [ "$dpi" != 96 ]; then export QUARVEL_SCREEN="$((1280 * dpi / 96))x$((1024 * dpi / 96))"; fi
quarvel_wine_start
QUARVEL_WINDOW_PID=""
project_prefix="$WINEPREFIX"
dpi_prefix=""
cleanup() {
  [ -n "$QUARVEL_WINDOW_PID" ] && kill "$QUARVEL_WINDOW_PID" 2>/dev/null || true
  if [ -n "$dpi_prefix" ]; then
    wineserver -k >/dev/null 2>&1 </dev/null || true
    rm -rf "$dpi_prefix"
    export WINEPREFIX="$project_prefix"
  fi
  quarvel_wine_stop
}
trap cleanup EXIT
if [ "$dpi" != 96 ]; then
  dpi_prefix="$(mktemp -d "$root/build/wineprefix-$dpi.XXXXXX")"
  quarvel_dpi_prefix "$dpi" "$dpi_prefix"
  export WINEPREFIX="$dpi_prefix"
fi

quarvel_start_window || { echo "screenshot: the window did not come up" >&2; exit 1; }
shown=$(date +%s.%N)

# In order of time.
mapfile -t shots < <(printf '%s\n' "${shots[@]}" | sort -n)
for shot in "${shots[@]}"; do
  seconds="${shot%% *}"
  out="${shot#* }"
  wait_s=$(awk -v s="$seconds" -v t0="$shown" -v now="$(date +%s.%N)" 'BEGIN { w = t0 + s - now; print (w > 0 ? w : 0) }')
  sleep "$wait_s"
  mkdir -p "$(dirname "$out")"
  quarvel_window_shot "$QUARVEL_WINDOW" "$out"
  echo "screenshot: $out at ${seconds} s"
done
