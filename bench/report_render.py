#!/usr/bin/python3
"""Times a gcal-report page in headless Chromium, in real time (no virtual time budget).

usage: report_render.py REPORT.html [SEARCH [ZONE]]

Drives Chromium over its DevTools pipe (--remote-debugging-pipe): opens the report, waits until the
page says it is ready (body[data-ready]), then types SEARCH into the events table's search as a
person would and times each answer, then chooses ZONE at the top and times the redrawing. Prints one
line per figure:
  ready_s       from navigation to the page ready (data parsed, tables drawn, occurrences unpacked,
                activity counted)
  longest_task  the longest task the page's main thread ran while loading, and how many took over
                200 ms (Long Tasks API)
  search_ms     median time of the events table's search for each prefix of SEARCH (typing it)
  zone_ms       choosing another zone: until the tables are drawn again, and until the activity is
                counted again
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

# Registered before the page's own scripts run: every task of the main thread over 50 ms.
WATCH_LONG_TASKS = """
window.__long_tasks = [];
new PerformanceObserver((list) => {
  for (const entry of list.getEntries()) window.__long_tasks.push(entry.duration);
}).observe({ type: 'longtask', buffered: true });
"""


class Pipe:
    def __init__(self):
        self.profile = tempfile.TemporaryDirectory(ignore_cleanup_errors=True)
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
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        return result["result"].get("value")

    def wait_for(self, expression, limit_s=300):
        started = time.monotonic()
        while not self.evaluate(expression):
            if time.monotonic() - started > limit_s:
                raise RuntimeError("not so after %d s: %s" % (limit_s, expression))
            time.sleep(0.02)

    def close(self):
        self.process.kill()
        self.process.wait()


def main():
    report = os.path.abspath(sys.argv[1])
    search = sys.argv[2] if len(sys.argv) > 2 else "Dentist"
    other_zone = sys.argv[3] if len(sys.argv) > 3 else "UTC"
    browser = Pipe()
    try:
        browser.call("Page.enable")
        browser.call("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH_LONG_TASKS})
        started = time.monotonic()
        browser.call("Page.navigate", {"url": "file://" + report + "#section=events"})
        browser.wait_for("document.body && document.body.getAttribute('data-ready') === 'true'")
        print(f"ready_s {time.monotonic() - started:.2f}")
        tasks = browser.evaluate("window.__long_tasks") or []
        print(f"longest_task {max(tasks, default=0):.0f} ms ({sum(t > 200 for t in tasks)} over 200 ms, "
              f"{len(tasks)} over 50 ms while loading)")
        times = []
        for end in range(1, len(search) + 1):
            times.append(browser.evaluate(
                "(() => { const t = performance.now(); const table = $('#events-table').DataTable();"
                f" table.search({json.dumps(search[:end])}).draw();"
                " return performance.now() - t; })()"))
        shown = browser.evaluate("document.getElementById('events-count').getAttribute('data-shown')")
        print(f"search_ms {statistics.median(times):.0f} (max {max(times):.0f}, {len(times)} keystrokes, "
              f"{shown} rows match {search!r})")
        browser.evaluate("window.__long_tasks = []")
        drawn = browser.evaluate(
            "(() => { const select = document.getElementById('zone'); const t = performance.now();"
            f" select.value = {json.dumps(other_zone)}; select.dispatchEvent(new Event('change'));"
            " return performance.now() - t; })()")
        zone_started = time.monotonic()
        browser.wait_for("!document.getElementById('activity').hasAttribute('data-counting') && "
                         f"document.querySelector('#heatmap svg').getAttribute('data-zone') === {json.dumps(other_zone)}")
        counted = drawn + (time.monotonic() - zone_started) * 1000
        tasks = browser.evaluate("window.__long_tasks") or []
        print(f"zone_ms {drawn:.0f} until the tables are drawn, {counted:.0f} until the activity is counted "
              f"(longest task {max(tasks, default=0):.0f} ms)")
    finally:
        browser.close()


if __name__ == "__main__":
    main()
