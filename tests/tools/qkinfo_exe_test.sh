#!/usr/bin/env bash
# qkinfo.exe under Wine prints what the native qkinfo prints for the files
# both read, the real .x files among them.
# qkpmake.exe converts a .x file into a QKP file the native qkinfo reads.
#   qkinfo_exe_test.sh SOURCE_DIR NATIVE_TOOLS_DIR QKINFO_EXE QKPMAKE_EXE
set -u
src=$1 native=$2 exe=$3 make=$4
if [ ! -x "$native/qkinfo" ] || [ ! -x "$native/qkpmake" ]; then
  echo "qkinfo_exe: no native tools in $native (make native first)"; exit 1
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
"$native/qkpmake" "$dir/bar.QKP" bar
head -c 40 "$dir/bar.QKP" > "$dir/short.QKP"
cp "$src/../shared/testdata/lwo/nangtani_box1.5.lwo" "$src/../shared/testdata/lwo/assimp_boxuv_LWO2.lwo" "$dir/"
cd "$dir"
files="bar.QKP short.QKP nangtani_box1.5.lwo assimp_boxuv_LWO2.lwo missing.QKP"
"$native/qkinfo" $files > native.json
"$src/scripts/wine-run.sh" "$exe" $files > windows.json 2>/dev/null
status=$?
[ $status -eq 1 ] || { echo "FAIL status $status (the missing file makes it 1)"; fail=1; }
if ! diff native.json windows.json; then echo "FAIL: the two inspectors differ"; fail=1; fi

x="$src/../shared/testdata/x"
# Every real .x file: the library's own reader on both sides, the same JSON.
xfiles=$(cd "$x" && ls */*.x */*.X *.x)
(cd "$x" && "$native/qkinfo" $xfiles) > "$dir/x_native.json"
(cd "$x" && "$src/scripts/wine-run.sh" "$exe" $xfiles 2>/dev/null) > "$dir/x_windows.json"
if ! diff "$dir/x_native.json" "$dir/x_windows.json"; then echo "FAIL: the two inspectors differ on the .x files"; fail=1; fi
[ "$(wc -l < "$dir/x_windows.json")" -eq "$(wc -w <<< "$xfiles")" ] || { echo "FAIL: not one line per .x file"; fail=1; }
totem=$(grep -F '"file":"blitz3d_totem/totem.x"' "$dir/x_windows.json")
grep -qF '"kind":"x","ok":true,"version":2006000,"positions":290,"normals":290,"colors":1,"uvs":290,"faces":184' <<< "$totem" ||
  { echo "FAIL totem: $totem"; fail=1; }
grep -qF '"name":"totem_0"' <<< "$totem" || { echo "FAIL totem material name: $totem"; fail=1; }
tiger=$(grep -F '"file":"dxsdk_tiger/tiger.x"' "$dir/x_windows.json")
grep -qF '"kind":"x","ok":true,"version":2006000,"positions":303,' <<< "$tiger" || { echo "FAIL tiger: $tiger"; fail=1; }
grep -qF '"faces":602,' <<< "$tiger" || { echo "FAIL tiger faces: $tiger"; fail=1; }
if grep -qF 'プラットフォームのローダー' "$dir/x_windows.json"; then echo "FAIL: a real file reached the platform's loader"; fail=1; fi

cp -r "$x/blitz3d_totem" "$dir/"
"$src/scripts/wine-run.sh" "$make" totem.QKP --from blitz3d_totem/totem.x > make.txt 2>&1 ||
  { echo "FAIL qkpmake.exe: $(cat make.txt)"; fail=1; }
qkp=$("$native/qkinfo" totem.QKP)
grep -qF '"kind":"qkp","ok":true,"version":2006000,"positions":290,"normals":290,"colors":1,"uvs":290,"faces":184' <<< "$qkp" ||
  { echo "FAIL totem.QKP: $qkp"; fail=1; }
grep -qF '"textures":["","totem_0.bmp"' <<< "$qkp" || { echo "FAIL totem.QKP textures: $qkp"; fail=1; }

# Japanese names on a system of another language (its code page 1252): the
# tools take their names from the wide command line, not the C runtime's
# narrow one, which cannot hold them.
cp "$src/../shared/testdata/lwo/nangtani_box1.5.lwo" "$dir/箱.lwo"
QKL_WINEPREFIX=$src/build/wineprefix-en QKL_LOCALE=en_US.UTF-8 \
  "$src/scripts/wine-run.sh" "$make" 箱.QKP --from 箱.lwo > make-en.txt 2>&1 ||
  { echo "FAIL qkpmake.exe on an English system: $(cat make-en.txt)"; fail=1; }
box=$("$native/qkinfo" 箱.QKP)
grep -qF '"kind":"qkp","ok":true' <<< "$box" || { echo "FAIL 箱.QKP: $box"; fail=1; }
english=$(QKL_WINEPREFIX=$src/build/wineprefix-en QKL_LOCALE=en_US.UTF-8 "$src/scripts/wine-run.sh" "$exe" 箱.QKP 2>/dev/null)
[ "$english" = "$box" ] || { echo "FAIL qkinfo.exe on an English system: $english"; fail=1; }

[ $fail -eq 0 ] && echo "qkinfo_exe: all checks passed"
exit $fail
