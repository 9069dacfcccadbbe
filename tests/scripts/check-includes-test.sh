#!/usr/bin/env bash
# The layer check: each row is a folder, an include written there, and whether the check
# must pass (ok) or fail (bad). Every row runs in a tree of its own.
set -uo pipefail
check=${1:?usage: check-includes-test.sh SCRIPT}
rows=(
  "src/platform/rtmp|\"platform/time/Clock.h\"|ok"
  "src/platform/rtmp|\"Local.h\"|ok"
  "src/platform/rtmp|<QObject>|ok"
  "src/platform/rtmp|\"shared/net/ChannelProtocol.h\"|bad"
  "src/platform/rtmp|\"utils/TimeUtils.h\"|bad"
  "src/shared/net|\"platform/rtmp/AmfValue.h\"|ok"
  "src/shared/net|\"receiver/net/NamedStream.h\"|bad"
  "src/shared/net|<receiver/net/NamedStream.h>|bad"
  "src/receiver/net|\"remote/RemoteConnection.h\"|ok"
  "src/remote|\"receiver/net/ReceiverConnectionBase.h\"|ok"
  "src/receiver/net|\"sandbox/SandboxApp.h\"|bad"
  "src/receiver/net|\"tests/support/FakeClock.h\"|bad"
  "src/receiver/net|\"../models/ChannelSlot.h\"|bad"
  "src/receiver/net|\"apps/tessavo-receiver/Main.h\"|bad"
  "sandbox/server|\"platform/rtmp/RtmpSession.h\"|ok"
  "sandbox/server|\"tests/support/FakeClock.h\"|bad"
  "apps/tessavo-sandbox|\"sandbox/SandboxApp.h\"|ok"
  "apps/tessavo-receiver|\"tests/support/FakeClock.h\"|bad"
)
failures=0
for row in "${rows[@]}"; do
  IFS='|' read -r folder include expected <<<"$row"
  tree=$(mktemp -d)
  mkdir -p "$tree/$folder"
  printf '#pragma once\n\n#include %s\n' "$include" >"$tree/$folder/Probe.h"
  if "$check" "$tree" 2>/dev/null; then actual=ok; else actual=bad; fi
  rm -rf "$tree"
  if [ "$actual" != "$expected" ]; then
    echo "FAIL: $include in $folder: expected $expected, got $actual"
    failures=$((failures + 1))
  fi
done
echo "${#rows[@]} rows, $failures failed"
[ "$failures" -eq 0 ]
