"""The control page in two headless Chromiums against a headless receiver and the sandbox:
the rows, on air, cue off and on, remove (asked first), the meters, the second browser in step
within 200 ms, and the refusals (wrong or missing key, a foreign page). The profile's key is
left in RUN_DIR/page-key (owner only) for the window's part, where a click on the page of the
window's receiver puts its second row's reporter on air:
   browser_control.py APPS_DIR RUN_DIR SANDBOX_ADDRESS
   browser_control.py APPS_DIR RUN_DIR SANDBOX_ADDRESS --window LINK"""
import http.server
import json
import os
import re
import socket
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "lib"))
from headless_chromium import Browser  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

BIN, RUN_DIR, SANDBOX_ADDRESS = sys.argv[1:4]
WAIT_S = 30
IN_STEP_MS = 200


class Failure(Exception):
    pass


STARTED = time.monotonic()


def say(text):
    print("[browser-e2e %5.1f s] %s" % (time.monotonic() - STARTED, text), flush=True)


def wait_for(what, predicate, timeout=WAIT_S):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise Failure("timed out waiting for " + what)


class Receiver:
    """tessavo-receiver --headless with the page on a free loopback port; its log kept."""

    def __init__(self):
        self.lines = []
        self.process = subprocess.Popen(
            [os.path.join(BIN, "tessavo-receiver", "tessavo-receiver"), "--headless",
             "--config", os.path.join(RUN_DIR, "receiver.conf"),
             "--profile", os.path.join(RUN_DIR, "profile"), "--user", "newsroom",
             "--password-file", os.path.join(RUN_DIR, "password"), "--web", "127.0.0.1:0"],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.rstrip("\n"))

    def find(self, pattern):
        for line in list(self.lines):
            match = re.search(pattern, line)
            if match:
                return match
        return None

    def wait(self, pattern, timeout=WAIT_S):
        return wait_for("receiver: " + pattern, lambda: self.find(pattern), timeout)

    def count(self, pattern):
        return sum(1 for line in list(self.lines) if re.search(pattern, line))

    def tail(self):
        return "\n".join(self.lines[-25:])


def sandbox_command(command):
    log = open(os.path.join(RUN_DIR, "sandbox.log")).read()
    port = int(re.search(r"control port: *[0-9.]*:(\d+)", log).group(1))
    with socket.create_connection((SANDBOX_ADDRESS, port), timeout=10) as s:
        s.sendall((command + "\n").encode())
        reply = b""
        while b"\nok" not in b"\n" + reply and b"error" not in reply:
            chunk = s.recv(4096)
            if not chunk:
                break
            reply += chunk
    return reply.decode()


def sandbox_log():
    return open(os.path.join(RUN_DIR, "sandbox.log")).read()


def reporters():
    """(number, name, id) of the sandbox's reporters, as it printed them."""
    return [(int(n), name, rid) for n, name, rid in
            re.findall(r"^  reporter (\d): (.*?) \(id (\w+)\)", sandbox_log(), re.M)]


def state(browser):
    return browser.driver.execute_script("return window.tessavo && window.tessavo.state")


def row(browser, number):
    return browser.driver.find_element(By.ID, "row%d" % number)


def click(browser, number, kind):
    """Presses a row's button; gives the page's time of the press (ms)."""
    row(browser, number).find_element(By.CLASS_NAME, "btn-" + kind).click()
    clicks = browser.driver.execute_script("return window.tessavo.clicks")
    return clicks[-1]["at"] if clicks else None


def arrival(browser, since_ms, predicate):
    """The page's time of the first state at or after since_ms that satisfies predicate."""
    def find():
        history = browser.driver.execute_script("return window.tessavo.history")
        for entry in history:
            if entry["at"] >= since_ms and predicate(entry["state"]):
                return entry["at"]
        return None
    return wait_for("a state in the page", find)


def rows_of(st):
    return [r for r in st["rows"] if not r.get("empty")]


def in_step(first, second, pressed_at, predicate, what):
    """Both pages show the change; the second one within IN_STEP_MS of the press."""
    at_first = arrival(first, pressed_at, predicate)
    at_second = arrival(second, pressed_at, predicate)
    delay = at_second - pressed_at
    say("%s: first page after %d ms, second after %d ms" % (what, at_first - pressed_at, delay))
    if delay > IN_STEP_MS:
        raise Failure("%s reached the second browser after %d ms" % (what, delay))


def http_status(url, headers=None):
    request = urllib.request.Request(url, headers=headers or {})
    try:
        with urllib.request.urlopen(request, timeout=10) as answer:
            return answer.status, answer.read().decode()
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode()


def cue_level(number):
    match = re.search(r"cue level (\d+)", sandbox_command("reporter %d status" % number))
    return int(match.group(1)) if match else -1


def hears_cue(number, timeout=6):
    try:
        wait_for("reporter %d hears the cue" % number, lambda: cue_level(number) > 0, timeout)
        return True
    except Failure:
        return False


