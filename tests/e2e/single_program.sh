#!/usr/bin/env bash
# One program per user, and links from outside. A second start with a link
# hands it to the running program and ends with exit code 0: one Player
# window, the link played by the first program, the records file untouched.
# A second start without a link ends the same way and brings the running
# program's Player window back from the task bar. After the program is
# killed its socket is left behind; the next start runs all the same and
# plays the link of its command line once start-up is done, and closing it
# keeps every record. A second process on the socket: a connection gives one
# link at most and is then closed, an idle one is dropped after 5 s, and a
# copy that has stopped answering (its backlog full) keeps its socket: a new
# start ends instead of taking it.
set -euo pipefail
source "$2/tests/e2e/support/e2e_lib.bash"
e2e_setup "$1" "$2"

fail() { echo "FAIL: $*" >&2; exit 1; }
CAPTION="星澜云点播1.5正式版"
program=$E2E_BUILD/bin/xinglan
socket=$XDG_RUNTIME_DIR/xinglan-$(id -u).socket

records_dir=$XDG_DATA_HOME/xinglan
records=$records_dir/lanrec记录.dcb
mkdir -p "$records_dir"
printf 'a----http://127.0.0.1:1/a.mp4\r\nb----ftp://127.0.0.1:1/b.rmvb\r\n' >"$records"
cp "$records" "$E2E_TMP/records.before"
records_intact() { cmp -s "$records" "$E2E_TMP/records.before"; }

# played LINK: a core page of the demo sites was asked to play LINK.
played() { grep -qF "received $1" "$E2E_TMP/demo.log"; }
# player_windows: how many windows, mapped or not, carry the Player caption.
player_windows() {
  local id n=0
  for id in $(e2e_clients); do [[ $(e2e_title "$id") == "$CAPTION" ]] && n=$((n + 1)); done
  echo "$n"
}

e2e_start_app
first=$(e2e_find_window "$CAPTION" 60) || fail "no Player window"
e2e_wait_until 30 test -S "$socket" || fail "the program does not listen on $socket"
[[ $(stat -c %a "$XDG_RUNTIME_DIR") == 700 ]] || fail "the runtime folder is open to others"

link1="http://127.0.0.1:1/second start/a \"b\"; c.rmvb"
rc=0
timeout 60 "$program" "$link1" >"$E2E_TMP/second.log" 2>&1 || rc=$?
[[ $rc == 0 ]] || fail "the second start ended with $rc: $(cat "$E2E_TMP/second.log")"
records_intact || fail "the second start changed the records file"
e2e_wait_until 60 played "$link1" || fail "the running program did not play the handed link"
[[ $(player_windows) == 1 ]] || fail "$(player_windows) Player windows after the second start"

# One connection, two links: the first is taken, then the connection ends.
link3="http://127.0.0.1:1/one connection/first.rmvb"
link4="http://127.0.0.1:1/one connection/second.rmvb"
sock() { python3 "$E2E_SOURCE/tests/e2e/support/local_socket.py" "$@"; }
answer=$(sock send "$socket" "$link3\n$link4\n")
[[ $answer == $'taken\nclosed after '* ]] || fail "two links in one connection were answered: $answer"
e2e_wait_until 60 played "$link3" || fail "the first link of the connection was not played"

# A connection that sends nothing is dropped after 5 s.
answer=$(sock send "$socket" "")
[[ $answer =~ ^closed\ after\ ([0-9]+)\. ]] || fail "an idle connection stayed: $answer"
((BASH_REMATCH[1] >= 4)) || fail "an idle connection was dropped too soon: $answer"

# A start without a link brings the minimized Player window back.
xdotool windowminimize "$first"
hidden() { ! e2e_viewable "$first"; }
e2e_wait_until 20 hidden || fail "the Player window could not be minimized"
rc=0
timeout 60 "$program" >"$E2E_TMP/third.log" 2>&1 || rc=$?
[[ $rc == 0 ]] || fail "a start without a link ended with $rc"
e2e_wait_until 20 e2e_viewable "$first" || fail "the Player window was not brought back"
[[ $(player_windows) == 1 ]] || fail "$(player_windows) Player windows after a start without a link"

# Killed: nothing removes its socket.
kill -KILL -- "-$E2E_APP_PID"
e2e_wait_app 20
[[ $E2E_APP_RC != timeout ]] || fail "the killed program did not end"
[[ -S $socket ]] || fail "no socket was left behind, so there is nothing stale to test"
records_intact || fail "the records file changed"

link2="http://127.0.0.1:1/after the kill.rmvb"
setsid "$program" "$link2" >"$E2E_TMP/app.log" 2>&1 &
E2E_APP_PID=$!
window=$(e2e_find_window "$CAPTION" 60) || fail "the stale socket kept the program from starting"
e2e_wait_until 60 played "$link2" || fail "the link of the command line was not played"

e2e_close_window "$window"
e2e_wait_app 20
[[ $E2E_APP_RC == 0 ]] || fail "exit code $E2E_APP_RC after closing the Player window"
records_intact || fail "records lost: $(od -c "$records" | head)"
played "$link4" && fail "the second link of one connection was played"

# A copy that no longer accepts: its socket stays, the new start ends.
# (The closed program ended at once, leaving its socket: a stale one.)
rm -f "$socket"
# Not holding the demo ports' lock, and gone with the test whatever happens.
python3 "$E2E_SOURCE/tests/e2e/support/local_socket.py" hung "$socket" "$E2E_TMP/hung.ready" 9>&- &
hung_pid=$!
trap 'status=$?; kill "$hung_pid" 2>/dev/null; (exit $status); e2e_teardown' EXIT
e2e_wait_until 20 test -s "$E2E_TMP/hung.ready" || fail "the stand-in copy did not listen"
[[ $(cat "$E2E_TMP/hung.ready") == full ]] || fail "the stand-in copy's backlog is not full"
inode=$(stat -c %i "$socket")
rc=0
timeout 60 "$program" >"$E2E_TMP/hung-start.log" 2>&1 || rc=$?
[[ $rc == 1 ]] || fail "a start beside a copy that does not answer ended with $rc"
[[ $(stat -c %i "$socket") == "$inode" ]] || fail "the start took the socket of a running copy"
echo "PASS"
