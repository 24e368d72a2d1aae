#!/usr/bin/env bash
# docs/API.md cannot fall behind the library: every public operation of
# QKL::LIB (its own and those of LIB_CORE, which it derives from) has an
# entry, written as `Name` in the reference.
#   api_doc_test.sh SOURCE_DIR [--list]   --list prints the operations found
set -eu
src=$1
# Declarations at the class's own level in its public part: a name followed
# by "(" on a line that starts a declaration (not a body, not a comment).
operations() {
  awk '
    $0 ~ "^class " cls " " { inside = 1; public = 0; depth = 0 }
    inside {
      line = $0
      if (depth == 1 && line ~ /^public:/) public = 1
      if (depth == 1 && line ~ /^(private|protected):/) public = 0
      if (depth == 1 && public && line !~ /^[ \t]*\/\// && line !~ /^[ \t]*(return|if|for|while|try|catch|#)/ &&
          match(line, /[A-Za-z_][A-Za-z0-9_]*\(/)) {
        name = substr(line, RSTART, RLENGTH - 1)
        if (name !~ /^(LIB|LIB_CORE|operator|__attribute__|format|static_cast|sizeof|decltype)$/) print name
      }
      n = gsub(/\{/, "{", line); m = gsub(/\}/, "}", line)
      depth += n - m
      if (depth == 0 && $0 ~ /^};/) inside = 0
    }' cls="$2" "$1"
}
names=$( (operations "$src/core/lib_core.h" LIB_CORE; operations "$src/core/win32/qk.h" LIB) | sort -u)
count=$(wc -l <<<"$names")
[ "$count" -gt 100 ] || { echo "FAIL: only $count operations found: the headers' layout changed" >&2; exit 1; }
if [ "${2:-}" = --list ]; then echo "$names"; exit 0; fi
missing=0
while read -r name; do
  grep -q "\`$name\`\|\`$name(" "$src/docs/API.md" || { echo "no entry in docs/API.md: $name" >&2; missing=$((missing + 1)); }
done <<<"$names"
[ $missing -eq 0 ] || { echo "FAIL: $missing of $count public operations have no entry" >&2; exit 1; }
echo "docs/API.md: all $count public operations have an entry"
