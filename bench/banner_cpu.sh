#!/usr/bin/env bash
# What the window costs while it just stands there: starts Quarvel.exe from
# the release folder under wine on an Xvfb display of its own and reads the
# process's CPU time (user + system, from /proc) over
#   - one full banner cycle (15 s: five lines, each a 1 s fade of 40 steps of
#     25 ms and a 2 s hold), and
#   - the holds alone (no fade running: the idle window),
# and from the two the CPU time of one fade step. wineserver's own CPU time
# over the cycle is shown beside it.
#
#   bash bench/banner_cpu.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
source scripts/wine-env.sh
quarvel_window_session banner_cpu
tick=$(getconf CLK_TCK)

cpu_ms() {  # pid: user + system CPU time in ms
  awk -v t="$tick" '{ print ($14 + $15) * 1000 / t }' "/proc/$1/stat"
}

pid="$(pgrep -x 'Quarvel.exe' | head -n 1)"
server="$(pgrep '^wineserver' | head -n 1)"
[ -n "$pid" ] || { echo "banner_cpu: Quarvel.exe did not start" >&2; exit 1; }
# Let start-up settle; line 1 started fading when the window was built.
sleep 3.5

# One full cycle, starting wherever the banner is.
c0=$(cpu_ms "$pid"); s0=$(cpu_ms "$server"); t0=$(date +%s.%N)
sleep 15
c1=$(cpu_ms "$pid"); s1=$(cpu_ms "$server"); t1=$(date +%s.%N)

# Holds only: a line starts every 3 s, its fade ends 1 s later. Find a line
# start by watching the CPU rise, then sample from 1.2 s to 2.8 s after it,
# five times.
idle_ms=0
idle_s=0
for _ in 1 2 3 4 5; do
  a=$(cpu_ms "$pid")
  while sleep 0.05; do
    b=$(cpu_ms "$pid")
    awk -v a="$a" -v b="$b" 'BEGIN { exit !(b - a >= 10) }' && break  # a fade is running
    a=$b
  done
  sleep 1.2
  h0=$(cpu_ms "$pid"); ht0=$(date +%s.%N)
  sleep 1.5
  h1=$(cpu_ms "$pid"); ht1=$(date +%s.%N)
  idle_ms=$(awk -v i="$idle_ms" -v a="$h0" -v b="$h1" 'BEGIN { print i + b - a }')
  idle_s=$(awk -v i="$idle_s" -v a="$ht0" -v b="$ht1" 'BEGIN { print i + b - a }')
done

awk -v c0="$c0" -v c1="$c1" -v s0="$s0" -v s1="$s1" -v t0="$t0" -v t1="$t1" \
    -v im="$idle_ms" -v is="$idle_s" 'BEGIN {
  wall = t1 - t0; cycle = c1 - c0; idle_rate = (is > 0 ? im / is : 0)
  steps = 5 * 40 * wall / 15
  per_step = (cycle - idle_rate * wall) / steps
  printf "banner_cpu: one cycle (%.1f s wall): Quarvel.exe %.0f ms CPU (%.2f %% of a core), wineserver %.0f ms\n", wall, cycle, 100 * cycle / (wall * 1000), s1 - s0
  printf "banner_cpu: idle window (holds, %.1f s): %.0f ms CPU, %.2f %% of a core\n", is, im, 100 * idle_rate / 1000
  printf "banner_cpu: one fade step: %.3f ms CPU\n", per_step
}'
