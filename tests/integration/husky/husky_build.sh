#!/usr/bin/env bash
# Builds the Husky tosser from the archives beside this script into CACHE
# (CACHE/bin/hpt, tparser, txt2pkt, ...), unless CACHE holds a build of these
# very archives already. Prints the bin directory.
#
#   bash husky_build.sh CACHE
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 CACHE" >&2; exit 2; }
kit=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$1"
cache=$(cd "$1" && pwd)
# What the build is made of: a change to any of it builds anew.
sum=$(cd "$kit" && cat build.sh VERSIONS huskylib.tar.gz smapi.tar.gz fidoconf.tar.gz \
      areafix.tar.gz hpt.tar.gz | sha256sum | cut -d' ' -f1)
# One build at a time, should two test runs share the cache.
exec 9>"$cache/.lock"
flock 9
if [ "$(cat "$cache/stamp" 2>/dev/null)" != "$sum" ] || [ ! -x "$cache/bin/hpt" ] ||
   [ ! -x "$cache/bin/tparser" ] || [ ! -x "$cache/bin/txt2pkt" ]; then
    rm -rf "$cache/bin" "$cache/lib" "$cache/include" "$cache/etc" "$cache/share" "$cache/stamp"
    JOBS=${JOBS:-2} bash "$kit/build.sh" "$cache" >"$cache/build.log" 2>&1 ||
        { tail -30 "$cache/build.log" >&2; echo "$0: the Husky build failed" >&2; exit 1; }
    echo "$sum" >"$cache/stamp"
fi
echo "$cache/bin"
