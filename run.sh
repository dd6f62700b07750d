#!/usr/bin/env bash
# Builds the program and starts it; without a display it renders offscreen.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/build.sh"
exe="$root/build/Source/QIVSceneLoader/QIVSceneLoader"
args=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  args+=("-RenderOffscreen")
fi
exec "$exe" "${args[@]}"
