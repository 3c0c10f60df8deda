#!/usr/bin/env bash
# End-to-end: the real Quarvel.exe from the release folder, under wine with
# the given locale (zh_CN.UTF-8: the code page 936; C.UTF-8: 1252 with file
# names in UTF-8), driven through all six modes by e2e_driver.exe on files
# with the given names (chinese or korean: e2e_driver.cpp).
# Usage: run_e2e.sh DRIVER_EXE RELEASE_DIR LOCALE NAMES   (WINEPREFIX and
# DISPLAY set by the test command)
set -euo pipefail
driver="$1"
release="$2"
locale="$3"
names="$4"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d /tmp/quarvel-e2e.XXXXXX)"
trap 'rm -rf "$work"' EXIT
bash "$here/make_test_image.sh" "$work/image.iso"
export LC_ALL="$locale"
start=$(date +%s)
wine "$driver" "$(winepath -w "$release")" "$(winepath -w "$work")" "$(winepath -w "$work/image.iso")" "$names" </dev/null
echo "e2e: took $(( $(date +%s) - start )) s in all"
