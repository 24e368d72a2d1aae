#!/usr/bin/env bash
# The installed package from a game's side: install into an empty prefix,
# build the example game from that prefix alone with the cross compiler, run
# it under Wine on the real device, and read its two pictures back: the cube
# and the text are there, and the cube has moved right after the arrow key.
#   package_test.sh SOURCE_DIR WIN32_BUILD_DIR
set -eu
src=$1
build=$(cd "$2" && pwd)
tmp=$(mktemp -d "$build/package-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
# Only the prefix: the example is copied away from the source tree first.
cp -r "$src/examples/hello" "$tmp/hello"
cmake -S "$tmp/hello" -B "$tmp/hello-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$tmp/prefix/share/qk/mingw-i686.cmake" -DCMAKE_PREFIX_PATH="$tmp/prefix" >/dev/null
cmake --build "$tmp/hello-build" >/dev/null
# The installed toolchain file too: nothing of the source tree is needed.
if grep -o "$src/[^ ]*" "$tmp/hello-build/build.ninja" | grep -v "^$tmp" | grep -q .; then
  echo "FAIL: the example's build reaches into the source tree" >&2
  exit 1
fi

mkdir "$tmp/shots"
(cd "$tmp/hello-build" && "$src/scripts/wine-run.sh" ./hello.exe --shots "Z:$tmp/shots")

fail=0
for n in 1 2; do
  [ -f "$tmp/shots/hello-$n.png" ] || { echo "FAIL: no picture hello-$n.png" >&2; exit 1; }
done
# The text: bright pixels in the line at the top left.
text=$(convert "$tmp/shots/hello-1.png" -crop 560x40+0+0 +repage -colorspace Gray -threshold 75% -format "%[fx:mean]" info:)
awk -v t="$text" 'BEGIN { exit !(t > 0.02) }' || { echo "FAIL: no text in the picture ($text)" >&2; fail=1; }
# The cube: what differs from the background below the text and the image.
box() { convert "$1" -crop 1280x540+0+160 +repage -fuzz 4% -trim -format "%w %h %X" info:; }
read -r w1 h1 x1 <<<"$(box "$tmp/shots/hello-1.png")"
read -r w2 h2 x2 <<<"$(box "$tmp/shots/hello-2.png")"
echo "cube before: ${w1}x${h1} at x $x1; after: ${w2}x${h2} at x $x2"
[ "$w1" -gt 60 ] && [ "$h1" -gt 60 ] || { echo "FAIL: no cube in the first picture" >&2; fail=1; }
[ "${x2#+}" -gt $(( ${x1#+} + 20 )) ] || { echo "FAIL: the cube did not move right" >&2; fail=1; }
exit $fail
