#!/usr/bin/env bash
# "xinglan --test-sources" asks every resource site of the sites file and
# prints a line a site, without a window: the demo's JSON and XML sites with
# their time and film total, its closed site as "无数据", a site that is not
# there as "无响应"; exit code 0. With only sites that give nothing, 1.
set -euo pipefail
source "$2/tests/e2e/support/e2e_lib.bash"
e2e_setup "$1" "$2"

sources=http://127.0.0.1:$((E2E_DEMO_BASE_PORT + 15))  # tools/demo-sites/ports.h: Site::Sources
mkdir -p "$XDG_CONFIG_HOME/xinglan"
conf=$XDG_CONFIG_HOME/xinglan/sites.conf
test_sources() {
  rc=0
  timeout 60 "$E2E_BUILD/bin/xinglan" --test-sources >"$E2E_TMP/test.out" 2>"$E2E_TMP/test.err" || rc=$?
}
fail() { echo "FAIL: $1" >&2; cat "$E2E_TMP/test.out" >&2; exit 1; }

printf '%s\n' "source.星澜资源 = $sources/json/api.php/provide/vod/" \
  "source.长河资源 = $sources/xml/api.php/provide/vod/at/xml/" \
  "source.已关闭 = $sources/closed/api.php/provide/vod/" \
  "source.无人 = http://127.0.0.1:9/api.php/provide/vod/" >"$conf"
test_sources
[[ $rc == 0 ]] || fail "exit code $rc with two sites answering"
[[ $(head -n 1 "$E2E_TMP/test.out") == $'资源站\t地址\t用时\t影片' ]] || fail "no heading"
grep -qP "^星澜资源\t\Q$sources/json/api.php/provide/vod/\E\t[0-9]+ ms\t100$" "$E2E_TMP/test.out" || fail "JSON site"
grep -qP "^长河资源\t\Q$sources/xml/api.php/provide/vod/at/xml/\E\t[0-9]+ ms\t100$" "$E2E_TMP/test.out" || fail "XML site"
grep -qP "^已关闭\t.*\t无数据\t-$" "$E2E_TMP/test.out" || fail "closed site"
grep -qP "^无人\t.*\t无响应\t-$" "$E2E_TMP/test.out" || fail "absent site"
[[ $(wc -l <"$E2E_TMP/test.out") -eq 5 ]] || fail "not one line a site"
[[ -z $(e2e_clients) ]] || fail "--test-sources showed a window"

printf '%s\n' "source.已关闭 = $sources/closed/api.php/provide/vod/" >"$conf"
test_sources
[[ $rc == 1 ]] || fail "exit code $rc with no site answering"
echo "PASS"
