#!/usr/bin/env bash
# The pictures kept in docs/, made again from the current build (make
# screenshot runs this after the demo's own screenshot run):
#   docs/gallery/*.png   the gallery host (qk_gallery.exe): the demo figure and
#                        two real models of ../shared/testdata in every render
#                        mode, then the shadows, toon, outline, bump mapping and
#                        tessellation; the same pictures on every run
#   docs/demo-*.png      the demo at start-up, in render mode 2, with the 2D layers
#   docs/hello.png       the example game, built against the installed package
# Every picture is the game window's back buffer, 1280 x 720, and is
# labelled with its mode in its top left corner.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
shots=$root/build/screenshots
docs=$root/docs

rm -rf "$shots/gallery"
mkdir -p "$shots/gallery" "$docs/gallery"
testdata=$(cd "$root/.." && pwd)/shared/testdata
models=()
for model in "$testdata/mqo/lsb_kuma/kuma.mqo" "$testdata/dxf/assimp_PinkEggFromLW.dxf" \
             "$testdata/obj/assimp_spider/spider.obj"; do
  [ -f "$model" ] && models+=("Z:$model")
done
(cd "$root/build/win32" && "$root/scripts/wine-run.sh" ./qk_gallery.exe --shots "Z:$shots/gallery" "${models[@]}")
rm -f "$docs"/gallery/*.png
cp "$shots"/gallery/*.png "$docs/gallery/"
# The rigged glTF figure in mid-motion, from its picture test on the real
# device (render modes 0, 3 and 4), labelled like the gallery's own.
(cd "$root/build/win32" && "$root/scripts/wine-run.sh" tests/win/qk_win_tests.exe \
  --gtest_filter='SkinDrawGltf.*:BoneEffectGltf.*' >/dev/null)
for mode in 0 3 4; do
  convert "$root/build/win32/shots/gltf-rigged-mode$mode.png" -font /usr/share/fonts/opentype/ipafont-mincho/ipam.ttf \
    -fill white -pointsize 24 \
    -annotate +10+30 "render mode $mode" "$docs/gallery/rigged-mode$mode.png"
done
for name in demo-shader demo-mode2 demo-anim2d; do
  cp "$shots/$name.png" "$docs/"
done

# The example game, as a game builds it: from the installed package alone.
tmp=$(mktemp -d "$root/build/screenshots-hello.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cmake --install "$root/build/win32" --prefix "$tmp/prefix" >/dev/null
cmake -S "$root/examples/hello" -B "$tmp/hello-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_PREFIX_PATH="$tmp/prefix" >/dev/null
cmake --build "$tmp/hello-build" >/dev/null
mkdir "$tmp/shots"
(cd "$tmp/hello-build" && "$root/scripts/wine-run.sh" ./hello.exe --shots "Z:$tmp/shots")
cp "$tmp/shots/hello-2.png" "$docs/hello.png"

# Each picture the size of the game window.
bad=0
for picture in "$docs"/gallery/*.png "$docs"/demo-*.png "$docs/hello.png"; do
  size=$(identify -format "%wx%h" "$picture")
  if [ "$size" != "1280x720" ]; then
    echo "screenshots: $picture is $size, not 1280x720" >&2
    bad=1
  fi
done
echo "screenshots: $(ls "$docs"/gallery/*.png | wc -l) gallery pictures and the demo's and example's in $docs"
exit $bad
