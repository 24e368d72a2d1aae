#!/usr/bin/env bash
# qkpmake --from: the importers' files become QKP files that read back as
# the same model; refused files make no file and a failing status.
set -u
bin=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
"$bin/qkpmake" "$dir/grid.lwo" grid 3
"$bin/qkpmake" "$dir/quad.mx" quad
printf 'FORM\0\0\0\4LWO2' > "$dir/new.lwo"
# A real .x file with its texture, read by the library's own reader.
cp "$(dirname "$0")/../../../shared/testdata/x/blitz3d_totem/"* "$dir/"
for f in grid.lwo quad.mx totem.x; do
  out=$("$bin/qkpmake" "$dir/$f.QKP" --from "$dir/$f" 2>&1) || { echo "FAIL $f: $out"; fail=1; continue; }
  src=$("$bin/qkinfo" "$dir/$f" | sed 's/"file":"[^"]*",//; s/"kind":"[a-z]*",//; s/"version":[0-9]*,//; s/,"messages".*//')
  qkp=$("$bin/qkinfo" "$dir/$f.QKP" | sed 's/"file":"[^"]*",//; s/"kind":"[a-z]*",//; s/"version":[0-9]*,//; s/,"messages".*//')
  [ "$src" = "$qkp" ] || { echo "FAIL $f: the QKP differs:"; echo "$src"; echo "$qkp"; fail=1; }
  grep -qF '"version":2006000' <<< "$("$bin/qkinfo" "$dir/$f.QKP")" || { echo "FAIL $f: not 2006000"; fail=1; }
done
grep -qF '"faces":184' <<< "$("$bin/qkinfo" "$dir/totem.x.QKP")" || { echo "FAIL totem faces"; fail=1; }
grep -qF '"faces":9' <<< "$("$bin/qkinfo" "$dir/grid.lwo.QKP")" || { echo "FAIL grid faces"; fail=1; }
grep -qF '"textures":["","tex.bmp"]' <<< "$("$bin/qkinfo" "$dir/quad.mx.QKP")" || { echo "FAIL quad texture"; fail=1; }
if "$bin/qkpmake" "$dir/new.QKP" --from "$dir/new.lwo" 2>/dev/null; then echo "FAIL LWO2 converted"; fail=1; fi
[ -e "$dir/new.QKP" ] && { echo "FAIL LWO2 left a file"; fail=1; }
[ $fail -eq 0 ] && echo "qkpmake: all checks passed"
exit $fail
