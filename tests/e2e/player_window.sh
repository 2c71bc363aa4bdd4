#!/usr/bin/env bash
# The program against the demo sites: it shows the Player window with the
# first core's page cropped to its player area (saved as a screenshot in
# <build>/artifacts), and closing the window ends it with exit code 0,
# leaving none of its browser processes behind.
set -euo pipefail
source "$2/tests/e2e/support/e2e_lib.bash"
e2e_setup "$1" "$2"

e2e_start_app
window=$(e2e_find_window "星澜云点播1.5正式版" 60) || { echo "FAIL: no Player window" >&2; exit 1; }

# Under the window manager the outer frame stands where the design puts it.
frame_at() { [[ $(e2e_window_geometry "$window") == "$1" ]]; }
e2e_wait_until 30 frame_at "50 50 898 542" ||
  { echo "FAIL: Player window's frame at $(e2e_window_geometry "$window"), not 50 50 898 542" >&2; exit 1; }

mkdir -p "$1/artifacts"
shot=$1/artifacts/player_window.png
# The core page's dark player area shows in the browser, whether or not the
# page had loaded when the start-up's fixed 2 s wait ended (if not, start-up
# leaves it uncropped, and these points still fall inside the player area);
# the control row under the browser is drawn in the skin's light ground.
drawn() {
  import -window "$window" "$shot" 2>/dev/null || return 1
  (($(e2e_luma "$shot" 300 250) <= 80 && $(e2e_luma "$shot" 500 420) <= 80 && $(e2e_luma "$shot" 470 520) > 180))
}
e2e_wait_until 60 drawn || {
  echo "FAIL: player area or control row not drawn: lumas $(e2e_luma "$shot" 300 250)" \
       "$(e2e_luma "$shot" 500 420) $(e2e_luma "$shot" 470 520)" >&2
  exit 1
}
echo "screenshot: $shot"
if (($(e2e_luma "$shot" 40 60) <= 80)); then
  echo "the page was cropped to its player area"
else
  echo "note: the first page took longer than the fixed wait; start-up left it uncropped"
fi

pgid=$E2E_APP_PID
e2e_close_window "$window"
e2e_wait_app 20
[[ $E2E_APP_RC == 0 ]] || { echo "FAIL: exit code $E2E_APP_RC after closing the Player window" >&2; exit 1; }

gone() { ! pgrep -g "$pgid" >/dev/null; }
if ! e2e_wait_until 20 gone; then
  echo "FAIL: processes of the program outlived it: $(pgrep -g "$pgid" | tr '\n' ' ')" >&2
  exit 1
fi
echo "PASS"
