#!/usr/bin/env bash
# Runs a command while the lookup service serves an SQLite database on a loopback address;
# the service is stopped afterwards, and the command's exit code is returned. The service's
# log lines go to <database>.log.
#
#   with_lookupd.sh [--fresh] <velmora-lookupd> <address:port> <database> <command> [arguments...]
#
# --fresh first makes the database anew from the hash lists shipped in service/data.
set -uo pipefail
fresh=0
if [ "${1:-}" = --fresh ]; then
  fresh=1
  shift
fi
lookupd=$1 listen=$2 database=$3
shift 3
log=$database.log
if [ "$fresh" -eq 1 ]; then
  data=$(dirname "$(realpath "$0")")/../service/data
  mkdir -p "$(dirname "$database")"
  rm -f "$database" "$database-wal" "$database-shm"
  "$lookupd" import --database "$database" "$data/known_bad.csv" "$data/allowed.csv" >/dev/null ||
    exit 1
fi
: >"$log"
"$lookupd" serve --listen "$listen" --database "$database" >>"$log" 2>&1 &
service=$!
started=0
for _ in $(seq 100); do
  if grep -q 'event=listening' "$log"; then
    started=1
    break
  fi
  kill -0 "$service" 2>/dev/null || break
  sleep 0.1
done
if [ "$started" -eq 0 ]; then
  # Most likely another run holds the address and port.
  echo "with_lookupd: the lookup service could not listen on $listen:" >&2
  cat "$log" >&2
  kill "$service" 2>/dev/null
  exit 1
fi
"$@"
rc=$?
kill "$service" 2>/dev/null
wait "$service" 2>/dev/null
exit "$rc"
