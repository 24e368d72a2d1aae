#!/usr/bin/env bash
# Makes the demo's Data folder beside the executable: the files come from
# the project's demodata tool; JPEG and PNG encoding is ImageMagick's.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
data=$root/build/win32/Data
"$root/build/native/tools/demodata" "$data"
convert "$data/QKV_Vorlund/1/1_1.ppm" -quality 90 "$data/QKV_Vorlund/1/1_1.jpg"
convert "$data/System/shadow2d.pam" "PNG32:$data/System/shadow2d.png"
convert "$data/System/Toon.ppm" -quality 95 "$data/System/Toon.JPG"
convert "$data/Bump/QK_NormalMap.ppm" -quality 95 "$data/Bump/QK_NormalMap.jpg"
convert "$data/BumpGround/BumpGround.ppm" -quality 90 "$data/BumpGround/BumpGround.jpg"
rm -f "$data/QKV_Vorlund/1/1_1.ppm" "$data/System/shadow2d.pam" "$data/System/Toon.ppm" \
  "$data/Bump/QK_NormalMap.ppm" "$data/BumpGround/BumpGround.ppm"
