#!/usr/bin/env bash
# Builds the libFuzzer targets (tools/fuzz/*_fuzz.cpp) natively with clang in
# build/[TAG-]fuzz (scripts/build.sh fuzz) and runs each for a few seconds
# (QUARVEL_FUZZ_SECONDS, default 5), starting from tools/fuzz/seeds/<name>/
# when it exists. A crash leaves its input in the build folder and fails the
# run.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
dir="$root/build/${QUARVEL_BUILD_TAG:+$QUARVEL_BUILD_TAG-}fuzz"
seconds="${QUARVEL_FUZZ_SECONDS:-5}"
bash "$root/scripts/build.sh" fuzz quarvel_fuzz >/dev/null

status=0
for bin in "$dir"/tools/fuzz/*_fuzz; do
  [ -x "$bin" ] || continue
  name="$(basename "$bin")"
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$root/tools/fuzz/seeds/$name" ] && seeds=("$root/tools/fuzz/seeds/$name")
  echo "== fuzz: $name, $seconds s" >&2
  if ! "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 -artifact_prefix="$dir/$name-" \
      "$corpus" "${seeds[@]}" >"$dir/$name.log" 2>&1; then
    tail -n 40 "$dir/$name.log" >&2
    status=1
  else
    grep -E "^Done|DONE" "$dir/$name.log" | tail -n 1 >&2 || true
  fi
done
exit $status
