# Shared steps of the build, run, test and bench scripts: packages, build, Wine prefixes, Xvfb. Sourced, not run.

LUM_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
LUM_BUILD=${LUMENO_BUILD:-$LUM_ROOT/build}
LUM_WINE=/usr/lib/wine/wine64
LUM_WINESERVER=/usr/lib/wine/wineserver
LUM_TEMPLATE=$LUM_BUILD/wineprefix
# Gecko and Mono are not needed and would be downloaded; the menu builder would write into $HOME.
LUM_DLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
LUM_PACKAGES=(
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 googletest
  wine64 fonts-wine xvfb xdotool imagemagick x11-apps fonts-lato cmake ninja-build python3
  g++ libgdiplus libfontconfig-dev libimage-exiftool-perl xclip pkg-config
  libjpeg62-turbo-dev liblcms2-dev libpng-dev libtiff-dev libgif-dev libwebp-dev libstb-dev
  libjpeg-turbo-progs webp libgs-common time dpkg-dev man-db bash-completion clang libclang-rt-14-dev
)
# The native (Linux) build of lumstamp, on libgdiplus.
LUM_NATIVE=$LUM_BUILD/native
# The sanitizer build (clang, AddressSanitizer and UndefinedBehaviorSanitizer over every target of
# ours): lumstamp for the native end-to-end tests, and the fuzz targets.
LUM_SANITIZE=$LUM_BUILD/sanitize

lum_log() { printf '[lumeno] %s\n' "$*" >&2; }
lum_die() { lum_log "error: $*"; exit 1; }

# Installs the Debian packages that are missing; does nothing (quickly) when all are there.
lum_install() {
  local installed missing=() p
  installed=" $(dpkg-query -W -f='${db:Status-Status}:${Package} ' "${LUM_PACKAGES[@]}" 2>/dev/null || true) "
  for p in "${LUM_PACKAGES[@]}"; do
    [[ $installed == *" installed:$p "* ]] || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  lum_log "installing ${missing[*]}"
  local sudo=
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" </dev/null
}

# Configures build/ once (Ninja, Release, the mingw-w64 toolchain) and builds everything, then
# the native build and the sanitizer build. All treat warnings as errors.
lum_build() {
  lum_build_windows
  lum_build_native
  lum_build_sanitize
}

# Configures build/ once (Ninja, Release, the mingw-w64 toolchain) and builds it.
lum_build_windows() {
  if [ ! -f "$LUM_BUILD/build.ninja" ]; then
    # A cache from another generator would make CMake refuse Ninja.
    rm -rf "$LUM_BUILD/CMakeCache.txt" "$LUM_BUILD/CMakeFiles"
    cmake -S "$LUM_ROOT" -B "$LUM_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMENO_WARNINGS_AS_ERRORS=ON \
      -DCMAKE_TOOLCHAIN_FILE="$LUM_ROOT/cmake/mingw-w64-x86_64.cmake" >&2
  elif ! grep -q '^LUMENO_WARNINGS_AS_ERRORS:BOOL=ON$' "$LUM_BUILD/CMakeCache.txt"; then
    cmake -B "$LUM_BUILD" -DLUMENO_WARNINGS_AS_ERRORS=ON >&2  # a build dir configured before the option
  fi
  cmake --build "$LUM_BUILD" -j "$(nproc)" >&2
}

# Configures build/native once (Ninja, Release, the host compiler) and builds it.
lum_build_native() {
  if [ ! -f "$LUM_NATIVE/build.ninja" ]; then
    rm -rf "$LUM_NATIVE/CMakeCache.txt" "$LUM_NATIVE/CMakeFiles"
    cmake -S "$LUM_ROOT" -B "$LUM_NATIVE" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMENO_WARNINGS_AS_ERRORS=ON >&2
  elif ! grep -q '^LUMENO_WARNINGS_AS_ERRORS:BOOL=ON$' "$LUM_NATIVE/CMakeCache.txt"; then
    cmake -B "$LUM_NATIVE" -DLUMENO_WARNINGS_AS_ERRORS=ON >&2
  fi
  cmake --build "$LUM_NATIVE" -j "$(nproc)" >&2
}

# Configures build/sanitize once (Ninja, clang, LUMENO_SANITIZE) and builds what is used of it:
# lumstamp and the fuzz targets (no GoogleTest suites, no documents).
lum_build_sanitize() {
  if [ ! -f "$LUM_SANITIZE/build.ninja" ]; then
    rm -rf "$LUM_SANITIZE/CMakeCache.txt" "$LUM_SANITIZE/CMakeFiles"
    cmake -S "$LUM_ROOT" -B "$LUM_SANITIZE" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER=clang++ -DLUMENO_SANITIZE=ON -DLUMENO_TESTS=OFF -DLUMENO_WARNINGS_AS_ERRORS=ON >&2
  fi
  cmake --build "$LUM_SANITIZE" -j "$(nproc)" --target lumstamp fuzzers >&2
}

# Recipe version of the template: change it when the set-up below changes.
lum_prefix_stamp() {
  printf 'lumeno-prefix 1 wine %s\n' "$(dpkg-query -W -f='${Version}' wine64 2>/dev/null)"
}

