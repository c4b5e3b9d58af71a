#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The Debian package from end to end:
#  - build it with CPack from a built tree, check that its dependencies name
#    the SDL 1.2 runtime, and let lintian check it: any error or warning fails;
#  - unpack it into a temporary root with dpkg -x, look at what it installs
#    (programs, manual pages, README and its pictures, desktop entries and
#    icons, AppStream entry, both validated) and run rotate_demo from there
#    under SDL's dummy video driver until SIGTERM ends it;
#  - look at the screensaver hacks it installs (links, XScreenSaver settings
#    files, desktop entries) and, on an Xvfb, let xscreensaver-settings read
#    each hack's settings file from the package and preview the hack;
#  - build it twice more, each time in a fresh tree at the same path with
#    SOURCE_DATE_EPOCH from the last commit, and compare the two .debs byte
#    for byte (skipped in a sanitizer tree: its compiler's check is the
#    plain tree's).
#
#   packaging/package-test.sh BUILD_DIR [CPACK [CC CXX]]
set -euo pipefail

build=$(cd "${1:?usage: package-test.sh BUILD_DIR [CPACK [CC CXX]]}" && pwd)
cpack=${2:-cpack}
cc=${3:-cc}
cxx=${4:-c++}
source=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tmp=$(mktemp -d)
demo_pid=
xvfb_pid=
cleanup() {
  [ -n "$demo_pid" ] && kill -KILL "$demo_pid" 2>/dev/null
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
need() {  # need PROGRAM PACKAGE
  command -v "$1" >/dev/null || fail "$1 is missing (Debian package $2; 'bash tools/dev test' installs it)"
}
need lintian lintian
need desktop-file-validate desktop-file-utils
need appstreamcli appstream
need xmllint libxml2-utils

# The time stamp of every file in the package: the last commit's, so that two
# builds of one commit agree; outside a git checkout, the changelog's.
SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct 2>/dev/null) ||
  SOURCE_DATE_EPOCH=$(date -d "$(sed -n 's/^ -- .*>  //p' "$source/packaging/changelog" | head -1)" +%s)
export SOURCE_DATE_EPOCH

