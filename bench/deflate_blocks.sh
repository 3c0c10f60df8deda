#!/usr/bin/env bash
# Builds bench/deflate_blocks.cpp with our deflate encoder and runs it on the
# benchmark image (bench/make_image.sh), on the image given first, or on
# "mix": 24 MB of the benchmark image in its proportions (12 MB of
# libraries, 6 of text, 2 of zeros, 4 of noise), quick to measure:
#   bash bench/deflate_blocks.sh [IMAGE|mix] [options of deflate_blocks.cpp]
# The figures that chose the effort and level tables: bench/deflate_results.md.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build/bench"
mkdir -p "$out"
bin="$out/deflate_blocks"
sources=("$root/bench/deflate_blocks.cpp" "$root"/tools/deflate/*.cpp)
newest=0
for s in "${sources[@]}" "$root"/tools/deflate/*.h; do
  t=$(stat -c %Y "$s"); [ "$t" -gt "$newest" ] && newest=$t
done
if [ ! -x "$bin" ] || [ "$(stat -c %Y "$bin")" -lt "$newest" ]; then
  g++ -O2 -std=c++20 -Wall -Wextra -I"$root/tools" -o "$bin" "${sources[@]}" -lz -pthread
fi
image="$out/image.iso"
[ -f "$image" ] || bash "$root/bench/make_image.sh"
if [ $# -gt 0 ] && [ "$1" = mix ]; then
  shift
  if [ ! -f "$out/mix.bin" ] || [ "$image" -nt "$out/mix.bin" ]; then
    {
      dd if="$image" bs=1M skip=100 count=12
      dd if="$image" bs=1M skip=350 count=6
      dd if="$image" bs=1M skip=470 count=2
      dd if="$image" bs=1M skip=520 count=4
    } 2>/dev/null >"$out/mix.bin"
  fi
  image="$out/mix.bin"
elif [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  image="$1"
  shift
fi
exec "$bin" "$image" "$@"
