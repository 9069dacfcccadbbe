# Drives the real receiver window on a private Xvfb display against a sandbox (sourced by
# scripts/screenshots and the window's end-to-end test). Needs: bin (the build's apps
# folder) and run_dir (a private temporary folder). Commands and replies: see UiTestHooks.
# The receiver's event lines are kept in run_dir/events.
xvfb_pid="" pulse_pid="" tone_pid="" sandbox_pid="" receiver_pid=""

driver_say() { printf '[%s] %s\n' "${driver_name:-window}" "$*"; }

driver_cleanup() {
  for pid in "$receiver_pid" "$sandbox_pid" "$tone_pid" "$pulse_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "$receiver_pid" "$sandbox_pid" "$tone_pid" "$pulse_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && wait_ending "$pid" 20 || true
  done
  rm -rf "$run_dir"
}

# Whether a child of ours still runs (one that ended but was not waited for yet does not).
still_running() {
  [ -r "/proc/$1/stat" ] || return 1
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
  [ -n "$state" ] && [ "$state" != Z ]
}

# Waits at most $2 seconds for child $1 to end and gives its exit status; one that hangs is
# shown (its threads' stacks) and killed, so a hang fails the run with a cause, not a timeout.
wait_ending() {
  local pid=$1 tenths=$(($2 * 10))
  while still_running "$pid" && [ "$tenths" -gt 0 ]; do
    sleep 0.1
    tenths=$((tenths - 1))
  done
  if still_running "$pid"; then
    driver_say "process $pid did not end within $2 s"
    if command -v gdb >/dev/null; then
      gdb -p "$pid" -batch -ex "thread apply all bt" 2>/dev/null | grep '^#\|^Thread' | head -n 120 >&2
    fi
    kill -KILL "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null
}

# A display of our own, numbered by Xvfb itself (two runs at once cannot pick the same one),
# drawn with Mesa's GL.
start_xvfb() {
  local fifo="$run_dir/xvfb.display" display=""
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$fifo" >"$run_dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r -t 10 display <"$fifo" || true
  rm -f "$fifo"
  [ -n "$display" ] && [ -e "/tmp/.X11-unix/X$display" ] || { driver_say "Xvfb did not start"; cat "$run_dir/xvfb.log"; exit 1; }
  export DISPLAY=":$display" LIBGL_ALWAYS_SOFTWARE=1
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM QT_QUICK_BACKEND
}

# A private sound server, as on a machine without sound hardware: a null output and a tone
# for the newsroom microphone, on a socket in run_dir; nothing of the user's session. The
# microphone is a null sink's monitor fed in 20 ms blocks, as a capture device delivers it (a
# sine source hands its tone over in 2 s blocks, and the cue would go out in bursts).
start_pulseaudio() {
  local dir="$run_dir/pulse"
  mkdir -p "$dir/home" "$dir/runtime" "$dir/config" "$dir/state"
  chmod 700 "$dir/runtime"
  printf '%s\n' "load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
    "load-module module-null-sink sink_name=tessavo_null rate=44100" \
    "load-module module-null-sink sink_name=tessavo_tone_in rate=44100" \
    "load-module module-remap-source source_name=tessavo_tone master=tessavo_tone_in.monitor" \
    "set-default-sink tessavo_null" "set-default-source tessavo_tone" >"$dir/server.pa"
  echo "autospawn = no" >"$dir/client.conf"
  env -u DBUS_SESSION_BUS_ADDRESS -u PULSE_SERVER HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" \
    PULSE_RUNTIME_PATH="$dir/runtime" XDG_CONFIG_HOME="$dir/config" PULSE_STATE_PATH="$dir/state" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --realtime=no \
    --high-priority=no --log-target=stderr -F "$dir/server.pa" >"$run_dir/pulse.log" 2>&1 &
  pulse_pid=$!
  export PULSE_SERVER="unix:$dir/native" PULSE_COOKIE="$dir/cookie" PULSE_CLIENTCONFIG="$dir/client.conf"
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && { start_tone; return 0; }; sleep 0.1; done
  driver_say "pulseaudio did not start"; cat "$run_dir/pulse.log"; exit 1
}

# The microphone's tone, made at its real pace in 20 ms frames.
start_tone() {
  ffmpeg -nostdin -loglevel error -re -f lavfi \
    -i sine=frequency=440:sample_rate=44100:samples_per_frame=882 -f s16le -ac 1 - \
    2>>"$run_dir/pulse.log" |
    pacat --raw --format=s16le --rate=44100 --channels=1 --latency-msec=20 \
      --process-time-msec=20 -d tessavo_tone_in >>"$run_dir/pulse.log" 2>&1 &
  tone_pid=$!
}