class ForeignSite:
    """A page on another port of loopback that tries the receiver's socket with the key."""

    def __init__(self, ws_url):
        page = ("<!DOCTYPE html><title>foreign</title><script>"
                "window.result='pending';"
                "const s=new WebSocket(%s);"
                "s.onopen=()=>{window.result='open'};"
                "s.onmessage=(e)=>{window.result='message '+e.data};"
                "s.onclose=(e)=>{if(window.result==='pending')window.result='closed '+e.code};"
                "</script>" % json.dumps(ws_url)).encode()

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(page)))
                self.end_headers()
                self.wfile.write(page)

            def log_message(self, *args):
                pass

        # Threads: the browser may hold an idle connection open beside the one it asks on.
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()


def main():
    people = reporters()
    if len(people) != 3:
        raise Failure("the sandbox shows %d reporters" % len(people))
    receiver = Receiver()
    browsers = []
    try:
        link = receiver.wait(r"web: control page at (http://\S+)").group(1)
        key = link.split("token=", 1)[1]
        with os.fdopen(os.open(os.path.join(RUN_DIR, "page-key"),
                               os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
            f.write(key)
        origin = link.split("/?", 1)[0]
        if key in sandbox_log():
            raise Failure("the key reached the sandbox")
        for _, name, rid in people:
            receiver.wait(r"admitted: .*\(%s\)" % rid)

        first, second = Browser(), Browser()
        browsers += [first, second]
        for browser in browsers:
            browser.driver.get(link)

        # The page lists the three reporters in admission order, as the rows do.
        for browser in browsers:
            wait_for("three rows", lambda: state(browser) and len(rows_of(state(browser))) == 3)
        listed = [(r["number"], r["name"], r["id"]) for r in rows_of(state(first))]
        if sorted(rid for _, _, rid in listed) != sorted(rid for _, _, rid in people):
            raise Failure("the page lists %s, the sandbox has %s" % (listed, people))
        for browser in browsers:
            for number, name, rid in listed:
                text = row(browser, number).find_element(By.CLASS_NAME, "name").text
                if text != name:
                    raise Failure("row %d shows %r, not %r" % (number, text, name))
        reporter_of = {rid: n for n, _, rid in people}
        people = listed  # from here on in row order
        # The key left the address bar; the page goes on with its cookie.
        if "token" in first.driver.current_url:
            raise Failure("the address bar still shows the key")
        say("the page lists the three reporters")

        # On air: a click puts the second reporter on air.
        _, second_name, second_id = people[1]
        pressed = click(first, 2, "on-air")
        in_step(first, second, pressed,
                lambda st: any(r["id"] == second_id and r["onAir"] for r in rows_of(st)),
                "on air")
        wait_for("the reporter on air", lambda: "on air" in sandbox_command(
            "reporter %d status" % reporter_of[second_id]))
        receiver.wait(r"on air: %s \(%s\)" % (re.escape(second_name), second_id))
        if "on-air" not in row(second, 2).get_attribute("class"):
            raise Failure("the second browser's row 2 shows no tally")
        if row(second, 1).find_element(By.CLASS_NAME, "btn-on-air").is_enabled() is False:
            raise Failure("row 1 cannot be put on air any more")
        say("a click put the second reporter on air")

        # Cue off and on: the cue stream is closed and published again.
        _, first_name, first_id = people[0]
        first_reporter = reporter_of[first_id]
        if not hears_cue(first_reporter, WAIT_S):
            raise Failure("the first row's reporter never heard the cue: "
                          + sandbox_command("reporter %d status" % first_reporter))
        offs = receiver.count(r"cue off: .*\(%s\)" % first_id)
        pressed = click(first, 1, "cue")
        in_step(first, second, pressed,
                lambda st: any(r["id"] == first_id and not r["cue"] for r in rows_of(st)),
                "cue off")
        wait_for("the cue stream closed",
                 lambda: receiver.count(r"cue off: .*\(%s\)" % first_id) > offs)
        wait_for("the reporter no longer hears the cue", lambda: not hears_cue(first_reporter, 1.5))
        ons = receiver.count(r"cue on: .*\(%s\)" % first_id)
        pressed = click(first, 1, "cue")
        in_step(first, second, pressed,
                lambda st: any(r["id"] == first_id and r["cue"] for r in rows_of(st)),
                "cue on")
        wait_for("the cue published again",
                 lambda: receiver.count(r"cue on: .*\(%s\)" % first_id) > ons)
        if not hears_cue(first_reporter, WAIT_S):
            raise Failure("the reporter does not hear the cue again")
        say("cue off and on reached the first row's reporter")

        # Meters: the reporter on air sends its level, the newsroom microphone has a tone.
        samples = []
        for _ in range(30):
            samples.append(first.driver.execute_script("return window.tessavo.meters"))
            time.sleep(0.1)
        incoming = {s["incoming"] for s in samples if s}
        outgoing = {s["outgoing"] for s in samples if s}
        if len(incoming) < 2 or max(v or 0 for v in incoming) <= 0:
            raise Failure("the incoming meter does not move: %s" % sorted(incoming, key=str))
        if max(outgoing) <= 0:
            raise Failure("the outgoing meter stays at 0")
        value = first.driver.find_element(By.ID, "meterIncoming").get_attribute("value")
        say("meters move: incoming %s, outgoing up to %s (shown %s)"
            % (sorted(incoming, key=str)[:5], max(outgoing), value))

        # Remove asks first: Cancel keeps the reporter, Remove removes.
        _, third_name, third_id = people[2]
        click(first, 3, "remove")
        dialog = first.driver.find_element(By.ID, "confirmRemove")
        wait_for("the question", lambda: dialog.get_attribute("open") is not None)
        if third_name not in first.driver.find_element(By.ID, "confirmText").text:
            raise Failure("the question does not name " + third_name)
        first.driver.find_element(By.ID, "btnConfirmCancel").click()
        wait_for("the question closed", lambda: dialog.get_attribute("open") is None)
        click(first, 1, "cue")  # a later change arrives: the cancel sent nothing before it
        wait_for("cue off again",
                 lambda: any(r["id"] == first_id and not r["cue"] for r in rows_of(state(first))))
        if len(rows_of(state(first))) != 3 or "was removed" in sandbox_log():
            raise Failure("Cancel removed the reporter")
        click(first, 1, "cue")
        click(first, 3, "remove")
        wait_for("the question", lambda: dialog.get_attribute("open") is not None)
        first.driver.find_element(By.ID, "btnConfirmRemove").click()
        # The dialog's close event sends the removal a moment after the click returns.
        pressed = wait_for("the removal sent", lambda: next(
            (c["at"] for c in reversed(first.driver.execute_script("return window.tessavo.clicks"))
             if c["action"] == "remove"), None))
        in_step(first, second, pressed, lambda st: len(rows_of(st)) == 2, "remove")
        receiver.wait(r"removed: .*\(%s\)" % third_id)
        wait_for("the reporter told to leave", lambda: "(%s): was removed" % third_id
                 in sandbox_log())
        say("remove asked, then removed the third reporter")

        # Refusals: no key, a wrong key, a foreign page.
        status, body = http_status(origin + "/")
        if status != 401 or "no access key" not in body:
            raise Failure("no key: %d %s" % (status, body[:200]))
        status, body = http_status(origin + "/?token=" + key[:-2] + "xx")
        if status != 401 or "not this receiver" not in body:
            raise Failure("wrong key: %d" % status)
        status, _ = http_status(link, {"Origin": "http://127.0.0.1:1"})
        if status != 403:
            raise Failure("a foreign Origin got %d" % status)
        stranger = Browser()
        browsers.append(stranger)
        stranger.driver.get(origin + "/?token=wrong-key-wrong-key-wrong-key")
        text = stranger.driver.find_element(By.ID, "reason").text
        if "not this receiver" not in text:
            raise Failure("the refusal page says: " + text)
        # The stranger has the first browser's cookie in its own profile? No: a fresh one.
        site = ForeignSite(origin.replace("http:", "ws:") + "/socket?token=" + key)
        try:
            # The same browser that holds the page's cookie opens the foreign page.
            first.driver.get(site.url)
            result = wait_for("the foreign page's socket", lambda: (
                first.driver.execute_script("return window.result") != "pending"
                and first.driver.execute_script("return window.result")))
            if result.startswith("open") or result.startswith("message"):
                raise Failure("a foreign page opened the socket: " + result)
        finally:
            site.close()
        receiver.wait(r"refused a request .* another site")
        say("no key, a wrong key and a foreign page are refused")

        if key in "\n".join(l for l in receiver.lines if "control page at" not in l):
            raise Failure("the key is in the log beyond the start line")

        receiver.process.terminate()
        code = receiver.process.wait(WAIT_S)
        if code != 0:
            raise Failure("the receiver ended with %d" % code)
        say("passed")
    except Exception:
        print(receiver.tail(), file=sys.stderr)
        raise
    finally:
        for browser in browsers:
            browser.close()
        if receiver.process.poll() is None:
            receiver.process.kill()


def window(link):
    """The window's receiver: the page lists its rows, and a click puts the second row's
    reporter on air; the window's row is checked by the caller."""
    browser = Browser()
    try:
        browser.driver.get(link)
        wait_for("three rows", lambda: state(browser) and len(rows_of(state(browser))) == 3)
        second = rows_of(state(browser))[1]
        reporter_of = {rid: n for n, _, rid in reporters()}
        click(browser, 2, "on-air")
        wait_for("the page's tally",
                 lambda: any(r["id"] == second["id"] and r["onAir"] for r in rows_of(state(browser))))
        wait_for("the reporter on air", lambda: "on air" in sandbox_command(
            "reporter %d status" % reporter_of[second["id"]]))
        say("the window's page put %s on air" % second["name"])
    finally:
        browser.close()


if __name__ == "__main__":
    try:
        if len(sys.argv) > 5 and sys.argv[4] == "--window":
            window(sys.argv[5])
        else:
            main()
    except Failure as failure:
        say("FAIL: %s" % failure)
        sys.exit(1)
