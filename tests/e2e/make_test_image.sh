#!/usr/bin/env bash
# Makes a small ISO 9660 image like a disc of this kind: a PSP_GAME tree with
# compressible data, incompressible video (.PMF) and audio (.AT3) files, and a
# run of zeros. Usage: make_test_image.sh OUT.iso
set -euo pipefail
out="$1"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/PSP_GAME/USRDIR/MOVIE" "$stage/PSP_GAME/USRDIR/SOUND" "$stage/PSP_GAME/USRDIR/DATA"
# Fixed seeds so that every run converts the same image.
head -c 700001 <(openssl enc -aes-128-ctr -pass pass:quarvel-video -nosalt </dev/zero 2>/dev/null) \
  > "$stage/PSP_GAME/USRDIR/MOVIE/OPENING.PMF"
head -c 300003 <(openssl enc -aes-128-ctr -pass pass:quarvel-audio -nosalt </dev/zero 2>/dev/null) \
  > "$stage/PSP_GAME/USRDIR/SOUND/BGM.AT3"
for i in $(seq 1 40); do
  printf 'record %06d: the quick brown fox jumps over the lazy dog; level=%d\n' $(seq 1 400) "$i" 2>/dev/null \
    | head -c 30000 > "$stage/PSP_GAME/USRDIR/DATA/TEXT$i.BIN" || true
done
head -c 1048576 /dev/zero > "$stage/PSP_GAME/USRDIR/DATA/ZERO.BIN"
printf 'PARAM' > "$stage/PSP_GAME/PARAM.SFO"
xorriso -as mkisofs -quiet -o "$out" -V QUARVEL_E2E "$stage" 2>/dev/null
