#!/usr/bin/env bash
# The gallery host makes every picture of docs/gallery.md: each one the game
# window's size, with its label in the top left corner, and the picture of
# each render mode different from the one before it.
#   gallery_test.sh SOURCE_DIR WIN32_BUILD_DIR
set -eu
src=$1
build=$2
tmp=$(mktemp -d "$build/gallery-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
testdata=$(cd "$src/.." && pwd)/shared/testdata
(cd "$build" && "$src/scripts/wine-run.sh" ./qk_gallery.exe --shots "Z:$tmp" "Z:$testdata/mqo/lsb_kuma/kuma.mqo")

fail=0
# Every picture the gallery page shows for the figure and the effects, and
# kuma's (the page's pictures of the egg and the spider come from the same
# code path; the rigged figure's from its own picture test, SkinDrawGltf).
wanted=$(grep -o 'gallery/[A-Za-z0-9_-]*\.png' "$src/docs/gallery.md" | sed 's|gallery/||' |
  grep -v -e assimp_PinkEggFromLW -e spider -e rigged | sort -u)
for picture in $wanted; do
  file=$tmp/$picture
  [ -f "$file" ] || { echo "FAIL: no $picture" >&2; fail=1; continue; }
  size=$(identify -format "%wx%h" "$file")
  [ "$size" = "1280x720" ] || { echo "FAIL: $picture is $size" >&2; fail=1; }
  # The label: text on the first lines, over a background that is even there
  # in every scene (sky or backdrop; about 0.08 with the label, 0 without).
  text=$(convert "$file" -crop 700x22+0+0 +repage -colorspace Gray -format "%[fx:standard_deviation]" info:)
  awk -v t="$text" 'BEGIN { exit !(t > 0.04) }' || { echo "FAIL: no label in $picture ($text)" >&2; fail=1; }
done
previous=
for mode in mode0 mode1 mode2 mode3 mode4 mode5 mode6 mode7 shader; do
  file=$tmp/figure-$mode.png
  if [ -n "$previous" ] && [ -f "$file" ] && [ -f "$previous" ]; then
    differ=$(compare -metric AE -fuzz 2% "$previous" "$file" null: 2>&1 || true)
    [ "${differ%% *}" -gt 1000 ] 2>/dev/null || { echo "FAIL: figure-$mode looks like the mode before it ($differ)" >&2; fail=1; }
  fi
  previous=$file
done
echo "gallery: $(ls "$tmp" | wc -l) pictures"
exit $fail
