#!/usr/bin/env bash
# Builds the project and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/build.sh" --with-test-peers
cd "$root/build"
ctest -j "$(nproc)" --output-on-failure --timeout 600 "$@"
