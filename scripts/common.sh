# Shared by scripts/run and scripts/test: the build folders and the two builds.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${HALVORN_BUILD:-$ROOT/build}
JOBS=$(nproc)
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# Extra arguments go to cmake's configuration; NICE may name a command to build under, and
# TARGETS what to build (all by default).
build_windows() {
  cmake -S "$ROOT" -B "$BUILD/win" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-i686-mingw.cmake" "$@" >/dev/null
  ${NICE:-} cmake --build "$BUILD/win" -j "$JOBS" ${TARGETS:+--target $TARGETS}
}

# The Windows tree as 64-bit code, for machines that cannot run 32-bit code (below).
build_windows64() {
  cmake -S "$ROOT" -B "$BUILD/win64" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-x86_64-mingw.cmake" >/dev/null
  ${NICE:-} cmake --build "$BUILD/win64" -j "$JOBS" ${TARGETS:+--target $TARGETS}
}

# Some kernels are started with their 32-bit emulation off: no i386 program runs there,
# wine's 32-bit loader included. The 32-bit binaries are still built; their tests then run
# on the same tree built as 64-bit code under wine64.
# HALVORN_NO_32BIT=1 acts as such a machine, to try its lanes on one that runs 32-bit code.
can_run_32bit() {
  [ "${HALVORN_NO_32BIT:-}" != 1 ] && [ -x /lib/ld-linux.so.2 ] && /lib/ld-linux.so.2 --version >/dev/null 2>&1
}

# The Windows build whose programs this machine runs, and its loader.
select_windows_build() {
  if can_run_32bit; then
    WINBUILD="$BUILD/win"; WINE=wine; WINEARCH_NAME=win32
  else
    WINBUILD="$BUILD/win64"; WINE=/usr/lib/wine/wine64; WINEARCH_NAME=win64
  fi
}

# The selected loader, always without address randomization (cmake/wine-run says why).
run_wine() { setarch -R "$WINE" "$@"; }

build_native() {
  cmake -S "$ROOT" -B "$BUILD/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  ${NICE:-} cmake --build "$BUILD/native" -j "$JOBS" ${TARGETS:+--target $TARGETS}
}

# What a prefix made by init_prefix holds; a prefix of another form is made anew.
PREFIX_FORM="form 2: null display driver, no debugger"

# A wine prefix with the null display driver (windows without X), for the selected build; the
# tests' prefixes are copied from it (cmake/wine-prefix-copy) and nothing runs in it after this.
# Its marker file is unique to each making, so copies of an older one are made anew.
init_prefix() {
  local prefix=$1 f linked=
  select_windows_build
  for f in system.reg user.reg userdef.reg; do
    [ "$(stat -c %h "$prefix/$f" 2>/dev/null)" = 1 ] || linked=1
  done
  # Registry files shared with copies by an older build may have been saved half: made anew.
  if [ -n "$linked" ] || ! head -n1 "$prefix/.halvorn-ready" 2>/dev/null | grep -qxF "$PREFIX_FORM"; then
    rm -rf "$prefix"
    mkdir -p "$(dirname "$prefix")"
    WINEPREFIX="$prefix" WINEARCH=$WINEARCH_NAME run_wine wineboot -i </dev/null >/dev/null 2>&1 || true
    WINEPREFIX="$prefix" run_wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
    # No debugger: a crash ends the program at once with the exception's code as its exit
    # status, and wine's line on its error output. wine's debugger waited in a crash dialog
    # nobody sees until the test's time limit, and without its dialog it ended the crashed
    # program with the status 0 as often as not.
    WINEPREFIX="$prefix" run_wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
      /v Debugger /d '' /f </dev/null >/dev/null 2>&1
    WINEPREFIX="$prefix" wineserver -w
    printf '%s\n%s %s\n' "$PREFIX_FORM" "$(date +%s.%N)" "$$" >"$prefix/.halvorn-ready"
  fi
}

stop_prefixes() {
  for p in "$BUILD"/win*/wineprefix "$BUILD"/win*/wineprefixes/* "$BUILD"/run/wineprefix; do
    [ -d "$p" ] && WINEPREFIX="$p" wineserver -k 2>/dev/null || true
  done
}
