#!/usr/bin/env bash
# The real remote window under Xvfb (Mesa's GL) against the sandbox, beside a headless
# receiver with three reporters: a first start without credentials shows the login screen; a
# typed login that saves the account shows the remote home screen with the receiver's
# reporters; "Log out" goes back to the login screen listing the saved account, and the
# program runs on; a web API refusing the next sign-in fails it on that screen; the saved
# account then signs in again and "Quit" ends the remote with 0.
#   remote_window_end_to_end.sh APPS_DIR SOURCE_DIR
set -euo pipefail
bin=$1
cd "$2"
run_dir=$(mktemp -d -t tessavo-remote-window-e2e.XXXXXX)
driver_name=remote-window-e2e
. scripts/lib/window-driver.sh
headless_pid=""
cleanup() {
  if [ -n "$headless_pid" ]; then
    kill -TERM "$headless_pid" 2>/dev/null || true
    wait "$headless_pid" 2>/dev/null || true
  fi
  driver_cleanup
}
trap cleanup EXIT
fail() { driver_say "FAIL: $*"; tail -n 20 "$run_dir/receiver.log" >&2; exit 1; }

start_xvfb
start_pulseaudio
start_sandbox

"$bin/tessavo-receiver/tessavo-receiver" --headless --config "$run_dir/receiver.conf" \
  --profile "$run_dir/headless" --user "$user" --password-file "$run_dir/password" \
  >"$run_dir/headless.log" 2>&1 &
headless_pid=$!

program=tessavo-remote profile=remote
# 1. No credentials: the login screen; a typed login reaches the remote home screen.
start_receiver
send wait btnLogin 15000
send click cbSaveAccount
send type tiUsername $user
send type tiPassword $password
send click btnLogin
send wait lConnections 15000
send wait lblStatus text~disabled 15000
# The headless receiver's reporters reach the remote's rows.
send wait lblConnectionName text~Field 30000

# 2. "Log out": the login screen lists the saved account; the remote runs on.
send click btnAccount
send wait menuEntry_Quit
send click menuEntry_Log out
send wait accountRow0 15000
kill -0 "$receiver_pid" 2>/dev/null || fail "the remote ended at the logout"

# 3. The web API refuses the next sign-in: the login fails on the login screen.
sandbox_command webapi signin-fail 1 401
send type tiUsername $user
send type tiPassword $password
send click btnLogin
send wait lblFailed 15000
send wait btnLogin enabled=true

# 4. The saved account signs in again; "Quit" ends the remote.
send click accountRow0
send wait lConnections 15000
send click btnAccount
send wait menuEntry_Quit
status=0
finish_receiver click menuEntry_Quit || status=$?
[ "$status" -eq 0 ] || fail "Quit ended with $status"
grep -qF "$password" "$run_dir/receiver.log" && fail "the log shows the password"
kill -0 "$headless_pid" 2>/dev/null || fail "the headless receiver ended with the remote"
driver_say "ok"
