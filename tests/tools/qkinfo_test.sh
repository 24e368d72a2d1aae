#!/usr/bin/env bash
# qkinfo on files made by qkpmake: a summary for good ones, a refusal for a
# broken one, defaults for a truncated one, and the exit status.
set -u
bin=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
expect() {  # expect NAME PATTERN TEXT
  if ! grep -qF -- "$2" <<< "$3"; then echo "FAIL $1: no $2 in: $3"; fail=1; fi
}

"$bin/qkpmake" "$dir/bar.QKP" bar
"$bin/qkpmake" "$dir/cube.QKP" cube 2004002
"$bin/qkpmake" "$dir/broken.QKP" broken
head -c 40 "$dir/bar.QKP" > "$dir/short.QKP"

out=$("$bin/qkinfo" "$dir/bar.QKP" "$dir/cube.QKP"); status=$?
[ $status -eq 0 ] || { echo "FAIL good files: status $status"; fail=1; }
bar=$(sed -n 1p <<< "$out"); cube=$(sed -n 2p <<< "$out")
expect bar '"kind":"qkp","ok":true,"version":2006000,"positions":6' "$bar"
expect bar '"materials":[{"name":"棒","color":[200,200,200,255],"texture":0,"texture_file":"","mirror":0,"draw_mode":4}]' "$bar"
expect bar '"bones":[{"name":"親ボーン","parent":0},{"name":"下","parent":0},{"name":"上","parent":1}]' "$bar"
expect bar '"motions":[{"name":"曲げ","frames":60,"keys":2}]' "$bar"
expect bar '"bbox":{"min":[-0.5,0,0],"max":[0.5,4,0]}' "$bar"
expect cube '"version":2004002,"positions":8,"normals":0,"colors":0,"uvs":4,"faces":6' "$cube"
expect cube '"motions":[{"name":"モーション名","frames":60,"keys":0}]' "$cube"

out=$("$bin/qkinfo" "$dir/broken.QKP"); status=$?
[ $status -eq 1 ] || { echo "FAIL broken: status $status"; fail=1; }
expect broken '"ok":false' "$out"
expect broken 'QKP ファイルが壊れています。\n面の頂点数 5' "$out"

out=$("$bin/qkinfo" "$dir/short.QKP" "$dir/missing.QKP"); status=$?
[ $status -eq 1 ] || { echo "FAIL short+missing: status $status"; fail=1; }
expect short '"ok":true,"version":2006000,"positions":6,"normals":0,"colors":0,"uvs":0,"faces":0' "$(sed -n 1p <<< "$out")"
expect short 'ファイルが途中で終わっています' "$(sed -n 1p <<< "$out")"
expect missing '"ok":false' "$(sed -n 2p <<< "$out")"

