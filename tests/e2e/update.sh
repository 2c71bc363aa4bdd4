#!/usr/bin/env bash
# The self-update of the real program, run as a copy in a run directory of
# its own against the demo sites in update mode. A signed new version is
# downloaded with its progress and countdown, put in place under the copy's
# name and started (it takes the single-program socket and leaves a marker),
# the copy's old file is removed and the program ends with exit code 0. A download with one flipped byte, or one without a
# signature, is refused: the new program never runs, the message appears and
# the Player window comes up. From a run folder the user cannot write (a
# package install) nothing is downloaded: the new version is told once, with
# the Player window shown, and not at the next start. The demo signs with
# the key pair this build made for itself.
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

# box_beside WINDOW...: sets box to the first other viewable window; false
# while there is none.
box_beside() {
  box=$(other_windows "$@" | head -n1)
  [[ -n $box ]]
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
[[ -x $RUN/xinglan && $(head -c 9 "$RUN/xinglan") == '#!/bin/sh' ]] ||
  fail "the new program is not under the program's name"
[[ $(ls -A "$RUN" | LC_ALL=C sort) == xinglan$'\n'"$MARKER" ]] || fail "left in the run directory: $(ls -A "$RUN")"
echo "updated under the program's name, new program started, old file removed"

for variant in flipped unsigned; do
  echo "== $variant download"
  restart_demo "--update-$variant"
  start_copy "$variant"
  if [[ $variant == flipped ]]; then
    update=$(e2e_find_window "$UPDATE" 60) || fail "no Update window"
  else
    # A notice that does not verify opens no Update window: its refusal
    # shows beside the Player window.
    update=$(e2e_find_window "$PLAYER" 60) || fail "no Player window"
  fi
  # The refusal's message box: a new window once the download is checked.
  e2e_wait_until 30 box_beside "$update" || fail "no message"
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
echo "== read-only run folder"
restart_demo --update
RUN=$E2E_TMP/readonly
mkdir -p "$RUN"
cp "$E2E_BUILD/bin/xinglan" "$RUN/xinglan"
told=$XDG_DATA_HOME/xinglan/update-told
played() { grep -qF "received $1" "$E2E_TMP/demo.log"; }
# run_readonly LINK: the copy started with LINK from a folder it cannot
# write. Root's privilege passes over mode bits, so the folder is a
# read-only bind mount in a mount namespace of the program's own; where
# namespaces are not allowed, its mode bits say so (the program honours them
# for root too).
run_readonly() {
  if unshare -m true 2>/dev/null; then
    setsid unshare -m --propagation private sh -c \
      'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && ! touch "$1/.probe" 2>/dev/null &&
       cd "$1" && exec ./xinglan "$2"' sh "$RUN" "$1" >"$E2E_TMP/app.log" 2>&1 &
  else
    chmod a-w "$RUN"
    (cd "$RUN" && exec setsid ./xinglan "$1" >"$E2E_TMP/app.log" 2>&1) &
  fi
  E2E_APP_PID=$!
}

link1="http://127.0.0.1:1/read-only/first.rmvb"
run_readonly "$link1"
player=$(e2e_find_window "$PLAYER" 60) || fail "no Player window: $(cat "$E2E_TMP/app.log")"
e2e_wait_until 60 box_beside "$player" || fail "the new version was not told"
e2e_viewable "$player" || fail "the Player window was hidden for the new version"
[[ $(cat "$told" 2>/dev/null) == 1.6 ]] || fail "the version told was not remembered"
[[ $(stat -c %a "$told") == 600 ]] || fail "the memory of the version told is open to others"
e2e_close_window "$box"
e2e_wait_until 60 played "$link1" || fail "the start-up did not go on after the message"
[[ -z $(other_windows "$player") ]] || fail "another window after the message"
if grep -q "the new program was asked for" "$E2E_TMP/demo.log"; then fail "a package install downloaded"; fi
cmp -s "$E2E_BUILD/bin/xinglan" "$RUN/xinglan" || fail "the program file changed"
[[ $(ls -A "$RUN") == xinglan ]] || fail "the run folder changed: $(ls -A "$RUN")"
e2e_close_window "$player"
e2e_wait_app 20
[[ $E2E_APP_RC == 0 ]] || fail "exit code $E2E_APP_RC after closing the Player window"

# The next start: the same version is not told again.
link2="http://127.0.0.1:1/read-only/second.rmvb"
run_readonly "$link2"
player=$(e2e_find_window "$PLAYER" 60) || fail "no Player window at the next start"
e2e_wait_until 60 played "$link2" || fail "the next start did not finish its start-up"
[[ -z $(other_windows "$player") ]] || fail "the same version was told again"
e2e_close_window "$player"
e2e_wait_app 20
[[ $E2E_APP_RC == 0 ]] || fail "exit code $E2E_APP_RC at the next start"
chmod u+w "$RUN"
echo "told once, nothing downloaded, start-up went on"
echo "PASS"
