#!/usr/bin/env bash
# The Debian package from end to end: build it with CPack from a built tree,
# check that its dependencies name the SDL 1.2 runtime, unpack it into a
# temporary root with dpkg -x and run rotate_demo from there under SDL's dummy
# video driver until SIGTERM ends it.
#
#   packaging/package-test.sh BUILD_DIR [CPACK]
set -euo pipefail

build=$(cd "${1:?usage: package-test.sh BUILD_DIR [CPACK]}" && pwd)
cpack=${2:-cpack}
tmp=$(mktemp -d)
demo_pid=
cleanup() {
  [ -n "$demo_pid" ] && kill -KILL "$demo_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# ---- build the package ----------------------------------------------------
(cd "$build" && "$cpack" --config CPackConfig.cmake -B "$tmp/out") >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
debs=("$tmp"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { cat "$tmp/cpack.log" >&2; fail "expected one .deb, got: ${debs[*]}"; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -Eq '(^|[ ,])libsdl1\.2[a-z0-9.+-]*( |,|$)' <<<"$depends" ||
  fail "Depends does not name the SDL 1.2 runtime"

# ---- unpack and look at what it installs ----------------------------------
root=$tmp/root
dpkg -x "$deb" "$root"
for f in usr/bin/rotate_demo usr/bin/space_demo usr/bin/transform_demo; do
  [ -x "$root/$f" ] || fail "$f is missing or not executable"
done
[ -f "$root/usr/share/doc/lumidrift/README.md" ] || fail "the README is not in the doc folder"
page=$root/usr/share/man/man6/lumidrift.6.gz
[ -f "$page" ] || fail "the manual page is missing"
gzip -dc "$page" | grep -q '^\.TH LUMIDRIFT 6' || fail "the manual page has no .TH line"
for demo in rotate_demo space_demo transform_demo; do
  [ "$(readlink "$root/usr/share/man/man6/$demo.6.gz")" = lumidrift.6.gz ] ||
    fail "$demo.6.gz does not point to lumidrift.6.gz"
done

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
