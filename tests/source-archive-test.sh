#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The source archive that the web pages link to, as a user gets it:
#  - in a git checkout, it holds every file the repository tracks;
#  - unpacked into an empty folder, it configures with the project's own
#    defaults (`cmake -S . -B b`: tests, benchmarks, package and all);
#  - its demos and its renderer build, and that renderer draws the frames of
#    the tree that made the archive, digest for digest.
#
#   tests/source-archive-test.sh ARCHIVE RENDER GENERATOR CC CXX
# ARCHIVE is the archive, RENDER the lumidrift_render to compare with; the
# tree is built with GENERATOR and the compilers CC and CXX.
set -euo pipefail

archive=${1:?usage: source-archive-test.sh ARCHIVE RENDER GENERATOR CC CXX}
render=${2:?} generator=${3:?} cc=${4:?} cxx=${5:?}
source=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
start=$SECONDS

tree=$tmp/lumidrift
mkdir "$tree"
tar -xzf "$archive" -C "$tree" || fail "$archive does not unpack"
echo "$(find "$tree" -type f | wc -l) files, $(du -k "$archive" | cut -f1) KB"

# A tracked file that the archive lacks is a folder or a file left out of
# the top CMakeLists.txt's lists. Files deleted but not yet committed are no
# longer there to ship.
if git -C "$source" rev-parse --show-toplevel >/dev/null 2>&1; then
  missing=()
  while IFS= read -r -d '' file; do
    [ -e "$source/$file" ] && [ ! -e "$tree/$file" ] && missing+=("$file")
  done < <(git -C "$source" ls-files -z)
  [ ${#missing[@]} -eq 0 ] ||
    fail "the archive lacks ${#missing[@]} tracked file(s), e.g. ${missing[*]:0:5}" \
      "(add their folder to LUMIDRIFT_FOLDERS or LUMIDRIFT_SOURCE_EXTRAS in CMakeLists.txt)"
else
  echo "not a git checkout: the archive is not compared with the repository"
fi

# Configured as a user would; only the generator and the compilers are the
# tree's, so that each compiler's tree checks its own build.
cmake -S "$tree" -B "$tree/b" -G "$generator" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  >"$tmp/configure.log" 2>&1 || { cat "$tmp/configure.log" >&2; fail "the unpacked archive does not configure"; }
echo "configured in $((SECONDS - start)) s"
read -r -a programs <<<"$(cut -d' ' -f1 "$tree/b/demos.txt" | tr '\n' ' ')"
[ ${#programs[@]} -gt 0 ] || fail "the unpacked tree's demos.txt lists no demo"
cmake --build "$tree/b" --target "${programs[@]}" lumidrift_render >"$tmp/build.log" 2>&1 ||
  { tail -n 40 "$tmp/build.log" >&2; fail "the unpacked archive's demos or renderer do not build"; }
echo "built ${programs[*]} lumidrift_render in $((SECONDS - start)) s"
while read -r program _ folder; do
  [ -x "$tree/b/$folder/$program" ] || fail "no $folder/$program in the unpacked tree's build"
done <"$tree/b/demos.txt"

# The same seed gives the same frames from any build of the same sources.
for program in "${programs[@]}"; do
  expected=$("$render" --digests --no-png "$program" 42 1-60 -) || fail "$render gave no digests for $program"
  actual=$("$tree/b/render/lumidrift_render" --digests --no-png "$program" 42 1-60 -) ||
    fail "the unpacked tree's renderer gave no digests for $program"
  [ "$actual" = "$expected" ] || fail "the unpacked tree's renderer draws other frames of $program"
done
echo "the archive's demos and renderer build, its frames are this tree's ($((SECONDS - start)) s)"
