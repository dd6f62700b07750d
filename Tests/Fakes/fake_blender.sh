#!/bin/sh
# Stands in for Blender in the 3D-object tests. Takes Blender's arguments; the two after "--" are
# the input file and the cache folder. The input's first line says what to do:
#   ok <mesh file>   copy the mesh in and write a manifest marked "ok": true
#   tight <mesh>     the same with "ok":true written without the blank
#   error <text>     a manifest with "ok": false and that error
#   silent           end without writing anything
#   garbage          a manifest that is not JSON
#   hang             never end
# Every argument, one per line, then a line "--end--", is appended to $FAKE_BLENDER_LOG when set.
if [ -n "$FAKE_BLENDER_LOG" ]; then
    for a in "$@"; do printf '%s\n' "$a"; done >> "$FAKE_BLENDER_LOG"
    printf '%s\n' "--end--" >> "$FAKE_BLENDER_LOG"
fi
while [ $# -gt 0 ] && [ "$1" != "--" ]; do shift; done
[ $# -ge 3 ] || exit 2
input=$2
dir=$3
read -r mode arg < "$input"
manifest() {
    printf '%s' "$1" > "$dir/.manifest.tmp" && mv "$dir/.manifest.tmp" "$dir/manifest.json"
}
case $mode in
    ok) cp "$arg" "$dir/mesh.qivmesh" && manifest '{"ok": true, "materials": [{"color": [1, 0, 0]}]}' ;;
    tight) cp "$arg" "$dir/mesh.qivmesh" && manifest '{"ok":true}' ;;
    error) manifest "{\"ok\": false, \"error\": \"$arg\"}" ;;
    silent) ;;
    garbage) manifest 'this is not json' ;;
    hang) exec sleep 3600 ;;
    *) exit 3 ;;
esac
