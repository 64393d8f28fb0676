#!/usr/bin/env bash
# A throwaway PostgreSQL 15 cluster that listens only on a socket folder.
#   tools/pg-throwaway.sh start DIR   -> prints the server URI for KORVO_TEST_PG
#   tools/pg-throwaway.sh stop DIR
# As root, the cluster runs as the "postgres" system user (initdb refuses root).
set -euo pipefail
cmd=${1:?start|stop}
dir=$(realpath -m "${2:?folder}")
bin=/usr/lib/postgresql/15/bin
port=${PGPORT_THROWAWAY:-54329}
as_owner() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
case "$cmd" in
  start)
    mkdir -p "$dir/sock"
    if [ "$(id -u)" = 0 ]; then chown -R postgres:postgres "$dir"; chmod 0755 "$dir"; fi
    if [ ! -f "$dir/data/PG_VERSION" ]; then
      as_owner "$bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1
    fi
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-c listen_addresses='' -c unix_socket_directories='$dir/sock' -p $port -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
      start >/dev/null
    echo "postgresql://postgres@/postgres?host=$dir/sock&port=$port"
    ;;
  stop)
    as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
    ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
