#!/usr/bin/env bash
# The curve of the compression levels: ciso and mydax -V -S at the levels
# given (default 4 to 9) on the benchmark images, with their size as a
# share of the image, the wall seconds and the CPU seconds (user and
# system, all threads; steadier than the wall time when the machine is
# shared). Each level should be smaller than the one below and at most as
# slow as the one above.
#
#   bash bench/levels.sh [IMAGE...] [--levels=4,5,6,7,8,9] [cso] [dax]
#
# Expects the native build and the images (bench/run.sh makes them); the
# figures are printed, never judged.
set -euo pipefail
export LC_ALL=C
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build/bench"
release="$root/build/native/release"
levels="4,5,6,7,8,9"
images=()
kinds=()
for a in "$@"; do
  case "$a" in
    --levels=*) levels="${a#--levels=}" ;;
    cso|dax) kinds+=("$a") ;;
    *) images+=("$a") ;;
  esac
done
[ ${#images[@]} -gt 0 ] || images=("$out/image.iso" "$out/image2.iso")
[ ${#kinds[@]} -gt 0 ] || kinds=(cso dax)
result="$out/levels.out"
trap 'rm -f "$result"' EXIT

for image in "${images[@]}"; do
  size=$(stat -c %s "$image")
  echo "levels on $image ($size bytes)"
  for kind in "${kinds[@]}"; do
    for level in ${levels//,/ }; do
      t="$(mktemp)"
      sync
      if [ "$kind" = cso ]; then
        /usr/bin/time -f '%e %U %S' -o "$t" "$release/ciso" -q "$level" "$image" "$result"
      else
        /usr/bin/time -f '%e %U %S' -o "$t" "$release/mydax" -q -V -S -L"$level" "$image" "$result"
      fi
      read -r wall user sys <"$t"
      rm -f "$t"
      printf '  %s level %d  %11d bytes  %7.3f %%  %7.2f s  %7.2f CPU s\n' "$kind" "$level" "$(stat -c %s "$result")" \
        "$(awk -v a="$(stat -c %s "$result")" -v b="$size" 'BEGIN { print 100 * a / b }')" "$wall" \
        "$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')"
    done
  done
done