# Makes the template prefix once: wineboot, Wine's own fonts, registry settings for Xvfb and
# fonts. Programs never run in it; they run in copies (lum_prefix).
lum_template() {
  local stamp
  stamp=$(lum_prefix_stamp)
  if [ -f "$LUM_TEMPLATE/.lumeno-stamp" ] && [ "$(cat "$LUM_TEMPLATE/.lumeno-stamp")" = "$stamp" ]; then
    return 0
  fi
  lum_log "creating the Wine prefix template in $LUM_TEMPLATE"
  local started=$SECONDS
  rm -rf "$LUM_TEMPLATE"
  (
    export WINEPREFIX=$LUM_TEMPLATE WINEDEBUG=-all WINEDLLOVERRIDES=$LUM_DLLOVERRIDES
    unset DISPLAY
    "$LUM_WINE" wineboot -i >/dev/null 2>&1
    "$LUM_WINESERVER" -w
    # Debian's Wine does not find its own Tahoma and Marlett without this (caption buttons become letters).
    cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    # Wine draws caption and frame itself (no window manager under Xvfb); GDI+ finds "Arial Black".
    cat >"$WINEPREFIX/drive_c/lumeno.reg" <<'EOF'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Decorated"="N"
"Managed"="N"

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Arial Black"="Lato Black"
EOF
    "$LUM_WINE" regedit /S 'C:\lumeno.reg'
    # user.reg is written when the server ends.
    "$LUM_WINESERVER" -w
    rm -f "$WINEPREFIX/drive_c/lumeno.reg"
    grep -q '"Managed"="N"' "$WINEPREFIX/user.reg" || exit 1
  ) || lum_die "could not set up the Wine prefix template"
  echo "$stamp" >"$LUM_TEMPLATE/.lumeno-stamp"
  lum_log "prefix template ready in $((SECONDS - started)) s"
}

# lum_prefix DIR [fresh]: makes DIR a copy of the template when it is missing or outdated,
# or always with "fresh". Stops a Wine server still running on an old DIR first.
lum_prefix() {
  local dir=$1 fresh=${2:-}
  mkdir -p "$LUM_BUILD"
  (
    flock 9
    lum_template
    if [ -n "$fresh" ] || ! cmp -s "$LUM_TEMPLATE/.lumeno-stamp" "$dir/.lumeno-stamp"; then
      if [ -d "$dir" ]; then
        WINEPREFIX=$dir "$LUM_WINESERVER" -k >/dev/null 2>&1 || true
        WINEPREFIX=$dir "$LUM_WINESERVER" -w >/dev/null 2>&1 || true
      fi
      rm -rf "$dir"
      cp -a "$LUM_TEMPLATE" "$dir"
    fi
  ) 9>"$LUM_BUILD/.prefix.lock"
}

# lum_wine_env DIR: the environment every Wine process of ours runs with.
lum_wine_env() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES=$LUM_DLLOVERRIDES
}

# lum_xvfb [WxH]: starts a private Xvfb on a free display and exports DISPLAY.
lum_xvfb() {
  local size=${1:-1024x768} numfile
  numfile=$(mktemp)
  # Ends with this script, even when the script is killed and cannot clean up.
  setpriv --pdeathsig TERM Xvfb -displayfd 9 -screen 0 "${size}x24" -nolisten tcp -noreset \
    9>"$numfile" >/dev/null 2>&1 &
  LUM_XVFB_PID=$!
  local i
  for i in $(seq 100); do
    [ -s "$numfile" ] && break
    kill -0 "$LUM_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$numfile" ] || { rm -f "$numfile"; lum_die "Xvfb did not start"; }
  export DISPLAY=":$(tr -d '[:space:]' <"$numfile")"
  rm -f "$numfile"
}

# Stops what lum_session started: the Wine server of the prefix and the Xvfb.
lum_session_end() {
  if [ -n "${LUM_SESSION_PREFIX:-}" ]; then
    WINEPREFIX=$LUM_SESSION_PREFIX "$LUM_WINESERVER" -k >/dev/null 2>&1 || true
    WINEPREFIX=$LUM_SESSION_PREFIX timeout 20 "$LUM_WINESERVER" -w >/dev/null 2>&1 || true
    LUM_SESSION_PREFIX=
  fi
  if [ -n "${LUM_XVFB_PID:-}" ]; then
    kill "$LUM_XVFB_PID" 2>/dev/null || true
    wait "$LUM_XVFB_PID" 2>/dev/null || true
    LUM_XVFB_PID=
  fi
}

# lum_session PREFIX [WxH]: Wine environment, private Xvfb and a persistent Wine server
# (about 0.06 s a process instead of 2.4 s); everything is stopped when the script exits.
lum_session() {
  lum_wine_env "$1"
  trap lum_session_end EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  lum_xvfb "${2:-1024x768}"
  LUM_SESSION_PREFIX=$1
  # Persistent, but not forever: it goes 30 s after its last program, should Xvfb be killed
  # with this script before the clean-up ran.
  "$LUM_WINESERVER" -p30
  # Wine's background services and its desktop process inherit the output of the program that
  # starts them: start them here with output going nowhere, not from a test whose output pipe
  # the test runner reads to the end. keepdesk keeps the desktop up until the server stops.
  "$LUM_WINE" "$LUM_BUILD/bin/keepdesk.exe" </dev/null >/dev/null 2>&1 &
  "$LUM_WINE" "$LUM_BUILD/bin/wininfo.exe" --screen </dev/null >/dev/null 2>&1
}
