#!/usr/bin/env bash
# The benchmark site farm: static sites written by genfarm.py, served by nginx on 127.0.0.1
# with its own configuration, pid file and logs, and optionally behind delayproxy.py.
#
#   bench/farm/farm.sh start [SITES]   generate (if needed) and start nginx; prints the port
#
# /big<K>/ is any number of sites of 300 KB pages, /copy<K>/site<N>/ any number of copies of
# site N, all from one set of files.
#   bench/farm/farm.sh stop            stop nginx and any proxy this script started
#
# The other bench scripts source this file and call the farm_* functions. Everything lives
# under $VELMORA_BENCH_DIR (default /tmp/velmora-bench).

FARM_DIR=${VELMORA_BENCH_DIR:-/tmp/velmora-bench}
FARM_PORT=${VELMORA_FARM_PORT:-18080}
FARM_PROXY_PORT=${VELMORA_PROXY_PORT:-18081}
FARM_SCRIPTS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
FARM_PY=/usr/bin/python3
# nginx's worker processes, and the CPUs the server and its proxy are pinned to ("" for none);
# a script may set these before farm_start.
FARM_WORKERS=${VELMORA_FARM_WORKERS:-2}
FARM_CPUS=${VELMORA_FARM_CPUS:-}
# Sites 0 .. FARM_OWN_HOSTS - 1 each have an address of their own on loopback (farm_site_host),
# where nginx and the proxy listen too, so a client that keeps a connection per host keeps one
# per site; 0 serves every site from 127.0.0.1. A script may set this before farm_start.
FARM_OWN_HOSTS=${VELMORA_FARM_OWN_HOSTS:-0}

# farm_site_host N: the address site N is served on: 127.1.X.Y of its own, or 127.0.0.1.
farm_site_host() {
  if [ "$1" -lt "$FARM_OWN_HOSTS" ]; then
    echo "127.1.$(($1 / 250)).$(($1 % 250 + 1))"
  else
    echo 127.0.0.1
  fi
}

# farm_own_hosts: the sites' own addresses, one a line.
farm_own_hosts() {
  local n
  for ((n = 0; n < FARM_OWN_HOSTS; n++)); do farm_site_host "$n"; done
}

# farm_pinned CMD...: CMD on $FARM_CPUS, where set.
farm_pinned() {
  if [ -n "$FARM_CPUS" ]; then taskset -c "$FARM_CPUS" "$@"; else "$@"; fi
}

# farm_generate SITES: the document root for SITES small sites, written once per size.
farm_generate() {
  local sites=$1
  local root=$FARM_DIR/www-$sites
  if [ ! -f "$root/.done" ]; then
    rm -rf "$root"
    "$FARM_PY" "$FARM_SCRIPTS/genfarm.py" "$root" -n "$sites"
    touch "$root/.done"
  fi
  echo "$root"
}

# farm_start ROOT: nginx serving ROOT on 127.0.0.1:$FARM_PORT with keep-alive.
farm_start() {
  local root=$1 run=$FARM_DIR/nginx
  farm_stop
  mkdir -p "$run/tmp"
  : > "$run/access.log"
  : > "$run/conn.log"
  cat > "$run/nginx.conf" <<CONF
worker_processes $FARM_WORKERS;
pid $run/nginx.pid;
error_log $run/error.log warn;
events { worker_connections 4096; }
http {
  log_format plan '\$request_uri';
  log_format conn '\$connection';
  access_log $run/access.log plan;
  access_log $run/conn.log conn;
  client_body_temp_path $run/tmp/body;
  proxy_temp_path $run/tmp/proxy;
  fastcgi_temp_path $run/tmp/fastcgi;
  uwsgi_temp_path $run/tmp/uwsgi;
  scgi_temp_path $run/tmp/scgi;
  types { text/html html htm; }
  default_type text/html;
  sendfile on;
  tcp_nodelay on;
  keepalive_timeout 65s;
  keepalive_requests 100000;
  server {
    listen 127.0.0.1:$FARM_PORT backlog=1024;
$(farm_own_hosts | sed "s/.*/    listen &:$FARM_PORT backlog=1024;/")
    root $root;
    index index.html;
    location ~ ^/big[0-9]+/(.*)\$ { alias $root/big/\$1; }
    location ~ ^/copy[0-9]+/(.*)\$ { alias $root/\$1; }
  }
}
CONF
  farm_pinned nginx -p "$run" -c "$run/nginx.conf" -e "$run/error.log"
  local i
  for i in $(seq 50); do
    curl -fs -o /dev/null "http://127.0.0.1:$FARM_PORT/site0/" && return 0
    sleep 0.1
  done
  echo "farm: nginx did not come up on 127.0.0.1:$FARM_PORT" >&2
  return 1
}

