#!/usr/bin/env bash
# Makes the signed-module fixture, then runs the fingerprint tests under Wine against it.
# Runs inside run_in_prefix.sh, so WINEPREFIX is the test's own prefix.
#
#   run_fingerprint_tests.sh <fixture folder> <test exe> <module host exe> <test DLL>...
set -euo pipefail
# One fixture per prefix: the tests of the two prefixes may run at the same time.
fixture=$(realpath -m "$1")-${VELMORA_WINE_PREFIX:-64}
tests=$2
shift 2
python3 "$(dirname "$0")/make_fixture.py" "$fixture" "$@"
# Wine's Z: drive is the Unix root.
VELMORA_FINGERPRINT_FIXTURE="Z:${fixture//\//\\}" exec wine "$tests"
