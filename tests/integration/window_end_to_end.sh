#!/usr/bin/env bash
# The real receiver window under Xvfb (Mesa's GL) against the sandbox: a first sign-in that
# saves the account with auto-login on; then a start that logs in by itself, shows the home
# screen with the three reporters in their rows, logs out to the login screen listing the
# saved account, checks for updates against the sandbox's content host (a newer version,
# downloaded with its progress dialog, left for later), and quits. Then the
# renderer's fallback and the fatal message of a renderer that does not start.
#   window_end_to_end.sh APPS_DIR SOURCE_DIR
set -euo pipefail
bin=$1
cd "$2"
run_dir=$(mktemp -d "${TMPDIR:-/tmp}/tessavo-window-e2e.XXXXXX")
driver_name=window-e2e
. scripts/lib/window-driver.sh
trap driver_cleanup EXIT
fail() { driver_say "FAIL: $*"; tail -n 20 "$run_dir/receiver.log" >&2; exit 1; }

start_xvfb
start_pulseaudio
start_sandbox

# 1. Signed in from the command line: the account is saved, auto-login turned on.
start_receiver --user "$user" --password-file "$run_dir/password"
send wait homeView 15000
finish_receiver quit || fail "the first run did not end cleanly"

# 2. A plain start logs in by itself.
start_receiver
send wait homeView 15000
for row in 1 2 3; do send wait connectionRow$row 20000; done
send click btnAccount
send wait menuEntry_Quit
send click menuEntry_Log out
# Three reporters would be removed: the window asks first, with Cancel the default.
send wait lblAlertText text~removed
send click btnAlertCancel
send wait homeView
send click btnAccount
send wait menuEntry_Quit
send click menuEntry_Log out
send wait btnAlertLog Out
send click btnAlertLog Out
send wait accountRow0 15000
send wait lblTitle text=newsroom
# The primary receiver stays primary after a logout: picking the account and quitting ends
# through the exit sequence.
send click accountRow0
send wait homeView 15000
# "Check for updates" finds a newer version: the result alert, then the framework's own
# dialogs: available, the download's progress, downloaded (left for later).
sandbox_command update publish 99.0.0
send click btnMore
send wait menuEntry_Check for updates
send click menuEntry_Check for updates
send wait lblAlertTitle text~Update 30000
send click btnAlertOk
send wait lblAlertTitle text~new
send click btnAlertDownload now
send wait lblAlertTitle text~downloaded 30000
grep -q "^event alert Downloading the update" "$run_dir/events" || fail "no download progress dialog"
send click btnAlertLater
status=0
send click btnAccount
send wait menuEntry_Quit
# The reporters were removed at the logout: nothing to ask.
finish_receiver click menuEntry_Quit || status=$?
[ "$status" -eq 0 ] || fail "Quit ended with $status"
grep -qF "$password" "$run_dir/receiver.log" && fail "the log shows the password"

# 3. The default scene graph backend fails: the window draws in software.
start_receiver --force-renderer-failure default
send wait btnLogin
grep -q "drawing in software" "$run_dir/receiver.log" || fail "no fallback to software"
# The saved account logs in by itself; the exit sequence then ends the run.
send wait homeView 15000
finish_receiver quit || true

# 4. Rendering does not start: fatal message 2, painted, and a failing exit code. Nothing
# starts behind it: the saved account, which logs in by itself, never signs in.
sign_ins() { grep -c "/auth/signin" "$run_dir/sandbox.log" || true; }
sign_ins_before=$(sign_ins)
[ "$sign_ins_before" -gt 0 ] || fail "the sandbox logs no sign-ins"
start_receiver --force-renderer-failure start
send wait fatalMessage
grep -q "Failed to start renderer" "$run_dir/receiver.log" || fail "no fatal message 2"
status=0
finish_receiver close || status=$?
[ "$status" -ne 0 ] || fail "a fatal message ended with 0"
[ "$(sign_ins)" -eq "$sign_ins_before" ] || { grep -n "signin" "$run_dir/sandbox.log" >&2; fail "signed in behind the fatal message"; }
driver_say "passed"
