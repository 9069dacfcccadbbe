#!/usr/bin/env bash
# The browser control page in headless Chromium, against a headless receiver and the sandbox
# with three reporters (a private sound server gives the newsroom microphone a tone).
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