# The sandbox on a loopback address of its own, with "reporters" simulated reporters (3 unless
# set) of the seed file "sandbox_seed" (the built-in one unless set); sets user and password to
# its primary account.
start_sandbox() {
  local attempt
  # Another run may hold the address picked: pick again.
  for attempt in 1 2 3 4 5; do
    sandbox_address=127.0.0.$((20 + RANDOM % 200))
    # Its web API logs each request (method, path, status), so a run can tell who signed in.
    QT_LOGGING_RULES="tessavo.*.debug=false;tessavo.sandbox.webapi.debug=true" \
      "$bin/tessavo-sandbox/tessavo-sandbox" --address "$sandbox_address" --reporters "${reporters:-3}" ${sandbox_seed:+--seed "$sandbox_seed"} \
      --profile "$run_dir/sandbox" --write-config "$run_dir/receiver.conf" --no-stdin \
      >"$run_dir/sandbox.log" 2>&1 &
    sandbox_pid=$!
    for _ in $(seq 100); do
      [ -s "$run_dir/receiver.conf" ] && break
      kill -0 "$sandbox_pid" 2>/dev/null || break
      sleep 0.1
    done
    [ -s "$run_dir/receiver.conf" ] && break
    wait "$sandbox_pid" 2>/dev/null || true
    sandbox_pid=""
    grep -q "already in use" "$run_dir/sandbox.log" || break
  done
  [ -s "$run_dir/receiver.conf" ] || { driver_say "the sandbox did not start"; cat "$run_dir/sandbox.log"; exit 1; }
  user=newsroom
  password=$(sed -n '/^\[accounts\]/,/^\[/{s/^'"$user"'=//p}' "$run_dir/receiver.conf" | head -n 1)
  (umask 077; printf '%s\n' "$password" > "$run_dir/password")
}

# One console command to the sandbox through its control port; waits for its "ok".
sandbox_command() {
  local port="" line fd
  for _ in $(seq 100); do
    port=$(sed -n 's/^ *control port: *[0-9.]*:\([0-9]*\).*/\1/p' "$run_dir/sandbox.log" | head -n 1)
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { driver_say "the sandbox shows no control port"; exit 1; }
  exec {fd}<>"/dev/tcp/$sandbox_address/$port"
  printf '%s\n' "$*" >&"$fd"
  while IFS= read -r -t 10 line <&"$fd"; do
    case $line in
      ok*) exec {fd}>&-; return 0 ;;
      error*) driver_say "sandbox '$*': $line"; exit 1 ;;
    esac
  done
  driver_say "the sandbox did not answer: $*"; exit 1
}

# One window run in the profile run_dir/profile (or run_dir/$profile), answering commands on
# its standard input: the receiver, or the program that "program" names (tessavo-remote).
start_receiver() {
  : >"$run_dir/receiver.log"
  local program=${program:-tessavo-receiver}
  coproc RECEIVER { exec "$bin/$program/$program" --test-hooks \
    --config "$run_dir/receiver.conf" --profile "$run_dir/${profile:-profile}" "$@" \
    2>>"$run_dir/receiver.log"; }
  receiver_pid=$RECEIVER_PID
}

# Sends one command and waits for its "ok"; anything else ends the script.
send() {
  printf '%s\n' "$*" >&"${RECEIVER[1]}"
  local line
  while IFS= read -r -t 30 line <&"${RECEIVER[0]}"; do
    case $line in
      event*) printf '%s\n' "$line" >>"$run_dir/events"; continue ;;
      ok*) return 0 ;;
      *) driver_say "'$1 $2' failed: $line"; tail -n 20 "$run_dir/receiver.log" >&2; exit 1 ;;
    esac
  done
  driver_say "no answer to: $1 $2"; tail -n 20 "$run_dir/receiver.log" >&2; exit 1
}

# Sends a command that ends the program and gives its exit code.
finish_receiver() {
  printf '%s\n' "$*" >&"${RECEIVER[1]}" 2>/dev/null || true
  local status=0
  # The end waits at most for the media server's and the web API's bounds (10 s each).
  wait_ending "$receiver_pid" 60 || status=$?
  receiver_pid=""
  return "$status"
}