# The 2D animations: each version read, and a refused one.
"$bin/anim2dmake" "$dir/strip.QKB" strip 2004000
"$bin/anim2dmake" "$dir/broken.QKB" broken
"$bin/anim2dmake" "$dir/pair.QKA" pair
"$bin/anim2dmake" "$dir/old.QKA" pair 2003000
out=$("$bin/qkinfo" "$dir/strip.QKB" "$dir/pair.QKA" "$dir/old.QKA"); status=$?
[ $status -eq 0 ] || { echo "FAIL 2D animations: status $status"; fail=1; }
strip=$(sed -n 1p <<< "$out"); pair=$(sed -n 2p <<< "$out"); old=$(sed -n 3p <<< "$out")
expect strip '"kind":"qkb","ok":true,"version":2004000,"positions":6,"colors":0,"uvs":6,"faces":2' "$strip"
expect strip '"textures":["","strip.png"]' "$strip"
expect strip '"bones":[{"name":"ルート","parent":0},{"name":"左","parent":0},{"name":"右","parent":1}]' "$strip"
expect strip '"motions":[{"name":"曲げ","frames":60,"keys":1}]' "$strip"
expect pair '"kind":"qka","ok":true,"version":2004050,"images":[{"name":"a.png","pivot":[16,16]},{"name":"b.png","pivot":[8,8]}]' "$pair"
expect pair '"parts":[{"name":"","parent":0,"keys":[1]},{"name":"親","parent":0,"keys":[2]},{"name":"子","parent":1,"keys":[1]}]' "$pair"
expect pair '"motions":[{"name":"回転","frames":60}]' "$pair"
expect old '"version":2003000,"images":[{"name":"a.png","pivot":[16,16]},{"name":"b.png","pivot":[16,16]}]' "$old"
# The two versions the rows above leave out: QKB 2004020 and QKA 2004000
# (names of parts and stored pivots arrive with 2004050, so these have none).
"$bin/anim2dmake" "$dir/strip20.QKB" strip 2004020
"$bin/anim2dmake" "$dir/pair40.QKA" pair 2004000
out=$("$bin/qkinfo" "$dir/strip20.QKB" "$dir/pair40.QKA"); status=$?
[ $status -eq 0 ] || { echo "FAIL 2D animation versions: status $status"; fail=1; }
expect strip20 '"kind":"qkb","ok":true,"version":2004020,"positions":6,"colors":0,"uvs":6,"faces":2' "$(sed -n 1p <<< "$out")"
expect strip20 '"motions":[{"name":"曲げ","frames":60,"keys":1}]' "$(sed -n 1p <<< "$out")"
expect pair40 '"kind":"qka","ok":true,"version":2004000,"images":[{"name":"a.png","pivot":[16,16]},{"name":"b.png","pivot":[16,16]}]' "$(sed -n 2p <<< "$out")"
expect pair40 '"parts":[{"name":"","parent":0,"keys":[1]},{"name":"","parent":0,"keys":[2]},{"name":"","parent":1,"keys":[1]}]' "$(sed -n 2p <<< "$out")"
out=$("$bin/qkinfo" "$dir/broken.QKB"); status=$?
[ $status -eq 1 ] || { echo "FAIL broken QKB: status $status"; fail=1; }
expect brokenqkb 'QKB ファイルが壊れています。\n面の頂点数 5' "$out"
# The imported kinds go through the same loader: a real Metasequoia file
# with its texture names, a real DXF, and a binary DXF refused with its reason.
shared=$(cd "$(dirname "$0")/../../.." && pwd)/shared/testdata
if [ -d "$shared" ]; then
  out=$("$bin/qkinfo" "$shared/mqo/pymeshio_cube/cube.mqo" "$shared/dxf/jscad_cube.dxf"); status=$?
  [ $status -eq 0 ] || { echo "FAIL imported: status $status"; fail=1; }
  expect mqo '"kind":"mqo","ok":true,"version":2006000,"positions":8' "$(sed -n 1p <<< "$out")"
  expect mqo '"texture":1,"texture_file":"front.jpg"' "$(sed -n 1p <<< "$out")"
  expect mqo '"bbox":{"min":[-10,-10,-10],"max":[10,10,10]}' "$(sed -n 1p <<< "$out")"
  expect dxf '"kind":"dxf","ok":true,"version":2006000,"positions":48,"normals":' "$(sed -n 2p <<< "$out")"
  out=$("$bin/qkinfo" "$shared/dxf/ezdxf_bin_dxf_r13.dxf"); status=$?
  [ $status -eq 1 ] || { echo "FAIL binary dxf: status $status"; fail=1; }
  expect binary '"ok":false' "$out"
  expect binary '読み込みを中止しました (バイナリ DXF には対応していません)' "$out"
  # DirectX .x: the text, binary and compressed files through the library's own reader.
  out=$("$bin/qkinfo" "$shared/x/blitz3d_totem/totem.x" "$shared/x/assimp_test_cube_binary.x" \
    "$shared/x/assimp_test_cube_compressed.x"); status=$?
  [ $status -eq 0 ] || { echo "FAIL x: status $status"; fail=1; }
  expect x_text '"kind":"x","ok":true,"version":2006000,"positions":290,"normals":290,"colors":1,"uvs":290,"faces":184' "$(sed -n 1p <<< "$out")"
  expect x_text '"texture":1,"texture_file":"totem_0.bmp"' "$(sed -n 1p <<< "$out")"
  expect x_binary '"kind":"x","ok":true,"version":2006000,"positions":24,"normals":24,"colors":1,"uvs":24,"faces":12' "$(sed -n 2p <<< "$out")"
  expect x_bzip '"kind":"x","ok":true,"version":2006000,"positions":24,"normals":24,"colors":1,"uvs":24,"faces":12' "$(sed -n 3p <<< "$out")"
  printf 'xof 0303txt 0032\nMesh {' > "$dir/cut.x"
  out=$("$bin/qkinfo" "$dir/cut.x"); status=$?
  [ $status -eq 1 ] || { echo "FAIL cut x: status $status"; fail=1; }
  expect x_cut '読み込みを中止しました (Mesh が読めません (23 バイト目))' "$out"
fi

