# Shared steps of the end-to-end tests (sourced, not a test itself).
# The program is built with the demo site profile, so its sites are the demo
# server on the fixed demo ports of 127.0.0.1; tests that use those ports take
# a lock so they run one at a time, across build trees too.

source "$(dirname "${BASH_SOURCE[0]}")/../../support/wm.bash"

E2E_DEMO_BASE_PORT=18480
E2E_LOCK_FILE=${TMPDIR:-/tmp}/xinglan-demo-ports.lock

# e2e_setup BUILD_DIR SOURCE_DIR: temporary home, lock, display, demo sites.
e2e_setup() {
  E2E_BUILD=$1
  E2E_SOURCE=$2
  E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/xinglan-e2e.XXXXXX")
  E2E_DEMO_PID=""
  E2E_XVFB_PID=""
  E2E_APP_PID=""
  trap e2e_teardown EXIT

  # The program's own data (records file, browser data) goes to a fresh place.
  export HOME=$E2E_TMP/home XDG_DATA_HOME=$E2E_TMP/data XDG_CACHE_HOME=$E2E_TMP/cache \
         XDG_CONFIG_HOME=$E2E_TMP/config XDG_RUNTIME_DIR=$E2E_TMP/runtime
  mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  if [[ $(id -u) -eq 0 ]]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
  export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu --disable-background-networking --disable-component-update}"
  unset QT_QPA_PLATFORM

  exec 9>"$E2E_LOCK_FILE"
  flock -w 280 9 || { echo "e2e: demo ports stayed locked" >&2; exit 1; }

  # A display of our own, so screenshots show only this program.
  local displayfile=$E2E_TMP/display
  Xvfb -displayfd 8 -screen 0 1280x1024x24 -nolisten tcp -noreset 8>"$displayfile" 2>"$E2E_TMP/xvfb.log" &
  E2E_XVFB_PID=$!
  local i
  for ((i = 0; i < 100; i++)); do [[ -s $displayfile ]] && break; sleep 0.1; done
  [[ -s $displayfile ]] || { echo "e2e: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(tr -d '\n' <"$displayfile")"
  # Users have a window manager that frames every window.
  wm_start || { echo "e2e: no window manager" >&2; exit 1; }

  e2e_start_demo
}

# e2e_start_demo [FLAG...]: the demo sites on the fixed ports, with the given
# flags, once they say they are serving.
e2e_start_demo() {
  "$E2E_BUILD/bin/xinglan-demo-sites" "$E2E_DEMO_BASE_PORT" "$@" 2>"$E2E_TMP/demo.log" &
  E2E_DEMO_PID=$!
  local i
  for ((i = 0; i < 300; i++)); do
    grep -q "serving" "$E2E_TMP/demo.log" 2>/dev/null && return 0
    kill -0 "$E2E_DEMO_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "e2e: the demo sites did not start" >&2
  cat "$E2E_TMP/demo.log" >&2
  exit 1
}

# e2e_start_app [PROGRAM]: runs the program (the build's by default) in a
# session of its own (its browser processes included), so the test can check
# that nothing of it is left.
e2e_start_app() {
  setsid "${1:-$E2E_BUILD/bin/xinglan}" >"$E2E_TMP/app.log" 2>&1 &
  E2E_APP_PID=$!
}

# e2e_clients: the ids of the windows the window manager manages, mapped or not.
e2e_clients() {
  xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-f]*' || true
}

# e2e_viewable ID: the window is mapped and shown.
e2e_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q "IsViewable"; }

# e2e_title ID: the window's caption (UTF-8).
e2e_title() {
  xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}