# make_deb TREE OUT: the one .deb that CPack makes from TREE, in OUT; prints its path.
make_deb() {
  (cd "$1" && "$cpack" --config CPackConfig.cmake -B "$2") >"$2.log" 2>&1 ||
    { cat "$2.log" >&2; fail "cpack failed in $1"; }
  local debs=("$2"/*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { cat "$2.log" >&2; fail "expected one .deb, got: ${debs[*]}"; }
  echo "${debs[0]}"
}

# ---- build the package and let lintian check it ---------------------------
deb=$(make_deb "$build" "$tmp/out")
echo "package: $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -Eq '(^|[ ,])libsdl1\.2[a-z0-9.+-]*( |,|$)' <<<"$depends" ||
  fail "Depends does not name the SDL 1.2 runtime"
grep -Eq '(^|[ ,])libx11-6( |,|$)' <<<"$depends" || fail "Depends does not name libX11, which the saver draws with"
if grep -q '^LUMIDRIFT_WAYLAND:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  grep -Eq '(^|[ ,])libwayland-client0( |,|$)' <<<"$depends" ||
    fail "Depends does not name libwayland-client0, which the saver draws on Wayland with"
fi
[ "$(dpkg-deb -f "$deb" Suggests)" = xscreensaver ] || fail "Suggests is not xscreensaver"

echo "lintian:"
lintian --tag-display-limit 0 --display-info "$deb" 2>&1 | tee "$tmp/lintian.log" | sed 's/^/  /'
if grep -Eq '^[EW]: ' "$tmp/lintian.log"; then
  fail "lintian reports errors or warnings"
fi
echo "  $(grep -c '^E: ' "$tmp/lintian.log") errors, $(grep -c '^W: ' "$tmp/lintian.log") warnings"

# ---- unpack and look at what it installs ----------------------------------
root=$tmp/root
dpkg -x "$deb" "$root"
mapfile -t programs < <(cut -d' ' -f1 "$build/demos.txt")
[ ${#programs[@]} -gt 0 ] || fail "no demos listed in $build/demos.txt"
for p in "${programs[@]}" lumidrift_render lumidrift_saver; do
  [ -x "$root/usr/bin/$p" ] || fail "usr/bin/$p is missing or not executable"
done

doc=$root/usr/share/doc/lumidrift
for f in README.md copyright changelog.Debian.gz; do
  [ -f "$doc/$f" ] || fail "$f is not in the doc folder"
done
# Every picture the installed README links to is installed beside it.
links=$(grep -o '](docs/pictures/[^)]*)' "$doc/README.md" | sed 's/^](//; s/)$//' | sort -u)
[ -n "$links" ] || fail "the README links to no pictures"
for link in $links; do
  [ -f "$doc/$link" ] || fail "the installed README links to $link, which is not installed"
done
echo "README and its $(wc -w <<<"$links") pictures in usr/share/doc/lumidrift"

man=$root/usr/share/man
gzip -dc "$man/man6/lumidrift.6.gz" | grep -q '^\.TH LUMIDRIFT 6' || fail "lumidrift.6.gz is missing or has no .TH line"
gzip -dc "$man/man1/lumidrift_render.1.gz" | grep -q '^\.TH LUMIDRIFT_RENDER 1' ||
  fail "lumidrift_render.1.gz is missing or has no .TH line"
gzip -dc "$man/man6/lumidrift_saver.6.gz" | grep -q '^\.TH LUMIDRIFT_SAVER 6' ||
  fail "lumidrift_saver.6.gz is missing or has no .TH line"
for p in "${programs[@]}"; do
  [ "$(readlink "$man/man6/$p.6.gz")" = lumidrift.6.gz ] || fail "$p.6.gz does not point to lumidrift.6.gz"
done

share=$root/usr/share
# The desktop entries start their demo through this launcher.
menu_launcher=/usr/libexec/lumidrift/run-from-menu
[ -x "$root$menu_launcher" ] || fail "${menu_launcher#/} is missing or not executable"
for p in "${programs[@]}"; do
  entry=$share/applications/io.github.lumidrift.$p.desktop
  [ -f "$entry" ] || fail "no desktop entry for $p"
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects $(basename "$entry")"
  grep -qx "Exec=$menu_launcher $p" "$entry" || fail "$(basename "$entry") does not start $p through $menu_launcher"
  # The class SDL gives the demo's window (its program's name), which a
  # taskbar pairs with the entry's icon.
  grep -qx "StartupWMClass=$p" "$entry" || fail "$(basename "$entry") names no StartupWMClass=$p"
  for size in 16 24 32 48 64 128 256; do
    icon=$share/icons/hicolor/${size}x$size/apps/io.github.lumidrift.$p.png
    # Grey with alpha: the tile's rounded corners let the menu show through.
    [ "$(file -b "$icon" 2>/dev/null | cut -d, -f1-3)" = "PNG image data, $size x $size, 8-bit gray+alpha" ] ||
      fail "no $size x $size PNG icon of grey and alpha for $p"
  done
  echo "$p: desktop entry valid, icons 16, 24, 32, 48, 64, 128 and 256 px"
done
metainfo=$share/metainfo/io.github.lumidrift.lumidrift.metainfo.xml
[ -f "$metainfo" ] || fail "no AppStream metainfo"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"

# ---- the screensaver hacks --------------------------------------------------
# One per demo: a link in XScreenSaver's hack folder to lumidrift_saver, its
# settings file (the hack's name, a label, the command line with --root, a
# description) and a desktop entry for the desktop screensavers.
mapfile -t shorts < <(cut -d' ' -f2 "$build/demos.txt")
hacks=()
"$root/usr/bin/lumidrift_saver" --help >"$tmp/help.txt" || fail "lumidrift_saver --help failed"
for s in "${shorts[@]}"; do
  hack=lumidrift-$s
  hacks+=("$hack")
  [ "$(readlink "$root/usr/libexec/xscreensaver/$hack")" = ../../bin/lumidrift_saver ] ||
    fail "usr/libexec/xscreensaver/$hack is not a link to lumidrift_saver"
  [ "$(readlink "$man/man6/$hack.6.gz")" = lumidrift_saver.6.gz ] || fail "$hack.6.gz does not point to lumidrift_saver.6.gz"
  config=$share/xscreensaver/config/$hack.xml
  xmllint --noout "$config" || fail "$hack.xml is not well-formed XML"
  value() { xmllint --xpath "$1" "$config"; }
  [ "$(value 'string(/screensaver/@name)')" = "$hack" ] || fail "$hack.xml does not name $hack"
  [ -n "$(value 'string(/screensaver/@_label)')" ] || fail "$hack.xml has no label"
  [ "$(value 'string(/screensaver/command/@arg)')" = --root ] || fail "$hack.xml's command is not --root"
  [ -n "$(value 'normalize-space(/screensaver/_description)')" ] || fail "$hack.xml has no description"
  # What the settings offer is what the saver honours: the scaling and the
  # frame rate, each choice the option --help describes under the same
  # label, and no option --help does not have.
  [ "$(value 'string(//boolean[@arg-set="--fps"]/@_label)')" = "Show frame rate" ] ||
    fail "$hack.xml has no \"Show frame rate\" for --fps"
  [ "$(value 'count(//select/option[not(@arg-set)])')" = 1 ] && [ "$(value 'count(//select/option[@arg-set="--whole"])')" = 1 ] ||
    fail "$hack.xml does not offer the scaling: the default and --whole"
  for i in $(seq "$(value 'count(//boolean|//select/option|//number)')"); do
    item="(//boolean|//select/option|//number)[$i]"
    label=$(value "string($item/@_label)")
    arg=$(value "string($item/@arg-set|$item/@arg)")
    option=${arg%% *}
    [ -n "$label" ] || fail "$hack.xml: setting $i has no label"
    grep -Eq "^  ${option:-\(default\)} +$label:" "$tmp/help.txt" ||
      fail "$hack.xml: '$label' (${option:-the default}) is not in lumidrift_saver --help as '  ${option:-(default)}  $label: ...'"
  done
  # And each setting --help lists is offered.
  for option in $(sed -n '/^What it shows/,/^[^ ]/p' "$tmp/help.txt" | grep -oE '^  --[a-z-]+'); do
    [ "$(value "count(//@arg-set[. = '$option' or starts-with(., '$option ')]|//@arg[starts-with(., '$option ')])")" -ge 1 ] ||
      fail "$hack.xml does not offer $option, a setting lumidrift_saver --help lists"
  done
  entry=$share/applications/screensavers/$hack.desktop
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects screensavers/$hack.desktop"
  grep -qx "Exec=lumidrift_saver $s --root" "$entry" || fail "screensavers/$hack.desktop does not start lumidrift_saver $s"
  echo "$hack: link, settings file (its settings as --help has them) and desktop entry"
done

# The one step of setting them up: for a user with no ~/.xscreensaver, the
# file made lists each hack under its settings file's label. Unpacked here,
# not in XScreenSaver's own hack folder, the hacks are named by their paths
# in the package's one.
mkdir "$tmp/setup-home"
HOME=$tmp/setup-home "$root/usr/bin/lumidrift_saver" --add-to-xscreensaver >"$tmp/setup.out" 2>&1 ||
  { cat "$tmp/setup.out" >&2; fail "lumidrift_saver --add-to-xscreensaver failed"; }
hack_dir=$(realpath "$root/usr/libexec/xscreensaver")
for hack in "${hacks[@]}"; do
  label=$(xmllint --xpath 'string(/screensaver/@_label)' "$share/xscreensaver/config/$hack.xml")
  grep -qF "\"$label\" $(printf '\t')$hack_dir/$hack --root" "$tmp/setup-home/.xscreensaver" ||
    fail "--add-to-xscreensaver does not list $hack as \"$label\" by its path in $hack_dir"
done
echo "lumidrift_saver --add-to-xscreensaver: $(cat "$tmp/setup.out")"

# XScreenSaver's settings read a hack's file from /usr/share/xscreensaver/config,
# its one folder: here the package's folder is mounted there, for
# xscreensaver-settings alone, in a mount namespace of its own. As for the
# daemon, it runs as nobody; it warns of any tag it does not know, and shows
# the hack in its preview, started from the package's hack folder.
if [ "$(id -u)" -ne 0 ] || ! command -v xscreensaver-settings >/dev/null || ! command -v Xvfb >/dev/null ||
  ! unshare --mount --propagation private true 2>/dev/null; then
  echo "xscreensaver-settings: not checked (needs root, a mount namespace, xscreensaver and Xvfb)"
else
  chmod 755 "$tmp"  # nobody starts the previews from the unpacked root
  # The abstract socket alone: a display number no other server shares.
  Xvfb -displayfd 3 -noreset -ac -nolisten tcp -nolisten unix -screen 0 1024x768x24 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do grep -q . "$tmp/display" 2>/dev/null && break; sleep 0.1; done
  display=:$(head -n 1 "$tmp/display")
  [ "$display" != ":" ] || { cat "$tmp/xvfb.log" >&2; fail "Xvfb did not start"; }
  for hack in "${hacks[@]}"; do
    home=$tmp/settings-$hack
    log=$tmp/settings-$hack.log
    mkdir "$home"
    label=$(xmllint --xpath 'string(/screensaver/@_label)' "$share/xscreensaver/config/$hack.xml")
    # Every option its settings can set, as they would pass them.
    options=$(xmllint --xpath '//@arg-set' "$share/xscreensaver/config/$hack.xml" | grep -o 'arg-set="[^"]*"' |
      sed 's/^arg-set="\(.*\)"$/ \1/' | tr -d '\n')
    printf 'mode: one\nselected: 0\nlock: False\nsplash: False\nprograms: "%s" %s --root%s \\n\n' \
      "$label" "$hack" "$options" >"$home/.xscreensaver"
    chown -R nobody:nogroup "$home"
    # shellcheck disable=SC2016  # expanded by the inner shell
    unshare --mount --propagation private sh -c 'mount --bind "$1" /usr/share/xscreensaver/config && cd "$2" &&
      exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env -i HOME="$2" DISPLAY="$3" PATH="$4:/usr/bin:/bin" xscreensaver-settings --debug' \
      sh "$share/xscreensaver/config" "$home" "$display" "$root/usr/libexec/xscreensaver" >"$log" 2>&1 &
    settings_pid=$!
    for _ in $(seq 100); do grep -q "forked [0-9]* ($hack)" "$log" && break; sleep 0.1; done
    sleep 1  # the preview runs a while
    kill "$settings_pid" 2>/dev/null || true
    wait "$settings_pid" 2>/dev/null || true
    grep -q "reading /usr/share/xscreensaver/config/$hack.xml" "$log" ||
      { cat "$log" >&2; fail "xscreensaver-settings did not read $hack.xml"; }
    if grep -E "$hack\.xml: |WARNING: .*$hack" "$log"; then fail "xscreensaver-settings finds fault with $hack.xml"; fi
    grep -q "forked [0-9]* ($hack)" "$log" || { cat "$log" >&2; fail "xscreensaver-settings did not preview $hack"; }
    grep -qF "scheduling preview \"$hack --root$options\"" "$log" ||
      { cat "$log" >&2; fail "xscreensaver-settings did not pass$options to $hack"; }
    if grep "($hack) died" "$log"; then fail "$hack ended in xscreensaver-settings' preview"; fi
    echo "$hack: xscreensaver-settings reads its settings file and previews it with$options"
  done
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
fi

# ---- run a demo from the unpacked root ------------------------------------
run=$tmp/run
mkdir "$run"
(cd "$run" && SDL_VIDEODRIVER=dummy exec "$root/usr/bin/rotate_demo") >"$tmp/demo.out" 2>&1 &
demo_pid=$!
sleep 1.2
kill -0 "$demo_pid" 2>/dev/null || { cat "$tmp/demo.out" >&2; fail "rotate_demo ended before SIGTERM"; }
kill -TERM "$demo_pid"
status=0
wait "$demo_pid" || status=$?
demo_pid=
[ "$status" -eq 0 ] || { cat "$tmp/demo.out" >&2; fail "rotate_demo exited with $status"; }
[ -f "$run/fps.txt" ] || fail "rotate_demo wrote no fps.txt"
grep -Eq '^fps    : [0-9]+$' <(sed -n 1p "$run/fps.txt") || fail "bad first line: $(sed -n 1p "$run/fps.txt")"
grep -Eq '^runtime: [0-9]+$' <(sed -n 2p "$run/fps.txt") || fail "bad second line: $(sed -n 2p "$run/fps.txt")"
[ "$(wc -l <"$run/fps.txt")" -eq 2 ] || fail "fps.txt has not two lines"
echo "rotate_demo from the package: status 0, $(tr '\n' ' ' <"$run/fps.txt")"

# ---- a demo started from the menu ---------------------------------------------
# The desktop entry's command, run in a shell as a menu runs it, from a
# folder of the menu's (left untouched), for a user whose home is a fresh
# folder: the report is kept in $XDG_STATE_HOME/lumidrift, or
# ~/.local/state/lumidrift when that is unset or not absolute, the folder made
# (mode 0700) if missing; a folder that cannot be made, or no home at all, is
# one line of the launcher's own and status 1. The demo run is always the one
# installed beside the launcher: the PATH given holds another rotate_demo
# first and not the package's. Each case: its name, XDG_STATE_HOME and HOME
# (- for unset), and where the report lands under the case's folder, or -
# and the one line the launcher gives instead (@ for the case's folder).
# is_catching PID SIGNAL: whether the process has a handler for the signal.
is_catching() {
  local caught
  caught=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$caught" ] && (((16#$caught >> ($2 - 1)) & 1))
}
decoy=$tmp/decoy
mkdir "$decoy"
printf '#!/bin/sh\necho "the rotate_demo on PATH ran" >&2\nexit 3\n' >"$decoy/rotate_demo"
chmod +x "$decoy/rotate_demo"
menu_n=0
# run_menu_case ENTRY CASE: the entry's command as a menu runs it, for one
# case of the table.
run_menu_case() {
  local exec_line name state home expected line case_dir environment status report
  exec_line=$(sed -n 's/^Exec=//p' "$1")
  IFS='|' read -r name state home expected line <<<"$2"
  case_dir=$tmp/menu-$((++menu_n))
  mkdir -p "$case_dir/home" "$case_dir/menu-folder"
  : >"$case_dir/a-file"
  environment=(PATH="$decoy:/usr/bin:/bin" SDL_VIDEODRIVER=dummy)
  [ "$home" = - ] || environment+=(HOME="${home/#@/$case_dir}")
  [ "$state" = - ] || environment+=(XDG_STATE_HOME="${state/#@/$case_dir}")
  (cd "$case_dir/menu-folder" && exec env -i "${environment[@]}" sh -c "exec $exec_line") \
    >"$case_dir/out" 2>&1 &
  demo_pid=$!
  status=0
  if [ "$expected" = - ]; then
    wait "$demo_pid" || status=$?
    demo_pid=
    [ "$status" -eq 1 ] || fail "$name: exited with $status, not 1: $(cat "$case_dir/out")"
    [ "$(cat "$case_dir/out")" = "${line//@/$case_dir}" ] || fail "$name: printed: $(cat "$case_dir/out")"
    echo "menu run, $name: status 1 and the launcher's line"
    return
  fi
  for _ in $(seq 200); do is_catching "$demo_pid" 15 && break; kill -0 "$demo_pid" 2>/dev/null || break; sleep 0.05; done
  is_catching "$demo_pid" 15 || { cat "$case_dir/out" >&2; fail "$name: rotate_demo did not start"; }
  kill -TERM "$demo_pid"
  wait "$demo_pid" || status=$?
  demo_pid=
  [ "$status" -eq 0 ] || { cat "$case_dir/out" >&2; fail "$name: exited with $status"; }
  report=$case_dir/$expected
  [ -f "$report" ] && [ "$(wc -l <"$report")" -eq 2 ] || fail "$name: no report at $expected"
  [ "$(stat -c %a "$(dirname "$report")")" = 700 ] || fail "$name: the report's folder is not private (0700)"
  [ -z "$(ls -A "$case_dir/menu-folder")" ] || fail "$name: wrote into the menu's folder"
  echo "menu run, $name: the report in $expected"
}
menu_cases=(
  "state home unset|-|@/home|home/.local/state/lumidrift/fps.txt"
  "state home absolute|@/state|@/home|state/lumidrift/fps.txt"
  "state home relative (ignored)|relative/state|@/home|home/.local/state/lumidrift/fps.txt"
  "state home absolute, no home|@/state|-|state/lumidrift/fps.txt"
  "state folder cannot be made|@/a-file/state|@/home|-|run-from-menu: cannot use the folder @/a-file/state/lumidrift for the report of rotate_demo"
  "no state home and no home|-|-|-|run-from-menu: neither XDG_STATE_HOME nor HOME is set: no folder for the report of rotate_demo"
)
# Each entry's command in the unpacked root: the launcher's path with the root before it.
root_entry=$tmp/rotate-entry.desktop
sed "s|^Exec=|Exec=$root|" "$share/applications/io.github.lumidrift.rotate_demo.desktop" >"$root_entry"
for menu_case in "${menu_cases[@]}"; do run_menu_case "$root_entry" "$menu_case"; done

# Installed from the build tree with a prefix of its own, whose programs'
# folder is on no PATH: the entry runs the demo of that install.
prefix=$tmp/prefix
cmake=${cpack%/*}/cmake  # beside the cpack given, or the one on PATH
[ -x "$cmake" ] || cmake=cmake
"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log" >&2; fail "cmake --install --prefix failed"; }
grep -qx "Exec=$prefix/libexec/lumidrift/run-from-menu rotate_demo" \
  "$prefix/share/applications/io.github.lumidrift.rotate_demo.desktop" ||
  fail "the entry of an install under $prefix does not name its launcher"
run_menu_case "$prefix/share/applications/io.github.lumidrift.rotate_demo.desktop" \
  "installed with --prefix|-|@/home|home/.local/state/lumidrift/fps.txt"

# ---- reproducible: two fresh builds, one .deb -----------------------------
if grep -q '^LUMIDRIFT_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt"; then
  echo "reproducibility: not checked in a sanitizer tree"
  exit 0
fi
echo "reproducibility: two fresh Release builds with $(basename "$cxx"), SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH"
sums=()
for n in 1 2; do
  tree=$tmp/tree  # the same path both times: the binaries hold no other difference
  rm -rf "$tree"
  cmake -S "$source" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIDRIFT_TESTS=OFF \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    >"$tmp/configure$n.log" 2>&1 || { cat "$tmp/configure$n.log" >&2; fail "configuring build $n failed"; }
  cmake --build "$tree" --target lumidrift_installed >"$tmp/build$n.log" 2>&1 ||
    { cat "$tmp/build$n.log" >&2; fail "build $n failed"; }
  d=$(make_deb "$tree" "$tmp/repro$n")
  sums+=("$(sha256sum "$d" | cut -d' ' -f1)")
  echo "  build $n: ${sums[-1]}  $(basename "$d")"
done
[ "${sums[0]}" = "${sums[1]}" ] || fail "the two builds of one commit gave different packages"
echo "  the two packages are byte-identical"
