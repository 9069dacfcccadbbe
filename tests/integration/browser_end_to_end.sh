#!/usr/bin/env bash
# The browser control page in headless Chromium, against a headless receiver and the sandbox
# with three reporters (a private sound server gives the newsroom microphone a tone); then
# against the real window on a private Xvfb display, whose row shows the tally of the reporter
# that a click on the page put on air.
#   browser_end_to_end.sh APPS_DIR SOURCE_DIR
set -euo pipefail
bin=$1
cd "$2"
run_dir=$(mktemp -d "${TMPDIR:-/tmp}/tessavo-browser-e2e.XXXXXX")
driver_name=browser-e2e
. scripts/lib/window-driver.sh
trap driver_cleanup EXIT

start_pulseaudio
start_sandbox
/usr/bin/python3 tests/integration/browser_control.py "$bin" "$run_dir" "$sandbox_address"

# The window, on the same profile and so with the same key; the headless receiver's exit
# removed the reporters, who come back.
start_xvfb
sandbox_command reporter all join
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
start_receiver --user "$user" --password-file "$run_dir/password" --web "127.0.0.1:$port"
send wait homeView 15000
for row in 1 2 3; do send wait connectionRow$row 20000; done
send wait connectionRow1 customLayoutGroupStyleName=layoutGroupActiveConnectionName 20000
/usr/bin/python3 tests/integration/browser_control.py "$bin" "$run_dir" "$sandbox_address" \
  --window "http://127.0.0.1:$port/?token=$(cat "$run_dir/page-key")"
send wait connectionRow2 customLayoutGroupStyleName=layoutGroupActiveConnectionName 5000
send wait connectionRow1 customLayoutGroupStyleName=layoutGroupInactiveConnectionName 5000
driver_say "the window's row 2 shows the tally"
finish_receiver quit || true
