#!/usr/bin/env bash
# Builds bench/deflate_blocks.cpp with our deflate encoder and runs it on the
# benchmark image (bench/make_image.sh) or the image given first:
#   bash bench/deflate_blocks.sh [IMAGE] [options of deflate_blocks.cpp]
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
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then image="$1"; shift; fi
[ -f "$image" ] || bash "$root/bench/make_image.sh"
exec "$bin" "$image" "$@"
