#!/usr/bin/env bash
# The self-update of the real program, run as a copy in a run directory of
# its own against the demo sites in update mode. A signed new version is
# downloaded with its progress and countdown, put beside the copy and
# started (it leaves a marker), the copy's file is removed and the program
# ends with exit code 0. A download with one flipped byte, or one without a
# signature, is refused: the new program never runs, the message appears and
# the Player window comes up. The demo signs with the key pair this build
# made for itself.
set -euo pipefail
source "$2/tests/e2e/support/e2e_lib.bash"
e2e_setup "$1" "$2"
# Xvfb resets when its last client leaves, and a program started at that
# moment finds no display: one client stays connected throughout (it ends
# with the display).
xprop -root -spy >/dev/null 2>&1 &

PLAYER="星澜云点播1.5正式版"
UPDATE="发现新版本，正在自动更新……"
MARKER=xinglan-demo-1.6-started

restart_demo() {
  kill -TERM "$E2E_DEMO_PID" 2>/dev/null || true
  wait "$E2E_DEMO_PID" 2>/dev/null || true
  e2e_start_demo "$1"
}

# start_copy NAME: a copy of the program in run directory NAME, started.
start_copy() {
  RUN=$E2E_TMP/$1
  mkdir -p "$RUN"
  cp "$E2E_BUILD/bin/xinglan" "$RUN/xinglan"
  (cd "$RUN" && setsid ./xinglan >"$E2E_TMP/app.log" 2>&1) &
  E2E_APP_PID=$!
}

# The ids of viewable windows other than the given ones.
other_windows() {
  local id
  for id in $(e2e_clients); do
    [[ " $* " == *" $id "* ]] && continue
    e2e_viewable "$id" && echo "$id"
  done
  return 0
}

fail() { echo "FAIL: $*" >&2; exit 1; }

echo "== signed update"
restart_demo --update
start_copy signed
update=$(e2e_find_window "$UPDATE" 60) || fail "no Update window"
player=$(e2e_window_titled "$PLAYER" || true)
[[ -z $player ]] || fail "the Player window stayed visible during the update"

# Within the countdown the bar is full and green (near its right end: green
# there only once it is full): taken as soon as it is, or
# failed when the window goes away first.
mkdir -p "$1/artifacts"
shot=$1/artifacts/update_window.png
bar_full_green() {
  e2e_viewable "$update" || fail "the Update window went away before the bar was full"
  import -window "$update" "$shot" 2>/dev/null || return 1
  rgb=$(convert "$shot" -format "%[fx:int(255*p{280,14}.r)],%[fx:int(255*p{280,14}.g)],%[fx:int(255*p{280,14}.b)]" info:)
  IFS=, read -r r g b <<<"$rgb"
  ((r < 60 && g > 200 && b < 60))
}
e2e_wait_until 60 bar_full_green || fail "progress bar not full green: $rgb"

e2e_wait_app 30
[[ $E2E_APP_RC == 0 ]] || fail "exit code $E2E_APP_RC after the update"
e2e_wait_until 10 test -e "$RUN/$MARKER" || fail "the new program never ran"
[[ -x $RUN/xinglan-1.6 ]] || fail "the new program is not in the run directory"
[[ ! -e $RUN/xinglan ]] || fail "the old program file is still there"
echo "updated, new program started, old file removed"

for variant in flipped unsigned; do
  echo "== $variant download"
  restart_demo "--update-$variant"
  start_copy "$variant"
  update=$(e2e_find_window "$UPDATE" 60) || fail "no Update window"
  # The refusal's message box: a new window once the download is checked.
  box=""
  for ((i = 0; i < 300; i++)); do
    box=$(other_windows "$update" | head -n1)
    [[ -n $box ]] && break
    sleep 0.1
  done
  [[ -n $box ]] || fail "no message"
  e2e_close_window "$box"
  # The Player window comes back only once the update has ended.
  player=$(e2e_find_window "$PLAYER" 30) || fail "the Player window did not come back"
  [[ ! -e $RUN/$MARKER ]] || fail "the refused program ran"
  [[ ! -e $RUN/xinglan-1.6 ]] || fail "the refused program was installed"
  cmp -s "$E2E_BUILD/bin/xinglan" "$RUN/xinglan" || fail "the program file changed"
  e2e_close_window "$player"
  e2e_wait_app 20
  [[ $E2E_APP_RC == 0 ]] || fail "exit code $E2E_APP_RC after closing the Player window"
  echo "refused, start-up went on"
done
echo "PASS"
