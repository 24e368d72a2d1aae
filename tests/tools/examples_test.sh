#!/usr/bin/env bash
# The examples from a game's side: the installed package alone builds all of
# them in one configured build (examples/CMakeLists.txt), each runs under
# Wine on the real device with --shots, and its first pictures are read back.
#   examples_test.sh SOURCE_DIR WIN32_BUILD_DIR [SHOTS_OUT]
# SHOTS_OUT, when given, receives the pictures (the README's table is made from them).
set -eu
src=$1
build=$(cd "$2" && pwd)
out=${3:-}
tmp=$(mktemp -d "$build/examples-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
cp -r "$src/examples" "$tmp/examples"
cmake -S "$tmp/examples" -B "$tmp/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$tmp/prefix/share/qk/mingw-i686.cmake" -DCMAKE_PREFIX_PATH="$tmp/prefix" >/dev/null
cmake --build "$tmp/build" >/dev/null
if grep -o "$src/[^ ]*" "$tmp/build/build.ninja" | grep -v "^$tmp" | grep -q .; then
  echo "FAIL: the examples' build reaches into the source tree" >&2
  exit 1
fi

fail=0
failed() { echo "FAIL: $*" >&2; fail=1; }
# Fraction of a region's pixels brighter than 75 % grey.
bright() { convert "$1" -crop "$2" +repage -colorspace Gray -threshold 75% -format "%[fx:mean]" info:; }
# Fraction of a region's pixels within 12 % of a colour.
near() { convert "$1" -crop "$2" +repage -fuzz 12% -fill white -opaque "$3" -fill black +opaque white \
  -colorspace Gray -format "%[fx:mean]" info:; }
# The box of what differs from the background colour in a region: "w h x".
box() { convert "$1" -crop "$2" +repage -fuzz 6% -trim -format "%w %h %X" info:; }
more() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

for example in viewer sprites scene game; do
  (cd "$tmp/build/$example" && "$src/scripts/wine-run.sh" ./$example.exe --shots "shots") ||
    failed "$example exited with $?"
  for picture in "$tmp/build/$example/shots/"*.png; do [ -f "$picture" ] || failed "$example saved no pictures"; done
done
shots() { echo "$tmp/build/$1/shots/$1-$2.png"; }
# A folder that cannot be made (under a file): a message and a failing status, not a silent run.
touch "$tmp/a-file"
code=0
err=$(cd "$tmp/build/hello" && "$src/scripts/wine-run.sh" ./hello.exe --shots "Z:$tmp/a-file/shots" 2>&1) || code=$?
[ $code -ne 0 ] && grep -q "cannot make the folder" <<<"$err" || failed "--shots into an impossible folder: status $code, '$err'"

# viewer: the figure in the middle of the view, the status text, and an orbit
# by mouse that changes the picture of the figure.
v1=$(shots viewer 1) v2=$(shots viewer 2)
read -r w h x <<<"$(box "$v1" 600x500+340+150)"
[ "$w" -gt 100 ] && [ "$h" -gt 250 ] || failed "viewer: no model in the middle (${w}x$h)"
more "$(bright "$v1" 700x60+0+0)" 0.02 || failed "viewer: no status text"
diff=$(compare -metric AE -fuzz 10% "$v1" "$v2" null: 2>&1 || true)
[ "${diff%% *}" -gt 5000 ] || failed "viewer: the orbit changed nothing ($diff pixels)"

# sprites: the strip and the pair drawn; the strip walked right with its key.
s1=$(shots sprites 1) s2=$(shots sprites 2)
more "$(near "$s1" 1280x720+0+0 "#e63c28")" 0.0002 || failed "sprites: no QKA pair (its red parent)"
read -r _ _ x1 <<<"$(box "$s1" 800x500+0+150)"
read -r _ _ x2 <<<"$(box "$s2" 800x500+0+150)"
[ "${x2#+}" -gt $(( ${x1#+} + 40 )) ] || failed "sprites: the strip did not walk right ($x1 -> $x2)"

# scene: the first scene's picture and caption; the second after its clip played.
c1=$(shots scene 1) c2=$(shots scene 2)
# The picture (fading in) is wider than the figure in front of it.
read -r w h x <<<"$(box "$c1" 600x400+340+100)"
[ "$w" -gt 150 ] || failed "scene: no picture (${w}x$h)"
more "$(bright "$c1" 1280x120+0+600)" 0.01 || failed "scene: no caption"
# The line the host prints once the clip has held the game, not there before.
more "$(bright "$c2" 300x18+0+32)" 0.005 || failed "scene: the clip did not play (no 'the clip played')"
more 0.001 "$(bright "$c1" 300x18+0+32)" || failed "scene: 'the clip played' before the clip"
more "$(bright "$c2" 1280x120+0+600)" 0.01 || failed "scene: no caption in the second scene"

# game: the title picture; the ground with the player and its score; the
# closing scene's caption over the player.
g1=$(shots game 1) g2=$(shots game 2) g3=$(shots game 3)
more "$(near "$g1" 1280x720+0+0 "#4a3aa0")" 0.02 || failed "game: no title picture"
more "$(near "$g2" 1280x720+0+0 "#3c8c28")" 0.2 || failed "game: no ground"
more "$(bright "$g2" 200x30+0+0)" 0.02 || failed "game: no score"
more "$(near "$g2" 1280x720+0+0 "#fac828")" 0.003 || failed "game: no gold gems while playing"
more "$(bright "$g3" 1280x120+0+600)" 0.01 || failed "game: no GAME OVER caption"
read -r w h x <<<"$(box "$g3" 600x500+340+100)"
[ "$h" -gt 200 ] || failed "game: no player in the closing scene"

if [ -n "$out" ]; then
  mkdir -p "$out"
  cp "$tmp"/build/*/shots/*.png "$out/"
fi
exit $fail
