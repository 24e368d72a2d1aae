#!/usr/bin/env bash
# Runs the demo host under Wine: on the current display when there is one,
# otherwise headless on a virtual display, saving screenshots.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
demo=$root/build/win32/qk_demo.exe
shots=$root/build/screenshots

# A local X display answers on its socket.
display=${DISPLAY:-}
display=${display#*:}
display=${display%%.*}
if [ -z "${QKL_DEMO_HEADLESS:-}" ] && [ -n "$display" ] && [ -S "/tmp/.X11-unix/X$display" ]; then
  cd "$root/build/win32"
  QKL_DISPLAY=host exec "$root/scripts/wine-run.sh" "$demo"
fi
mkdir -p "$shots"
rm -f "$shots"/demo-*.png
cd "$root/build/win32"  # the demo finds Data/ beside it
"$root/scripts/wine-run.sh" "$demo" --shots "Z:$shots"
# Imported models named on the command line: a textured Metasequoia model
# and a DXF, from the shared real files when they are here.
testdata=$(cd "$root/.." && pwd)/shared/testdata
for model in "$testdata/mqo/lsb_kuma/kuma.mqo" "$testdata/dxf/assimp_PinkEggFromLW.dxf"; do
  [ -f "$model" ] || continue
  "$root/scripts/wine-run.sh" "$demo" "Z:$model" --shots "Z:$shots"
done
echo "demo: no display here; ran it on a virtual display. Screenshots: $shots"
ls "$shots"
