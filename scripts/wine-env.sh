# Sourced by the build and test scripts: a wine prefix of the project's own
# (made on first use), a persistent wine server, and an Xvfb display for the
# window tests (QUARVEL_SCREEN=WIDTHxHEIGHT, 1280x1024 unless set).
# quarvel_wine_start / quarvel_wine_stop; for scripts that look at the
# running window, quarvel_window_session (all of it at once, at the DPI
# QUARVEL_DPI if set), or quarvel_start_window / quarvel_wait_window, and
# quarvel_window_shot; for a window at another DPI, quarvel_dpi_prefix.

QUARVEL_ROOT="${QUARVEL_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
export WINEPREFIX="${WINEPREFIX:-$QUARVEL_ROOT/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

_quarvel_xvfb_pid=""

quarvel_wine_start() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  if [ -z "${DISPLAY:-}" ] || [ "${QUARVEL_OWN_DISPLAY:-1}" = 1 ]; then
    # A display number of our own, free of other X servers.
    local n=91
    while [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 "${QUARVEL_SCREEN:-1280x1024}x24" -nolisten tcp >/dev/null 2>&1 </dev/null &
    _quarvel_xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${n}" ] && break; sleep 0.1; done
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine: creating the prefix $WINEPREFIX (once)" >&2
    wineboot -i >/dev/null 2>&1 </dev/null || true
    # Let the server that wineboot started go away before we start ours.
    wineserver -w >/dev/null 2>&1 </dev/null || true
  fi
  # Keep one server and Wine's services alive for all test processes, with
  # their streams detached so that nothing holds ctest's output pipe open.
  # (A server that already runs for this prefix is used as it is.)
  wineserver -p >/dev/null 2>&1 </dev/null || {
    sleep 1
    wineserver -p >/dev/null 2>&1 </dev/null || true
  }
  wine cmd /c exit >/dev/null 2>&1 </dev/null || true
  quarvel_console_settings
}

# The consoles that the window opens for the converters: a face that holds
# Chinese, 12 pixels high, 72 columns in a window that shows all of them (a
# long path wraps instead of running off the window's right edge), 1000
# lines to scroll back. Wine 8's console gives every character one cell
# and, under a double-byte code page such as 936, makes the cell as wide as
# the face's widest glyph: in WenQuanYi Micro Hei Mono one and a half
# Chinese characters, 17 pixels at this size, so 72 columns fill a
# 1280-pixel screen. Chinese and Latin text both stand spaced out; no face
# here does better without changing the window's own fonts (WenQuanYi Zen
# Hei Mono gives cells of one Chinese character, but installing it makes it
# every Chinese fallback, the window's included).
quarvel_console_settings() {
  # (Asked of the running server: user.reg is written some time later.)
  wine reg query 'HKCU\Console' /v WindowSize 2>/dev/null </dev/null | grep -q '0x190048' && return 0
  local reg="$WINEPREFIX/quarvel-console.reg"
  cat >"$reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Console]
"FaceName"="WenQuanYi Micro Hei Mono"
"FontSize"=dword:000c0000
"ScreenBufferSize"=dword:03e80048
"WindowSize"=dword:00190048
REG
  wine reg import "$(winepath -w "$reg" 2>/dev/null)" >/dev/null 2>&1 </dev/null || true
  rm -f "$reg"
}

quarvel_wine_stop() {
  wineserver -k >/dev/null 2>&1 </dev/null || true
  if [ -n "$_quarvel_xvfb_pid" ]; then
    kill "$_quarvel_xvfb_pid" 2>/dev/null || true
    wait "$_quarvel_xvfb_pid" 2>/dev/null || true
    _quarvel_xvfb_pid=""
  fi
}

