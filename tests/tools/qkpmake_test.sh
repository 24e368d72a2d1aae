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
# The real glTF and OBJ files: the skinned figure keeps its bones, motions and
# key counts; the QKP reads back as the same model (qkinfo's lines agree, but
# for the names of textures, which are those of the files beside the QKP and
# are checked below).
shared=$(cd "$(dirname "$0")/../../../shared/testdata" && pwd)
for f in gltf/qt3d_RiggedSimple/RiggedSimple.gltf gltf/assimp_BoxTexturedBinary/BoxTextured.glb obj/tinyobjloader_cube/cube.obj; do
  name=$(basename "$f")
  out=$("$bin/qkpmake" "$dir/$name.QKP" --from "$shared/$f" 2>&1) || { echo "FAIL $f: $out"; fail=1; continue; }
  unnamed='s/"file":"[^"]*",//; s/"kind":"[a-z]*",//; s/"version":[0-9]*,//; s/,"messages".*//; s/"texture_file":"[^"]*"//g; s/"textures":\[[^]]*\]//'
  src=$("$bin/qkinfo" "$shared/$f" | sed "$unnamed")
  qkp=$("$bin/qkinfo" "$dir/$name.QKP" | sed "$unnamed")
  [ "$src" = "$qkp" ] || { echo "FAIL $f: the QKP differs:"; echo "$src"; echo "$qkp"; fail=1; }
done
grep -qF '"motions":[{"name":"animation 0","frames":126,"keys":' <<< "$("$bin/qkinfo" "$dir/RiggedSimple.gltf.QKP")" \
  || { echo "FAIL RiggedSimple motions"; fail=1; }
# Texture names as the QKP will find them beside itself: an exporter's
# absolute Windows paths (the kwxport .x) and an OBJ library's ".\\name" both
# become the file's name, and --copy-textures copies each file under it.
while IFS='|' read -r src textures; do
  name=$(basename "$src")
  rm -rf "$dir/from" "$dir/to" && mkdir "$dir/from" "$dir/to"
  cp "$shared/$(dirname "$src")"/* "$dir/from/"
  out=$("$bin/qkpmake" "$dir/to/$name.QKP" --from "$dir/from/$name" --copy-textures 2>&1) \
    || { echo "FAIL $src --copy-textures: $out"; fail=1; continue; }
  grep -qF "\"textures\":$textures" <<< "$("$bin/qkinfo" "$dir/to/$name.QKP")" \
    || { echo "FAIL $src: texture names $("$bin/qkinfo" "$dir/to/$name.QKP" | grep -o '"textures":[^]]*]')"; fail=1; }
  for t in $(tr -d '[]"' <<< "$textures" | tr ',' ' '); do
    cmp -s "$dir/from/$t" "$dir/to/$t" || { echo "FAIL $src: $t not copied beside the QKP"; fail=1; }
  done
done <<'CASES'
x/assimp_kwxport/kwxport_test_cubewithvcolors.x|["","bottom.tga","top.tga","updown.tga"]
obj/assimp_spider/spider.obj|["","wal67ar_small.jpg","wal69ar_small.jpg","SpiderTex.jpg","drkwood2.jpg","engineflare1.jpg"]
CASES
# An image embedded in a GLB has no file to copy: it is written beside the
# QKP, named after it.
rm -rf "$dir/to" && mkdir "$dir/to"
out=$("$bin/qkpmake" "$dir/to/box.QKP" --from "$shared/gltf/assimp_BoxTexturedBinary/BoxTextured.glb" --copy-textures 2>&1) \
  || { echo "FAIL BoxTextured.glb --copy-textures: $out"; fail=1; }
grep -qF '"textures":["","box-1.png"]' <<< "$("$bin/qkinfo" "$dir/to/box.QKP")" || { echo "FAIL box texture name"; fail=1; }
[ "$(head -c 4 "$dir/to/box-1.png" 2>/dev/null | od -An -tx1 | tr -d ' ')" = 89504e47 ] \
  || { echo "FAIL the embedded PNG was not written beside the QKP"; fail=1; }
# The same GLB as a .gltf with its buffer, the image's bytes among them, in
# a .bin file beside it.
python3 - "$shared/gltf/assimp_BoxTexturedBinary/BoxTextured.glb" "$dir/split" <<'PY'
import json, os, struct, sys
data = open(sys.argv[1], 'rb').read()
length = struct.unpack_from('<I', data, 12)[0]
doc = json.loads(data[20:20 + length])
binary = data[20 + length + 8:]
binary = binary[:doc['buffers'][0]['byteLength']]
os.makedirs(sys.argv[2])
doc['buffers'][0]['uri'] = 'box.bin'
json.dump(doc, open(os.path.join(sys.argv[2], 'box.gltf'), 'w'))
open(os.path.join(sys.argv[2], 'box.bin'), 'wb').write(binary)
PY
rm -rf "$dir/to" && mkdir "$dir/to"
out=$("$bin/qkpmake" "$dir/to/split.QKP" --from "$dir/split/box.gltf" --copy-textures 2>&1) \
  || { echo "FAIL box.gltf --copy-textures: $out"; fail=1; }
[ "$(head -c 4 "$dir/to/split-1.png" 2>/dev/null | od -An -tx1 | tr -d ' ')" = 89504e47 ] \
  || { echo "FAIL the image in the .bin buffer was not written beside the QKP: $out"; fail=1; }
if "$bin/qkpmake" "$dir/t.QKP" --from "$shared/gltf/validator_truncated_chunk_data/truncated_chunk_data.glb" 2>/dev/null; then
  echo "FAIL truncated glb converted"; fail=1
fi
if "$bin/qkpmake" "$dir/new.QKP" --from "$dir/new.lwo" 2>/dev/null; then echo "FAIL LWO2 converted"; fail=1; fi
[ -e "$dir/new.QKP" ] && { echo "FAIL LWO2 left a file"; fail=1; }
[ $fail -eq 0 ] && echo "qkpmake: all checks passed"
exit $fail
