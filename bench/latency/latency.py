#!/usr/bin/env python3
"""Beep-to-samples latency of tessavo-play beside ffmpeg's tuned player, in one run.

An ffmpeg publisher makes a beep pattern, paced in real time by its arealtime filter, and
publishes it to a relay on loopback (nginx-rtmp or node-media-server) in one codec while it also writes the same samples to a
pipe: that tap says when each beep was made. tessavo-play --pcm-out - and the tuned ffmpeg
player play the stream at the same time. Every chunk read from the three pipes is stamped on
arrival, so each beep's onset is found in each output with the time it left the player.

For ffmpeg three figures are given: its decoded samples as they come (the codec's floor: each
message's samples all at once when it arrives); that floor plus the sample's place in its
message (the least any player that plays in real time can reach, as no sample of a message can
be heard before those ahead of it in the message); and played out in real time by a device that
starts at the first sample and plays every sample (what a listener of that player hears).
tessavo-play's simulated device plays each sample from the moment it writes it, in order, so
its output is measured as played out in the same way.

Each codec is measured with the machine quiet, loaded (stress-ng keeps half of the cores busy)
and with the publisher stopped for 2 s halfway (SIGSTOP), reporting how long each player takes
to come back to its latency before the stall; --runs runs of each, alternating, give medians
with their range. CPU and private memory are read from /proc for both players over the same
seconds. --mode picks some of the three.
"""

import argparse
import bisect
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from array import array

CODECS = {
    "nellymoser": {"rate": 44100, "args": ["-c:a", "nellymoser", "-ar", "44100", "-ac", "1"]},
    "speex": {"rate": 16000, "args": ["-c:a", "libspeex", "-ar", "16000", "-ac", "1"]},
    "aac": {"rate": 44100, "args": ["-c:a", "aac", "-ar", "44100", "-ac", "1", "-b:a", "64k"]},
}
# Goals for tessavo-play's median, in ms.
GOALS_MS = {"nellymoser": 15, "speex": 35, "aac": 50}
OUT_RATE = 44100
BEEP_PERIOD = 0.5
BEEP_LENGTH = 0.05
BEEP_HZ = 1000
AMPLITUDE = 0.5
THRESHOLD = int(32767 * AMPLITUDE * 0.25)
QUIET_BEFORE_ONSET = 0.2
TUNED_FFMPEG = ["-fflags", "nobuffer", "-flags", "low_delay", "-probesize", "32",
                "-analyzeduration", "0", "-f", "flv"]


class Reader(threading.Thread):
    """Reads a pipe as fast as it fills, stamping each chunk with its arrival time."""

    def __init__(self, stream, lines=False):
        super().__init__(daemon=True)
        self.stream = stream
        self.lines = lines
        self.chunks = []  # (arrival, bytes) or (arrival, line)

    def run(self):
        fd = self.stream.fileno()
        if self.lines:
            for line in iter(self.stream.readline, b""):
                self.chunks.append((time.monotonic(), line.decode(errors="replace").strip()))
            return
        while True:
            data = os.read(fd, 1 << 16)
            if not data:
                return
            self.chunks.append((time.monotonic(), data))