# Sounds: the data found against the size the chunk claims.
wavs=$(dirname "$0")/../../../shared/testdata/wav
out=$("$bin/qkinfo" "$wavs/scipy_test-44100Hz-le-1ch-4bytes-early-eof.wav" "$wavs/tinytag_16bit_pcm.wav"); status=$?
[ $status -eq 0 ] || { echo "FAIL wav: status $status"; fail=1; }
expect wav '"kind":"wav","ok":true,"format_tag":65534,"format_size":40,"channels":1,"rate":44100,"bits":32,"block_align":4,"frames":236,"data_found":944,"data_claimed":17640' "$(sed -n 1p <<< "$out")"
expect wav '"channels":2,"rate":8000,"bits":16,"block_align":4,"frames":800,"data_found":3200,"data_claimed":3200' "$(sed -n 2p <<< "$out")"

# Scenes: the demo's, by kind, and a file that is no scene.
"$bin/demodata" "$dir/data" >/dev/null
printf 'QKP\x60\x9e\x1e\x00' > "$dir/wrong.QKV"
out=$("$bin/qkinfo" "$dir/data/demo.QKV" "$dir/wrong.QKV"); status=$?
[ $status -eq 1 ] || { echo "FAIL qkv: status $status"; fail=1; }
expect qkv '"kind":"qkv","ok":true,"version":2006060,"length":120,"objects":5,"by_kind":{"image":1,"qka":0,"qkb":0,"model":1,"camera":1,"sound":1,"caption":1,"other":0},"events":10,"movie":null,"sounds":1,"texts":1,"next":""' "$(sed -n 1p <<< "$out")"
expect qkv_wrong '"ok":false,"reason":"このファイルは、QKV形式ではありません。"' "$(sed -n 2p <<< "$out")"

# Numbers JSON has no word for: a LightWave point at (NaN, infinity, 1)
# gives a bounding box of nulls, never "nan" or "inf".
{ printf 'FORM\x00\x00\x00\x34LWOB'
  printf 'PNTS\x00\x00\x00\x0c\x7f\xc0\x00\x00\x7f\x80\x00\x00\x3f\x80\x00\x00'
  printf 'SRFS\x00\x00\x00\x02S\x00'
  printf 'POLS\x00\x00\x00\x0a\x00\x03\x00\x00\x00\x00\x00\x00\x00\x01'; } > "$dir/nan.lwo"
out=$("$bin/qkinfo" "$dir/nan.lwo")
expect nan '"kind":"lwo","ok":true' "$out"
expect nan '"bbox":{"min":[null,null,10],"max":[null,null,10]}' "$out"
if grep -qiE '[[,:]-?(nan|inf)' <<< "$out"; then echo "FAIL nan: not JSON: $out"; fail=1; fi

# glTF and OBJ: a real file of each, and a refusal of each with its reason.
data=$(cd "$(dirname "$0")/../../.." && pwd)/shared/testdata
out=$("$bin/qkinfo" "$data/gltf/assimp_BoxTextured/BoxTextured.gltf" "$data/obj/tinyobjloader_cube/cube.obj"); status=$?
[ $status -eq 0 ] || { echo "FAIL gltf+obj: status $status"; fail=1; }
expect gltf '"kind":"gltf","ok":true,"version":2006000,"positions":24,"normals":24,"colors":1,"uvs":24,"faces":12' "$(sed -n 1p <<< "$out")"
expect gltf '"texture_file":"CesiumLogoFlat.png"' "$(sed -n 1p <<< "$out")"
expect obj '"kind":"obj","ok":true,"version":2006000,"positions":8,"normals":8,"colors":1,"uvs":1,"faces":6' "$(sed -n 2p <<< "$out")"
printf 'hello' > "$dir/text.gltf"
printf 'v 0 0 0\nf 1 2 3\n' > "$dir/missing_vertex.obj"
out=$("$bin/qkinfo" "$dir/text.gltf" "$dir/missing_vertex.obj"); status=$?
[ $status -eq 1 ] || { echo "FAIL refused gltf+obj: status $status"; fail=1; }
expect gltf_refused '"kind":"gltf","ok":false' "$(sed -n 1p <<< "$out")"
expect gltf_refused '読み込みを中止しました (glTF として読めません: ' "$(sed -n 1p <<< "$out")"
expect obj_refused '"kind":"obj","ok":false' "$(sed -n 2p <<< "$out")"
expect obj_refused '面が存在しない頂点を指しています' "$(sed -n 2p <<< "$out")"

[ $fail -eq 0 ] && echo "qkinfo: all checks passed"
exit $fail
