# Sourced by the scripts that run Windows programs: the project's own Wine prefix
# (inside build/, never the user's), a Japanese locale and a captured sound device.
QKL_ROOT=${QKL_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export WINEPREFIX=${QKL_WINEPREFIX:-$QKL_ROOT/build/wineprefix}
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
# No debugger: a crashing program ends at once rather than hang the test run.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
# QKL_LOCALE runs a program as on a system of another language (its own prefix).
export LANG=${QKL_LOCALE:-ja_JP.UTF-8} LC_ALL=${QKL_LOCALE:-ja_JP.UTF-8}
QKL_ALSA_DIR=$QKL_ROOT/build/alsa
export ALSA_CONFIG_PATH=$QKL_ALSA_DIR/asound.conf

qkl_prefix_prepare() {
  mkdir -p "$QKL_ROOT/build" "$QKL_ALSA_DIR"
  # The default PCM is a file sink, so tests can read back what was played.
  if [ ! -f "$ALSA_CONFIG_PATH" ]; then
    cat > "$ALSA_CONFIG_PATH" <<ALSA
</usr/share/alsa/alsa.conf>
pcm.!default { type file slave.pcm "null" file "$QKL_ALSA_DIR/out.raw" format "raw" }
ALSA
  fi
  # Bump the stamp's number when the prefix's settings change.
  local stamp=$WINEPREFIX/.qkl-ready-3
  [ -f "$stamp" ] && return 0
  (
    flock 9
    [ -f "$stamp" ] && exit 0
    wineboot -i >/dev/null 2>&1 || true
    # "ＭＳ 明朝" and friends render with the installed IPA fonts; sound goes through ALSA.
    # Wine's own "Light" theme is off: its scroll bars take about 11 ms to redraw, and
    # the log window's list box redraws them twice for every line logged.
    local reg=$QKL_ROOT/build/qkl-prefix.reg
    iconv -f UTF-8 -t UTF-16LE > "$reg" <<'REG'
﻿Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"ＭＳ 明朝"="IPAMincho"
"MS Mincho"="IPAMincho"
"ＭＳ Ｐ明朝"="IPAPMincho"
"ＭＳ ゴシック"="IPAGothic"
"MS Gothic"="IPAGothic"
"ＭＳ Ｐゴシック"="IPAPGothic"
"MS UI Gothic"="IPAPGothic"

[HKEY_CURRENT_USER\Software\Wine\Drivers]
"Audio"="alsa"

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\ThemeManager]
"ThemeActive"="0"
REG
    wine regedit /S "$reg" >/dev/null 2>&1
    wineserver -w
    touch "$stamp"
  ) 9>"$QKL_ROOT/build/.wineprefix.lock"
}
