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
if [ ! -f "$release/Quarvel.exe" ]; then
  echo "run: built what exists so far; Quarvel.exe is not part of the build yet" >&2
  exit 0
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "run: no X display; starting Quarvel.exe on a virtual one (Xvfb)" >&2
  QUARVEL_OWN_DISPLAY=1
else
  QUARVEL_OWN_DISPLAY=0
fi
export QUARVEL_OWN_DISPLAY
quarvel_wine_start
trap quarvel_wine_stop EXIT
cd "$release"
wine ./Quarvel.exe
