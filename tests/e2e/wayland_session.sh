#!/usr/bin/env bash
# On a Wayland session the program runs through XWayland: with the session's
# variables set, Qt is never asked for its Wayland platform (left to itself
# it tries that first and says so), the Player window comes up on the X
# display where it places itself, and closing it ends the program with exit
# code 0.
set -euo pipefail
source "$2/tests/e2e/support/e2e_lib.bash"
e2e_setup "$1" "$2"

fail() { echo "FAIL: $*" >&2; exit 1; }
export XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-xinglan-none
e2e_start_app
window=$(e2e_find_window "星澜云点播1.5正式版" 60) || fail "no Player window on the X display: $(cat "$E2E_TMP/app.log")"
at_place() { [[ $(e2e_window_geometry "$window") == "50 50 898 542" ]]; }
e2e_wait_until 30 at_place || fail "the Player window is at $(e2e_window_geometry "$window")"
e2e_close_window "$window"
e2e_wait_app 20
[[ $E2E_APP_RC == 0 ]] || fail "exit code $E2E_APP_RC"
if grep -i "wayland" "$E2E_TMP/app.log"; then fail "Qt was asked for its Wayland platform"; fi
echo "PASS"
