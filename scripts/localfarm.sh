# Sourced by the install check and the screenshots: four sites on 127.0.0.1 that give every
# verdict, an address on the home page (a), one on a linked page (b), none (c), and no server
# (port 1, where nothing listens).
#
# four_site_farm DIR SECONDS LIST: serves the sites from DIR/farm for SECONDS
# (scripts/localfarm.py), writes a page linking the four to LIST, and sets farm_pid and port.
four_site_farm() {
  local dir=$1 seconds=$2 list=$3
  mkdir -p "$dir/farm/a" "$dir/farm/b" "$dir/farm/c" "$(dirname "$list")"
  echo '<p>mail: info@a.test</p>' > "$dir/farm/a/index.html"
  echo '<a href="contact.htm">contact</a>' > "$dir/farm/b/index.html"
  echo '<p>write to sales@b.test</p>' > "$dir/farm/b/contact.htm"
  echo '<p>nothing here</p>' > "$dir/farm/c/index.html"
  python3 "$(dirname "${BASH_SOURCE[0]}")/localfarm.py" "$dir/farm" "$dir/port" "$seconds" &
  farm_pid=$!
  for _ in $(seq 50); do [ -s "$dir/port" ] && break; sleep 0.1; done
  port=$(cat "$dir/port")
  {
    for site in a b c; do echo "<a href=\"http://127.0.0.1:$port/$site/\">$site</a>"; done
    echo '<a href="http://127.0.0.1:1/">refused</a>'
  } > "$list"
}
