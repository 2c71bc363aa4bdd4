#!/usr/bin/env bash
# "xinglan --sites" prints every site in use and where it came from, then
# ends without a window: first all the build's; then, after a run that read
# a signed site table on the notice page, the table's site with its serial;
# and with a user's sites file, the file's sites with their lines, its bad
# line told on the error output; with a shared configuration, what it
# skipped.
set -euo pipefail
source "$2/tests/e2e/support/e2e_lib.bash"
e2e_setup "$1" "$2"

sites() { timeout 60 "$E2E_BUILD/bin/xinglan" --sites >"$E2E_TMP/sites.out" 2>"$E2E_TMP/sites.err"; }
line_of() { grep "^$1 = " "$E2E_TMP/sites.out"; }
expect_line() {
  local got
  got=$(line_of "$1") || { echo "FAIL: no $1 line" >&2; cat "$E2E_TMP/sites.out" >&2; exit 1; }
  [[ $got == "$2" ]] || { echo "FAIL: $1 line: got '$got', want '$2'" >&2; exit 1; }
}

sites
[[ $(wc -l <"$E2E_TMP/sites.out") -eq 24 ]] || { echo "FAIL: not 24 sites" >&2; cat "$E2E_TMP/sites.out" >&2; exit 1; }
[[ $(grep -c '    （构建）$' "$E2E_TMP/sites.out") -eq 24 ]] || { echo "FAIL: not all from the build" >&2; exit 1; }
expect_line forum "forum = http://127.0.0.1:18484/forum.php    （构建）"
expect_line core2.name "core2.name = 青石云点播    （构建）"
[[ -z $(e2e_clients) ]] || { echo "FAIL: --sites showed a window" >&2; exit 1; }

# A run reads the notice page with its signed table and keeps it.
kill -TERM "$E2E_DEMO_PID"; wait "$E2E_DEMO_PID" || true; E2E_DEMO_PID=""
e2e_start_demo --site-table
e2e_start_app
player=$(e2e_find_window "星澜云点播1.5正式版" 60) || { echo "FAIL: no Player window" >&2; exit 1; }
table=$XDG_DATA_HOME/xinglan/sites-table
e2e_wait_until 30 test -s "$table" || { echo "FAIL: the table was not kept" >&2; exit 1; }
e2e_close_window "$player"
e2e_wait_app 30
[[ $E2E_APP_RC == 0 ]] || { echo "FAIL: the program ended with $E2E_APP_RC" >&2; exit 1; }

mkdir -p "$XDG_CONFIG_HOME/xinglan"
conf=$XDG_CONFIG_HOME/xinglan/sites.conf
printf '# mine\nengine1 = http://127.0.0.1:18486/search.php http://127.0.0.1:18499/search.php\nplayer = x\ncore5.name = 松涛解析\n' >"$conf"
sites
expect_line notice "notice = http://127.0.0.1:18480/notice.html    （构建）"
expect_line forum "forum = http://127.0.0.1:18484/forum.php?table=5    （签名站点表，序号 5）"
expect_line engine1 "engine1 = http://127.0.0.1:18486/search.php http://127.0.0.1:18499/search.php    （站点文件 $conf 第 2 行）"
expect_line core5.name "core5.name = 松涛解析    （站点文件 $conf 第 4 行）"
grep -qF "站点文件第 3 行无法使用：未知的键 player" "$E2E_TMP/sites.err" ||
  { echo "FAIL: the bad line was not told" >&2; cat "$E2E_TMP/sites.err" >&2; exit 1; }

# Resource sites are listed last, in the file's order; the indexer's key never shows.
printf 'source.量子 = http://a.example/api.php/provide/vod/ http://b.example/api.php/provide/vod/\ntorznab.key = s3cr3t\nsource.ffzy = http://c.example/api.php/provide/vod/at/xml/\n' >>"$conf"
sites
expect_line torznab.key "torznab.key = ********    （站点文件 $conf 第 6 行）"
[[ $(tail -n 2 "$E2E_TMP/sites.out") == "source.量子 = http://a.example/api.php/provide/vod/ http://b.example/api.php/provide/vod/    （站点文件 $conf 第 5 行）
source.ffzy = http://c.example/api.php/provide/vod/at/xml/    （站点文件 $conf 第 7 行）" ]] ||
  { echo "FAIL: the resource sites are not listed last" >&2; cat "$E2E_TMP/sites.out" >&2; exit 1; }
! grep -q s3cr3t "$E2E_TMP/sites.out" "$E2E_TMP/sites.err" || { echo "FAIL: the key was shown" >&2; exit 1; }

# A shared configuration (the demo's): what it skipped is told, and why.
printf 'tvbox = http://127.0.0.1:18495/tvbox.json\n' >>"$conf"
sites
for note in "共享配置：1 个站点需要运行代码，已跳过" "共享配置：1 个站点使用其他程序的接口，已跳过" \
            "共享配置：1 条规则带有脚本，已忽略"; do
  grep -qxF "$note" "$E2E_TMP/sites.out" || { echo "FAIL: no '$note'" >&2; cat "$E2E_TMP/sites.out" >&2; exit 1; }
done
echo "PASS"
