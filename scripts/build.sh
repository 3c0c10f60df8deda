#!/usr/bin/env bash
# Configures and builds one of the three configurations, whole or only the
# targets named after it (build.sh windows Quarvel ciso mydax):
#   native   the machine's g++: conversion rules, converters, their tests
#   asan     the same under AddressSanitizer and UndefinedBehaviorSanitizer
#   windows  MinGW-w64 cross build: Quarvel.exe, ciso.exe, mydax.exe, tests
#   fuzz     clang with libFuzzer: the converters' fuzz targets (tools/fuzz,
#            target quarvel_fuzz; tools/fuzz/run.sh runs them)
# Build folders: build/<name>. The Windows programs land in build/windows/release.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
config="${1:?usage: build.sh native|asan|windows|fuzz [TARGET...]}"
shift
targets=()
for t in "$@"; do targets+=(--target "$t"); done
jobs="${QUARVEL_JOBS:-$(nproc)}"
# QUARVEL_BUILD_TAG keeps parallel work in separate folders (build/TAG-native).
dir="$root/build/${QUARVEL_BUILD_TAG:+$QUARVEL_BUILD_TAG-}$config"
case "$config" in
  native)  args=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan)    args=(-DCMAKE_BUILD_TYPE=Debug -DQUARVEL_SANITIZE=ON) ;;
  windows) args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake") ;;
  fuzz)    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "build.sh: unknown configuration '$config'" >&2; exit 2 ;;
esac
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$dir" "${args[@]}" >/dev/null
fi
cmake --build "$dir" -j "$jobs" "${targets[@]}"
