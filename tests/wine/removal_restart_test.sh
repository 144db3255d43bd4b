#!/usr/bin/env bash
# A file that was in use when it was cleaned is registered for deletion at the next start of
# Windows: it must be gone once the prefix has started again.
#
#   removal_restart_test.sh <wine tests program>
set -euo pipefail
tests=$1
wine "$tests" --gtest_filter=RemovalEngine.FileInUseIsScheduledForRestart --gtest_brief=1
wineserver -w
file=$(find "$WINEPREFIX/drive_c/users" -name velmora_in_use.dll -print -quit)
if [ -z "$file" ]; then
  echo "the file in use was not left in place before the restart" >&2
  exit 1
fi
# A new session of the prefix is a new start of Windows.
wineboot -r >/dev/null 2>&1
wineserver -w
if [ -e "$file" ]; then
  echo "the file is still there after the restart: $file" >&2
  exit 1
fi
echo "deleted at restart: $(basename "$file")"
