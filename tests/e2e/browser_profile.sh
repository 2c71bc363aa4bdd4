#!/usr/bin/env bash
# The browser remembers across runs: the first core's page sets a cookie and
# a local-storage value when a link is played, and the Player window is
# closed right after; at the next start the page finds both. The profile's
# folder, beside the records file, is the user's alone.
set -euo pipefail
source "$2/tests/e2e/support/e2e_lib.bash"
e2e_setup "$1" "$2"

profile=$XDG_DATA_HOME/xinglan/browser
link='magnet:?xt=urn:btih:e2e0000000000000000000000000000000c00c1e'

e2e_start_app
window=$(e2e_find_window "星澜云点播1.5正式版" 60) || { echo "FAIL: no Player window" >&2; exit 1; }
placed() { [[ $(e2e_window_geometry "$window") == "50 50 898 542" ]]; }
e2e_wait_until 30 placed || { echo "FAIL: the Player window was not placed" >&2; exit 1; }
# The link typed into the link box, then "播放".
xdotool mousemove --window "$window" 150 484 click 1
xdotool key ctrl+a
xdotool type --delay 10 "$link"
xdotool mousemove --window "$window" 352 484 click 1
# The page sets both just before it reports the link.
played() { grep -qF "core1 received $link" "$E2E_TMP/demo.log"; }
e2e_wait_until 60 played || { echo "FAIL: the core never received the link" >&2; exit 1; }
closed_at=$(date +%s%N)
e2e_close_window "$window"
e2e_wait_app 20
[[ $E2E_APP_RC == 0 ]] || { echo "FAIL: exit code $E2E_APP_RC after closing the Player window" >&2; exit 1; }
echo "close to exit: $((($(date +%s%N) - closed_at) / 1000000)) ms"

[[ -d $profile ]] || { echo "FAIL: no browser profile at $profile" >&2; exit 1; }
mode=$(stat -c %a "$profile")
[[ $mode == 700 ]] || { echo "FAIL: the profile's folder has mode $mode, not 700" >&2; exit 1; }

e2e_start_app
window=$(e2e_find_window "星澜云点播1.5正式版" 60) || { echo "FAIL: no Player window at the second start" >&2; exit 1; }
remembered() { grep -qF "core1-remembered received cookie=$link storage=$link" "$E2E_TMP/demo.log"; }
e2e_wait_until 60 remembered || {
  echo "FAIL: the page did not find its cookie and storage: $(grep remembered "$E2E_TMP/demo.log" || echo nothing)" >&2
  exit 1
}
e2e_close_window "$window"
e2e_wait_app 20
[[ $E2E_APP_RC == 0 ]] || { echo "FAIL: exit code $E2E_APP_RC after the second close" >&2; exit 1; }
echo "PASS"
