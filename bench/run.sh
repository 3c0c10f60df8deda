#!/usr/bin/env bash
# Benchmarks the converters on the two benchmark images (bench/make_image.sh:
# libraries, text, zeros, video and audio; bench/make_text_image.sh: more
# text, scripts and small executables) and prints, in one run, their
# figures next to the zlib 9 references of this folder on the same number
# of threads, and the ratio of the times:
#
#   bash bench/run.sh [cso] [dax] [slices] [wine]   (default: cso dax slices)
#
#   cso     ciso 9 on both images against cso_reference (zlib 9 per
#           2048-byte block); on the first image also ciso 9 on one
#           thread (the same bytes), --check, level 1 and decompression
#   dax     mydax -V -S -L9 against dax_reference (zlib 9 per 8192-byte
#           frame, the video and audio frames stored as mydax -V -S stores
#           them), with the same extras
#   slices  both images cut into slices of 160 MB, ratios slice by slice
#           (bench/slices.sh)
#   wine    ciso.exe and mydax.exe of the Windows build under wine: the same
#           conversions, round trips checked
#
# Times are wall-clock seconds on all cores (the references get as many
# threads as the converters), with the image in the page cache and dirty
# pages flushed (sync) before each run; compressions run once, the short
# runs (copies, decompressions) three times, and the best counts. Memory is
# the peak resident set. The converters read back and check what they
# wrote before they finish; the references do not. Every result is
# decompressed and compared with the image. The machine is shared: run it
# more than once when others are busy. The figures are printed, never
# judged by a test: this is not part of the test command.
set -euo pipefail
export LC_ALL=C
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(cso dax slices)
want() { local p; for p in "${parts[@]}"; do [ "$p" = "$1" ] && return 0; done; return 1; }

bash scripts/setup.sh
bash scripts/build.sh native >/dev/null
out="$root/build/bench"
mkdir -p "$out"
bash bench/make_image.sh
bash bench/make_text_image.sh
release="$root/build/native/release"
for ref in cso_reference dax_reference; do
  if [ ! -x "$out/$ref" ] || [ "bench/$ref.cpp" -nt "$out/$ref" ] || [ bench/reference_files.h -nt "$out/$ref" ]; then
    g++ -O2 -std=c++17 -pthread -o "$out/$ref" "bench/$ref.cpp" -lz
  fi
done
threads=$(nproc)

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
percent() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f %%", 100 * a / b }'; }
size=0
row() {  # what, seconds, bytes or "", KiB[, ratio text]
  local what="$1" s="$2" bytes="$3" kib="$4" share=""
  [ -n "$bytes" ] && share="$(percent "$bytes" "$size")"
  printf '  %-36s %7.2f s  %9s  %6d MiB peak  %s\n' "$what" "$s" "$share" "$((kib / 1024))" "${5:-}"
}
same_as() { cmp -s "$1" "$2" || { echo "bench: $2 differs from $1" >&2; exit 1; }; }
verdict() {  # text, awk condition
  if awk "BEGIN { exit !($2) }"; then echo "  ok    $1"; else echo "  MISS  $1"; fi
}
points() { awk -v a="$1" -v b="$2" -v s="$size" 'BEGIN { printf "%.2f", 100 * (a - b) / s }'; }
# --store=FIRST+COUNT,... for the video and audio files of an image: what
# mydax -V -S leaves uncompressed.
media_frames() {
  xorriso -indev "$1" -find / -type f -exec report_lba -- 2>/dev/null |
    awk -F',' '/File data lba/ {
        path = toupper($5); lba = $2 + 0; bytes = $4 + 0
        if (path ~ /\.(PMF|AT3|OMA|AA3)'"'"' *$/ && bytes > 0) {
          first = int(lba * 2048 / 8192); last = int((lba * 2048 + bytes - 1) / 8192)
          printf "%s%d+%d", sep, first, last - first + 1; sep = ","
        } }' | sed 's/^/--store=/'
}

