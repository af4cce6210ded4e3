#!/usr/bin/env bash
# One site searched the way a shell user would: fetch the home page with curl and, when it
# holds no "@", its links in order until one does; the page found is saved in $OUT.
# Used as: xargs -P 10 -n 1 bash curlsite.sh < urls.txt
url=$1
out=${OUT:-/tmp}
name=${url#http://}; name=${name//[^A-Za-z0-9]/_}
page=$(curl -s --max-time 10 "$url") || exit 0
if [[ $page == *@* ]]; then
  printf '%s\n' "$page" > "$out/$name.htm"
  exit 0
fi
host=${url#http://}; host=${host%%/*}
base=${url%/*}
grep -o 'href=[^>]*' <<<"$page" | sed -E "s/^href=[\"' ]*//; s/[\"' ].*//" |
  while read -r target; do
    case $target in
      http:*) link=$target ;;
      /*) link=http://$host$target ;;
      *) link=$base/$target ;;
    esac
    if p=$(curl -s --max-time 10 "$link") && [[ $p == *@* ]]; then
      printf '%s\n' "$p" > "$out/$name.htm"
      break
    fi
  done
exit 0
