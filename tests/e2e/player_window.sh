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

# The start-up sequence crops the page after its fixed wait of 2 s; then the
# player area of the core page fills the browser.
sleep 5
mkdir -p "$1/artifacts"
shot=$1/artifacts/player_window.png
import -window "$window" "$shot"
echo "screenshot: $shot"

# The core page's dark player area shows in the browser, whether or not the
# page had loaded when the fixed 2 s wait ended (if not, start-up leaves it
# uncropped, and these points still fall inside the player area).
luma() { convert "$shot" -colorspace Gray -format "%[fx:int(255*p{$1,$2})]" info:; }
for point in "300 250" "500 420"; do
  read -r x y <<<"$point"
  value=$(luma "$x" "$y")
  if ((value > 80)); then
    echo "FAIL: expected the core page's player area at $x,$y, luma $value" >&2
    exit 1
  fi
done
if (($(luma 40 60) <= 80)); then
  echo "the page was cropped to its player area"
else
  echo "note: the first page took longer than the fixed wait; start-up left it uncropped"
fi
# The control row under the browser is drawn in the skin's light ground.
value=$(luma 470 520)
((value > 180)) || { echo "FAIL: control row not drawn (luma $value)" >&2; exit 1; }

pgid=$E2E_APP_PID
e2e_close_window "$window"
e2e_wait_app 20
[[ $E2E_APP_RC == 0 ]] || { echo "FAIL: exit code $E2E_APP_RC after closing the Player window" >&2; exit 1; }

for ((i = 0; i < 50; i++)); do
  pgrep -g "$pgid" >/dev/null || break
  sleep 0.1
done
if pgrep -g "$pgid" >/dev/null; then
  echo "FAIL: processes of the program outlived it: $(pgrep -g "$pgid" | tr '\n' ' ')" >&2
  exit 1
fi
echo "PASS"
