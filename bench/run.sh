#!/usr/bin/env bash
# Benchmarks the converters on the benchmark image (bench/make_image.sh) and
# prints, in one run, their figures next to a plain `cp` of the image and the
# single-threaded zlib references of this folder:
#
#   bash bench/run.sh [cso] [dax] [wine]      (default: cso dax)
#
#   cso   ciso natively: level 9 on all cores and on one, level 1, and
#         decompression, against cso_reference (zlib 9 per 2048-byte block)
#   dax   mydax natively: -V -S -L9 on all cores and on one, -L1, and
#         decompression, against dax_reference (zlib 9 per 8192-byte frame)
#   wine  ciso.exe and mydax.exe of the Windows build under wine: the same
#         conversions, round trips checked
#
# Times are wall-clock seconds, with the image in the page cache and dirty
# pages flushed (sync) before each run; compressions run once, the short
# runs (copies, decompressions) three times, and the best counts. Memory is
# the peak resident set. The converters flush their output to disk before
# they finish; a plain cp does not, so "cp + sync" is shown beside it.
# Every result is decompressed and compared with the image. The figures are
# printed, never judged by a test: this is not part of the test command.
set -euo pipefail
export LC_ALL=C
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(cso dax)
want() { local p; for p in "${parts[@]}"; do [ "$p" = "$1" ] && return 0; done; return 1; }

bash scripts/setup.sh
bash scripts/build.sh native >/dev/null
out="$root/build/bench"
mkdir -p "$out"
bash bench/make_image.sh
image="$out/image.iso"
release="$root/build/native/release"
for ref in cso_reference dax_reference; do
  if [ ! -x "$out/$ref" ] || [ "bench/$ref.cpp" -nt "$out/$ref" ] || [ bench/reference_files.h -nt "$out/$ref" ]; then
    g++ -O2 -std=c++17 -o "$out/$ref" "bench/$ref.cpp" -lz
  fi
done

