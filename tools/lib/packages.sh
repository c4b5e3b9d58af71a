# SPDX-License-Identifier: Zlib
# shellcheck shell=bash
# Sourced by tools/dev and tools/web-test: installs the Debian packages named
# that are not installed yet, with apt-get (through sudo when not root).
#   install_missing PACKAGE...
# Returns non-zero when apt-get fails; prints nothing when all are there.
# Installs by several scripts at once take turns.
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "installing: ${missing[*]}"
  # One install at a time: the test command runs scripts side by side, and
  # apt-get update does not wait for another one's lock on the lists.
  "${sudo[@]}" flock "${TMPDIR:-/tmp}/lumidrift-apt.lock" sh -c \
    'apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "$@"' \
    install "${missing[@]}"
}
