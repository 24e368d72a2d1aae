#!/usr/bin/env bash
# Windows release zips into build/dist/: the demo (stripped executable, its
# generated Data folder, a text on what it needs) and the example game, built
# from the installed package the way a game of one's own would be.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/win32
out=$root/build/dist
strip=i686-w64-mingw32-strip
rm -rf "$out"
mkdir -p "$out"
bash "$root/scripts/demo-data.sh"

# Text files for Windows: CRLF line ends.
crlf() { sed 's/$/\r/' "$1" > "$2"; }

stage=$out/qk-demo
mkdir -p "$stage"
$strip -o "$stage/qk_demo.exe" "$build/qk_demo.exe"
cp -r "$build/Data" "$stage/Data"
crlf "$root/scripts/dist/demo-README.txt" "$stage/README.txt"
(cd "$out" && zip -qr9 qk-demo-win32.zip qk-demo)

cmake --install "$build" --prefix "$out/prefix" >/dev/null
cmake -S "$root/examples/hello" -B "$out/hello-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_PREFIX_PATH="$out/prefix" >/dev/null
cmake --build "$out/hello-build" >/dev/null
stage=$out/qk-hello
mkdir -p "$stage"
$strip -o "$stage/hello.exe" "$out/hello-build/hello.exe"
cp -r "$out/hello-build/Data" "$stage/Data"
crlf "$root/scripts/dist/hello-README.txt" "$stage/README.txt"
(cd "$out" && zip -qr9 qk-hello-win32.zip qk-hello)

ls -l "$out"/*.zip
