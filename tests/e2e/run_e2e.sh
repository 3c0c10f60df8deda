#!/usr/bin/env bash
# End-to-end: the real Quarvel.exe from the release folder, under wine with
# the code page 936, driven through all six modes by e2e_driver.exe.
# Usage: run_e2e.sh DRIVER_EXE RELEASE_DIR   (WINEPREFIX and DISPLAY set by
# the test command)
set -euo pipefail
driver="$1"
release="$2"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d /tmp/quarvel-e2e.XXXXXX)"
trap 'rm -rf "$work"' EXIT
bash "$here/make_test_image.sh" "$work/image.iso"
export LC_ALL=zh_CN.UTF-8
start=$(date +%s)
wine "$driver" "$(winepath -w "$release")" "$(winepath -w "$work")" "$(winepath -w "$work/image.iso")" </dev/null
echo "e2e: took $(( $(date +%s) - start )) s in all"
