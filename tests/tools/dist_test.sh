#!/usr/bin/env bash
# The release zips are complete: make dist's zips, each unpacked into an
# empty folder and run there under Wine, reach their pictures (so their
# first frames) with nothing from the build tree.
#   dist_test.sh SOURCE_DIR
set -eu
src=$1
bash "$src/scripts/dist.sh" >/dev/null
tmp=$(mktemp -d "$src/build/dist-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

fail=0
run() {  # zip, folder, program, expected pictures...
  local zip=$1 folder=$2 program=$3
  shift 3
  mkdir -p "$tmp/$folder-run/shots"
  (cd "$tmp/$folder-run" && unzip -q "$src/build/dist/$zip")
  (cd "$tmp/$folder-run/$folder" && "$src/scripts/wine-run.sh" "./$program" --shots "Z:$tmp/$folder-run/shots") ||
    { echo "FAIL: $program from $zip exited with $?" >&2; fail=1; }
  for picture in "$@"; do
    [ -s "$tmp/$folder-run/shots/$picture" ] || { echo "FAIL: $program from $zip saved no $picture" >&2; fail=1; }
  done
}
run qk-demo-win32.zip qk-demo qk_demo.exe demo-shader.png demo-mode2.png
run qk-hello-win32.zip qk-hello hello.exe hello-1.png hello-2.png

# The demo's zip on an English system (code page 1252, a prefix of its own):
# the ground model 草原.QKP opens, so the lower part of the normal frame is
# the ground's green, not the grey background; the scene picture, which
# nothing moves in, matches the Japanese run's within 1 % of its pixels.
japanese_shots=$tmp/qk-demo-run/shots
mv "$tmp/qk-demo-run" "$tmp/qk-demo-ja"
QKL_WINEPREFIX=$src/build/wineprefix-en QKL_LOCALE=en_US.UTF-8 \
  run qk-demo-win32.zip qk-demo qk_demo.exe demo-shader.png demo-mode2.png demo-scene.png
ground() { convert "$1" -crop 1280x80+0+640 -resize '1x1!' -format '%[fx:int(255*g) - int(255*r)]' info:; }
for picture in demo-shader.png demo-mode2.png; do
  green=$(ground "$tmp/qk-demo-run/shots/$picture")
  [ "$green" -gt 15 ] || { echo "FAIL: no ground in $picture on the English system (green excess $green)" >&2; fail=1; }
done
differ=$(compare -metric AE -fuzz 4% "$tmp/qk-demo-ja/shots/demo-scene.png" "$tmp/qk-demo-run/shots/demo-scene.png" null: 2>&1 || true)
[ "${differ%%.*}" -le 9305 ] 2>/dev/null || { echo "FAIL: demo-scene.png differs in $differ pixels on the English system" >&2; fail=1; }
ls -l "$src"/build/dist/*.zip
exit $fail
