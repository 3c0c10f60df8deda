#!/usr/bin/env bash
# The native and the Windows converters write the same bytes for the same
# image, level and options, at any thread count, and every block of what
# they write passes --check. Usage: same_bytes.sh NATIVE_RELEASE WINDOWS_RELEASE
# (WINEPREFIX and DISPLAY set by the test command).
set -euo pipefail
native="$1"
windows="$2"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d /tmp/quarvel-same.XXXXXX)"
trap 'rm -rf "$work"' EXIT
for tool in ciso mydax; do
  [ -x "$native/$tool" ] || { echo "same_bytes: $native/$tool is missing: build the native configuration first" >&2; exit 1; }
done
bash "$here/make_test_image.sh" "$work/image.iso"
head -c 777 /dev/urandom >> "$work/image.iso"  # a final partial block and frame
w() { winepath -w "$1"; }
passed=0 failed=0
compare() {  # name
  if cmp -s "$work/$1.n1" "$work/$1.n2" && cmp -s "$work/$1.n1" "$work/$1.w"; then
    passed=$((passed + 1))
  else
    echo "same_bytes: $1 differs between builds or thread counts" >&2
    failed=$((failed + 1))
  fi
}
for level in 1 5 9; do
  for t in 1 2; do "$native/ciso" --threads=$t $level "$work/image.iso" "$work/cso$level.n$t"; done
  wine "$windows/ciso.exe" $level "$(w "$work/image.iso")" "$(w "$work/cso$level.w")" </dev/null
  compare cso$level
  "$native/ciso" --check "$work/cso$level.n1" >/dev/null || { echo "same_bytes: cso$level fails --check" >&2; failed=$((failed + 1)); }
  for opts in "" "-V -S"; do
    name="dax$level${opts// /}"
    for t in 1 2; do "$native/mydax" $opts -L$level --threads=$t "$work/image.iso" "$work/$name.n$t"; done
    wine "$windows/mydax.exe" $opts -L$level "$(w "$work/image.iso")" "$(w "$work/$name.w")" </dev/null
    compare "$name"
    "$native/mydax" --check "$work/$name.n1" >/dev/null || { echo "same_bytes: $name fails --check" >&2; failed=$((failed + 1)); }
  done
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
