#!/usr/bin/env bash
# Quarvel.exe as a user meets it: a copy of the program in a folder of its
# own with stand-in converters beside it, started under wine with arguments
# (which it ignores), driven with X mouse clicks and typing through its real
# open and save dialogs, from the choice of a source to a started
# conversion, and closed with its exit button. Checks the command line the
# converter received and the exit code 0.
#
# Usage: quarvel_process_test.sh QUARVEL_EXE STAND_IN_DIR CLIENT_ORIGIN_EXE
# (WINEPREFIX and DISPLAY come from the test command; no window manager.)
set -euo pipefail
quarvel="$1"
stand_ins="$2"
client_origin="$3"
export LC_ALL=C  # English dialog titles, the code page 1252

work="$(mktemp -d /tmp/quarvel-window.XXXXXX)"
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "window_process: FAILED: $*" >&2
  exit 1
}
step() { echo "window_process: $*"; }

# Polls a command for up to SECONDS.
wait_for() {
  local seconds="$1" what="$2"
  shift 2
  local i
  for ((i = 0; i < seconds * 10; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for $what"
}

visible_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
window_shown() { [ -n "$(visible_window "$1")" ]; }
window_gone() { [ -z "$(visible_window "$1")" ]; }
file_exists() { [ -s "$1" ]; }
process_ended() { ! kill -0 "$pid" 2>/dev/null; }

# A left click at a place in the client area of the window titled "Quarvel"
# (its skinned frame and title bar lie around it); pressed and released with
# pauses, as a click right after another window closed can be lost.
click() {
  local origin
  origin="$(wine "$client_origin" Quarvel </dev/null | tr -d "\r")" || fail "the window is gone"
  xdotool mousemove $(( ${origin% *} + $2 )) $(( ${origin#* } + $3 ))
  sleep 0.3
  xdotool mousedown 1
  sleep 0.15
  xdotool mouseup 1
  sleep 0.3
}

# Clicks until the effect shows, at most three times.
click_until() {
  local window="$1" x="$2" y="$3" what="$4"
  shift 4
  local attempt i
  for attempt in 1 2 3; do
    click "$window" "$x" "$y"
    for ((i = 0; i < 50; i++)); do
      if "$@"; then return 0; fi
      sleep 0.1
    done
  done
  fail "no $what after three clicks"
}

# Types a full path into the file dialog that has just opened and confirms.
answer_dialog() {
  local title="$1" path="$2"
  sleep 0.5
  xdotool type --delay 15 "$path"
  sleep 0.2
  xdotool key Return
  wait_for 30 "the $title dialog to close" window_gone "^$title\$"
}

mkdir -p "$work/app" "$work/Disc Images" "$work/out"
cp "$quarvel" "$work/app/Quarvel.exe"
cp "$stand_ins/ciso.exe" "$stand_ins/mydax.exe" "$work/app/"
printf 'source image' > "$work/Disc Images/Disc One.iso"
source_w="$(winepath -w "$work/Disc Images/Disc One.iso")"
target_w="$(winepath -w "$work/out")\\Converted.cso"

(cd "$work/app" && exec wine ./Quarvel.exe /ignored "second argument") </dev/null &
pid=$!
wait_for 60 "the window" window_shown '^Quarvel$'
main="$(visible_window '^Quarvel$')"
step "window up"

# Places in the client area: the centres of BitBtn1, BitBtn2, BitBtn3 and
# Button1.
click_until "$main" 368 236 "open dialog" window_shown '^Open$'
answer_dialog Open "$source_w"
step "source chosen: $source_w"

click_until "$main" 368 268 "save dialog" window_shown '^Save As$'
answer_dialog "Save As" "$target_w"
step "target chosen: $target_w"

click_until "$main" 269 308 "converter started" file_exists "$work/app/ciso.args"
expected="ciso 9 \"$source_w\" \"$target_w\""
actual="$(tr -d '\r' <"$work/app/ciso.args")"
[ "$actual" = "$expected" ] || fail "ciso was started as [$actual], expected [$expected]"
[ ! -e "$work/app/mydax.args" ] || fail "mydax was started too"
step "converter started as: $actual"

click_until "$main" 357 308 "end of the program" process_ended
set +e
wait "$pid"
code=$?
set -e
pid=""
[ "$code" -eq 0 ] || fail "Quarvel.exe ended with exit code $code"
step "closed with exit code 0"
echo "window_process: 1 passed, 0 failed"
