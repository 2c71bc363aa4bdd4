#!/usr/bin/env bash
# A reparenting window manager (openbox) on the current X display, so that
# windows get the frames users always have.
#
# Sourced: wm_start starts one when the display has none and waits until it
# has taken the display; wm_stop ends the one wm_start started.
# Run as a program: wm.bash COMMAND [ARGS...] runs the command under a window
# manager and exits with its status.

WM_PID=""
WM_DIR=""

# wm_running: the display has a window manager whose check window exists.
wm_running() {
  local id
  id=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/ {print $NF}')
  [[ -n $id ]] && xprop -id "$id" _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1
}

wm_start() {
  wm_running && return 0
  command -v openbox >/dev/null || { echo "wm: openbox is not installed" >&2; return 1; }
  WM_DIR=$(mktemp -d "${TMPDIR:-/tmp}/xinglan-wm.XXXXXX")
  local dir=$WM_DIR
  # Its own config home: no user's settings, nothing written elsewhere.
  XDG_CONFIG_HOME=$dir XDG_CACHE_HOME=$dir openbox --sm-disable >"$dir/openbox.log" 2>&1 &
  WM_PID=$!
  local i
  for ((i = 0; i < 600; i++)); do
    wm_running && return 0
    if ! kill -0 "$WM_PID" 2>/dev/null; then
      # Another one may have taken the display first.
      WM_PID=""
      wm_running && return 0
      cat "$dir/openbox.log" >&2
      return 1
    fi
    sleep 0.05
  done
  echo "wm: openbox did not take the display" >&2
  return 1
}

wm_stop() {
  if [[ -n $WM_PID ]]; then
    kill -TERM "$WM_PID" 2>/dev/null || true
    wait "$WM_PID" 2>/dev/null || true
  fi
  [[ -z $WM_DIR ]] || rm -rf "$WM_DIR"
  WM_PID="" WM_DIR=""
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  (($# > 0)) || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
  wm_start || exit 1
  export XINGLAN_UNDER_WM=1
  status=0
  "$@" || status=$?
  wm_stop
  exit $status
fi
