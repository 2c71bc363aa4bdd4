#!/usr/bin/env bash
# The records file through the program: started with a records file in its
# data folder it shows the file's rows in the Records window (saved as a
# screenshot in <build>/artifacts); after an entry is added by hand and the
# Player window is closed, the file holds the new entry as its first line and
# the old lines after it, byte for byte. Then runs that change nothing lose no
# byte the user had: a file with LF-only lines and a damaged line is kept in a
# backup beside it, and a read-only file stays as it is.
set -euo pipefail
source "$2/tests/e2e/support/e2e_lib.bash"
e2e_setup "$1" "$2"

records_dir=$XDG_DATA_HOME/xinglan
records=$records_dir/lanrec记录.dcb
mkdir -p "$records_dir"
# 泰囧 and 人在囧途 in GBK.
printf '\xcc\xa9\x87\xe5----thunder://QUFodHRwOi8vZXhhbXBsZS8xLnJtdmJaWg==\r\n\xc8\xcb\xd4\xda\x87\xe5\xcd\xbe----ed2k://|file|a.rmvb|1|AB|/\r\n' >"$records"
old=$(mktemp)
cp "$records" "$old"

e2e_start_app
player=$(e2e_find_window "星澜云点播1.5正式版" 60) || { echo "FAIL: no Player window" >&2; exit 1; }

# The program places its window once the window manager has framed it; a
# move before that would be undone.
placed() { [[ $(e2e_window_geometry "$player") == "50 50 898 542" ]]; }
e2e_wait_until 30 placed || { echo "FAIL: the Player window was not placed: $(e2e_window_geometry "$player")" >&2; exit 1; }
# Moved clear of the screen's left edge, so the Records window docked at its
# left side is on the screen.
xdotool windowmove "$player" 300 60
moved() { [[ $(e2e_window_geometry "$player") != "50 50 898 542" ]]; }
e2e_wait_until 20 moved || { echo "FAIL: the Player window did not move: $(e2e_window_geometry "$player")" >&2; exit 1; }
# "播放记录" in the Player window's control row.
xdotool mousemove --window "$player" 780 484 click 1
records_window=$(e2e_find_window "电影预存+播放记录" 20) || { echo "FAIL: no Records window" >&2; exit 1; }

mkdir -p "$1/artifacts"
shot=$1/artifacts/records_window.png
# Names are drawn as dark text on the light list: the first two rows carry
# text, the list below them none. Start-up loads the records after its fixed
# wait, so the rows may come some time after the window.
dark_pixels() { # HEIGHT TOP
  convert "$shot" -crop "100x$1+4+$2" -colorspace Gray -threshold 50% -format "%[fx:int(w*h*(1-mean))]" info:
}
rows_drawn() {
  import -window "$records_window" "$shot" 2>/dev/null || return 1
  row1=$(dark_pixels 12 26)
  row2=$(dark_pixels 12 42)
  below=$(dark_pixels 380 58)
  # A window the program has not painted yet is black all over, which
  # would count as text everywhere.
  light=$(convert "$shot" -colorspace Gray -threshold 50% -format "%[fx:int(w*h*mean)]" info:)
  ((light > 1000 && row1 > 10 && row2 > 10))
}
e2e_wait_until 60 rows_drawn || { echo "FAIL: the file's rows are not shown" >&2; exit 1; }
echo "screenshot: $shot"
echo "dark pixels in row 1, row 2, below them: $row1 $row2 $below"
((below == 0)) || { echo "FAIL: more rows are shown than the file holds" >&2; exit 1; }

e2e_add_record_by_hand "$player" "$records_window" 'e2e----http://e2e.example/1.rmvb' ||
  { echo "FAIL: the entry could not be added by hand" >&2; exit 1; }

e2e_close_window "$player"
e2e_wait_app 20
[[ $E2E_APP_RC == 0 ]] || { echo "FAIL: exit code $E2E_APP_RC after closing the Player window" >&2; exit 1; }

expected=$(mktemp)
{ printf 'e2e----http://e2e.example/1.rmvb\r\n'; cat "$old"; } >"$expected"
if ! cmp "$expected" "$records"; then
  echo "FAIL: the records file is not the new entry followed by the old lines:" >&2
  od -c "$records" | head -20 >&2
  exit 1
fi
rm -f "$old" "$expected"

# run_unchanged: one run of the program that changes nothing.
run_unchanged() {
  e2e_start_app
  local window
  window=$(e2e_find_window "星澜云点播1.5正式版" 60) || { echo "FAIL: no Player window" >&2; exit 1; }
  e2e_close_window "$window"
  e2e_wait_app 20
  [[ $E2E_APP_RC == 0 ]] || { echo "FAIL: exit code $E2E_APP_RC after closing the Player window" >&2; exit 1; }
}
fail() { echo "FAIL: $*" >&2; ls -la "$records_dir" >&2; exit 1; }

# Written by a Linux editor (LF alone) and with one line that is no entry.
printf 'a----1\nhalf a line\nc----3\n' >"$records"
old=$(mktemp)
cp "$records" "$old"
run_unchanged
shopt -s nullglob
backups=("$records".*.bak)
shopt -u nullglob
((${#backups[@]} == 1)) || fail "${#backups[@]} backups of the damaged file"
cmp "$old" "${backups[0]}" || fail "the backup is not the old file"
printf 'a----1\r\nc----3\r\n' | cmp - "$records" || fail "the entries are not in the records file"
rm -f "${backups[@]}"

# Made read-only by its user.
printf 'r----1\r\nnot an entry\r\n' >"$records"
chmod 0444 "$records"
cp "$records" "$old"
run_unchanged
cmp "$old" "$records" || fail "the read-only file changed"
[[ $(stat -c %a "$records") == 444 ]] || fail "the read-only file's mode changed"
[[ -z $(find "$records_dir" -maxdepth 1 \( -name '*.bak' -o -name '*.tmp-*' \)) ]] || fail "files beside the read-only file"
rm -f "$old"
echo "PASS"
