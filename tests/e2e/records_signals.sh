#!/usr/bin/env bash
# The session ends under the program: SIGTERM (log-out, shut down) and SIGHUP
# (the terminal it was started from closed) end it as the Player window's
# close does. A line added by hand a moment before the signal is in the
# records file, and the exit code is 0. The first run starts with no data
# folder: the program makes it for nobody but the user (0700), and the new
# records file likewise (0600).
set -euo pipefail
source "$2/tests/e2e/support/e2e_lib.bash"
e2e_setup "$1" "$2"

records=$XDG_DATA_HOME/xinglan/lanrec记录.dcb
fail() { echo "FAIL: $*" >&2; ls -la "$(dirname "$records")" >&2 || true; exit 1; }

# add_by_hand TEXT: "播放记录", then "手动添加" from the records list's menu.
add_by_hand() {
  local player records_window
  player=$(e2e_find_window "星澜云点播1.5正式版" 60) || fail "no Player window"
  placed() { [[ $(e2e_window_geometry "$player") == "50 50 898 542" ]]; }
  e2e_wait_until 30 placed || fail "the Player window was not placed"
  # Clear of the screen's left edge, so the docked Records window is on it.
  xdotool windowmove "$player" 300 60
  moved() { [[ $(e2e_window_geometry "$player") != "50 50 898 542" ]]; }
  e2e_wait_until 20 moved || fail "the Player window did not move"
  xdotool mousemove --window "$player" 780 484 click 1
  records_window=$(e2e_find_window "电影预存+播放记录" 20) || fail "no Records window"
  e2e_add_record_by_hand "$player" "$records_window" "$1" || fail "the line could not be added by hand"
}

old=""
for signal in TERM HUP; do
  e2e_start_app
  add_by_hand "sig$signal----http://e2e.example/$signal.rmvb"
  # At once: the save a moment after each change may not have run yet.
  sent_at=$(date +%s%N)
  kill -s "$signal" "$E2E_APP_PID"
  e2e_wait_app 20
  [[ $E2E_APP_RC == 0 ]] || fail "exit code $E2E_APP_RC after SIG$signal"
  echo "SIG$signal to exit: $((($(date +%s%N) - sent_at) / 1000000)) ms"
  expected="sig$signal----http://e2e.example/$signal.rmvb"$'\r\n'"$old"
  [[ $(cat "$records"; echo .) == "$expected." ]] || { od -c "$records" | head >&2; fail "after SIG$signal the records file is not the added line above the old ones"; }
  old=$expected
done
[[ $(stat -c %a "$(dirname "$records")") == 700 ]] || fail "the data folder is not 0700"
[[ $(stat -c %a "$records") == 600 ]] || fail "the records file is not 0600"
echo "PASS"