class Pcm:
    """Mono s16le samples with the arrival time of each sample's chunk."""

    def __init__(self, chunks, rate):
        self.rate = rate
        self.samples = array("h")
        self.ends = []      # sample index after each chunk
        self.arrivals = []  # arrival time of each chunk
        pending = b""
        for arrival, data in chunks:
            pending += data
            whole = len(pending) // 2 * 2
            if whole:
                self.samples.frombytes(pending[:whole])
                pending = pending[whole:]
                self.ends.append(len(self.samples))
                self.arrivals.append(arrival)
        if sys.byteorder == "big":
            self.samples.byteswap()

    def first_arrival(self):
        return self.arrivals[0] if self.arrivals else None

    def arrival_of(self, index):
        return self.arrivals[bisect.bisect_right(self.ends, index)]

    def offset_in_chunk(self, index):
        chunk = bisect.bisect_right(self.ends, index)
        return (index - (self.ends[chunk - 1] if chunk else 0)) / self.rate

    def played_out(self):
        """Times at which a device that plays every sample in real time starts each chunk."""
        starts, end = [], None
        previous = 0
        for chunk_end, arrival in zip(self.ends, self.arrivals):
            start = arrival if end is None else max(arrival, end)
            starts.append(start)
            end = start + (chunk_end - previous) / self.rate
            previous = chunk_end
        return starts

    def play_time_of(self, index, starts):
        chunk = bisect.bisect_right(self.ends, index)
        first = self.ends[chunk - 1] if chunk else 0
        return starts[chunk] + (index - first) / self.rate

    def onsets(self):
        quiet_needed = int(QUIET_BEFORE_ONSET * self.rate)
        quiet, found = quiet_needed, []
        for i, sample in enumerate(self.samples):
            if abs(sample) >= THRESHOLD:
                if quiet >= quiet_needed:
                    found.append(i)
                quiet = 0
            else:
                quiet += 1
        return found


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start_nginx(folder, port):
    module = "/usr/lib/nginx/modules/ngx_rtmp_module.so"
    config = os.path.join(folder, "nginx.conf")
    with open(config, "w") as out:
        out.write(f"""load_module {module};
daemon off;
master_process off;
worker_processes 1;
error_log {folder}/error.log warn;
pid {folder}/nginx.pid;
events {{ worker_connections 64; }}
rtmp {{
  server {{
    listen 127.0.0.1:{port};
    application live {{
      live on;
      wait_key off;
      interleave off;
    }}
  }}
}}
""")
    nginx = subprocess.Popen(["nginx", "-p", folder, "-c", config, "-e", f"{folder}/error.log"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), 0.2).close()
            return nginx
        except OSError:
            time.sleep(0.05)
    nginx.kill()
    raise SystemExit("nginx-rtmp did not start (is libnginx-mod-rtmp installed?)")


def start_node_media_server(folder, port):
    here = os.path.dirname(os.path.abspath(__file__))
    app = os.path.join(here, "..", "..", "tests", "peers", "node-media-server", "node_modules",
                       "node-media-server", "bin", "app.js")
    if not os.path.exists(app) or not shutil.which("node"):
        raise SystemExit("node-media-server is not installed (run scripts/install-deps)")
    config = os.path.join(folder, "nms.json")
    with open(config, "w") as out:
        out.write(f"""{{"bind": "127.0.0.1", "notify": {{"url": ""}},
 "store": {{"path": "{folder}/nms-data", "maxHistory": 100}},
 "auth": {{"play": false, "publish": false, "secret": "bench"}},
 "rtmp": {{"port": {port}}}, "webadmin": {{"enable": false}},
 "record": {{"auto": false, "path": "{folder}/nms-record"}}}}
""")
    server = subprocess.Popen(["node", app, "-c", config, "--no-admin"], cwd=folder,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), 0.2).close()
            return server
        except OSError:
            time.sleep(0.05)
    server.kill()
    raise SystemExit("node-media-server did not start")


