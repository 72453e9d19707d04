#!/usr/bin/python3
"""Times a gcal-report page in headless Chromium, in real time (no virtual time budget).

usage: report_render.py REPORT.html [SEARCH]

Drives Chromium over its DevTools pipe (--remote-debugging-pipe): opens the report, waits until the
page says it is ready (body[data-ready]), then types SEARCH into the events table's search as a
person would and times each answer. Prints one line per figure:
  ready_s      from navigation to the page ready (data parsed, tables drawn, occurrences unpacked)
  search_ms    median time of the events table's search for each prefix of SEARCH (typing it)
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--remote-debugging-pipe"]


class Pipe:
    def __init__(self, page_url):
        self.profile = tempfile.TemporaryDirectory()
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        # Chromium reads commands on fd 3 and writes answers on fd 4.
        self.process = subprocess.Popen(
            ["chromium", *FLAGS, "--user-data-dir=" + self.profile.name, "about:blank"],
            pass_fds=(3, 4), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=lambda: (os.dup2(to_browser_r, 3), os.dup2(from_browser_w, 4)))
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.session = None
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        self.page_url = page_url

    def call(self, method, params=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" not in self.buffer:
                chunk = os.read(self.from_browser, 1 << 20)
                if not chunk:
                    raise RuntimeError("chromium closed its pipe")
                self.buffer += chunk
            raw, self.buffer = self.buffer.split(b"\0", 1)
            answer = json.loads(raw)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(answer["error"])
                return answer["result"]

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        return result["result"].get("value")

    def close(self):
        self.process.kill()
        self.process.wait()


def main():
    report = os.path.abspath(sys.argv[1])
    search = sys.argv[2] if len(sys.argv) > 2 else "Dentist"
    browser = Pipe("file://" + report)
    try:
        started = time.monotonic()
        browser.call("Page.navigate", {"url": "file://" + report + "#section=events"})
        while browser.evaluate("document.body && document.body.getAttribute('data-ready')") != "true":
            if time.monotonic() - started > 300:
                raise RuntimeError("the page was not ready after 300 s")
            time.sleep(0.05)
        print(f"ready_s {time.monotonic() - started:.2f}")
        times = []
        for end in range(1, len(search) + 1):
            times.append(browser.evaluate(
                "(() => { const t = performance.now(); const table = $('#events-table').DataTable();"
                f" table.search({json.dumps(search[:end])}).draw();"
                " return performance.now() - t; })()"))
        shown = browser.evaluate("document.getElementById('events-count').getAttribute('data-shown')")
        print(f"search_ms {statistics.median(times):.0f} (max {max(times):.0f}, {len(times)} keystrokes, "
              f"{shown} rows match {search!r})")
    finally:
        browser.close()


if __name__ == "__main__":
    main()
