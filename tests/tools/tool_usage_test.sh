#!/usr/bin/env bash
# The native tools explain themselves: --help prints the usage and succeeds,
# no arguments and unusable ones print it and fail with 2; qkinfo --text
# tells whether a material's texture file is there; qkpmake --from lists the
# textures a model needs and copies them with --copy-textures.
#   tool_usage_test.sh NATIVE_TOOLS_DIR
set -u
bin=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
failed() { echo "FAIL: $*" >&2; fail=1; }

for tool in qkinfo qkpmake anim2dmake demodata; do
  out=$("$bin/$tool" --help 2>/dev/null); code=$?
  [ $code -eq 0 ] && grep -q '^usage: ' <<<"$out" || failed "$tool --help: status $code, no usage on standard output"
  err=$("$bin/$tool" 2>&1 >/dev/null); code=$?
  [ $code -eq 2 ] && grep -q 'usage: ' <<<"$err" || failed "$tool without arguments: status $code"
done
# Arguments a tool cannot use: status 2, and nothing written.
while IFS='|' read -r tool args; do
  # shellcheck disable=SC2086
  (cd "$dir" && "$bin/$tool" $args >/dev/null 2>&1); code=$?
  [ $code -eq 2 ] || failed "$tool $args: status $code, not 2"
done <<'CASES'
qkinfo|--bogus cube.QKP
qkinfo|--text
qkpmake|bad.QKP nosuch
qkpmake|bad.QKP cube 2006x
qkpmake|bad.QKP cube 2006000 more
qkpmake|bad.lwo grid 0
qkpmake|bad.QKP --from
qkpmake|bad.QKP --from a.mx --copy-everything
anim2dmake|bad.QKB strip v2
anim2dmake|bad.QKB walk
demodata|--bogus
CASES
ls "$dir"/bad.* >/dev/null 2>&1 && failed "a refused command wrote a file: $(ls "$dir")"

# The mx quad names tex.bmp: missing at first, then there.
"$bin/qkpmake" "$dir/quad.mx" quad
text=$("$bin/qkinfo" --text "$dir/quad.mx")
grep -q 'texture tex.bmp (MISSING' <<<"$text" || failed "qkinfo --text does not say tex.bmp is missing: $text"
mkdir "$dir/out"
out=$("$bin/qkpmake" "$dir/out/quad.QKP" --from "$dir/quad.mx" 2>&1); code=$?
[ $code -eq 0 ] && grep -q 'tex.bmp  MISSING' <<<"$out" || failed "qkpmake --from without the texture: status $code: $out"
"$bin/qkpmake" "$dir/out/quad.QKP" --from "$dir/quad.mx" --copy-textures >/dev/null 2>&1
[ $? -eq 3 ] || failed "--copy-textures with the texture missing did not fail with 3"
printf 'BM-not-really' > "$dir/tex.bmp"
text=$("$bin/qkinfo" --text "$dir/quad.mx")
grep -q 'texture tex.bmp (found)' <<<"$text" || failed "qkinfo --text does not find tex.bmp: $text"
out=$("$bin/qkpmake" "$dir/out/quad.QKP" --from "$dir/quad.mx" --copy-textures 2>&1); code=$?
[ $code -eq 0 ] && grep -q 'tex.bmp  found, copied' <<<"$out" && cmp -s "$dir/tex.bmp" "$dir/out/tex.bmp" ||
  failed "--copy-textures: status $code, $out"
[ $fail -eq 0 ] && echo "tools: all checks passed"
exit $fail
