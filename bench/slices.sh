#!/usr/bin/env bash
# Per-slice figures: cuts an image into slices of 160 MB and compresses each
# with the zlib 9 references and with ciso 9 and mydax -V -S -L9, all on the
# same number of threads, printing times, shares of the slice and the
# ratio of the times (ours / zlib 9), slice by slice. Text-heavy slices are
# where our encoder takes relatively longest.
#
#   bash bench/slices.sh [IMAGE] [--threads=N] [--mb=160] [cso] [dax]
#
# A slice is not a disc image with a file system of its own, so mydax -V -S
# finds no video or audio in it and compresses every frame; the reference
# does the same. Expects the native build and the references built (run.sh
# builds them); the figures are printed, never judged.
set -euo pipefail
export LC_ALL=C
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build/bench"
release="$root/build/native/release"
image="$out/image.iso"
threads=2
mb=160
parts=()
for a in "$@"; do
  case "$a" in
    --threads=*) threads="${a#--threads=}" ;;
    --mb=*) mb="${a#--mb=}" ;;
    cso|dax) parts+=("$a") ;;
    *) image="$a" ;;
  esac
done
[ ${#parts[@]} -gt 0 ] || parts=(cso dax)
for tool in "$release/ciso" "$release/mydax" "$out/cso_reference" "$out/dax_reference"; do
  [ -x "$tool" ] || { echo "slices: $tool is missing: run bench/run.sh first" >&2; exit 1; }
done

size=$(stat -c %s "$image")
slices=$(( (size + (mb << 20) - 1) / (mb << 20) ))
slice="$out/slice.iso"
trap 'rm -f "$slice" "$out/slice.ref" "$out/slice.ours"' EXIT
seconds() {  # command...: wall seconds, output thrown away
  local t
  t="$(mktemp)"
  sync
  /usr/bin/time -f '%e' -o "$t" "$@" >/dev/null 2>&1 || { echo "slices: failed: $*" >&2; rm -f "$t"; exit 1; }
  cat "$t"
  rm -f "$t"
}
share() { awk -v a="$(stat -c %s "$1")" -v b="$2" 'BEGIN { printf "%.2f %%", 100 * a / b }'; }

echo "slices of $mb MB of $image, $threads threads (ratio: ours / zlib 9 in the same run)"
for part in "${parts[@]}"; do
  for ((k = 0; k < slices; ++k)); do
    dd if="$image" of="$slice" bs=1M skip=$((k * mb)) count="$mb" 2>/dev/null
    n=$(stat -c %s "$slice")
    if [ "$part" = cso ]; then
      ref_s=$(seconds "$out/cso_reference" --threads="$threads" "$slice" "$out/slice.ref")
      our_s=$(seconds "$release/ciso" -q --threads="$threads" 9 "$slice" "$out/slice.ours")
    else
      ref_s=$(seconds "$out/dax_reference" --threads="$threads" "$slice" "$out/slice.ref")
      our_s=$(seconds "$release/mydax" -q --threads="$threads" -V -S -L9 "$slice" "$out/slice.ours")
    fi
    printf '  %s slice %d (%4d MB from %4d): zlib 9 %6.2f s %8s  ours %6.2f s %8s  ratio %.2f\n' \
      "$part" "$k" $((n >> 20)) $((k * mb)) "$ref_s" "$(share "$out/slice.ref" "$n")" "$our_s" \
      "$(share "$out/slice.ours" "$n")" "$(awk -v a="$our_s" -v b="$ref_s" 'BEGIN { printf "%.2f", a / b }')"
  done
done
