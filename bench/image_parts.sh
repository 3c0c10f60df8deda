# What the benchmark image generators share (sourced by make_image.sh and
# make_text_image.sh): packing files into archives, pseudo-random noise,
# and writing the ISO 9660 image. They set usrdir, tree and image first.

# Packs the files listed on stdin ("size path" lines) into
# DATA/<prefix>NNN.BIN of 16 MB each, taking files until $1 bytes.
pack() {
  local limit=$1 prefix=$2
  # cat ends on a broken pipe once head has enough: not a failure here.
  set +o pipefail
  awk -v limit="$limit" '$1 > 0 { print substr($0, index($0, " ") + 1); total += $1; if (total >= limit) exit }' |
    tr '\n' '\0' | xargs -0 cat 2>/dev/null | head -c "$limit" |
    split -b 16M -d -a 3 --additional-suffix=.BIN - "$usrdir/DATA/$prefix"
  set -o pipefail
}

# $1 bytes of a fixed pseudo-random stream named by $2: stands for video
# and audio, which do not compress.
noise() {
  set +o pipefail
  openssl enc -aes-128-ctr -nosalt -pbkdf2 -iter 1 -pass "pass:$2" -in /dev/zero 2>/dev/null | head -c "$1"
  set -o pipefail
}

# Writes the tree as the ISO 9660 image with the volume name $1.
write_image() {
  rm -f "$image"
  xorriso -as mkisofs -quiet -iso-level 3 -V "$1" -o "$image" "$tree" >/dev/null 2>&1
  rm -rf "$tree"
  ls -l "$image" >&2
}