# The level 9 conversion of one image against its reference; the first
# image also gets the extras. Sets peak (KiB) for the verdicts.
bench_cso() {  # image, extras (yes/no)
  local image="$1" extras="$2"
  timed "$out/cso_reference" --threads="$threads" "$image" "$out/ref.cso"
  ref_s=$timed_seconds; ref_b=$(stat -c %s "$out/ref.cso")
  row "zlib 9 reference, $threads threads" "$ref_s" "$ref_b" "$timed_kib"
  rm -f "$out/ref.cso"
  timed "$release/ciso" 9 "$image" "$out/l9.cso"
  l9_s=$timed_seconds; l9_b=$(stat -c %s "$out/l9.cso"); peak=$timed_kib
  row "ciso 9, $threads threads" "$l9_s" "$l9_b" "$timed_kib" "$(ratio "$l9_s" "$ref_s") x zlib 9's time"
  if [ "$extras" = yes ]; then
    timed "$release/ciso" --threads=1 9 "$image" "$out/l9t1.cso"
    l9t1_s=$timed_seconds
    row "ciso 9, 1 thread" "$l9t1_s" "$(stat -c %s "$out/l9t1.cso")" "$timed_kib"
    same_as "$out/l9.cso" "$out/l9t1.cso"
    rm -f "$out/l9t1.cso"
    # What the read-back verification inside every conversion costs: the
    # same pass that --check makes (read, shape of every block, inflate).
    timed "$release/ciso" --check "$out/l9.cso"
    v_s=$timed_seconds
    row "ciso --check (the verification pass)" "$v_s" "" "$timed_kib"
    timed "$release/ciso" 1 "$image" "$out/l1.cso"
    row "ciso 1, $threads threads" "$timed_seconds" "$(stat -c %s "$out/l1.cso")" "$timed_kib"
    peak=$(printf '%s\n' "$peak" "$timed_kib" | sort -n | tail -n 1)
    timed "$release/ciso" 0 "$out/l1.cso" "$out/back.iso"
    same_as "$image" "$out/back.iso"
    rm -f "$out/l1.cso" "$out/back.iso"
    best_of_three "$release/ciso" 0 "$out/l9.cso" "$out/back.iso"
    d_s=$timed_seconds
    row "ciso 0 (decompress level 9)" "$d_s" "" "$timed_kib"
    peak=$(printf '%s\n' "$peak" "$timed_kib" | sort -n | tail -n 1)
  else
    timed "$release/ciso" 0 "$out/l9.cso" "$out/back.iso"
  fi
  same_as "$image" "$out/back.iso"
  rm -f "$out/l9.cso" "$out/back.iso"
}

bench_dax() {  # image, extras (yes/no)
  local image="$1" extras="$2"
  timed "$out/dax_reference" --threads="$threads" $(media_frames "$image") "$image" "$out/ref.dax"
  ref_s=$timed_seconds; ref_b=$(stat -c %s "$out/ref.dax")
  row "zlib 9 reference, $threads threads" "$ref_s" "$ref_b" "$timed_kib"
  rm -f "$out/ref.dax"
  timed "$release/mydax" -V -S -L9 "$image" "$out/l9.dax" "$out/l9.txt"
  l9_s=$timed_seconds; l9_b=$(stat -c %s "$out/l9.dax"); peak=$timed_kib
  row "mydax -V -S -L9, $threads threads" "$l9_s" "$l9_b" "$timed_kib" "$(ratio "$l9_s" "$ref_s") x zlib 9's time"
  if [ "$extras" = yes ]; then
    timed "$release/mydax" --threads=1 -V -S -L9 "$image" "$out/l9t1.dax"
    l9t1_s=$timed_seconds
    row "mydax -V -S -L9, 1 thread" "$l9t1_s" "$(stat -c %s "$out/l9t1.dax")" "$timed_kib"
    same_as "$out/l9.dax" "$out/l9t1.dax"
    rm -f "$out/l9t1.dax"
    timed "$release/mydax" --check "$out/l9.dax"
    v_s=$timed_seconds
    row "mydax --check (the verification pass)" "$v_s" "" "$timed_kib"
    timed "$release/mydax" -V -S -L1 "$image" "$out/l1.dax"
    row "mydax -V -S -L1" "$timed_seconds" "$(stat -c %s "$out/l1.dax")" "$timed_kib"
    peak=$(printf '%s\n' "$peak" "$timed_kib" | sort -n | tail -n 1)
    rm -f "$out/l1.dax"
    best_of_three "$release/mydax" -D "$out/l9.dax" "$out/back.iso"
    d_s=$timed_seconds
    row "mydax -D (decompress -L9)" "$d_s" "" "$timed_kib"
    peak=$(printf '%s\n' "$peak" "$timed_kib" | sort -n | tail -n 1)
    echo "  information file:"
    sed 's/^/    | /' "$out/l9.txt"
  else
    timed "$release/mydax" -D "$out/l9.dax" "$out/back.iso"
  fi
  same_as "$image" "$out/back.iso"
  rm -f "$out/l9.dax" "$out/l9.txt" "$out/back.iso"
}

image="$out/image.iso"
size=$(stat -c %s "$image")
echo "bench: image $image, $size bytes; $threads cores"
cat "$image" >/dev/null
best_of_three cp "$image" "$out/copy.iso"
cp_s=$timed_seconds
best_of_three sh -c 'cp "$1" "$2" && sync "$2"' sh "$image" "$out/copy.iso"
cps_s=$timed_seconds
rm -f "$out/copy.iso"
printf '  %-36s %7.2f s\n' "cp of the image" "$cp_s" "cp + sync" "$cps_s"

