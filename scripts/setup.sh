#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine.
# Idempotent: when every package is already there it only checks and returns.
set -euo pipefail

packages_native=(g++ cmake ninja-build make googletest libgtest-dev libbenchmark-dev pkg-config clang libclang-rt-14-dev)
# Header-only parsers and zlib, compiled into the portable core of both builds.
packages_libs=(zlib1g-dev libz-mingw-w64-dev libtinygltf-dev nlohmann-json3-dev libtinyobjloader-dev)
# References the benchmarks measure against (make bench); never linked into the library.
packages_bench=(libmeshoptimizer-dev libassimp-dev python3)
packages_win=(g++-mingw-w64-i686 mingw-w64-i686-dev wine wine32:i386 xvfb xauth
              libgl1-mesa-dri:i386 libglx-mesa0:i386 libgl1:i386
              fonts-ipafont-mincho fonts-ipafont-gothic locales imagemagick)
# The release zips (make dist) and their test in make test.
packages_dist=(zip unzip)

need_sudo() { if [ "$(id -u)" -ne 0 ]; then echo sudo; fi; }
SUDO=$(need_sudo)

missing=()
check() {
  for p in "$@"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed' || missing+=("$p")
  done
}

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  need_update=1
fi
check "${packages_native[@]}" "${packages_libs[@]}" "${packages_bench[@]}" "${packages_win[@]}" "${packages_dist[@]}"
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Wine's ANSI code page is 932 only when the ja_JP.UTF-8 locale really exists;
# en_US.UTF-8 is the English system the tests also run the demo on.
for loc in ja_JP en_US; do
  if ! locale -a 2>/dev/null | grep -qi "^$loc\.utf-\?8$"; then
    $SUDO sed -i "s/^# *\($loc.UTF-8 UTF-8\)/\1/" /etc/locale.gen
    grep -q "^$loc.UTF-8 UTF-8" /etc/locale.gen || echo "$loc.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    need_locale_gen=1
  fi
done
if [ -n "${need_locale_gen:-}" ]; then $SUDO locale-gen >/dev/null; fi
echo "setup: ok"
