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
ls -l "$src"/build/dist/*.zip
exit $fail
