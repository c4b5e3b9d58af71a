# SPDX-License-Identifier: Zlib
# shellcheck shell=bash
# Sourced by tools/dev and tools/bench-cpu: where sdl12-compat, the SDL 1.2
# that runs on SDL 2, keeps its libSDL-1.2.so.0 (a folder named after the
# machine's multiarch, chosen with LD_LIBRARY_PATH).
#   compat_folder    prints the folder from its Debian package, or nothing
compat_folder() {
  dpkg -L libsdl1.2-compat 2>/dev/null | sed -n 's|/libSDL-1\.2\.so\.0$||p' | head -n 1
}