# e2e_window_titled TITLE: prints the id of the viewable window titled TITLE.
e2e_window_titled() {
  local id
  for id in $(e2e_clients); do
    if [[ $(e2e_title "$id") == "$1" ]] && e2e_viewable "$id"; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

# e2e_find_window TITLE [TIMEOUT_S]: waits for and prints the id of the
# viewable top-level window titled TITLE.
e2e_find_window() {
  local title=$1 timeout=${2:-30} i
  for ((i = 0; i < timeout * 20; i++)); do
    e2e_window_titled "$title" && return 0
    sleep 0.05
  done
  return 1
}

# e2e_wait_until TIMEOUT_S COMMAND...: polls until COMMAND succeeds; fails
# when it has not within TIMEOUT_S seconds.
e2e_wait_until() {
  local timeout=$1 i
  shift
  for ((i = 0; i < timeout * 20; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  "$@"
}

# e2e_luma FILE X Y: the grey level (0-255) of one pixel of a picture.
e2e_luma() { convert "$1" -colorspace Gray -format "%[fx:int(255*p{$2,$3})]" info:; }

# e2e_window_geometry ID: prints "X Y W H" of the window's outer frame as the
# window manager placed it.
e2e_window_geometry() {
  local frame=$1 parent
  # Walk up to the child of the root: the window manager's frame.
  while parent=$(xwininfo -children -id "$frame" 2>/dev/null | awk '/Parent window id:/ {print $4}') &&
        [[ -n $parent ]] && ! xwininfo -id "$parent" 2>/dev/null | grep -q '(the root window)'; do
    frame=$parent
  done
  xwininfo -id "$frame" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
                              /^ +Width:/ {w=$2} /^ +Height:/ {h=$2} END {print x, y, w, h}'
}

# e2e_close_window ID: what the close button of a window manager does.
e2e_close_window() { python3 "$E2E_SOURCE/tests/e2e/support/x11_close.py" "$1"; }

# e2e_wait_app TIMEOUT_S: waits for the program to end and sets E2E_APP_RC
# to its exit code ("timeout" when it did not end). Not for $(...): only this
# shell can collect its child's exit code.
e2e_wait_app() {
  local timeout=$1 i
  E2E_APP_RC=timeout
  for ((i = 0; i < timeout * 10; i++)); do
    if ! kill -0 "$E2E_APP_PID" 2>/dev/null; then
      E2E_APP_RC=0
      wait "$E2E_APP_PID" || E2E_APP_RC=$?
      E2E_APP_PID=""
      return 0
    fi
    sleep 0.1
  done
}

# e2e_add_record_by_hand PLAYER RECORDS_WINDOW TEXT: "手动添加" from the
# records list's popup menu (Up from no item picks the last item, a second Up
# the one above it), TEXT typed into the input box and accepted. The menu is
# a window of its own, not framed by the manager. False, with the reason on
# stderr, when a step did not come.
e2e_add_record_by_hand() {
  local player=$1 records_window=$2 text=$3 before dialog=""
  _e2e_viewable_count() { xwininfo -root -children | awk '/^ +0x/ {print $1}' | while read -r id; do
    e2e_viewable "$id" && echo "$id"; done | wc -l; }
  before=$(_e2e_viewable_count)
  xdotool mousemove --window "$records_window" 40 300 click 3
  _e2e_menu_open() { (($(_e2e_viewable_count) > before)); }
  e2e_wait_until 20 _e2e_menu_open || { echo "the popup menu did not open" >&2; return 1; }
  xdotool key Up Up Return
  _e2e_input_box() {
    local id
    for id in $(e2e_clients); do
      [[ $id == "$player" || $id == "$records_window" ]] && continue
      e2e_viewable "$id" && dialog=$id && return 0
    done
    return 1
  }
  e2e_wait_until 20 _e2e_input_box || { echo "the input box did not open" >&2; return 1; }
  # Typed into the box that has the keyboard focus.
  _e2e_focused() { [[ $(printf '0x%x' "$(xdotool getwindowfocus)") == "$dialog" ]]; }
  e2e_wait_until 20 _e2e_focused || { echo "the input box has no keyboard focus" >&2; return 1; }
  xdotool type --delay 20 "$text"
  xdotool key Return
  _e2e_closed() { ! e2e_viewable "$dialog"; }
  e2e_wait_until 20 _e2e_closed || { echo "the input box stayed open" >&2; return 1; }
}

e2e_teardown() {
  local status=$?
  if [[ -n ${E2E_APP_PID:-} ]]; then kill -KILL -- "-$E2E_APP_PID" 2>/dev/null || true; fi
  if [[ -n ${E2E_DEMO_PID:-} ]]; then kill -TERM "$E2E_DEMO_PID" 2>/dev/null || true; wait "$E2E_DEMO_PID" 2>/dev/null || true; fi
  wm_stop
  if [[ -n ${E2E_XVFB_PID:-} ]]; then kill -TERM "$E2E_XVFB_PID" 2>/dev/null || true; wait "$E2E_XVFB_PID" 2>/dev/null || true; fi
  if [[ $status -ne 0 && -n ${E2E_TMP:-} ]]; then
    echo "--- program output" >&2; cat "$E2E_TMP/app.log" 2>/dev/null | tail -n 40 >&2 || true
  fi
  rm -rf "${E2E_TMP:?}"
  exit $status
}
