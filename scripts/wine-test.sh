#!/usr/bin/env bash
# ctest's runner for the Windows test programs: runs one under wine and
# passes on its output and exit status.
#
# A test program prints GoogleTest's banner before anything else, so a
# failure with no output at all means wine never got the program running
# (seen, rarely, with many wine processes starting at once). Such a start
# is tried again, at most twice, and the retry is reported in the output;
# a program that ran and failed is never run again.
out="$(mktemp)"
pid=""
trap 'rm -f "$out"' EXIT
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; exit 143' TERM INT

status=0
for attempt in 1 2 3; do
  wine "$@" >"$out" 2>&1 &
  pid=$!
  wait "$pid"
  status=$?
  pid=""
  if [ "$status" -eq 0 ] || [ -s "$out" ] || [ "$attempt" -eq 3 ]; then break; fi
  echo "wine-test: wine ended with status $status before the program printed anything; starting it again" >&2
done
cat "$out"
exit "$status"
