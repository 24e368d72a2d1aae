#!/usr/bin/env bash
# fxpack under Wine: an effect file with an error fails with the file and its
# line, a good one is written, and nothing is written for a bad one.
#   fxpack_test.sh ROOT FXPACK
set -u
root=$1
fxpack=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0

printf 'float4 Tint = {1, 0, 0, 1};\ntechnique T\n{\n    pass P { CullMode = SIDEWAYS; }\n}\n' > "$dir/syntax.fx"
printf 'technique T\n{\n    pass P\n    {\n        PixelShader = asm {\n            ps_2_0\n            mov oC0, r99\n        };\n    }\n}\n' > "$dir/shader.fx"
cp "$root/data/System/HLSL/HLSL_2D.fx" "$dir/good.fx"

check() {  # check NAME FILE PATTERN
  out=$("$root/scripts/wine-run.sh" "$fxpack" "Z:$dir" "Z:$dir/$2" 2>&1); status=$?
  if [ $status -eq 0 ]; then echo "FAIL $1: exit status 0"; fail=1; fi
  if ! grep -q -- "$3" <<< "$out"; then echo "FAIL $1: no $3 in: $out"; fail=1; fi
  if [ -e "$dir/${2%.fx}.fxo" ]; then echo "FAIL $1: an .fxo was written"; fail=1; fi
}
check syntax syntax.fx 'syntax.fx(4): error: .SIDEWAYS. is not a value of state .CullMode.'
# The assembler names the line it stopped on, which for some errors is the block's end.
check shader shader.fx 'shader.fx([5-9]): error: shader assembly failed: .*r99'

out=$("$root/scripts/wine-run.sh" "$fxpack" "Z:$dir" "Z:$dir/good.fx" 2>&1) || { echo "FAIL good: $out"; fail=1; }
[ -s "$dir/good.fxo" ] || { echo "FAIL good: no good.fxo"; fail=1; }

[ $fail -eq 0 ] && echo "fxpack: errors stop with file and line; good files are written"
exit $fail
