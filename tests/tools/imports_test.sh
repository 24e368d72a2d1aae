#!/usr/bin/env bash
# No "A" function that takes text is imported by the game: the library's
# strings are code page 932 and reach Windows only through the wide calls,
# converted explicitly, so they mean the same on every system code page.
#   imports_test.sh EXECUTABLE...
set -eu
# Imported by the MinGW runtime itself, never with a text of the library:
#   CreateEventA, CreateSemaphoreA  winpthread's unnamed events and semaphores (name null)
#   GetModuleHandleA, LoadLibraryA  the runtime's own ASCII DLL names (clock, delay-load)
#   GetStartupInfoA                 the start-up code (crt2.o), reads no text
#   OutputDebugStringA              winpthread's own ASCII diagnostics
#   FormatMessageA                  libstdc++'s std::system_category messages: the
#                                   system's own text about its error codes, which
#                                   the library never shows
allowed=" CreateEventA CreateSemaphoreA GetModuleHandleA LoadLibraryA GetStartupInfoA OutputDebugStringA FormatMessageA "
fail=0
for exe in "$@"; do
  imports=$(i686-w64-mingw32-objdump -p "$exe" | awk 'NF == 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ {print $3}')
  [ -n "$imports" ] || { echo "FAIL: no imports read from $exe" >&2; fail=1; continue; }
  for name in $imports; do
    case $name in
      *[a-z0-9]A) case $allowed in *" $name "*) ;; *) echo "FAIL: $(basename "$exe") imports $name" >&2; fail=1 ;; esac ;;
    esac
  done
done
exit $fail
