"""The receiver's CPU and memory with 0, 1 and 5 browsers on its control page, measured side
by side over the same seconds, and the delay from a shared-object change to the pages beside
the remote-control socket's notification of it. See bench/browser/run."""
import argparse
import datetime
import json
import os
import random
import re
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "lib"))
from headless_chromium import Browser  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def wait_for(what, predicate, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise SystemExit("browsers: timed out waiting for " + what)


class Receiver:
    """A sandbox with one reporter on a loopback address of its own, and a headless receiver
    with its control page and its remote-control socket."""

    def __init__(self, bin_dir, folder):
        self.folder = folder
        self.lines = []
        for _ in range(5):
            address = "127.0.0.%d" % random.randint(20, 220)
            config = os.path.join(folder, "receiver.conf")
            self.sandbox = subprocess.Popen(
                [os.path.join(bin_dir, "tessavo-sandbox", "tessavo-sandbox"), "--address",
                 address, "--reporters", "1", "--profile", os.path.join(folder, "sandbox"),
                 "--write-config", config, "--no-stdin"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if wait_for("the sandbox", lambda: os.path.exists(config)
                        and os.path.getsize(config) > 0 or self.sandbox.poll() is not None):
                if self.sandbox.poll() is None:
                    break
        text = open(config).read()
        password = re.search(r"^newsroom=(.*)$", text, re.M).group(1)
        password_file = os.path.join(folder, "password")
        with open(password_file, "w") as f:
            f.write(password + "\n")
        os.chmod(password_file, 0o600)
        self.process = subprocess.Popen(
            [os.path.join(bin_dir, "tessavo-receiver", "tessavo-receiver"), "--headless",
             "--config", config, "--profile", os.path.join(folder, "profile"),
             "--user", "newsroom", "--password-file", password_file,
             "--web", "127.0.0.1:0", "--socket", "127.0.0.1:0"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        self.link = wait_for("the page", lambda: self.find(r"control page at (\S+)")).group(1)
        self.socket_port = int(wait_for("the socket", lambda: self.find(
            r"listening to IP 127\.0\.0\.1 on port (\d+)")).group(1))
        wait_for("the reporter on air", lambda: self.find(r"on air: .*\((\w+)\)"))
        self.reporter = self.find(r"on air: .*\((\w+)\)").group(1)

    def _read(self):
        for line in self.process.stdout:
            self.lines.append((time.time(), line.rstrip("\n")))

    def find(self, pattern, after=0.0):
        for at, line in list(self.lines):
            if at >= after:
                match = re.search(pattern, line)
                if match:
                    return match
        return None

    def cpu_seconds(self):
        fields = open("/proc/%d/stat" % self.process.pid).read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS

    def rss_kib(self):
        for line in open("/proc/%d/status" % self.process.pid):
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
        return 0

    def stop(self):
        for p in (self.process, self.sandbox):
            if p.poll() is None:
                p.terminate()
        for p in (self.process, self.sandbox):
            try:
                p.wait(30)
            except subprocess.TimeoutExpired:
                p.kill()


def log_time(line):
    """The receiver's log time ("2027-01-04 14:16:21.488 ...") as Unix seconds."""
    stamp = datetime.datetime.strptime(line[:23], "%Y-%m-%d %H:%M:%S.%f")
    return stamp.timestamp()


class SocketClient:
    """The remote-control socket: requests out, framed notifications in, with arrival times."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.messages = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        buffer = b""
        while True:
            data = self.sock.recv(65536)
            if not data:
                return
            buffer += data
            while len(buffer) >= 2:
                size = struct.unpack(">H", buffer[:2])[0]
                if len(buffer) < 2 + size:
                    break
                self.messages.append((time.time(), json.loads(buffer[2:2 + size])))
                buffer = buffer[2 + size:]

    def send(self, request):
        self.sock.sendall(json.dumps(request).encode())


def page_arrival(browser, since_ms, cue):
    history = browser.driver.execute_script("return window.tessavo.history")
    for entry in history:
        rows = [r for r in entry["state"]["rows"] if not r.get("empty")]
        if entry["at"] >= since_ms and rows and rows[0]["cue"] == cue:
            return entry["at"] / 1000.0
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--seconds", type=int, default=20)
    parser.add_argument("--changes", type=int, default=20)
    args = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="tessavo-bench-browsers.")
    receivers = {}
    browsers = []
    try:
        for count in (0, 1, 5):
            receivers[count] = Receiver(args.bin, os.path.join(folder, "r%d" % count))
        for count, receiver in receivers.items():
            for _ in range(count):
                browser = Browser()
                browser.driver.get(receiver.link)
                browsers.append((count, browser))
        for count, browser in browsers:
            wait_for("a page's rows", lambda: browser.driver.execute_script(
                "return window.tessavo.state && window.tessavo.state.rows.length"))
        time.sleep(3)  # settled

        before = {c: (r.cpu_seconds(), r.rss_kib()) for c, r in receivers.items()}
        time.sleep(args.seconds)
        after = {c: (r.cpu_seconds(), r.rss_kib()) for c, r in receivers.items()}
        cpu = {c: 100 * (after[c][0] - before[c][0]) / args.seconds for c in receivers}
        print("browsers  cpu %   cpu / 0 browsers  rss MiB  rss - 0 browsers MiB")
        for c in receivers:
            print("%8d  %5.2f  %16.2f  %7.1f  %20.1f" % (
                c, cpu[c], cpu[c] / cpu[0] if cpu[0] else 0, after[c][1] / 1024,
                (after[c][1] - after[0][1]) / 1024))

        # The delay: the cue of the one reporter off and on through the socket; the receiver
        # logs when it took the change from the shared object, then the socket's client and
        # the pages show it.
        receiver = receivers[5]
        pages = [b for c, b in browsers if c == 5]
        client = SocketClient(receiver.socket_port)
        to_socket, to_pages = [], []
        for i in range(args.changes):
            cue_on = i % 2 == 1
            started = time.time()
            action = "activate-outgoing-stream" if cue_on else "deactivate-outgoing-stream"
            client.send({"action": action, "user_id": receiver.reporter})
            kind = "cue on" if cue_on else "cue off"
            line = wait_for("the receiver's " + kind, lambda: receiver.find(
                r"^\S+ \S+ %s: .*\(%s\)" % (kind, receiver.reporter), started - 0.01))
            taken = log_time(line.string)
            notify = "notify-outgoing-stream-" + ("activated" if cue_on else "deactivated")
            arrived = wait_for("the socket's notification", lambda: next(
                (at for at, m in client.messages if at >= started and m.get("action") == notify),
                None))
            to_socket.append(1000 * (arrived - taken))
            for page in pages:
                at = wait_for("a page", lambda: page_arrival(page, started * 1000 - 10, cue_on))
                to_pages.append(1000 * (at - taken))
            time.sleep(0.3)
        print()
        print("from the receiver taking a cue change   median ms  max ms")
        print("to the remote-control socket's client    %9.1f  %6.1f" % (
            statistics.median(to_socket), max(to_socket)))
        print("to the 5 browsers' pages                 %9.1f  %6.1f" % (
            statistics.median(to_pages), max(to_pages)))
    finally:
        for _, browser in browsers:
            browser.close()
        for receiver in receivers.values():
            receiver.stop()


if __name__ == "__main__":
    main()
