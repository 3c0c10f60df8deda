#!/usr/bin/env bash
# Makes the second benchmark image build/bench/image2.iso (about 400 MB):
# a disc of a game that carries more scripts and code than the first
# (bench/make_image.sh), as an ISO 9660 image with PSP_GAME/USRDIR holding
#   ~230 MB of text: C and C++ headers, Python and Perl modules and the
#           documentation on this machine, packed into archive files of
#           16 MB, and a folder of scripts kept as small files;
#   ~130 MB of small executables and libraries (under 1 MB and 256 KB)
#           from this machine, each its own file, as a game's tools and
#           plug-ins are;
#    ~25 MB of incompressible video and audio, ~10 MB of zeros.
# Files are taken in path order, so the image is the same on the same
# machine. The image is generated, never committed. Pass --force to make it
# anew.
set -euo pipefail
export LC_ALL=C
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build/bench"
image="$out/image2.iso"
if [ -f "$image" ] && [ "${1:-}" != "--force" ]; then
  echo "$image exists (use --force to rebuild)" >&2
  exit 0
fi
command -v xorriso >/dev/null || { echo "make_text_image: xorriso is missing (scripts/setup.sh installs it)" >&2; exit 1; }

tree="$out/tree2"
rm -rf "$tree"
usrdir="$tree/PSP_GAME/USRDIR"
mkdir -p "$usrdir/DATA" "$usrdir/SCRIPT" "$usrdir/BIN" "$usrdir/MOVIE" "$usrdir/SOUND" "$tree/PSP_GAME/SYSDIR"

# Files under the given folders, "size path" lines in path order, of the
# names asked and none compressed or binary media.
listing() {  # find arguments after the folders: see the callers
  find "$@" -type f -printf '%s %p\n' 2>/dev/null | sort -k2
}

source "$root/bench/image_parts.sh"

# Copies the files listed on stdin into the folder $2, each as its own file
# named by its number, until $1 bytes.
loose() {
  local limit=$1 dir=$2 n=0 total=0 size path
  while read -r size path; do
    [ "$size" -gt 0 ] || continue
    cp "$path" "$dir/$(printf 'F%05d.DAT' "$n")" 2>/dev/null || continue
    n=$((n + 1))
    total=$((total + size))
    [ "$total" -lt "$limit" ] || break
  done
}

echo "make_text_image: headers, modules and documentation" >&2
listing /usr/include /usr/lib/python3 /usr/lib/python3.11 /usr/share/perl /usr/share/doc \
  -size -16M ! -name '*.gz' ! -name '*.xz' ! -name '*.bz2' ! -name '*.zst' ! -name '*.png' ! -name '*.jpg' \
  ! -name '*.gif' ! -name '*.pyc' | pack $((200 << 20)) TXT || true
echo "make_text_image: scripts as small files" >&2
listing /usr/lib/python3 /usr/share/perl5 /usr/share/perl -size -64k -name '*.p[ym]' | loose $((30 << 20)) "$usrdir/SCRIPT"

echo "make_text_image: small executables and libraries" >&2
{
  find /usr/bin /usr/sbin /usr/libexec -type f -size -1024k -printf '%s %p\n' 2>/dev/null
  find /usr/lib/x86_64-linux-gnu -type f -name '*.so*' -size -256k -printf '%s %p\n' 2>/dev/null
} | sort -k2 | while read -r size path; do
  # Executables and libraries only (ELF), not scripts.
  [ "$(head -c 4 "$path" 2>/dev/null | od -An -c | tr -d ' ')" = '177ELF' ] && echo "$size $path"
done | loose $((130 << 20)) "$usrdir/BIN"

echo "make_text_image: incompressible video and audio, zeros" >&2
noise $((15 << 20)) intro > "$usrdir/MOVIE/INTRO.PMF"
noise $((10 << 20)) theme > "$usrdir/SOUND/THEME.AT3"
head -c $((10 << 20)) /dev/zero > "$usrdir/DUMMY.DAT"
printf 'PSF benchmark image 2\n' > "$tree/PSP_GAME/PARAM.SFO"
printf 'QRVL-00002|0000000000000000|0001|G\n' > "$tree/UMD_DATA.BIN"

echo "make_text_image: writing the ISO 9660 image" >&2
write_image QUARVEL_BENCH2
