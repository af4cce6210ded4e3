#!/usr/bin/env bash
# check-runpath.sh FILE...: fails when a binary's RUNPATH or RPATH has an entry the loader does
# not need. The dynamic loader reads an empty or relative entry against the current folder, and
# $ORIGIN against the binary's own; none of our binaries needs either (our libraries are linked
# in statically, and the window module is opened by its full path). An absolute entry must hold
# a library the binary names as NEEDED (a Qt outside the system's folders, in a build tree).
set -euo pipefail

status=0
for file in "$@"; do
  dynamic=$(readelf -d "$file") || { echo "$file: not an ELF file"; status=1; continue; }
  needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' <<<"$dynamic")
  declare -A said=()
  while IFS=$'\t' read -r tag value; do
    # Each entry, empty ones included: "a::b" and a trailing ":" hold an empty entry.
    rest=$value
    while :; do
      entry=${rest%%:*}
      if [ -z "$entry" ]; then
        why="an empty entry (the current folder)"
      elif [[ "$entry" == *'$ORIGIN'* || "$entry" == *'${ORIGIN}'* ]]; then
        why="\$ORIGIN ($entry)"
      elif [[ "$entry" != /* ]]; then
        why="a relative entry ($entry)"
      else
        why="$entry, which holds none of its libraries"
        while IFS= read -r lib; do
          if [ -n "$lib" ] && [ -e "$entry/$lib" ]; then why=; break; fi
        done <<<"$needed"
      fi
      if [ -n "$why" ] && [ -z "${said[$tag $why]:-}" ]; then
        said[$tag $why]=1
        echo "$file: $tag has $why: [$value]"
        status=1
      fi
      [[ "$rest" == *:* ]] || break
      rest=${rest#*:}
    done
  done < <(sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\1\t\2/p' <<<"$dynamic")
  unset said
done
[ "$status" = 0 ] && echo "runpath: no needless entry in $# binaries"
exit "$status"