# Makes DIR a prefix of its own whose screen has DPI dots per inch
# (LogPixels): the project's prefix with its registry copied and its drive C
# shared, with a persistent server and wine's services started as
# quarvel_wine_start starts them. Run wine with WINEPREFIX=DIR; stop its
# server with WINEPREFIX=DIR wineserver -k when done.
quarvel_dpi_prefix() {
  local dpi="$1" dir="$2"
  mkdir -p "$dir"
  cp "$WINEPREFIX"/*.reg "$WINEPREFIX/.update-timestamp" "$dir/"
  cp -a "$WINEPREFIX/dosdevices" "$dir/"
  ln -sfn "$WINEPREFIX/drive_c" "$dir/drive_c"
  WINEPREFIX="$dir" wineserver -p >/dev/null 2>&1 </dev/null || true
  WINEPREFIX="$dir" wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    >/dev/null 2>&1 </dev/null
}

# Waits up to 30 s for the visible window titled "Quarvel" and prints its X
# window id; fails when it does not come.
quarvel_wait_window() {
  local w _
  for _ in $(seq 300); do
    w="$(xdotool search --onlyvisible --name '^Quarvel$' 2>/dev/null | head -n 1)"
    if [ -n "$w" ]; then
      echo "$w"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Starts Quarvel.exe from the release folder in the background, under code
# page 936, and waits for its window: QUARVEL_WINDOW is then the window's X
# id and QUARVEL_WINDOW_PID the starting process. Fails when the window does
# not come.
quarvel_start_window() {
  (cd "$QUARVEL_ROOT/build/windows/release" && LC_ALL=zh_CN.UTF-8 exec wine ./Quarvel.exe) </dev/null >/dev/null 2>&1 &
  QUARVEL_WINDOW_PID=$!
  QUARVEL_WINDOW="$(quarvel_wait_window)"
}

# Saves the screen's area of an X window as a picture: WINDOW OUT.png.
quarvel_window_shot() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xwd -root -silent | convert xwd:- -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$2"
}

# For scripts that look at the running window (scripts/screenshot.sh,
# bench/banner_cpu.sh): sets up, builds the Windows programs, starts wine on
# an Xvfb display of its own and Quarvel.exe on it (QUARVEL_WINDOW,
# QUARVEL_WINDOW_PID), and ends both when the script exits. NAME names the
# script in its message when the window does not come up.
quarvel_window_session() {
  local name="$1"
  bash "$QUARVEL_ROOT/scripts/setup.sh"
  bash "$QUARVEL_ROOT/scripts/build.sh" windows >/dev/null
  export QUARVEL_OWN_DISPLAY=1
  local dpi="${QUARVEL_DPI:-96}"
  # At another DPI: a screen as large as 1280 x 1024 pixels are at 96 DPI,
  # and a prefix of its own whose LogPixels is that DPI.
  if [ "$dpi" != 96 ]; then export QUARVEL_SCREEN="$((1280 * dpi / 96))x$((1024 * dpi / 96))"; fi
  quarvel_wine_start
  QUARVEL_WINDOW_PID=""
  _quarvel_project_prefix="$WINEPREFIX"
  _quarvel_dpi_prefix=""
  trap quarvel_window_session_end EXIT
  if [ "$dpi" != 96 ]; then
    _quarvel_dpi_prefix="$(mktemp -d "$QUARVEL_ROOT/build/wineprefix-$dpi.XXXXXX")"
    quarvel_dpi_prefix "$dpi" "$_quarvel_dpi_prefix"
    export WINEPREFIX="$_quarvel_dpi_prefix"
  fi
  quarvel_start_window || { echo "$name: the window did not come up" >&2; exit 1; }
}

quarvel_window_session_end() {
  if [ -n "${QUARVEL_WINDOW_PID:-}" ]; then kill "$QUARVEL_WINDOW_PID" 2>/dev/null || true; fi
  if [ -n "${_quarvel_dpi_prefix:-}" ]; then
    # The server saves the registry as it goes: let it end before the
    # prefix goes.
    wineserver -k >/dev/null 2>&1 </dev/null || true
    wineserver -w >/dev/null 2>&1 </dev/null || true
    rm -rf "$_quarvel_dpi_prefix"
    export WINEPREFIX="$_quarvel_project_prefix"
  fi
  quarvel_wine_stop
}
