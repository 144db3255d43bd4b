#!/usr/bin/env bash
# Runs a command while the test peer serves a script; the peer is stopped afterwards.
#
#   with_peer.sh <address> <port> <script> <record dir> <command> [arguments...]
set -uo pipefail
here=$(dirname "$(realpath "$0")")
address=$1 port=$2 script=$3 record=$4
shift 4
rm -rf "$record"
mkdir -p "$record"
python3 "$here/lookup_peer.py" --address "$address" --port "$port" --script "$script" \
  --record "$record" &
peer=$!
started=0
for _ in $(seq 100); do
  if grep -q listening "$record/peer.log" 2>/dev/null; then
    started=1
    break
  fi
  kill -0 "$peer" 2>/dev/null || break
  sleep 0.1
done
if [ "$started" -eq 0 ]; then
  # Most likely another test run holds the address and port.
  echo "with_peer: the test peer could not listen on $address:$port" >&2
  kill "$peer" 2>/dev/null
  exit 1
fi
"$@"
rc=$?
kill "$peer" 2>/dev/null
wait "$peer" 2>/dev/null
exit "$rc"
