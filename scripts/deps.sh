#!/usr/bin/env bash
# Makes sure the Debian packages the build needs (scripts/packages.txt) are installed, and with
# --with-test-peers also the programs the tests talk to (scripts/ci-packages.txt). As root the
# missing ones are installed; otherwise a missing build package fails with the command to run,
# and a missing test peer only warns (its tests are skipped).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

missing_from() {
  grep -v '^\s*#' "$1" | sed '/^\s*$/d' | while read -r p; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

mapfile -t required < <(missing_from "$here/packages.txt")
peers=()
if [ "${1:-}" = "--with-test-peers" ]; then
  mapfile -t peers < <(missing_from "$here/ci-packages.txt")
fi
all=("${required[@]}" "${peers[@]}")
[ ${#all[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  echo "Installing: ${all[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${all[@]}"
  exit 0
fi
if [ ${#peers[@]} -gt 0 ]; then
  echo "Tests that need these programs will be skipped: ${peers[*]} (sudo apt-get install ${peers[*]})" >&2
fi
if [ ${#required[@]} -gt 0 ]; then
  echo "Missing Debian packages: ${required[*]}" >&2
  echo "Install them with: sudo apt-get install ${required[*]}" >&2
  exit 1
fi