class Load:
    """Keeps half of the cores busy with stress-ng, as a parallel build would."""

    def __init__(self, on):
        self.process = None
        if on:
            workers = max(1, (os.cpu_count() or 2) // 2)
            self.process = subprocess.Popen(
                ["stress-ng", "--cpu", str(workers), "--cpu-load", "100", "--quiet"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
            time.sleep(1.0)

    def stop(self):
        if self.process:
            os.killpg(self.process.pid, signal.SIGTERM)
            self.process.wait()


def cpu_seconds(pid):
    """Time on a CPU of all the process's threads, to the nanosecond (the tick counts of
    /proc/PID/stat are too coarse for a player that needs about 1 % of a core)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as stat:
                total += int(stat.read().split()[0])
        except FileNotFoundError:
            pass  # the thread ended
    return total / 1e9


def private_kib(pid):
    """Pages no other process maps (KiB), and of those the ones written (heap, stacks, data).

    Clean private pages are mostly library code that no other running program happens to map
    at the time, so they change with what else runs; the written ones are the player's own."""
    clean = dirty = 0
    with open(f"/proc/{pid}/smaps_rollup") as smaps:
        for line in smaps:
            if line.startswith("Private_Clean:"):
                clean += int(line.split()[1])
            elif line.startswith("Private_Dirty:"):
                dirty += int(line.split()[1])
    return clean + dirty, dirty


def latencies(beeps, onset_times, warmup_until):
    """Per beep made after warm-up: the time from its making to its onset leaving the player."""
    found = []
    for made in beeps:
        if made < warmup_until:
            continue
        later = [t - made for t in onset_times if 0 <= t - made < BEEP_PERIOD * 0.8]
        if later:
            found.append(min(later) * 1000)
    return found


def summary(values):
    if not values:
        return "no beeps found"
    values = sorted(values)
    p10 = values[int(len(values) * 0.1)]
    p90 = values[min(len(values) - 1, int(len(values) * 0.9))]
    return (f"median {statistics.median(values):6.1f} ms, p10-p90 {p10:6.1f}-{p90:6.1f} ms, "
            f"min-max {values[0]:6.1f}-{values[-1]:6.1f} ms, {len(values)} beeps")


def recovery(beeps, onset_times, stall_end, before):
    """Seconds after the stall until a beep is heard within 5 ms of the latency before it (a
    beep every BEEP_PERIOD s: 0 to BEEP_PERIOD means the first beep after it), and how far
    above that latency the first beep after the stall was heard (ms)."""
    back, first = None, None
    for made in beeps:
        if made < stall_end:
            continue
        later = [t - made for t in onset_times if 0 <= t - made < BEEP_PERIOD * 0.8]
        if later and first is None:
            first = min(later) * 1000 - before
        if later and min(later) * 1000 <= before + 5:
            back = made - stall_end
            break
    return back, first


def heard_after(beeps, onset_times, stall_end, before):
    """Every beep heard after the stall, whenever it was made (a beep made during the stall and
    heard after it is stale audio): how far above the latency before the stall the latest of
    them was heard (ms), and how many were heard more than 5 ms above it. A beep is taken to be
    the last one made before it was heard, so lateness reads modulo BEEP_PERIOD."""
    worst, late = None, 0
    for heard in onset_times:
        if heard < stall_end:
            continue
        made = bisect.bisect_right(beeps, heard) - 1
        if made < 0:
            continue
        above = (heard - beeps[made]) * 1000 - before
        worst = above if worst is None else max(worst, above)
        if above > 5:
            late += 1
    return worst, late


def run_codec(codec, player, url, seconds, ffmpeg, player_args, stall=False):
    setup = CODECS[codec]
    rate = setup["rate"]
    beep = (f"aevalsrc='if(lt(mod(t\\,{BEEP_PERIOD})\\,{BEEP_LENGTH})\\,"
            f"{AMPLITUDE}*sin(2*PI*{BEEP_HZ}*t)\\,0)':s={rate}:n=64")
    publisher = subprocess.Popen(
        [ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-f", "lavfi", "-i", beep,
         "-filter_complex", "[0:a]arealtime,asplit=2[pub][tap]",
         "-map", "[pub]", *setup["args"], "-flush_packets", "1", "-f", "flv", url,
         "-map", "[tap]", "-c:a", "pcm_s16le", "-flush_packets", "1", "-f", "s16le", "pipe:1"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    tap = Reader(publisher.stdout)
    tap.start()
    time.sleep(1.0)

    started = time.monotonic()
    ours = subprocess.Popen([player, "--pcm-out", "-", "--rate", str(OUT_RATE), *player_args, url],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    theirs = subprocess.Popen(
        [ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", *TUNED_FFMPEG, "-i", url,
         "-f", "s16le", "-ac", "1", "-ar", str(OUT_RATE), "-flush_packets", "1", "pipe:1"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    readers = {"ours": Reader(ours.stdout), "theirs": Reader(theirs.stdout),
               "ours-log": Reader(ours.stderr, lines=True)}
    for reader in readers.values():
        reader.start()

    time.sleep(3.0)
    cpu_start = {name: cpu_seconds(p.pid) for name, p in (("ours", ours), ("theirs", theirs))}
    cpu_from = time.monotonic()
    stall_at = None
    if stall:
        time.sleep(max(1.0, seconds / 2 - 3.0))
        stall_at = time.monotonic()
        publisher.send_signal(signal.SIGSTOP)
        time.sleep(2.0)
        publisher.send_signal(signal.SIGCONT)
        time.sleep(max(1.0, seconds / 2))
    else:
        time.sleep(max(1.0, seconds - 3.0))
    elapsed = time.monotonic() - cpu_from
    cpu = {name: (cpu_seconds(p.pid) - cpu_start[name]) / elapsed * 100
           for name, p in (("ours", ours), ("theirs", theirs))}
    memory = {"ours": private_kib(ours.pid), "theirs": private_kib(theirs.pid)}
    for process in (ours, theirs, publisher):
        process.terminate()
    for process in (ours, theirs, publisher):
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
    for reader in (tap, *readers.values()):
        reader.join(2)

    made = Pcm(tap.chunks, rate)
    if not made.arrivals:
        raise SystemExit(f"{codec}: the publisher wrote nothing")
    # The source runs on the wall clock from its first sample; chunks can only come late.
    firsts = [0] + made.ends[:-1]
    origin = min(arrival - first / rate for arrival, first in zip(made.arrivals, firsts))
    # A stalled publisher either sends what its clock says it made during the stall at once
    # (stale audio, made then) or takes the stall as a break in time and goes on from where it
    # stopped (fresh audio, stamped late): what was made at a moment is the least lateness of
    # the tap from then on, so a backlog keeps its times and a break moves all that follow it.
    onward = []
    least = float("inf")
    for arrival, first in zip(reversed(made.arrivals), reversed(firsts)):
        least = min(least, arrival - (origin + first / rate))
        onward.append(least)
    onward.reverse()
    beeps = [origin + i / rate + onward[bisect.bisect_right(made.ends, i)]
             for i in made.onsets()]
    warmup_until = started + 2.0

    our = Pcm(readers["ours"].chunks, OUT_RATE)
    their = Pcm(readers["theirs"].chunks, OUT_RATE)
    our_starts = our.played_out()
    our_times = [our.play_time_of(i, our_starts) for i in our.onsets()]
    their_onsets = their.onsets()
    their_raw = [their.arrival_of(i) for i in their_onsets]
    # ffmpeg writes each decoded message at once: a sample can be heard no sooner than its
    # message arrived plus its own place in the message.
    their_realtime = [their.arrival_of(i) + their.offset_in_chunk(i) for i in their_onsets]
    starts = their.played_out()
    their_played = [their.play_time_of(i, starts) for i in their_onsets]

    play_sent = next((t for t, line in readers["ours-log"].chunks
                      if "NetConnection.Connect.Success" in line), None)
    result = {
        "codec": codec,
        "ours": latencies(beeps, our_times, warmup_until),
        "theirs_played": latencies(beeps, their_played, warmup_until),
        "theirs_raw": latencies(beeps, their_raw, warmup_until),
        "theirs_realtime": latencies(beeps, their_realtime, warmup_until),
        "first_ours": (our.first_arrival() - started) * 1000 if our.arrivals else None,
        "first_ours_play": ((our.first_arrival() - play_sent) * 1000
                            if our.arrivals and play_sent else None),
        "first_theirs": (their.first_arrival() - started) * 1000 if their.arrivals else None,
        "connected_ours": (play_sent - started) * 1000 if play_sent else None,
        "cpu": cpu,
        "memory": memory,
        "log": [line for _, line in readers["ours-log"].chunks],
        "buffer_events": sum(1 for _, line in readers["ours-log"].chunks
                             if "NetStream.Buffer." in line),
    }
    if stall_at is not None:
        # The tap stops with the publisher: beeps made after it resumed are on its clock again.
        stall_end = stall_at + 2.0
        before_ours = [v for v, made in zip(result["ours"], [b for b in beeps if b >= warmup_until])
                       if made < stall_at]
        before_theirs = [v for v, made in zip(result["theirs_played"],
                                              [b for b in beeps if b >= warmup_until])
                         if made < stall_at]
        before_ours = statistics.median(before_ours) if before_ours else 0
        before_theirs = statistics.median(before_theirs) if before_theirs else 0
        result["stall"] = {
            "ours": recovery(beeps, our_times, stall_end, before_ours),
            "theirs": recovery(beeps, their_played, stall_end, before_theirs),
            "ours_heard": heard_after(beeps, our_times, stall_end, before_ours),
            "theirs_heard": heard_after(beeps, their_played, stall_end, before_theirs),
        }
    return result


def median_or_none(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def run_figures(result):
    """One run's figures, each a number or None."""
    realtime = median_or_none(result["theirs_realtime"])
    ours = median_or_none(result["ours"])
    theirs = median_or_none(result["theirs_played"])
    figures = {
        "latency": (ours, theirs),
        "above floor": (None if ours is None or realtime is None else ours - realtime,
                        None if theirs is None or realtime is None else theirs - realtime),
        "floor": (realtime, realtime),
        "first audio": (result["first_ours"], result["first_theirs"]),
        "connected": (result["connected_ours"], None),
        "cpu": (result["cpu"]["ours"], result["cpu"]["theirs"]),
        "memory": (result["memory"]["ours"][0] / 1024, result["memory"]["theirs"][0] / 1024),
        "written memory": (result["memory"]["ours"][1] / 1024,
                           result["memory"]["theirs"][1] / 1024),
        "buffer changes": (result["buffer_events"], None),
    }
    if "stall" in result:
        figures["time back"] = (result["stall"]["ours"][0], result["stall"]["theirs"][0])
        figures["first after"] = (result["stall"]["ours"][1], result["stall"]["theirs"][1])
        figures["latest after"] = (result["stall"]["ours_heard"][0],
                                   result["stall"]["theirs_heard"][0])
        figures["late after"] = (result["stall"]["ours_heard"][1],
                                 result["stall"]["theirs_heard"][1])
    return figures


ROWS = [
    # (key, label, unit, format)
    ("latency", "played-out latency", "ms", "{:.1f}"),
    ("floor", "real-time floor (codec + place in message)", "ms", "{:.1f}"),
    ("above floor", "above the floor", "ms", "{:+.1f}"),
    ("first audio", "first audio from launch", "ms", "{:.0f}"),
    ("connected", "of which until connected", "ms", "{:.0f}"),
    ("cpu", "CPU of one core", "%", "{:.2f}"),
    ("memory", "private memory", "MiB", "{:.1f}"),
    ("written memory", "of which written", "MiB", "{:.1f}"),
    ("buffer changes", "buffer status changes", "", "{:.0f}"),
]


OURS_ONLY = ("buffer changes", "connected")


def cell(values, fmt, runs):
    """Median over runs, with the range when runs disagree."""
    present = [v for v in values if v is not None]
    if not present:
        return "never" if values else "n/a"
    text = fmt.format(statistics.median(present))
    if len(present) > 1:
        text += f" ({fmt.format(min(present))}..{fmt.format(max(present))})"
    if len(present) < len(values):
        text += f", {len(values) - len(present)} of {len(values)} none"
    return text


def ratio(ours, theirs):
    ours, theirs = median_or_none(ours), median_or_none(theirs)
    return f"{ours / theirs:.2f}x" if ours is not None and theirs else "n/a"


def report(codec, by_mode):
    """by_mode: mode -> list of run_figures()."""
    modes = [m for m in ("quiet", "loaded") if by_mode.get(m)]
    print(f"\n### {codec}\n")
    header = "| |" + "".join(f" {m}: tessavo-play | {m}: ffmpeg |" for m in modes)
    print(header)
    print("|---|" + "---|---|" * len(modes))
    for key, label, unit, fmt in ROWS:
        line = f"| {label}{f' ({unit})' if unit else ''} |"
        for mode in modes:
            runs = by_mode[mode]
            ours = [r[key][0] for r in runs]
            theirs = [r[key][1] for r in runs]
            line += f" {cell(ours, fmt, len(runs))} |"
            line += f" {cell(theirs, fmt, len(runs)) if key not in OURS_ONLY else ''} |"
        print(line)
    for mode in modes:
        runs = by_mode[mode]
        cpu = ratio([r["cpu"][0] for r in runs], [r["cpu"][1] for r in runs])
        memory = ratio([r["memory"][0] for r in runs], [r["memory"][1] for r in runs])
        written = ratio([r["written memory"][0] for r in runs],
                        [r["written memory"][1] for r in runs])
        above = median_or_none([r["above floor"][0] for r in runs])
        first = median_or_none([r["first audio"][0] for r in runs])
        goal_above = 3 if mode == "quiet" else 5
        checks = [f"CPU {cpu} of ffmpeg (goal <= 1.0x)",
                  f"private memory {memory}, written {written} (goal < 0.5x)"]
        if above is not None:
            checks.append(f"{above:+.1f} ms above the floor (goal <= +{goal_above} ms): "
                          f"{'yes' if above <= goal_above else 'NO'}")
        if first is not None:
            checks.append(f"first audio {first:.0f} ms (goal < 100 ms): "
                          f"{'yes' if first < 100 else 'NO'}")
        print(f"\n{mode}: " + "; ".join(checks))
    stalls = by_mode.get("stall")
    if stalls:
        ours = [r["time back"][0] for r in stalls]
        theirs = [r["time back"][1] for r in stalls]
        first_ours = [r["first after"][0] for r in stalls]
        first_theirs = [r["first after"][1] for r in stalls]
        print(f"\nafter a 2 s stall of the publisher, back to the latency before it (s, a beep "
              f"every {BEEP_PERIOD} s): tessavo-play {cell(ours, '{:.2f}', len(stalls))}, "
              f"ffmpeg {cell(theirs, '{:.2f}', len(stalls))}; the first beep after it above "
              f"that latency (ms): tessavo-play {cell(first_ours, '{:+.1f}', len(stalls))}, "
              f"ffmpeg {cell(first_theirs, '{:+.1f}', len(stalls))}; buffer status changes "
              f"{cell([r['buffer changes'][0] for r in stalls], '{:.0f}', len(stalls))}")
        latest = [[r["latest after"][i] for r in stalls] for i in (0, 1)]
        late = [[r["late after"][i] for r in stalls] for i in (0, 1)]
        print(f"every beep heard after the stall, made during it or after: the latest above "
              f"that latency (ms): tessavo-play {cell(latest[0], '{:+.1f}', len(stalls))}, "
              f"ffmpeg {cell(latest[1], '{:+.1f}', len(stalls))}; beeps more than 5 ms above "
              f"it: tessavo-play {cell(late[0], '{:.0f}', len(stalls))} "
              f"(runs with any: {sum(1 for v in late[0] if v)} of {len(stalls)}), "
              f"ffmpeg {cell(late[1], '{:.0f}', len(stalls))}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--player", required=True, help="the tessavo-play program")
    parser.add_argument("--seconds", type=float, default=20.0,
                        help="how long both players play each codec in a run (default 20)")
    parser.add_argument("--runs", type=int, default=3,
                        help="runs of each codec and machine state; medians are shown (default 3)")
    parser.add_argument("--codec", action="append", choices=sorted(CODECS),
                        help="codec to measure (default: all)")
    parser.add_argument("--mode", action="append", choices=["quiet", "loaded", "stall"],
                        help="machine state to measure (default: all three)")
    parser.add_argument("--load", action="store_const", dest="mode", const=["loaded"],
                        help="the loaded machine only (--mode loaded)")
    parser.add_argument("--stall", action="store_const", dest="mode", const=["stall"],
                        help="the stall run only (--mode stall)")
    parser.add_argument("--server", choices=["nginx", "node-media-server"], default="nginx",
                        help="the relay between publisher and players (default nginx)")
    parser.add_argument("--player-arg", action="append", default=[],
                        help="one more argument for tessavo-play, e.g. --player-arg=--period-ms=5")
    parser.add_argument("--verbose", action="store_true", help="each run's figures as it ends")
    args = parser.parse_args()
    ffmpeg = shutil.which("ffmpeg")
    if not ffmpeg or (args.server == "nginx" and not shutil.which("nginx")):
        raise SystemExit("ffmpeg and nginx with libnginx-mod-rtmp are needed")
    modes = args.mode or ["quiet", "loaded", "stall"]
    if "loaded" in modes and not shutil.which("stress-ng"):
        raise SystemExit("the loaded runs need stress-ng (scripts/install-deps installs it)")
    if args.seconds < 17:
        raise SystemExit("--seconds below 17 gives fewer than 30 beeps")
    codecs = args.codec or ["nellymoser", "speex", "aac"]
    figures = {codec: {mode: [] for mode in modes} for codec in codecs}
    with tempfile.TemporaryDirectory(prefix="tessavo-latency-") as folder:
        port = free_port()
        server = (start_nginx(folder, port) if args.server == "nginx"
                  else start_node_media_server(folder, port))
        print(f"relay {args.server}, {args.runs} run(s) of {args.seconds:.0f} s per codec and "
              f"state, load average at start {os.getloadavg()[0]:.1f}, "
              f"{os.cpu_count()} cores (loaded: stress-ng on {max(1, (os.cpu_count() or 2) // 2)})",
              flush=True)
        try:
            # Runs of one state alternate with the others' so that a change of the machine's
            # own load falls on all of them.
            for run in range(args.runs):
                for mode in modes:
                    load = Load(mode == "loaded")
                    try:
                        for codec in codecs:
                            url = f"rtmp://127.0.0.1:{port}/live/beep-{codec}-{mode}-{run}"
                            result = run_codec(codec, os.path.abspath(args.player), url,
                                               args.seconds, ffmpeg, args.player_arg,
                                               stall=mode == "stall")
                            figures[codec][mode].append(run_figures(result))
                            if args.verbose:
                                print(f"run {run + 1} {mode} {codec}: "
                                      f"{summary(result['ours'])}", flush=True)
                    finally:
                        load.stop()
        finally:
            server.terminate()
            server.wait(5)
    print(f"\nload average at the end {os.getloadavg()[0]:.1f}")
    for codec in codecs:
        report(codec, figures[codec])


if __name__ == "__main__":
    main()
