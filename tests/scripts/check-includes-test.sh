#!/usr/bin/env bash
# The layer and target check. Layers: each row is a folder, an include written there, and
# whether the check must pass (ok) or fail (bad); every row runs in a tree of its own.
# Targets: the same in a small tree whose CMakeLists.txt files split one folder between two
# targets, as the receiver's folders are split; then the real tree, which passes, and a copy
# of it in which the remote includes the receiver's own connection, which fails.
set -uo pipefail
check=${1:?usage: check-includes-test.sh SCRIPT}
repository=$(cd "$(dirname "$check")/.." && pwd)
rows=(
  "src/platform/rtmp|\"platform/time/Clock.h\"|ok"
  "src/platform/rtmp|\"Local.h\"|ok"
  "src/platform/rtmp|<QObject>|ok"
  "src/platform/rtmp|\"shared/net/ChannelProtocol.h\"|bad"
  "src/platform/rtmp|\"utils/TimeUtils.h\"|bad"
  "src/shared/net|\"platform/rtmp/AmfValue.h\"|ok"
  "src/shared/net|\"receiver/net/NamedStream.h\"|bad"
  "src/shared/net|<receiver/net/NamedStream.h>|bad"
  "src/receiver/net|\"remote/RemoteConnection.h\"|bad"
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
compare() {
  local what=$1 expected=$2 tree=$3 actual
  if "$check" "$tree" 2>/dev/null; then actual=ok; else actual=bad; fi
  if [ "$actual" != "$expected" ]; then
    echo "FAIL: $what: expected $expected, got $actual"
    failures=$((failures + 1))
  fi
}
for row in "${rows[@]}"; do
  IFS='|' read -r folder include expected <<<"$row"
  tree=$(mktemp -d)
  mkdir -p "$tree/$folder"
  printf '#pragma once\n\n#include %s\n' "$include" >"$tree/$folder/Probe.h"
  compare "$include in $folder" "$expected" "$tree"
  rm -rf "$tree"
done

# Targets: "common" takes two files of src/receiver, "receiver" the rest; the remote and the
# remote program link only "common". Each row: the includer, an include written there, and
# the expected result.
plant() {
  local tree=$1 file
  mkdir -p "$tree"/src/receiver/{events,net} "$tree"/src/remote/net "$tree"/apps/tessavo-remote
  cat >"$tree/src/receiver/CMakeLists.txt" <<'EOF'
# Both modes' part (comments and parentheses (like these) are read past).
tessavo_add_library(tessavo_common
  FILES events/ConnectionEvent.h net/ReceiverConnectionBase.h
  DEPS Qt6::Core)
tessavo_add_library(tessavo_receiver DEPS tessavo_common EXCLUDE views)
EOF
  echo 'tessavo_add_library(tessavo_remote DEPS tessavo_common)' >"$tree/src/remote/CMakeLists.txt"
  cat >"$tree/apps/tessavo-remote/CMakeLists.txt" <<'EOF'
add_executable(tessavo-remote main.cpp)
target_link_libraries(tessavo-remote PRIVATE tessavo_remote)
EOF
  for file in src/receiver/events/ConnectionEvent.h src/receiver/net/ReceiverConnectionBase.h \
    src/receiver/net/ReceiverConnection.h src/remote/net/RemoteConnection.h \
    apps/tessavo-remote/main.cpp; do
    printf '#pragma once\n' >"$tree/$file"
  done
}
target_rows=(
  "src/remote/net/RemoteConnection.h|\"receiver/events/ConnectionEvent.h\"|ok"
  "src/remote/net/RemoteConnection.h|\"receiver/net/ReceiverConnectionBase.h\"|ok"
  "src/remote/net/RemoteConnection.h|\"receiver/net/ReceiverConnection.h\"|bad"
  "src/remote/net/RemoteConnection.h|<receiver/net/ReceiverConnection.h>|bad"
  "apps/tessavo-remote/main.cpp|\"remote/net/RemoteConnection.h\"|ok"
  "apps/tessavo-remote/main.cpp|\"receiver/events/ConnectionEvent.h\"|ok"
  "apps/tessavo-remote/main.cpp|\"receiver/net/ReceiverConnection.h\"|bad"
  "src/receiver/net/ReceiverConnection.h|\"receiver/events/ConnectionEvent.h\"|ok"
  "src/receiver/net/ReceiverConnection.h|\"ReceiverConnectionBase.h\"|bad"
  "src/receiver/net/ReceiverConnectionBase.h|\"receiver/net/ReceiverConnection.h\"|bad"
  "src/receiver/net/ReceiverConnectionBase.h|\"receiver/events/ConnectionEvent.h\"|ok"
  "src/receiver/events/ConnectionEvent.h|\"receiver/net/ReceiverConnectionBase.h\"|ok"
)
for row in "${target_rows[@]}"; do
  IFS='|' read -r file include expected <<<"$row"
  tree=$(mktemp -d)
  plant "$tree"
  printf '#include %s\n' "$include" >>"$tree/$file"
  compare "$include in $file" "$expected" "$tree"
  rm -rf "$tree"
done

# The real tree, then a copy of it with one include of the receiver's own connection in the
# remote.
compare "this repository" ok "$repository"
tree=$(mktemp -d)
(cd "$repository" && cp -r --parents cmake src apps sandbox tests/support "$tree")
printf '#include "receiver/net/ReceiverConnection.h"\n' >>"$tree/src/remote/net/RemoteConnection.h"
compare "the receiver's connection in the remote" bad "$tree"
rm -rf "$tree"

total=$((${#rows[@]} + ${#target_rows[@]} + 2))
echo "$total rows, $failures failed"
[ "$failures" -eq 0 ]