if want cso; then
  echo "CSO"
  bench_cso "$image" yes
  echo "  targets:"
  verdict "level 9 time $(ratio "$l9_s" "$ref_s") x zlib 9's on $threads threads (at most 1.25)" "$l9_s <= 1.25 * $ref_s"
  verdict "level 9 $(points "$ref_b" "$l9_b") points of the image smaller than zlib 9 (at least 0.6)" "($ref_b - $l9_b) >= 0.006 * $size"
  verdict "decompression $(ratio "$d_s" "$cp_s") x cp (at most 1.5)" "$d_s <= 1.5 * $cp_s"
  verdict "decompression $(ratio "$d_s" "$cps_s") x cp + sync (at most 1.5)" "$d_s <= 1.5 * $cps_s"
  verdict "verification $(percent "$v_s" "$l9_s") of level 9's time, included in it (at most 10 %)" "$v_s <= 0.1 * $l9_s"
  verdict "2 threads $(ratio "$l9t1_s" "$l9_s") x as fast as 1 at level 9 (at least 1.7)" "$l9t1_s >= 1.7 * $l9_s"
  verdict "peak memory $((peak / 1024)) MiB (under 64)" "$peak < 65536"
fi

if want dax; then
  echo "DAX"
  bench_dax "$image" yes
  echo "  targets:"
  verdict "-V -S -L9 time $(ratio "$l9_s" "$ref_s") x zlib 9's on $threads threads (at most 1.25)" "$l9_s <= 1.25 * $ref_s"
  verdict "-V -S -L9 $(points "$ref_b" "$l9_b") points of the image smaller than zlib 9 (at least 0.5)" "($ref_b - $l9_b) >= 0.005 * $size"
  verdict "decompression $(ratio "$d_s" "$cp_s") x cp (at most 1.5)" "$d_s <= 1.5 * $cp_s"
  verdict "decompression $(ratio "$d_s" "$cps_s") x cp + sync (at most 1.5)" "$d_s <= 1.5 * $cps_s"
  verdict "verification $(percent "$v_s" "$l9_s") of -L9's time, included in it (at most 10 %)" "$v_s <= 0.1 * $l9_s"
  verdict "2 threads $(ratio "$l9t1_s" "$l9_s") x as fast as 1 (at least 1.7)" "$l9t1_s >= 1.7 * $l9_s"
  verdict "peak memory $((peak / 1024)) MiB (under 64)" "$peak < 65536"
fi

image2="$out/image2.iso"
if want cso || want dax; then
  image="$image2"
  size=$(stat -c %s "$image")
  echo "bench: second image $image, $size bytes"
  cat "$image" >/dev/null
  if want cso; then
    echo "CSO"
    bench_cso "$image" no
    verdict "level 9 time $(ratio "$l9_s" "$ref_s") x zlib 9's (at most 1.25)" "$l9_s <= 1.25 * $ref_s"
  fi
  if want dax; then
    echo "DAX"
    bench_dax "$image" no
    verdict "-V -S -L9 time $(ratio "$l9_s" "$ref_s") x zlib 9's (at most 1.25)" "$l9_s <= 1.25 * $ref_s"
  fi
fi

if want slices; then
  kinds=()
  want cso && kinds+=(cso)
  want dax && kinds+=(dax)
  [ ${#kinds[@]} -gt 0 ] || kinds=(cso dax)
  bash bench/slices.sh "$out/image.iso" --threads="$threads" "${kinds[@]}"
  bash bench/slices.sh "$image2" --threads="$threads" "${kinds[@]}"
fi

if want wine; then
  echo "Windows build under wine"
  image="$out/image.iso"
  size=$(stat -c %s "$image")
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
  same_as "$image" "$out/wback.iso"
  rm -f "$out/w9.cso" "$out/wback.iso"
  timed wine "$wrelease/mydax.exe" -V -S -L9 "$wimage" "$wout\\w9.dax"
  row "mydax.exe -V -S -L9" "$timed_seconds" "$(stat -c %s "$out/w9.dax")" "$timed_kib"
  timed wine "$wrelease/mydax.exe" -D "$wout\\w9.dax" "$wout\\wback.iso"
  row "mydax.exe -D" "$timed_seconds" "" "$timed_kib"
  same_as "$image" "$out/wback.iso"
  rm -f "$out/w9.dax" "$out/wback.iso"
  echo "  round trips exact (peak memory is wine's whole process)"
fi
