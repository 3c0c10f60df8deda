#!/usr/bin/env bash
# Makes the benchmark image build/bench/image.iso (about 600 MB), laid out
# like a game disc: an ISO 9660 image with PSP_GAME/USRDIR holding
#   ~450 MB of compressible data: libraries and text from this machine's /usr,
#           packed into archive files of 16 MB as games do,
#   ~100 MB of incompressible video (.PMF) and audio (.AT3): a fixed
#           pseudo-random stream,
#    ~50 MB of zeros (a padding file).
# The image is generated, never committed. Pass --force to make it anew.
set -euo pipefail
export LC_ALL=C
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build/bench"
image="$out/image.iso"
if [ -f "$image" ] && [ "${1:-}" != "--force" ]; then
  echo "$image exists (use --force to rebuild)" >&2
  exit 0
fi
command -v xorriso >/dev/null || { echo "make_image: xorriso is missing (scripts/setup.sh installs it)" >&2; exit 1; }

tree="$out/tree"
rm -rf "$tree"
usrdir="$tree/PSP_GAME/USRDIR"
mkdir -p "$usrdir/DATA" "$usrdir/MOVIE" "$usrdir/SOUND" "$tree/PSP_GAME/SYSDIR"

source "$root/bench/image_parts.sh"

echo "make_image: libraries and text from /usr" >&2
find /usr/lib/x86_64-linux-gnu -type f -name '*.so*' -size -64M -printf '%s %p\n' 2>/dev/null |
  LC_ALL=C sort -k2 | pack $((300 << 20)) LIB || true
find /usr/share -type f -size -16M \
  ! -name '*.gz' ! -name '*.xz' ! -name '*.bz2' ! -name '*.zst' ! -name '*.zip' ! -name '*.jar' \
  ! -name '*.png' ! -name '*.jpg' ! -name '*.gif' ! -name '*.svgz' ! -name '*.ttf' ! -name '*.ttc' \
  ! -name '*.otf' ! -name '*.mo' -printf '%s %p\n' 2>/dev/null | LC_ALL=C sort -k2 | pack $((150 << 20)) TXT || true

echo "make_image: incompressible video and audio" >&2
noise $((40 << 20)) opening > "$usrdir/MOVIE/OPENING.PMF"
noise $((30 << 20)) ending > "$usrdir/MOVIE/ENDING.PMF"
for i in 1 2 3; do noise $((10 << 20)) "bgm$i" > "$usrdir/SOUND/BGM0$i.AT3"; done

echo "make_image: zeros" >&2
head -c $((50 << 20)) /dev/zero > "$usrdir/DUMMY.DAT"
printf 'PSF benchmark image\n' > "$tree/PSP_GAME/PARAM.SFO"
printf 'QRVL-00000|0000000000000000|0001|G\n' > "$tree/UMD_DATA.BIN"

echo "make_image: writing the ISO 9660 image" >&2
write_image QUARVEL_BENCH
