#!/usr/bin/env bash
# The examples' Data folders are what demodata --examples writes today: a
# change in a writer shows up here, and the folders are made again with
#   build/native/tools/demodata --examples examples
#   example_data_test.sh SOURCE_DIR NATIVE_TOOLS_DIR
set -eu
src=$1
tools=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$tools/demodata" --examples "$tmp"
fail=0
for example in viewer sprites scene game; do
  diff -r "$tmp/$example/Data" "$src/examples/$example/Data" >&2 ||
    { echo "FAIL: examples/$example/Data is not what demodata --examples writes" >&2; fail=1; }
done
exit $fail