# farm_proxy_start MS: the delaying proxy on 127.0.0.1:$FARM_PROXY_PORT in front of nginx.
farm_proxy_start() {
  local ms=$1 run=$FARM_DIR/nginx
  farm_proxy_stop
  rm -f "$run/proxy.ready"
  # taskset runs the proxy in its own process: $! is the proxy's pid.
  local pin=()
  [ -z "$FARM_CPUS" ] || pin=(taskset -c "$FARM_CPUS")
  farm_own_hosts > "$run/proxy.hosts"
  "${pin[@]}" "$FARM_PY" "$FARM_SCRIPTS/delayproxy.py" --port "$FARM_PROXY_PORT" --upstream "$FARM_PORT" \
    --also-listen "$run/proxy.hosts" --delay-ms "$ms" --ready "$run/proxy.ready" 2>>"$run/proxy.log" &
  echo $! > "$run/proxy.pid"
  local i
  for i in $(seq 50); do
    [ -f "$run/proxy.ready" ] && return 0
    sleep 0.1
  done
  echo "farm: proxy did not come up" >&2
  return 1
}

farm_proxy_stop() {
  local pidfile=$FARM_DIR/nginx/proxy.pid
  if [ -f "$pidfile" ]; then
    local pid
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null && { for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done; }
    rm -f "$pidfile"
  fi
}

farm_stop() {
  farm_proxy_stop
  local run=$FARM_DIR/nginx
  if [ -f "$run/nginx.pid" ]; then
    local pid
    pid=$(cat "$run/nginx.pid")
    kill -QUIT "$pid" 2>/dev/null && { for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done; }
    rm -f "$run/nginx.pid"
  fi
}

# farm_list SITES PORT: an HTML list linking to the farm's first SITES sites on PORT, each on
# its address (farm_site_host).
farm_list() {
  local n
  echo "<html><body>"
  for ((n = 0; n < $1; n++)); do echo "<a href=\"http://$(farm_site_host "$n"):$2/site$n/\">site $n</a>"; done
  echo "</body></html>"
}

# farm_curl_config PORT < TARGETS: a curl config fetching each request target (one a line, as
# farm_log_since gives them) from PORT into /dev/null, a site's targets from its address.
farm_curl_config() {
  awk -v p="$1" -v own="$FARM_OWN_HOSTS" '{
    host = "127.0.0.1"
    if (match($0, /^\/site[0-9]+\//)) {
      n = substr($0, 6, RLENGTH - 6) + 0
      if (n < own) host = sprintf("127.1.%d.%d", int(n / 250), n % 250 + 1)
    }
    printf "url = \"http://%s:%s%s\"\noutput = \"/dev/null\"\n", host, p, $0
  }'
}

# farm_log_mark / farm_log_since MARK: the request targets logged after MARK;
# farm_conn_mark / farm_conns_since MARK: how many connections the requests since MARK used.
farm_log_mark() { stat -c %s "$FARM_DIR/nginx/access.log"; }
farm_log_since() { tail -c +$(($1 + 1)) "$FARM_DIR/nginx/access.log"; }
farm_conn_mark() { stat -c %s "$FARM_DIR/nginx/conn.log"; }
farm_conns_since() { tail -c +$(($1 + 1)) "$FARM_DIR/nginx/conn.log" | sort -u | wc -l; }

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  case ${1:-} in
    start)
      root=$(farm_generate "${2:-300}")
      farm_start "$root"
      echo "farm: http://127.0.0.1:$FARM_PORT/site0/ .. (${2:-300} sites), logs in $FARM_DIR/nginx"
      ;;
    stop) farm_stop ;;
    *) echo "usage: $0 start [SITES] | stop" >&2; exit 2 ;;
  esac
fi