size=$(stat -c %s "$image")
timed_seconds=0
timed_kib=0
# Runs a command after a sync, keeping its wall time and peak memory in
# timed_seconds and timed_kib; its output is thrown away, a failure stops the
# benchmark.
timed() {
  local t
  sync
  t="$(mktemp)"
  if ! /usr/bin/time -f '%e %M' -o "$t" "$@" >/dev/null 2>"$t.err"; then
    echo "bench: failed: $*" >&2
    cat "$t.err" >&2
    rm -f "$t" "$t.err"
    exit 1
  fi
  read -r timed_seconds timed_kib <"$t"
  rm -f "$t" "$t.err"
}
# The same, three times, keeping the best time (and its memory). The
# command's output file, the last argument, is removed between runs.
best_of_three() {
  local best="" best_kib=0 i
  for i in 1 2 3; do
    rm -f "${@: -1}"
    timed "$@"
    if [ -z "$best" ] || awk -v a="$timed_seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$timed_seconds
      best_kib=$timed_kib
    fi
  done
  timed_seconds=$best
  timed_kib=$best_kib
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
percent() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f %%", 100 * a / b }'; }
row() {  # what, seconds, bytes or "", KiB
  local what="$1" s="$2" bytes="$3" kib="$4" share=""
  [ -n "$bytes" ] && share="$(percent "$bytes" "$size")"
  printf '  %-34s %7.2f s  %8s  %6d MiB peak\n' "$what" "$s" "$share" "$((kib / 1024))"
}
same_as_image() { cmp -s "$image" "$1" || { echo "bench: $1 differs from the image" >&2; exit 1; }; }
verdict() {  # text, awk condition
  if awk "BEGIN { exit !($2) }"; then echo "  ok    $1"; else echo "  MISS  $1"; fi
}

echo "bench: image $image, $size bytes; $(nproc) cores"
cat "$image" >/dev/null
best_of_three cp "$image" "$out/copy.iso"
cp_s=$timed_seconds
best_of_three sh -c 'cp "$1" "$2" && sync "$2"' sh "$image" "$out/copy.iso"
cps_s=$timed_seconds
rm -f "$out/copy.iso"
printf '  %-34s %7.2f s\n' "cp of the image" "$cp_s" "cp + sync" "$cps_s"

if want cso; then
  echo "CSO"
  timed "$out/cso_reference" "$image" "$out/ref.cso"
  ref_s=$timed_seconds; ref_b=$(stat -c %s "$out/ref.cso")
  row "reference, zlib 9, 1 thread" "$ref_s" "$ref_b" "$timed_kib"
  rm -f "$out/ref.cso"

  timed "$release/ciso" 9 "$image" "$out/l9.cso"
  l9_s=$timed_seconds; l9_b=$(stat -c %s "$out/l9.cso"); l9_m=$timed_kib
  row "ciso 9, $(nproc) threads" "$l9_s" "$l9_b" "$timed_kib"
  timed "$release/ciso" --threads=1 9 "$image" "$out/l9t1.cso"
  l9t1_s=$timed_seconds
  row "ciso 9, 1 thread" "$l9t1_s" "$(stat -c %s "$out/l9t1.cso")" "$timed_kib"
  cmp -s "$out/l9.cso" "$out/l9t1.cso" || { echo "bench: thread counts gave different files" >&2; exit 1; }
  rm -f "$out/l9t1.cso"
  # What the read-back verification inside every conversion costs: the same
  # pass that --check makes (read, shape of every block, inflate).
  timed "$release/ciso" --check "$out/l9.cso"
  v_s=$timed_seconds
  row "ciso --check (the verification pass)" "$v_s" "" "$timed_kib"
  timed "$release/ciso" 1 "$image" "$out/l1.cso"
  l1_s=$timed_seconds; l1_m=$timed_kib
  row "ciso 1, $(nproc) threads" "$l1_s" "$(stat -c %s "$out/l1.cso")" "$timed_kib"
  timed "$release/ciso" 0 "$out/l1.cso" "$out/back.iso"
  same_as_image "$out/back.iso"
  rm -f "$out/l1.cso" "$out/back.iso"
  best_of_three "$release/ciso" 0 "$out/l9.cso" "$out/back.iso"
  d_s=$timed_seconds; d_m=$timed_kib
  row "ciso 0 (decompress level 9)" "$d_s" "" "$timed_kib"
  same_as_image "$out/back.iso"
  rm -f "$out/l9.cso" "$out/back.iso"
  peak=$(printf '%s\n' "$l9_m" "$l1_m" "$d_m" | sort -n | tail -n 1)

  echo "  targets:"
  verdict "decompression $(ratio "$d_s" "$cp_s") x cp (at most 1.5)" "$d_s <= 1.5 * $cp_s"
  verdict "decompression $(ratio "$d_s" "$cps_s") x cp + sync (at most 1.5)" "$d_s <= 1.5 * $cps_s"
  verdict "level 9 $(awk -v a="$ref_b" -v b="$l9_b" -v s="$size" 'BEGIN { printf "%.2f", 100 * (a - b) / s }') points of the image smaller than the reference (at least 0.6)" "($ref_b - $l9_b) >= 0.006 * $size"
  verdict "verification $(percent "$v_s" "$l9_s") of level 9's time, included in it (at most 10 %)" "$v_s <= 0.1 * $l9_s"
  verdict "level 9 time $(ratio "$l9_s" "$ref_s") x the reference's (at most 2)" "$l9_s <= 2 * $ref_s"
  verdict "2 threads $(ratio "$l9t1_s" "$l9_s") x as fast as 1 at level 9 (at least 1.7)" "$l9t1_s >= 1.7 * $l9_s"
  verdict "peak memory $((peak / 1024)) MiB (under 64)" "$peak < 65536"
fi

if want dax; then
  echo "DAX"
  timed "$out/dax_reference" "$image" "$out/ref.dax"
  ref_s=$timed_seconds; ref_b=$(stat -c %s "$out/ref.dax")
  row "reference, zlib 9, 1 thread" "$ref_s" "$ref_b" "$timed_kib"
  rm -f "$out/ref.dax"

  timed "$release/mydax" -V -S -L9 "$image" "$out/l9.dax" "$out/l9.txt"
  l9_s=$timed_seconds; l9_b=$(stat -c %s "$out/l9.dax"); l9_m=$timed_kib
  row "mydax -V -S -L9, $(nproc) threads" "$l9_s" "$l9_b" "$timed_kib"
  timed "$release/mydax" --threads=1 -V -S -L9 "$image" "$out/l9t1.dax"
  l9t1_s=$timed_seconds
  row "mydax -V -S -L9, 1 thread" "$l9t1_s" "$(stat -c %s "$out/l9t1.dax")" "$timed_kib"
  cmp -s "$out/l9.dax" "$out/l9t1.dax" || { echo "bench: thread counts gave different files" >&2; exit 1; }
  rm -f "$out/l9t1.dax"
  timed "$release/mydax" --check "$out/l9.dax"
  v_s=$timed_seconds
  row "mydax --check (the verification pass)" "$v_s" "" "$timed_kib"
  timed "$release/mydax" -L9 "$image" "$out/plain9.dax"
  row "mydax -L9 (no -V -S)" "$timed_seconds" "$(stat -c %s "$out/plain9.dax")" "$timed_kib"
  rm -f "$out/plain9.dax"
  timed "$release/mydax" -V -S -L1 "$image" "$out/l1.dax"
  l1_m=$timed_kib
  row "mydax -V -S -L1" "$timed_seconds" "$(stat -c %s "$out/l1.dax")" "$timed_kib"
  rm -f "$out/l1.dax"
  best_of_three "$release/mydax" -D "$out/l9.dax" "$out/back.iso"
  d_s=$timed_seconds; d_m=$timed_kib
  row "mydax -D (decompress -L9)" "$d_s" "" "$timed_kib"
  same_as_image "$out/back.iso"
  rm -f "$out/back.iso"
  echo "  information file:"
  sed 's/^/    | /' "$out/l9.txt"
  rm -f "$out/l9.dax" "$out/l9.txt"
  peak=$(printf '%s\n' "$l9_m" "$l1_m" "$d_m" | sort -n | tail -n 1)

  echo "  targets:"
  verdict "decompression $(ratio "$d_s" "$cp_s") x cp (at most 1.5)" "$d_s <= 1.5 * $cp_s"
  verdict "decompression $(ratio "$d_s" "$cps_s") x cp + sync (at most 1.5)" "$d_s <= 1.5 * $cps_s"
  verdict "-V -S -L9 time $(ratio "$l9_s" "$ref_s") x the reference's (at most 2)" "$l9_s <= 2 * $ref_s"
  verdict "-V -S -L9 $(awk -v a="$ref_b" -v b="$l9_b" -v s="$size" 'BEGIN { printf "%.2f", 100 * (a - b) / s }') points of the image smaller than the reference (at least 0.5)" "($ref_b - $l9_b) >= 0.005 * $size"
  verdict "verification $(percent "$v_s" "$l9_s") of -L9's time, included in it (at most 10 %)" "$v_s <= 0.1 * $l9_s"
  verdict "2 threads $(ratio "$l9t1_s" "$l9_s") x as fast as 1 (at least 1.7)" "$l9t1_s >= 1.7 * $l9_s"
  verdict "peak memory $((peak / 1024)) MiB (under 64)" "$peak < 65536"
fi

if want wine; then
  echo "Windows build under wine"
  bash scripts/build.sh windows >/dev/null
  source scripts/wine-env.sh
  quarvel_wine_start
  trap quarvel_wine_stop EXIT
  wrelease="$root/build/windows/release"
  wimage="$(winepath -w "$image")"
  wout="$(winepath -w "$out")"
  timed wine "$wrelease/ciso.exe" 9 "$wimage" "$wout\\w9.cso"
  row "ciso.exe 9" "$timed_seconds" "$(stat -c %s "$out/w9.cso")" "$timed_kib"
  timed wine "$wrelease/ciso.exe" 1 "$wimage" "$wout\\w1.cso"
  row "ciso.exe 1" "$timed_seconds" "$(stat -c %s "$out/w1.cso")" "$timed_kib"
  rm -f "$out/w1.cso"
  timed wine "$wrelease/ciso.exe" 0 "$wout\\w9.cso" "$wout\\wback.iso"
  row "ciso.exe 0" "$timed_seconds" "" "$timed_kib"
  same_as_image "$out/wback.iso"
  rm -f "$out/w9.cso" "$out/wback.iso"
  timed wine "$wrelease/mydax.exe" -V -S -L9 "$wimage" "$wout\\w9.dax"
  row "mydax.exe -V -S -L9" "$timed_seconds" "$(stat -c %s "$out/w9.dax")" "$timed_kib"
  timed wine "$wrelease/mydax.exe" -D "$wout\\w9.dax" "$wout\\wback.iso"
  row "mydax.exe -D" "$timed_seconds" "" "$timed_kib"
  same_as_image "$out/wback.iso"
  rm -f "$out/w9.dax" "$out/wback.iso"
  echo "  round trips exact (peak memory is wine's whole process)"
fi
