#!/usr/bin/env bash
# Runs one Windows program under Wine on a virtual display of its own and
# returns the program's exit code. ctest uses it as the cross-compiling emulator.
#   QKL_SCREEN=WxHxD  size of the virtual screen (default 1920x1080x24)
#   QKL_DISPLAY=host  use the current $DISPLAY instead of a virtual one
#   wine-run.sh [-C DIR] PROGRAM [ARGS...]   -C: run in DIR (a game finds Data/ in its working folder)
set -u
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
if [ "${1:-}" = -C ]; then
  cd "$2" || exit 125
  shift 2
fi
qkl_prefix_prepare

if [ "${QKL_DISPLAY:-}" != host ]; then
  tmp=$(mktemp -d)
  Xvfb -displayfd 5 -screen 0 "${QKL_SCREEN:-1920x1080x24}" -nolisten tcp 5>"$tmp/display" 2>"$tmp/xvfb.log" &
  xpid=$!
  trap 'kill $xpid 2>/dev/null; wait $xpid 2>/dev/null; rm -rf "$tmp"' EXIT
  for _ in $(seq 200); do [ -s "$tmp/display" ] && break; sleep 0.05; done
  [ -s "$tmp/display" ] || { echo "wine-run: Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 125; }
  export DISPLAY=:$(head -n1 "$tmp/display")
fi
wine "$@"
code=$?
# Wine's desktop process belongs to the display it started on: end the
# prefix's server with this run, so the next run starts clean on its own display.
# NOTE: so runs sharing the prefix cannot overlap; ctest runs these one at a time.
wineserver -k 2>/dev/null
exit $code
