#!/usr/bin/env bash
# The README's commands, typed as written: every indented block under a
# "<!-- typed by the tests -->" line is taken from the README and run, in
# order, from the top of a fresh copy of the tree, with HOME pointed at an
# empty folder, so a command that does not work as written fails here.
# Afterwards: the pictures those commands promise exist, a file added to a
# game's Data folder is in its next build, and find_package refuses a
# version the package is not.
#   readme_test.sh SOURCE_DIR [WINE_PREFIX]
# WINE_PREFIX: an already prepared Wine prefix to run the programs in (the
# copy would otherwise make its own, which takes a minute).
set -eu
src=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
[ -n "${2:-}" ] && export QKL_WINEPREFIX=$2

# The tree as a fresh clone has it, with the shared data beside it as ../shared.
mkdir "$tmp/tree" "$tmp/home"
# Tracked and new files as they are now (a file deleted but not yet committed is left out).
(cd "$src" && git ls-files -co --exclude-standard -z | while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar cf - --null --verbatim-files-from -T -) | tar xf - -C "$tmp/tree"
ln -s "$(cd "$src/../shared" && pwd)" "$tmp/shared"
export HOME=$tmp/home

awk '
  /<!-- typed by the tests -->/ { take = 1; n++; next }
  take && /^    / { sub(/^    /, ""); print > (dir "/block-" sprintf("%02d", n) ".sh"); started = 1; next }
  take && /^$/ && !started { next }
  { take = 0; started = 0 }
' dir="$tmp" "$src/README.md"
blocks=$(ls "$tmp"/block-*.sh 2>/dev/null | wc -l)
[ "$blocks" -ge 3 ] || { echo "FAIL: only $blocks command blocks found in the README" >&2; exit 1; }

for block in "$tmp"/block-*.sh; do
  echo "--- $(basename "$block")"
  cat "$block"
  (cd "$tmp/tree" && bash -eu -o pipefail "$block") > "$block.log" 2>&1 ||
    { echo "FAIL: this README block failed:" >&2; cat "$block" >&2; tail -40 "$block.log" >&2; exit 1; }
done

fail=0
failed() { echo "FAIL: $*" >&2; fail=1; }
for picture in tree/examples/hello/hello.exe tree/examples/hello/Data/System/HLSL/Bone.fxo \
               tree/build-hello/shots/hello-1.png home/mygame/build/shots/game-1.png \
               tree/build-viewer/shots/viewer-1.png tree/build/win32/shots/demo-kuma-mode2.png \
               tree/build/kuma.QKP tree/build/a1.jpg; do
  [ -f "$tmp/$picture" ] || failed "the README's commands made no $picture"
done

# A file added to the game's Data folder is in the very next build.
echo "new" > "$HOME/mygame/Data/added.txt"
cmake --build "$HOME/mygame/build" >/dev/null
[ -f "$HOME/mygame/build/Data/added.txt" ] || failed "a file added to Data/ is missing after the next build"

# The package's version: asked for one it is not, find_package refuses.
mkdir "$tmp/wrong"
printf 'cmake_minimum_required(VERSION 3.21)\nproject(wrong CXX)\nfind_package(QK 2009.0 REQUIRED)\n' > "$tmp/wrong/CMakeLists.txt"
if cmake -S "$tmp/wrong" -B "$tmp/wrong/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$HOME/qk/share/qk/mingw-i686.cmake" \
     -DCMAKE_PREFIX_PATH="$HOME/qk" >/dev/null 2>&1; then
  failed "find_package(QK 2009.0) accepted the package"
fi
exit $fail
