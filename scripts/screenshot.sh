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
source scripts/wine-env.sh
quarvel_window_session screenshot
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
