#!/bin/sh
# Stands in for Unreal Editor in the scene editor link tests, copied into a fake engine tree as
# Engine/Binaries/Linux/UnrealEditor. Every start leaves beside the script:
#   request-<pid>  a copy of the project's Saved/VyoRequest.json as it was found (when present)
#   launch-<pid>   the argument vector, $0 first, each argument followed by a NUL byte (last)
# With a file "take-request" beside the script it then removes the request, as the editor side
# does once it has opened the scene.
here=$(dirname "$0")
request="$(dirname "$1")/Saved/VyoRequest.json"
if [ -f "$request" ]; then
    cp "$request" "$here/.request-$$" && mv "$here/.request-$$" "$here/request-$$"
    if [ -f "$here/take-request" ]; then
        rm -f "$request"
    fi
fi
printf '%s\0' "$0" "$@" > "$here/.launch-$$" && mv "$here/.launch-$$" "$here/launch-$$"
